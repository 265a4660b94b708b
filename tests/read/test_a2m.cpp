// A2M readers: rows and names as stored by reada2m and reada2m2, line-start headers, CR LF
// names, CR-only and mixed line ends, dotless A2M expanded as hmmalign fills its insert
// columns, the fatal reports (no name, ragged rows, unreadable file), name buffers sized to the
// names, the row walk against a plain byte-by-byte reading of random files, and the same rows
// and reports whatever the number of threads.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "msakit.h"
#include "read/text.h"
#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

struct A2mCase {
    const char *title;
    std::string input;
    Strings names;
    Strings rows;  // as reada2m stores them; reada2m2 gives them upper-cased
};

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(A2m, RowsAndNamesFromBothReaders) {
    const std::string long_name(9000, 'n');
    const A2mCase cases[] = {
        {"rows over several lines", ">s1\nAC-GT\n>s2\nACG\nTT\n", {"s1", "s2"}, {"AC-GT", "ACGTT"}},
        {"case, gaps, blanks and tabs",
         ">a\nac.g t\n>b\n\tAC-G\nT\n",
         {"a", "b"},
         {"ac.gt", "AC-GT"}},
        {"CR LF line ends",
         ">s1 x\r\nAC\r\nGT\r\n>s2\r\nACGT\r\n",
         {"s1 x", "s2"},
         {"ACGT", "ACGT"}},
        // Rows of equal length are an alignment as they stand, whatever their case says.
        {"lower case in rows of equal length",
         ">a\nACgtT\n>b\nAC-TT\n>c\naacgt\n",
         {"a", "b", "c"},
         {"ACgtT", "AC-TT", "aacgt"}},
        {"leading blank kept", "> s1 human\nAC\n", {" s1 human"}, {"AC"}},
        {"'>' inside a name is a character", ">a>b\nAC\n>c\nAG\n", {"a>b", "c"}, {"AC", "AG"}},
        {"'>' inside residues is a residue", ">a\nA>C\n>b\nAGT\n", {"a", "b"}, {"A>C", "AGT"}},
        {"text before the first header", "junk line\n>a\nAC\n", {"a"}, {"AC"}},
        {"no final line feed", ">a\nAC\n>b\nGT", {"a", "b"}, {"AC", "GT"}},
        {"zero columns", ">a\n>b\n", {"a", "b"}, {"", ""}},
        {"name cut, rest of header dropped",
         ">" + long_name + "XYZ\nAC\n",
         {long_name.substr(0, 8192)},
         {"AC"}},
        {"empty file", "", {}, {}},
        // A file without a line feed ends its lines at its carriage returns (classic Mac OS).
        {"CR-only line ends", ">s1 x\rAC\rGT\r\r>s2\rA>CG\r", {"s1 x", "s2"}, {"ACGT", "A>CG"}},
        {"CR-only, no final CR", ">a\rAC\r>b\rGT", {"a", "b"}, {"AC", "GT"}},
        // In a file with line feeds, lines end at them: a lone CR is whitespace, dropped from
        // residues and kept inside a name, and a '>' behind it starts no row.
        {"lone CRs among line feeds",
         ">a\rb\nAC\rGT\n>c\r>d\r\nAA\r>A\n",
         {"a\rb", "c\r>d"},
         {"ACGT", "AA>A"}},
    };
    for (const A2mCase &c : cases) {
        SCOPED_TRACE(c.title);
        ReadResult plain(reada2m, c.input);
        EXPECT_EQ(plain.names(), c.names);
        EXPECT_EQ(plain.rows(), c.rows);
        const int columns = c.rows.empty() ? 0 : static_cast<int>(c.rows[0].size());
        EXPECT_EQ(plain->seqlen, columns);
        EXPECT_EQ(plain->maxseqlen, columns);
        EXPECT_EQ(plain->maxseqnum, static_cast<int>(c.rows.size()));
        EXPECT_EQ(plain->filename, plain.path());

        ReadResult upper_cased(reada2m2, c.input);
        EXPECT_EQ(upper_cased.names(), c.names);
        Strings expected_rows;
        for (const std::string &row : c.rows) expected_rows.push_back(upper(row));
        EXPECT_EQ(upper_cased.rows(), expected_rows);
        EXPECT_STREQ(upper_cased->filename, "");
    }
}

