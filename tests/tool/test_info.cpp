// msakit info computes its facts from the record itself: its data type must be the one the NEXUS
// writer declares, its counts those of the edits it stands for, and -j must not change a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "msakit.h"
#include "tool_runner.h"

namespace {

using msakit_tool_test::run_tool;

// The value of "key: value" in info's text output.
std::string field(const std::string &info, const std::string &key) {
    const auto at = info.find("\n" + key + ": ");
    if (at == std::string::npos) return "<missing>";
    const auto from = at + key.size() + 3;
    return info.substr(from, info.find('\n', from) - from);
}

struct DatatypeCase {
    std::vector<std::string> rows;
    std::string datatype;
};

// Residue mixes around each step of the writer's rule.
const DatatypeCase kDatatypeCases[] = {
    {{"ACGT", "ACGA"}, "dna"},
    {{"acgu", "ACGU"}, "rna"},
    {{"ACGU", "ACGT"}, "dna"},       // t and u: DNA
    {{"ACGTNNNN"}, "dna"},           // n is a nucleotide
    {{"RYKMSWACGT"}, "protein"},     // more codes than plain bases
    {{"RYKACGTT"}, "dna"},           // fewer
    {{"ACGTACGTX"}, "dna"},          // 8 of 9 nucleotides
    {{"ACGTX"}, "protein"},          // exactly 80 % is not more
    {{"ACGT", "ACGE"}, "protein"},   // a protein letter ends the scan
    {{"AC1T", "ACGE"}, "standard"},  // a digit first
    {{"ACGE", "AC1T"}, "protein"},   // a protein letter first, rows in order
    {{"ACGT", "ACG0", "ACGL"}, "standard"},
    {{"----", "----"}, "protein"},      // no residue at all
    {{"A?.-", "C-.?", "GT??"}, "dna"},  // '?' and '.' are gaps
    {{"acgt", "ACGT"}, "dna"},          // letters in either case
    {{"ACGT", "AC*T"}, "dna"},          // '*' is another residue, 7 of 8 nucleotides
    {{"HHHH", "ACGT"}, "protein"},      // h is an ambiguity code
    // Rows of many 16-byte blocks: plain a, c, g, t and '-' are counted 32 at a time, anything
    // else sends the row through the byte table.
    {{std::string(300, 'a') + "CGT-", std::string(300, 'T') + "acg-"}, "dna"},
    {{std::string(4000, 'A') + "E" + std::string(40, 'C')}, "protein"},
    {{std::string(40, 'A'), std::string(20, 'C') + "7" + std::string(19, 'G')}, "standard"},
    {{std::string(40, 'u') + "ACG", std::string(40, '-') + "ACG"}, "rna"},
    {{std::string(33, 'N') + std::string(100, 'A'), std::string(133, '?')}, "dna"},
    {{std::string(20, 'A') + std::string(80, 'X')}, "protein"},
    {{std::string(17, 'R') + std::string(16, 'A')}, "protein"},
    {{std::string(16, 'R') + std::string(17, 'A')}, "dna"},
};

TEST(Info, DatatypeIsTheNexusWritersGuess) {
    msakit_test::ScratchDir dir;
    for (const DatatypeCase &c : kDatatypeCases) {
        std::string a2m;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            a2m += ">r" + std::to_string(i) + "\n" + c.rows[i] + "\n";
        msakit_test::write_file(dir.file("in.a2m"), a2m);
        const auto info = run_tool({"-q", "info", "in.a2m"}, dir.path());
        ASSERT_EQ(info.exit_code, 0) << a2m << info.err;
        const auto nexus =
            run_tool({"-q", "convert", "in.a2m", "--to", "nexus", "-o", "-"}, dir.path());
        ASSERT_EQ(nexus.exit_code, 0) << a2m << nexus.err;
        const auto at = nexus.out.find("datatype=") + 9;
        const std::string written = nexus.out.substr(at, nexus.out.find(' ', at) - at);
        EXPECT_EQ(field(info.out, "datatype"), written) << a2m;
        EXPECT_EQ(written, c.datatype) << a2m;
    }
}

// Enough rows for several workers: repeated rows, columns all '-', and rows that differ only
// late; a protein letter near the end decides the data type.
std::string many_rows() {
    std::string a2m;
    for (int r = 0; r < 3000; ++r) {
        std::string row;
        for (int k = 0; k < 40; ++k) row += "ACGT"[(r * 7 + k * (r % 5 + 1)) % 4];
        row[17] = '-';
        if (r % 3 == 0) row = "ACGTACGT--ACGTACGTACGTACGTACGTACGTACGTAC";
        row[3] = '-';
        if (r == 2999) row[30] = 'E';
        a2m += ">row" + std::to_string(r) + "\n" + row + "\n";
    }
    return a2m;
}

TEST(Info, ThreadsChangeNoByte) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("many.a2m"), many_rows());
    const auto one = run_tool({"-j", "1", "info", "many.a2m", "--rows"}, dir.path());
    ASSERT_EQ(one.exit_code, 0) << one.err;
    for (const char *threads : {"2", "3", "7", "64"}) {
        const auto more = run_tool({"-j", threads, "info", "many.a2m", "--rows"}, dir.path());
        EXPECT_EQ(more.out, one.out) << threads;
        const auto json = run_tool({"info", "many.a2m", "--json", "-j", threads}, dir.path());
        EXPECT_NE(json.out.find("\"duplicate_rows\": "), std::string::npos) << json.out;
    }
    EXPECT_EQ(field(one.out, "datatype"), "protein");
    EXPECT_EQ(field(one.out, "all-gap columns"), "1");  // column 4; column 18 only mostly '-'
    // The rows the dedup edit removes are the duplicates info counts.
    const auto deduplicated =
        run_tool({"-q", "clean", "many.a2m", "--dedup", "--to", "a2m", "-o", "-"}, dir.path());
    ASSERT_EQ(deduplicated.exit_code, 0) << deduplicated.err;
    int kept = 0;
    for (const char c : deduplicated.out) kept += c == '>';
    EXPECT_EQ(field(one.out, "duplicate rows"), std::to_string(3000 - kept));
}

