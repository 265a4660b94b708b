// The per-sequence FASTA export and its field scanner: file names from a field of the name
// ('/' made '_'), the whole name and the letters on lines of 70, and the trace on stdout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;
using msakit_test::read_file;
using msakit_test::run_in_child;

namespace {

// Exports msa with field k inside dir (the export writes to the current directory) and
// returns the child's result.
msakit_test::ChildResult explode_in(const msakit_test::ScratchDir &dir, MSA *msa, int k) {
    return run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        writefasta_explode(msa, k);
    });
}

std::set<std::string> files_in(const msakit_test::ScratchDir &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        names.insert(std::filesystem::relative(entry.path(), dir.path()).string());
    }
    return names;
}

struct Scan {
    int length;
    std::string field;
    std::string trace;
};

Scan scan(const std::string &name, int k) {
    Scan result;
    const auto r = run_in_child([&] {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        char *p = buffer;
        const int n = scan_fasta_name(name.c_str(), &p, k);
        // Report the length and all 64 bytes through stderr.
        std::fprintf(stderr, "%d:", n);
        std::fwrite(buffer, 1, sizeof buffer, stderr);
    });
    const size_t colon = r.err.find(':');
    result.length = std::stoi(r.err.substr(0, colon));
    const std::string bytes = r.err.substr(colon + 1);
    EXPECT_EQ(bytes.size(), 64u);
    result.field = bytes.substr(0, bytes.find('\0'));
    // Everything after the field is NUL up to the 64th byte.
    EXPECT_EQ(bytes.find_first_not_of('\0', result.field.size()), std::string::npos) << name;
    result.trace = r.out;
    return result;
}

}  // namespace

TEST(FastaExplode, NamesTheFileAfterAField) {
    MSA *msa = make_record({{"sp|P12345|ABC_HUMAN", "MK-LV..A"}}, 8);
    msakit_test::ScratchDir dir;
    auto r = explode_in(dir, msa, 2);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "field[1] = \"sp\"\nfield[2] = \"P12345\"\n** field[2] = \"P12345\"\n");
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"P12345.fst"}));
    EXPECT_EQ(read_file(dir.file("P12345.fst")), ">sp|P12345|ABC_HUMAN\nMKLVA\n");

    // No field 4: the file is ".fst" and nothing is marked.
    msakit_test::ScratchDir other;
    r = explode_in(other, msa, 4);
    EXPECT_EQ(r.out, "field[1] = \"sp\"\nfield[2] = \"P12345\"\nfield[3] = \"ABC_HUMAN\"\n");
    EXPECT_EQ(files_in(other), (std::set<std::string>{".fst"}));
    MSAdestroy(&msa);
}

// A field holding '/' must not lead the export out of the current directory: the file name
// has '_' instead, the name line inside keeps the name as it is.
TEST(FastaExplode, SlashInTheFieldBecomesUnderscore) {
    MSA *msa = make_record({{"sp|../../x|y", "AC"}, {"tr|/tmp/abs|z", "GT"}}, 2);
    msakit_test::ScratchDir dir;
    const auto r = explode_in(dir, msa, 2);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{".._.._x.fst", "_tmp_abs.fst"}));
    EXPECT_EQ(read_file(dir.file(".._.._x.fst")), ">sp|../../x|y\nAC\n");
    EXPECT_EQ(read_file(dir.file("_tmp_abs.fst")), ">tr|/tmp/abs|z\nGT\n");
    MSAdestroy(&msa);
}

TEST(FastaExplode, LettersOnLinesOf70) {
    const std::string s70(70, 'a');
    struct Case {
        std::string row;
        std::string content;
    } cases[] = {
        {s70 + s70, s70 + "\n" + s70 + "\n\n"},
        {s70 + "-B", s70 + "\nB\n"},
        {"aC-1*9 .?Zz", "aCZz\n"},  // digits, '*', blanks and gaps are left out
        {"----..??", "\n"},         // a row of gaps still gets its file
    };
    for (const Case &c : cases) {
        const int n = static_cast<int>(c.row.size());
        MSA *msa = make_record({{"id", c.row}}, n);
        msa->deleted[0] = 1;  // exported all the same
        msakit_test::ScratchDir dir;
        EXPECT_EQ(explode_in(dir, msa, 1).exit_code, 0);
        EXPECT_EQ(read_file(dir.file("id.fst")), ">id\n" + c.content) << c.row;
        MSAdestroy(&msa);
    }
}

