// The A2M writer byte for byte: 59-character lines, the uncut window and its all-gap marks,
// deleted rows, and the one-row form.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "msakit.h"
#include "write_support.h"

using msakit_test::flags;
using msakit_test::make_record;
using msakit_test::written;

namespace {

std::string a2m(MSA *msa, int start, int len) { return written(writea2m, ".a2m", msa, start, len); }

}  // namespace

TEST(A2m, AllGapRowIsLeftOutAndMarked) {
    MSA *msa = make_record({{"alpha", "ACGT-ACGT"}, {"beta", "---------"}}, 9);
    EXPECT_EQ(a2m(msa, 0, 9), ">alpha\nACGT-ACGT\n\n");
    EXPECT_EQ(flags(msa->allgap, 2), (std::vector<int>{0, 1}));
    MSAdestroy(&msa);
}

TEST(A2m, LinesOf59) {
    const std::string s59(59, 'A'), s60 = s59 + "C", s118 = s59 + s59;
    struct Case {
        std::string row;
        std::string expected;
    } cases[] = {
        {s59, ">r\n" + s59 + "\n\n\n"},
        {s60, ">r\n" + s59 + "\nC\n\n"},
        {s118, ">r\n" + s59 + "\n" + s59 + "\n\n\n"},
    };
    for (const Case &c : cases) {
        const int n = static_cast<int>(c.row.size());
        MSA *msa = make_record({{"r", c.row}}, n);
        EXPECT_EQ(a2m(msa, 0, n), c.expected) << n << " columns";
        MSAdestroy(&msa);
    }
}

// Each case: the window, the file, and the all-gap marks of rows 'g' = "---ACG" and
// 'h' = "AC--.?".
TEST(A2m, Windows) {
    struct Case {
        int start, len;
        const char *expected;
        std::vector<int> marks;
    } cases[] = {
        {0, 3, ">h\nAC-\n\n", {1, 0}},   // window ends before g's first residue
        {2, 4, ">g\n-ACG\n\n", {0, 1}},  // '-', '.' and '?' are all gaps
        {3, 3, ">g\nACG\n\n", {0, 1}},
        // Not cut: the rows are written to their end and the scan stops at the NUL, so h,
        // gaps only from column 2 on, is written.
        {2, 100, ">g\n-ACG\n>h\n--.?\n\n", {0, 0}},
        {3, INT_MAX, ">g\nACG\n>h\n-.?\n\n", {0, 0}},  // start + len passes INT_MAX
        {6, 1, ">g\n\n>h\n\n\n", {0, 0}},              // start at seqlen: name lines only
        {0, 0, "\n", {1, 1}},
        {3, -5, "\n", {1, 1}},
    };
    for (const Case &c : cases) {
        MSA *msa = make_record({{"g", "---ACG"}, {"h", "AC--.?"}}, 6);
        EXPECT_EQ(a2m(msa, c.start, c.len), c.expected) << c.start << "+" << c.len;
        EXPECT_EQ(flags(msa->allgap, 2), c.marks) << c.start << "+" << c.len;
        MSAdestroy(&msa);
    }
}

TEST(A2m, DeletedRowsAreLeftOutButStillMarked) {
    MSA *msa = make_record({{"kept", "AC"}, {"gone", "--"}, {"gone_too", "GT"}}, 2);
    msa->deleted[1] = msa->deleted[2] = 1;
    EXPECT_EQ(a2m(msa, 0, 2), ">kept\nAC\n\n");
    EXPECT_EQ(flags(msa->allgap, 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(flags(msa->deleted, 3), (std::vector<int>{0, 1, 1}));
    MSAdestroy(&msa);
}

TEST(A2m, CharactersAndNamesAsStored) {
    const std::string long_name = "sp|P12345|A_NAME_FAR_LONGER_THAN_ANY_FIELD_WIDTH desc";
    MSA *msa = make_record({{long_name, "ac.gT*x-"}}, 8, 128);
    EXPECT_EQ(a2m(msa, 0, 8), ">" + long_name + "\nac.gT*x-\n\n");
    MSAdestroy(&msa);
}

TEST(A2m, OneRowForm) {
    MSA *msa = make_record(
        {{"r0", "AAAA"}, {"r1", "CCCC"}, {"r2", "GG-G"}, {"r3", "TTTT"}, {"r4", "----"}}, 4);
    msa->deleted[0] = msa->deleted[2] = 1;
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("one");
    writea2m_seq(msa, 2, base.c_str());
    EXPECT_EQ(msakit_test::read_file(base + ".a2m"), ">r2\nGG-G\n\n");
    EXPECT_EQ(flags(msa->deleted, 5), (std::vector<int>{0, 0, 0, 0, 0}));
    // An all-gap row gives a file of a single line end.
    writea2m_seq(msa, 4, base.c_str());
    EXPECT_EQ(msakit_test::read_file(base + ".a2m"), "\n");
    MSAdestroy(&msa);
}