// info sums the checksums itself; they are the library's (msakit checksum), row by row and in
// total, over rows around the edges of the 57-column weight cycle, in either case, with gaps of
// both kinds and with bytes of 128 and more (which make a sum negative).
TEST(Info, ChecksumsAreTheLibrarys) {
    msakit_test::ScratchDir dir;
    const std::string high = "\xe9\xff\x80";
    const std::vector<std::string> alphabets = {"ACGT-",    "acgu-.", "WYzq*-",
                                                high + "-", high,     "`{@[az"};
    // 240,000 columns: more weight cycles than info sums in 32 bits at once.
    for (const int length : {1, 56, 57, 58, 63, 64, 65, 114, 121, 128, 500, 240000}) {
        std::string a2m;
        for (std::size_t a = 0; a < alphabets.size(); ++a) {
            std::string row;
            for (int k = 0; k < length; ++k)
                row += alphabets[a][(k * 5 + length) % alphabets[a].size()];
            a2m += ">r" + std::to_string(a) + "\n" + row + "\n";
        }
        msakit_test::write_file(dir.file("in.a2m"), a2m);
        const auto info = run_tool({"-q", "info", "in.a2m", "--rows"}, dir.path());
        ASSERT_EQ(info.exit_code, 0) << info.err;
        const auto library = run_tool({"-q", "checksum", "in.a2m", "--rows"}, dir.path());
        ASSERT_EQ(library.exit_code, 0) << library.err;
        std::istringstream rows(info.out.substr(info.out.find("checksum\n") + 9));
        std::istringstream sums(library.out);
        std::string line, sum;
        std::size_t compared = 0;
        while (std::getline(rows, line)) {
            ASSERT_TRUE(static_cast<bool>(std::getline(sums, sum)));
            EXPECT_EQ(line.substr(line.rfind('\t') + 1), sum.substr(0, sum.find('\t')))
                << length << ": " << line;
            ++compared;
        }
        EXPECT_EQ(compared, alphabets.size());
        std::getline(sums, sum);
        EXPECT_EQ(field(info.out, "checksum"), sum) << length;
    }
}

// What the library's own calls make of a record: the figures info must print.
struct LibraryFacts {
    std::string summary;            // "checksum / all-gap columns / duplicate rows / gap share"
    std::vector<std::string> rows;  // "length\tresidues\tchecksum"
    std::string datatype;
};