// Dotless A2M: rows of unequal length whose match columns (upper case and '-') agree get their
// insert columns filled with '.', N-terminal inserts pushed right, C-terminal ones left and
// internal ones split, the first half (rounded down) on the left.
TEST(A2m, DotlessRowsAreExpanded) {
    const A2mCase cases[] = {
        {"an internal insert of one: right", ">a\nACgT\n>b\nACT\n", {"a", "b"}, {"ACgT", "AC.T"}},
        {"internal inserts split, the first half rounded down",
         ">a\nACghiklT\n>b\nACgT\n>c\nACghT\n>d\nACghiT\n",
         {"a", "b", "c", "d"},
         {"ACghiklT", "AC....gT", "ACg...hT", "ACg..hiT"}},
        {"N-terminal inserts pushed right, C-terminal ones left",
         ">a\nmsAC-Tkk\n>b\nqAGGTk\n>c\nAC-T\n",
         {"a", "b", "c"},
         {"msAC-Tkk", ".qAGGTk.", "..AC-T.."}},
        // More short rows than the file could hold at the first row's length: expanded before
        // the record is sized.
        {"a long first row, many short ones",
         ">a\n" + std::string(40, 'm') + "C\n>b\nC\n>c\nC\n>d\nC\n",
         {"a", "b", "c", "d"},
         {std::string(40, 'm') + "C", std::string(40, '.') + "C", std::string(40, '.') + "C",
          std::string(40, '.') + "C"}},
        {"a row of match columns only", ">a\nAC\nG\n>b\nAxCG\n", {"a", "b"}, {"A.CG", "AxCG"}},
    };
    for (const A2mCase &c : cases) {
        SCOPED_TRACE(c.title);
        ReadResult plain(reada2m, c.input);
        EXPECT_EQ(plain.names(), c.names);
        EXPECT_EQ(plain.rows(), c.rows);
        EXPECT_EQ(plain->seqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(plain->maxseqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(plain->maxseqnum, static_cast<int>(c.rows.size()));
        // reada2m2 upper-cases the inserts and keeps the '.' it put in.
        ReadResult upper_cased(reada2m2, c.input);
        Strings expected_rows;
        for (const std::string &row : c.rows) expected_rows.push_back(upper(row));
        EXPECT_EQ(upper_cased.rows(), expected_rows);
    }
}

// hmmalign's dotless A2M output expands to exactly its aligned FASTA of the same alignment
// (tests/data/a2m/README.md), through both readers and getmsa.
TEST(A2m, HmmalignDotlessA2mExpandsToItsAlignedFasta) {
    const std::string dir = std::string(MSAKIT_TEST_DATA) + "/a2m/";
    MSA *afa = MSAinit();
    reada2m((dir + "hmmalign.afa").c_str(), afa);
    ASSERT_EQ(afa->seqnum, 18);
    ASSERT_EQ(afa->seqlen, 76);
    const msakit_test::Reader readers[] = {reada2m, reada2m2, nullptr};
    for (msakit_test::Reader reader : readers) {
        MSA *a2m = nullptr;
        const std::string path = dir + "hmmalign_dotless.a2m";
        if (reader != nullptr) {
            a2m = MSAinit();
            reader(path.c_str(), a2m);
        } else {
            a2m = getmsa(path.c_str());
        }
        ASSERT_EQ(a2m->seqnum, afa->seqnum);
        EXPECT_EQ(a2m->seqlen, afa->seqlen);
        for (int k = 0; k < afa->seqnum; ++k) {
            EXPECT_STREQ(a2m->name[k], afa->name[k]);
            const std::string row = afa->seq[k];
            EXPECT_EQ(a2m->seq[k], reader == reada2m2 ? upper(row) : row) << "row " << k;
        }
        MSAdestroy(&a2m);
    }
    MSAdestroy(&afa);
}

TEST(A2m, FatalReports) {
    struct Case {
        const char *title;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"header alone", ">", "\n ERROR7: sequence 1 in a2m file has no name. \n\n"},
        {"empty first name", ">\nAC\n", "\n ERROR7: sequence 1 in a2m file has no name. \n\n"},
        {"CR-only name", ">a\nAC\n>\r\nAC\n",
         "\n ERROR7: sequence 2 in a2m file has no name. \n\n"},
        {"middle row short", ">a\nACGT\n>b\nAC\n>c\nACGT\n",
         "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n"},
        {"last row short", ">a\nACGT\n>b\nACG",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 4 \n\n"},
        {"row longer", ">a\nAC\n>b\nACG\n>c\nAC\n",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 2 \n\n"},
        // Rows of unequal length that are not dotless A2M stay refused.
        {"match columns disagree", ">a\nACgT\n>b\nACGTT\n",
         "\n ERROR80: file \"%s\": sequence 2 has 5 characters, expected 4 \n\n"},
        {"lower-case rows only", ">a\nacgt\n>b\nacg\n",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 4 \n\n"},
        {"dots: insert columns already filled", ">a\nACgT\n>b\nAC.T\n>c\nACT\n",
         "\n ERROR80: file \"%s\": sequence 3 has 3 characters, expected 4 \n\n"},
        {"a byte that is neither letter nor '-'", ">a\nACgT*\n>b\nACT*\n",
         "\n ERROR80: file \"%s\": sequence 2 has 4 characters, expected 5 \n\n"},
        {"gaps only in the match columns", ">a\n--g-\n>b\n---\n",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 4 \n\n"},
        {"an empty name behind a refused row", ">a\nACGT\n>b\nAC\n>\nACGT\n",
         "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n"},
        {"an empty name in an expanded file", ">a\nACgT\n>b\nACT\n>\nACT\n",
         "\n ERROR7: sequence 3 in a2m file has no name. \n\n"},
        // Many empty rows after a long first one: found before storage is sized from them.
        {"rows the file cannot hold", ">a\n" + std::string(4000, 'A') + "\n>b\n>c\n>d\n",
         "\n ERROR80: file \"%s\": sequence 2 has 0 characters, expected 4000 \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(reada2m, c.input, c.err);
        msakit_test::expect_fatal(reada2m2, c.input, c.err);
    }
    msakit_test::expect_missing_file_report(reada2m, "\n ERROR69: cannot open file \"%s\" \n");
    msakit_test::expect_missing_file_report(reada2m2, "\n ERROR69: cannot open file \"%s\" \n");
}

// Name buffers hold the longest name read plus one, never under 128 bytes; the 8192-character
// cut stays the longest name kept.
TEST(A2m, NameBuffersFitTheLongestName) {
    struct Case {
        const char *title;
        size_t longest;  // of the names in the file
        size_t kept;     // of the longest name stored
    };
    const Case cases[] = {
        {"short names: the floor of 128", 5, 5},
        {"a name of 300", 300, 300},
        {"a name past the cut", 9000, 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const std::string input = ">" + std::string(c.longest, 'n') + "\nAC\n>b\nAG\n";
        for (msakit_test::Reader reader : {reada2m, reada2m2}) {
            ReadResult read(reader, input);
            EXPECT_EQ(std::strlen(read->name[0]), c.kept);
            const size_t capacity = std::max<size_t>(c.kept + 1, 128);
            for (int k = 0; k < read->seqnum; ++k) {
                EXPECT_GE(malloc_usable_size(read->name[k]), capacity);
                EXPECT_LT(malloc_usable_size(read->name[k]), capacity + 64);
            }
        }
    }
}

// A plain reading of the rules, one byte at a time: a row starts at a '>' that begins a line,
// its name is the rest of the line (a final CR dropped, cut to 8192 characters, ending at a
// NUL), its residues every byte up to the next such '>' that is neither whitespace nor NUL.
struct Reading {
    Strings names;
    Strings rows;
};

Reading read_plainly(const std::string &text, bool upper_case) {
    Reading reading;
    bool in_name = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '>' && (i == 0 || text[i - 1] == '\n')) {
            reading.names.emplace_back();
            reading.rows.emplace_back();
            in_name = true;
        } else if (in_name) {
            if (c == '\n')
                in_name = false;
            else
                reading.names.back() += static_cast<char>(c);
        } else if (!reading.rows.empty() && c != '\0' && c != ' ' && !(c >= '\t' && c <= '\r')) {
            const bool lower = c >= 'a' && c <= 'z';
            reading.rows.back() += static_cast<char>(upper_case && lower ? c - 32 : c);
        }
    }
    for (std::string &name : reading.names) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        name.resize(std::min<size_t>(name.size(), 8192));
        name.resize(std::strlen(name.c_str()));
    }
    return reading;
}

// A random A2M text of `rows` rows of `residues` residues each (one row `short_by` shorter),
// maybe behind a line of text before the first row,
// in lines of random lengths with LF or CR LF ends, blanks, tabs, NULs and other bytes mixed in,
// bytes next to the letters' ranges and above 127, and '>' inside names and lines.
std::string random_a2m(std::mt19937 &random, int rows, size_t residues, bool preamble = true,
                       int short_row = -1, size_t short_by = 0) {
    const std::string kept =
        std::string("ACGTacgtxyzXYZ-.*>@[`{~\x01\x1f\x21\x7f\x80\xe9\xff") + std::string("09|", 3);
    const std::string dropped = std::string(" \t\r\v\f\0", 6);
    auto pick = [&random](const std::string &from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    std::string text = preamble && chance(20) ? "text before the first row >x\n" : "";
    for (int r = 0; r < rows; ++r) {
        text += ">s" + std::to_string(r);
        for (int k = std::uniform_int_distribution<int>(0, 12)(random); k > 0; --k)
            text += chance(15) ? pick(dropped) : pick(kept);
        text += chance(30) ? "\r\n" : "\n";
        size_t left = r == short_row ? residues - short_by : residues;
        while (left > 0) {
            const size_t longest = chance(10) ? 300 : 70;
            size_t line = std::min(left, std::uniform_int_distribution<size_t>(1, longest)(random));
            left -= line;
            bool first = true;
            while (line > 0) {
                if (chance(8)) {
                    text += pick(dropped);
                    continue;
                }
                char c = pick(kept);
                if (first && c == '>') c = 'A';  // at a line start it would begin a row
                text += c;
                first = false;
                --line;
            }
            if (chance(5)) text += " \t";
            text += chance(30) ? "\r\n" : "\n";
            if (chance(5)) text += chance(50) ? "\n" : " \n";
        }
    }
    if (chance(50) && !text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The readers' walk (lines found a line at a time, residue runs copied whole) must store
// exactly what the plain reading gives, for both readers, on files read and on files large
// enough to be mapped; a row of another length is reported as the plain reading counts it.
TEST(A2m, RowWalkMatchesAPlainReading) {
    for (unsigned seed = 1; seed <= 160; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const bool large = seed % 40 == 0;
        const int rows = large ? 12 : std::uniform_int_distribution<int>(1, 6)(random);
        const size_t residues =
            large ? 110000 : std::uniform_int_distribution<size_t>(0, 400)(random);
        const std::string text = random_a2m(random, rows, residues);
        if (large) {
            ASSERT_GE(text.size(), msakit::kMapFromBytes);
        }
        for (bool upper_case : {false, true}) {
            const Reading expected = read_plainly(text, upper_case);
            ASSERT_EQ(expected.rows.size(), static_cast<size_t>(rows));
            ReadResult read(upper_case ? reada2m2 : reada2m, text);
            EXPECT_EQ(read.names(), expected.names);
            EXPECT_EQ(read.rows(), expected.rows);
            EXPECT_EQ(read->seqlen, static_cast<int>(residues));
        }
    }
    // One row shorter: the report names it and its length. A '.' keeps the file from being
    // read as dotless A2M.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const int rows = std::uniform_int_distribution<int>(2, 6)(random);
        const int short_row = std::uniform_int_distribution<int>(1, rows - 1)(random);
        const size_t residues = std::uniform_int_distribution<size_t>(2, 300)(random);
        const size_t short_by = std::uniform_int_distribution<size_t>(1, residues)(random);
        const std::string text =
            ">dots\n." + std::string(residues - 1, 'A') + "\n" +
            random_a2m(random, rows - 1, residues, false, short_row - 1, short_by);
        const Reading expected = read_plainly(text, false);
        MSA *msa = nullptr;
        msakit_error err = MSAKIT_ERROR_INIT;
        ASSERT_NE(
            msakit_read_memory(text.data(), text.size(), "random", "a2m", &msa, nullptr, &err),
            MSAKIT_OK);
        EXPECT_EQ(std::string(err.text),
                  "\n ERROR80: file \"random\": sequence " + std::to_string(short_row + 1) +
                      " has " + std::to_string(expected.rows[short_row].size()) +
                      " characters, expected " + std::to_string(residues) + " \n\n");
        msakit_error_clear(&err);
    }
}

// A file whose only line ends are CRs reads exactly as the same file with line feeds, through
// both readers, getmsa and the read-from-memory call that detects the format.
TEST(A2m, CrOnlyFilesReadAsTheirLineFeedTwin) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const bool large = seed % 20 == 0;
        const int rows = large ? 12 : std::uniform_int_distribution<int>(1, 6)(random);
        const size_t residues =
            large ? 110000 : std::uniform_int_distribution<size_t>(0, 300)(random);
        std::string lf = random_a2m(random, rows, residues);
        lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
        std::string cr = lf;
        std::replace(cr.begin(), cr.end(), '\n', '\r');
        for (msakit_test::Reader reader : {reada2m, reada2m2}) {
            ReadResult expected(reader, lf);
            ReadResult read(reader, cr);
            EXPECT_EQ(read.names(), expected.names());
            EXPECT_EQ(read.rows(), expected.rows());
            EXPECT_EQ(read->seqlen, static_cast<int>(residues));
        }
        // Detection looks at the first line: only a file that starts with a row is A2M to it.
        if (cr.empty() || cr[0] != '>') continue;
        ReadResult expected(reada2m, lf);
        MSA *msa = nullptr;
        msakit_error err = MSAKIT_ERROR_INIT;
        ASSERT_EQ(msakit_read_memory(cr.data(), cr.size(), "cr", nullptr, &msa, nullptr, &err),
                  MSAKIT_OK)
            << err.text;
        ASSERT_EQ(msa->seqnum, rows);
        for (int k = 0; k < rows; ++k) {
            EXPECT_EQ(std::string(msa->name[k]), expected.names()[static_cast<size_t>(k)]);
            EXPECT_EQ(std::string(msa->seq[k]), expected.rows()[static_cast<size_t>(k)]);
        }
        MSAdestroy(&msa);
    }
    const std::string cr = ">a\rAC-GT\r>b\rACCGT\r";
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("cr.fasta");
    msakit_test::write_file(path, cr);
    MSA *msa = getmsa(path.c_str());
    ASSERT_EQ(msa->seqnum, 2);
    EXPECT_STREQ(msa->name[1], "b");
    EXPECT_STREQ(msa->seq[1], "ACCGT");
    MSAdestroy(&msa);
    msakit_test::expect_fatal(
        reada2m, ">a\rACGT\r>b\rAC\r",
        "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n");
    msakit_test::expect_fatal(reada2m, ">a\rACGT\r>\rACGT\r",
                              "\n ERROR7: sequence 2 in a2m file has no name. \n\n");
}

// Large files are read on several threads: the rows, names and reports are the same for any
// number of them (MSAKIT_THREADS), also when a row late in the file is short or nameless.
TEST(A2m, SameRowsForAnyNumberOfThreads) {
    const char *saved = std::getenv("MSAKIT_THREADS");
    const std::string before = saved != nullptr ? saved : "";
    std::mt19937 random(7);
    const std::string text = random_a2m(random, 400, 12000, true);
    ASSERT_GE(text.size(), size_t{4} << 20);
    const std::string ended = text.back() == '\n' ? text : text + "\n";
    const std::string short_late = ended + ">late\nAC\n";
    const std::string nameless_late = ended + ">\n" + std::string(12000, 'A') + "\n>z\nA\n";
    // The same rows with CR-only line ends, and their line-feed twin.
    std::string lf = text;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    std::string cr = lf;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    const std::string threads[] = {"1", "2", "3", "8"};
    Strings names;
    Strings rows;
    for (const std::string &count : threads) {
        SCOPED_TRACE("threads " + count);
        setenv("MSAKIT_THREADS", count.c_str(), 1);
        {
            ReadResult from_lf(reada2m, lf);
            ReadResult from_cr(reada2m, cr);
            EXPECT_EQ(from_cr.names(), from_lf.names());
            EXPECT_EQ(from_cr.rows(), from_lf.rows());
        }
        for (msakit_test::Reader reader : {reada2m, reada2m2}) {
            ReadResult read(reader, text);
            ASSERT_EQ(read->seqnum, 400);
            if (reader == reada2m && names.empty()) {
                names = read.names();
                rows = read.rows();
                const Reading plain = read_plainly(text, false);
                EXPECT_EQ(names, plain.names);
                EXPECT_EQ(rows, plain.rows);
            } else if (reader == reada2m) {
                EXPECT_EQ(read.names(), names);
                EXPECT_EQ(read.rows(), rows);
            } else {
                EXPECT_EQ(read.rows(), read_plainly(text, true).rows);
            }
        }
        msakit_test::expect_fatal(
            reada2m, short_late,
            "\n ERROR80: file \"%s\": sequence 401 has 2 characters, expected 12000 \n\n");
        msakit_test::expect_fatal(reada2m, nameless_late,
                                  "\n ERROR7: sequence 401 in a2m file has no name. \n\n");
    }
    if (saved != nullptr)
        setenv("MSAKIT_THREADS", before.c_str(), 1);
    else
        unsetenv("MSAKIT_THREADS");
}

}  // namespace