// The letters are picked out 16 bytes at a time (by shuffles where the CPU has them): rows of
// every byte value, of lengths around the block size, and with letters in long runs or alone,
// against the plain filter of one byte at a time. Seeded; the seed is in every failure.
TEST(FastaExplode, LettersOfAnyBytesMatchTheBytewiseFilter) {
    const unsigned seed = 20261221;
    unsigned state = seed;
    const auto next = [&state] {
        state = state * 1103515245U + 12345U;
        return state >> 16;
    };
    std::vector<msakit_test::Row> rows;
    std::vector<std::string> expected;
    for (int i = 0; i < 120; ++i) {
        const size_t length = i < 40 ? static_cast<size_t>(i) : 40 + next() % 400;
        // Every few rows mostly letters, so that whole blocks of letters occur beside mixed ones.
        const unsigned letter_share = i % 3 == 0 ? 95 : (i % 3 == 1 ? 60 : 10);
        std::string row;
        for (size_t k = 0; k < length; ++k) {
            unsigned char c;
            if (next() % 100 < letter_share) {
                c = static_cast<unsigned char>((next() % 2 == 0 ? 'a' : 'A') + next() % 26);
            } else {
                c = static_cast<unsigned char>(1 + next() % 255);  // any byte but NUL
            }
            row.push_back(static_cast<char>(c));
        }
        std::string letters;
        for (const char c : row) {
            if (std::isalpha(static_cast<unsigned char>(c)) != 0 &&
                static_cast<unsigned char>(c) < 128)
                letters.push_back(c);
        }
        std::string content;
        for (size_t k = 0; k < letters.size(); k += 70) {
            content += letters.substr(k, 70);
            if (letters.size() - k >= 70) content += '\n';
        }
        expected.push_back(content + "\n");
        rows.push_back({"r" + std::to_string(i), row});
    }
    MSA *msa = make_record(rows, 440);
    msakit_test::ScratchDir dir;
    ASSERT_EQ(msakit_write_explode(msa, 1, dir.path().c_str(), nullptr), MSAKIT_OK);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read_file(dir.file(rows[i].name + ".fst")),
                  ">" + rows[i].name + "\n" + expected[i])
            << "seed " << seed << ", row " << i;
    }
    MSAdestroy(&msa);
}

TEST(FastaExplode, RowsSharingAFileLeaveTheLast) {
    MSA *msa = make_record({{"a|same", "AAA"}, {"b|same", "CCC"}, {"c|other", "GGG"}}, 3);
    msakit_test::ScratchDir dir;
    EXPECT_EQ(explode_in(dir, msa, 2).exit_code, 0);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"same.fst", "other.fst"}));
    EXPECT_EQ(read_file(dir.file("same.fst")), ">b|same\nCCC\n");
    MSAdestroy(&msa);
}

TEST(FastaExplode, OpenFailureIsReported) {
    MSA *msa = make_record({{"x|dir|y", "AC"}}, 2);
    msakit_test::ScratchDir dir;
    std::filesystem::create_directory(dir.file("dir.fst"));  // a folder where the file goes
    const auto r = explode_in(dir, msa, 2);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR: Is a directory\n"
              "\n ERROR103: cannot open file \"dir.fst\" for writing in function "
              "writefasta_explode(). \n\n");
    MSAdestroy(&msa);
}

TEST(ScanFastaName, Fields) {
    const std::string s70(70, 'q');
    struct Case {
        std::string name;
        int k;
        int length;
        std::string field;
        int traced;  // trace lines, the marked one included
    } cases[] = {
        {"x|yy|zzz", 3, 3, "zzz", 4},
        {"x|yy|zzz", 5, 0, "", 3},
        {"x|yy|zzz", 0, 0, "", 3},
        {"x|yy|zzz", -1, 0, "", 3},
        {"wholename", 1, 9, "wholename", 2},
        {s70, 1, 63, s70.substr(0, 63), 2},  // cut to 63
        {s70 + "|b", 2, 0, "", 1},           // a field past 63 ends the scan
        {"|lead", 1, 0, "", 2},              // empty first field
        {"|lead", 2, 4, "lead", 3},
        {"a||b", 2, 0, "", 3},
        {"a||b", 3, 1, "b", 4},
        {"a|", 2, 0, "", 1},  // a final '|' opens no field
        {"", 1, 0, "", 0},
    };
    for (const Case &c : cases) {
        const Scan s = scan(c.name, c.k);
        EXPECT_EQ(s.length, c.length) << c.name << " " << c.k;
        EXPECT_EQ(s.field, c.field) << c.name << " " << c.k;
        EXPECT_EQ(std::count(s.trace.begin(), s.trace.end(), '\n'), c.traced)
            << c.name << " " << c.k << ": " << s.trace;
    }
    EXPECT_EQ(scan("|lead", 2).trace,
              "field[1] = \"\"\nfield[2] = \"lead\"\n** field[2] = \"lead\"\n");
}