LibraryFacts library_facts(const std::string &path) {
    LibraryFacts facts;
    MSA *msa = nullptr;
    msakit_error err = MSAKIT_ERROR_INIT;
    if (msakit_read_path(path.c_str(), nullptr, &msa, nullptr, &err) != MSAKIT_OK) {
        ADD_FAILURE() << (err.text != nullptr ? err.text : "");
        msakit_error_clear(&err);
        return facts;
    }
    long dashes = 0;
    for (int r = 0; r < msa->seqnum; ++r) {
        const std::string row = msa->seq[r];
        const long gaps = static_cast<long>(std::count(row.begin(), row.end(), '-'));
        dashes += gaps;
        facts.rows.push_back(std::to_string(row.size()) + "\t" +
                             std::to_string(static_cast<long>(row.size()) - gaps) + "\t" +
                             std::to_string(GCGmsfchecksum(msa, r)));
    }
    char share[32];
    std::snprintf(share, sizeof share, "%.4f",
                  static_cast<double>(dashes) / (static_cast<double>(msa->seqnum) * msa->seqlen));
    const int checksum = GCGmsfmultichecksum(msa);
    char *nexus = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(msakit_write_memory(msa, "nexus", nullptr, &nexus, &size, &err), MSAKIT_OK);
    const std::string written(nexus, size);
    MyFree(nexus);
    const auto at = written.find("datatype=") + 9;
    facts.datatype = written.substr(at, written.find(' ', at) - at);
    const int columns = msa->seqlen;
    MSAmingap(msa);
    const int all_gap = columns - msa->seqlen;
    MSAdeldups(msa);
    int duplicates = 0;
    for (int r = 0; r < msa->seqnum; ++r) duplicates += msa->deleted[r] != 0;
    facts.summary = std::to_string(checksum) + " / " + std::to_string(all_gap) + " / " +
                    std::to_string(duplicates) + " / " + share;
    MSAdestroy(&msa);
    return facts;
}

// Random records, mostly of plain DNA (counted 32 bytes at a time) with rows of other bytes
// among them (counted byte by byte), repeated rows, widths around the 16- and 32-byte steps and
// the 57-column weight cycle, and enough rows for eight workers: info's one pass over the rows
// gives what the library's checksums, column removal, duplicate marking and NEXUS writer give,
// for any number of threads.
TEST(Info, OnePassAgreesWithTheLibrary) {
    const std::uint32_t seed = msakit_test::random_seed("Info.OnePassAgreesWithTheLibrary");
    std::mt19937 random(seed);
    msakit_test::ScratchDir dir;
    const std::string plain = "ACGTacgt-";
    const std::vector<std::string> others = {"N", "E", "?", ".", "7", "\xe9", "*", "u", "RY"};
    for (const int columns : {1, 15, 16, 17, 31, 32, 33, 57, 64, 95, 100, 913}) {
        const int rows = 2100 + static_cast<int>(random() % 50);
        std::vector<std::string> texts;
        std::string a2m;
        for (int r = 0; r < rows; ++r) {
            std::string row;
            if (!texts.empty() && random() % 8 == 0) {
                row = texts[random() % texts.size()];  // a repeat
            } else {
                for (int k = 0; k < columns; ++k) row += plain[random() % plain.size()];
                if (random() % 6 == 0) {
                    const std::string &other = others[random() % others.size()];
                    row.replace(random() % columns, 1, other.substr(0, 1));
                }
                if (random() % 50 == 0) row.assign(static_cast<std::size_t>(columns), '-');
            }
            texts.push_back(row);
            a2m += ">r" + std::to_string(r) + "\n" + row + "\n";
        }
        msakit_test::write_file(dir.file("random.a2m"), a2m);
        const LibraryFacts library = library_facts(dir.file("random.a2m"));
        const auto one = run_tool({"-j", "1", "info", "random.a2m", "--rows"}, dir.path());
        ASSERT_EQ(one.exit_code, 0) << one.err;
        EXPECT_EQ(field(one.out, "checksum") + " / " + field(one.out, "all-gap columns") + " / " +
                      field(one.out, "duplicate rows") + " / " + field(one.out, "gap share"),
                  library.summary)
            << "seed " << seed << ", " << columns << " columns";
        EXPECT_EQ(field(one.out, "datatype"), library.datatype) << "seed " << seed;
        std::istringstream lines(one.out.substr(one.out.find("checksum\n") + 9));
        std::string line;
        std::size_t r = 0;
        for (; std::getline(lines, line) && r < library.rows.size(); ++r) {
            ASSERT_EQ(line.substr(line.find('\t') + 1), library.rows[r])
                << "seed " << seed << ", " << columns << " columns, row " << r;
        }
        EXPECT_EQ(r, library.rows.size());
        for (const char *threads : {"2", "8"}) {
            const auto more = run_tool({"-j", threads, "info", "random.a2m", "--rows"}, dir.path());
            EXPECT_EQ(more.out, one.out) << "seed " << seed << ", " << threads << " threads";
        }
    }
}

TEST(Info, ThreadsOptionNeedsOneOrMore) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("two.a2m"), msakit_tool_test::kTwoRows);
    const auto zero = run_tool({"-j", "0", "info", "two.a2m"}, dir.path());
    EXPECT_EQ(zero.exit_code, 2);
    EXPECT_EQ(zero.err.substr(0, zero.err.find('\n')), "msakit info: -j must be 1 or more, not 0");
    const auto word = run_tool({"info", "two.a2m", "-j", "many"}, dir.path());
    EXPECT_EQ(word.exit_code, 2);
}

}  // namespace
