// GCG checksums: the published values, signed bytes, the stored values GCGmultichecksum trusts,
// deleted rows, ERROR111, and rows and alignments large enough to overflow a 32-bit sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "literal_edits.h"
#include "msakit.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::run_in_child;

namespace {

int checksum_of(const std::string &row) {
    MSA *msa = make_record({{"s", row}}, static_cast<int>(row.size()));
    const int value = GCGchecksum(msa, 0);
    EXPECT_EQ(msa->checksum[0], value);
    MSAdestroy(&msa);
    return value;
}

// The weighted sum of n columns of one character value v, in closed form: every full cycle of
// 57 columns weighs 1 + ... + 57 = 1653, and a partial cycle of r columns r(r+1)/2.
std::int64_t repeated_sum(std::int64_t v, std::int64_t n) {
    const std::int64_t r = n % 57;
    return v * ((n / 57) * 1653 + r * (r + 1) / 2);
}

}  // namespace

TEST(Checksum, RowValues) {
    struct Case {
        std::string row;
        int want;
    };
    const Case cases[] = {
        {"A", 65},
        {"ACGT", 748},
        {"acgt", 748},
        {"AC-GT", 1038},
        {".", 46},
        {"", 0},
        {std::string(57, 'A'), 7445},
        {std::string(58, 'A'), 7510},
        // A byte of 128 or more counts as its value minus 256 and is not upper-cased.
        {"\xe9", 233 - 256},
        {"A\xff", 65 + 2 * (255 - 256)},
        {std::string(200, '\x80'), static_cast<int>(repeated_sum(-128, 200) % 10000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(checksum_of(c.row), c.want);
    }
}

TEST(Checksum, MultiChecksumSumsLiveRowsAndTrustsStoredValues) {
    MSA *msa = make_record({{"a", "ACGT"}, {"b", "acgt"}}, 4);
    EXPECT_EQ(GCGmultichecksum(msa), 1496);
    EXPECT_EQ(msa->multichecksum, 1496);
    EXPECT_EQ(msa->checksum[1], 748);

    // A deleted row adds nothing and its entry stays as it is.
    msa->deleted[1] = 1;
    msa->checksum[1] = 0;
    EXPECT_EQ(GCGmultichecksum(msa), 748);
    EXPECT_EQ(msa->checksum[1], 0);
    msa->deleted[1] = 0;

    // A stored value from before the text changed is trusted...
    msa->checksum[1] = 748;
    msa->seq[1][0] = 'T';
    EXPECT_EQ(GCGmultichecksum(msa), 1496);
    // ...until a column removal clears every entry.
    MSAmingap(msa);
    EXPECT_EQ(msa->checksum[1], 0);
    EXPECT_EQ(GCGmultichecksum(msa), (748 + 748 + ('T' - 'A')) % 10000);
    MSAdestroy(&msa);
}

TEST(Checksum, RowOutsideTheRecordIsError111) {
    MSA *msa = make_record({{"a", "ACGT"}, {"b", "ACGT"}}, 4);
    struct Case {
        int row;
        const char *message;
    };
    const Case cases[] = {
        {2, "\n ERROR111: GCGchecksum: row 2 is not one of rows 0 to 1 \n\n"},
        {-1, "\n ERROR111: GCGchecksum: row -1 is not one of rows 0 to 1 \n\n"},
    };
    for (const Case &c : cases) {
        const auto r = run_in_child([&] { GCGchecksum(msa, c.row); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.message);
    }
    MSAdestroy(&msa);
}

// The cycle-at-a-time sum against the column-by-column formula, on random rows of every byte
// value and of lengths around the 57-column cycle and the 64-column blocks (the rest of a row
// behind its last whole block is weighed as a block of its own), GCGmsfchecksum's '-' counted
// as '.' included.
TEST(Checksum, AgreesWithTheColumnByColumnFormula) {
    const std::uint32_t seed = msakit_test::random_seed("Checksum");
    std::mt19937 rng(seed);
    for (int round = 0; round < 500; ++round) {
        std::string row(rng() % 300, 'A');
        for (char &c : row) c = rng() % 8 == 0 ? '-' : static_cast<char>(1 + rng() % 255);
        int sum = 0;  // small enough for an int here
        int msf_sum = 0;
        for (size_t p = 0; p < row.size(); ++p) {
            const int v = static_cast<signed char>(row[p]);
            const int upper = v >= 'a' && v <= 'z' ? v - 32 : v;
            sum += upper * static_cast<int>(p % 57 + 1);
            msf_sum += (row[p] == '-' ? '.' : upper) * static_cast<int>(p % 57 + 1);
        }
        ASSERT_EQ(checksum_of(row), sum % 10000) << "seed " << seed << " round " << round;
        MSA *msa = make_record({{"s", row}}, static_cast<int>(row.size()));
        ASSERT_EQ(GCGmsfchecksum(msa, 0), msf_sum % 10000) << "seed " << seed << " round " << round;
        MSAdestroy(&msa);
    }
}

// Long rows against the same formula, GCGmsfchecksum's '-' counted as '.' included: lengths
// around the 255 cycles (14,535 columns) after which the column sums are added up, and rows
// of many such runs.
TEST(Checksum, LongRowsAgreeWithTheColumnByColumnFormula) {
    const std::uint32_t seed = msakit_test::random_seed("Checksum");
    std::mt19937 rng(seed);
    const int lengths[] = {14534, 14535, 14536, 14535 + 63, 14535 + 64, 14535 * 3 + 7, 100000};
    for (const int length : lengths) {
        for (const bool gaps_only : {false, true}) {
            std::string row(static_cast<size_t>(length), '-');
            if (!gaps_only) {
                for (char &c : row) c = rng() % 4 == 0 ? '-' : static_cast<char>(1 + rng() % 255);
            }
            std::int64_t sum = 0;
            std::int64_t msf_sum = 0;
            for (size_t p = 0; p < row.size(); ++p) {
                const int v = static_cast<signed char>(row[p]);
                const int upper = v >= 'a' && v <= 'z' ? v - 32 : v;
                const std::int64_t weight = static_cast<std::int64_t>(p % 57 + 1);
                sum += upper * weight;
                msf_sum += (row[p] == '-' ? '.' : upper) * weight;
            }
            MSA *msa = make_record({{"s", row}}, length);
            EXPECT_EQ(GCGchecksum(msa, 0), static_cast<int>(sum % 10000))
                << "seed " << seed << " length " << length;
            EXPECT_EQ(GCGmsfchecksum(msa, 0), static_cast<int>(msf_sum % 10000))
                << "seed " << seed << " length " << length;
            MSAdestroy(&msa);
        }
    }
}

// Sums that overflow 32 bits are computed in 64: the checksum is the exact sum mod 10000, with
// the sign of the sum.
TEST(Checksum, LongRowsAndManyRowsDoNotOverflow) {
    for (const auto &[byte, value] : {std::pair{'z', int{'Z'}}, std::pair{'\x80', -128}}) {
        const int columns = 2'000'000;  // a sum near 1.7e11 in magnitude
        MSA *msa = make_record({{"long", std::string(columns, byte)}}, columns);
        const std::int64_t sum = repeated_sum(value, columns);
        ASSERT_GT(sum > 0 ? sum : -sum, std::int64_t{INT32_MAX});
        EXPECT_EQ(GCGchecksum(msa, 0), static_cast<int>(sum % 10000));
        MSAdestroy(&msa);
    }
    // 300,000 stored checksums of 9999 add up beyond an int.
    MSA *msa = MSAinit();
    MSAalloc(msa, 300'000, 0, 0);
    for (int r = 0; r < msa->seqnum; ++r) msa->checksum[r] = 9999;
    EXPECT_EQ(GCGmultichecksum(msa), static_cast<int>(INT64_C(2999700000) % 10000));
    MSAdestroy(&msa);
}

namespace {

// The rows and the per-row "Check:" values of an MSF file, as GCG writes it: "Name: ... Check:"
// lines, "//", then blocks of name and residue groups.
struct MsfFile {
    std::vector<std::string> names, rows;
    std::vector<int> checks;
    int header_check = -1;
};

MsfFile read_msf(const std::string &path) {
    MsfFile msf;
    std::istringstream text(msakit_test::read_file(path));
    std::string line;
    bool in_body = false;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (!in_body) {
            if (line.rfind("//", 0) == 0) in_body = true;
            for (size_t i = 0; i + 1 < w.size(); ++i) {
                if (w[i] == "Name:") msf.names.push_back(w[i + 1]);
                if (w[i] == "Check:" && w[0] == "Name:") msf.checks.push_back(std::stoi(w[i + 1]));
                // EMBOSS spells the header's sum CompCheck:.
                if ((w[i] == "Check:" || w[i] == "CompCheck:") && w[0] != "Name:")
                    msf.header_check = std::stoi(w[i + 1]);
            }
            msf.rows.resize(msf.names.size());
            continue;
        }
        for (size_t n = 0; !w.empty() && n < msf.names.size(); ++n) {
            if (w[0] != msf.names[n]) continue;
            for (size_t i = 1; i < w.size(); ++i) msf.rows[n] += w[i];
        }
    }
    return msf;
}

}  // namespace

// Checksums stored by real MSF files that GCG wrote: each row is checked as aligned, '.' gaps
// included, and cysprot1a's header holds the sum of its rows. (BioPerl's testaln.msf checks
// rows without their gaps, another reading, so it is not used here.)
TEST(Checksum, AgreesWithRealMsfFiles) {
    const std::string dir = msakit_test::external_data_dir();
    if (dir.empty()) GTEST_SKIP() << "no external test data beside the checkout";
    struct File {
        const char *path;
        bool header_sums_rows;
    };
    const File files[] = {{"bioperl/cysprot1a.msf", true}, {"biopython/DOA_prot.msf", false}};
    for (const File &f : files) {
        SCOPED_TRACE(f.path);
        MsfFile msf = read_msf(dir + "/" + f.path);
        ASSERT_FALSE(msf.names.empty());
        ASSERT_EQ(msf.checks.size(), msf.names.size());
        std::vector<msakit_test::Row> rows;
        size_t longest = 0;
        for (size_t n = 0; n < msf.names.size(); ++n) {
            longest = std::max(longest, msf.rows[n].size());
            rows.push_back({msf.names[n], msf.rows[n]});
        }
        MSA *msa = make_record(rows, static_cast<int>(longest));
        for (size_t n = 0; n < rows.size(); ++n) {
            msa->seqlen = static_cast<int>(rows[n].seq.size());  // DOA_prot has a shorter row
            EXPECT_EQ(GCGchecksum(msa, static_cast<int>(n)), msf.checks[n]) << msf.names[n];
        }
        if (f.header_sums_rows) {
            EXPECT_EQ(GCGmultichecksum(msa), msf.header_check);
        }
        MSAdestroy(&msa);
    }
}

// GCGmsfchecksum counts every '-' as GCG's '.', so a file loaded by our MSF reader (which
// stores the file's '.' as '-') gives back the Check: values the file declares, and the
// header's sum. examples/globins.msf is always there (it declares 1414 for Aquila_g1).
TEST(Checksum, MsfChecksumsEqualTheDeclaredValuesOfLoadedFiles) {
    std::vector<std::string> paths = {std::string(MSAKIT_SOURCE_DIR) + "/examples/globins.msf"};
    const std::string dir = msakit_test::external_data_dir();
    if (!dir.empty()) {
        paths.push_back(dir + "/bioperl/cysprot1a.msf");
    } else {
        std::cout << "no external test data beside the checkout: cysprot1a.msf not checked\n";
    }
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        const MsfFile msf = read_msf(path);
        MSA *msa = MSAinit();
        readmsf(path.c_str(), msa);
        ASSERT_EQ(static_cast<size_t>(msa->seqnum), msf.checks.size());
        for (int n = 0; n < msa->seqnum; ++n) {
            EXPECT_EQ(GCGmsfchecksum(msa, n), msf.checks[static_cast<size_t>(n)]) << msa->name[n];
        }
        EXPECT_EQ(GCGmsfmultichecksum(msa), msf.header_check);
        if (path.find("globins") != std::string::npos) {
            EXPECT_EQ(GCGmsfchecksum(msa, 0), 1414);
        }
        MSAdestroy(&msa);
    }
}

// Gaps as '.': each '-' weighs one more than with GCGchecksum, '.' and letters are unchanged.
// Nothing is stored: checksum and multichecksum keep GCGchecksum's values, deleted rows count
// for nothing, and a row outside the record is ERROR111 under the function's own name.
TEST(Checksum, MsfChecksumCountsGapsAsDotsAndStoresNothing) {
    MSA *msa = make_record({{"a", "AC-GT"}, {"b", "AC.GT"}, {"c", "ACGT"}, {"d", "--"}}, 5);
    msa->seqlen = 5;
    EXPECT_EQ(GCGmsfchecksum(msa, 0), 1038 + 3);
    EXPECT_EQ(GCGmsfchecksum(msa, 1), 1041);
    EXPECT_EQ(GCGmsfchecksum(msa, 2), GCGchecksum(msa, 2));
    EXPECT_EQ(GCGmsfchecksum(msa, 3), 46 + 2 * 46);
    for (int r = 0; r < 4; ++r) msa->checksum[r] = 7;
    msa->multichecksum = 7;
    msa->deleted[3] = 1;
    EXPECT_EQ(GCGmsfmultichecksum(msa), (1041 + 1041 + GCGmsfchecksum(msa, 2)) % 10000);
    EXPECT_EQ(std::vector<int>(msa->checksum, msa->checksum + 4), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(msa->multichecksum, 7);
    for (const int row : {4, -1}) {
        const auto r = run_in_child([&] { GCGmsfchecksum(msa, row); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "\n ERROR111: GCGmsfchecksum: row " + std::to_string(row) +
                             " is not one of rows 0 to 3 \n\n");
    }
    MSAdestroy(&msa);
}
