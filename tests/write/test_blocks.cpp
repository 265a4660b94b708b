// The CLUSTAL, PHYLIP and PSI-BLAST block writers byte for byte: the three layouts, the block
// count at multiples of 60, the window cut, deleted and all-gap rows, short rows and the
// CLUSTAL one-row form.
#include <gtest/gtest.h>

#include <string>

#include "msakit.h"
#include "write_support.h"

using msakit_test::flags;
using msakit_test::make_record;
using msakit_test::written;

namespace {

const std::string kClustalHeader = "CLUSTAL W (1.83) multiple sequence alignment\n\n\n";

// A row line: the name left-aligned in `width` characters (cut to it), then `gap` blanks.
std::string line(const std::string &name, size_t width, size_t gap, const std::string &rest) {
    std::string field = name.substr(0, width);
    field.resize(width, ' ');
    return field + std::string(gap, ' ') + rest + "\n";
}
std::string aln_line(const std::string &name, const std::string &rest) {
    return line(name, 16, 6, rest);
}
std::string phy_line(const std::string &name, const std::string &rest) {
    return line(name, 20, 1, rest);
}
std::string psib_line(const std::string &name, const std::string &rest) {
    return line(name, 30, 6, rest);
}

std::string aln(MSA *msa, int start, int len) { return written(writealn, ".aln", msa, start, len); }
std::string phy(MSA *msa, int start, int len) {
    return written(writephylip, ".phy", msa, start, len);
}
std::string psib(MSA *msa, int start, int len) {
    return written(writepsib, ".psib", msa, start, len);
}

// Rows whose column c holds "ACGT"[(c + row) % 4].
MSA *ruler_record(int rows, int columns) {
    std::vector<msakit_test::Row> content;
    for (int r = 0; r < rows; ++r) {
        std::string seq;
        for (int c = 0; c < columns; ++c) seq += "ACGT"[(c + r) % 4];
        content.push_back({"s" + std::to_string(r), seq});
    }
    return make_record(content, columns);
}

}  // namespace

TEST(Blocks, TwoRowExample) {
    MSA *msa = make_record({{"alpha", "ACGT-ACGT"}, {"beta", "ACG--ACGT"}}, 9);
    EXPECT_EQ(aln(msa, 0, 9), kClustalHeader + "alpha" + std::string(17, ' ') + "ACGT-ACGT\n" +
                                  "beta" + std::string(18, ' ') + "ACG--ACGT\n\n\n");
    EXPECT_EQ(phy(msa, 0, 9), "2 9\nalpha" + std::string(16, ' ') + "ACGT-ACGT\nbeta" +
                                  std::string(17, ' ') + "ACG--ACGT\n\n\n");
    EXPECT_EQ(psib(msa, 0, 9), "alpha" + std::string(31, ' ') + "ACGT-ACGT\nbeta" +
                                   std::string(32, ' ') + "ACG--ACGT\n\n");
    MSAdestroy(&msa);
}

TEST(Blocks, ThreeBlocksOf130Columns) {
    MSA *msa = ruler_record(2, 130);
    const std::string r0 = msa->seq[0], r1 = msa->seq[1];
    std::string expected = kClustalHeader;
    for (int c0 : {0, 60, 120}) {
        expected += aln_line("s0", r0.substr(c0, 60)) + aln_line("s1", r1.substr(c0, 60)) + "\n";
    }
    EXPECT_EQ(aln(msa, 0, 130), expected + "\n");
    std::string phylip =
        "2 130\n" + phy_line("s0", r0.substr(0, 60)) + phy_line("s1", r1.substr(0, 60)) + "\n";
    for (int c0 : {60, 120}) phylip += r0.substr(c0, 60) + "\n" + r1.substr(c0, 60) + "\n\n";
    EXPECT_EQ(phy(msa, 0, 130), phylip + "\n");
    MSAdestroy(&msa);
}

// A window of exactly 60 columns ends with a block of no columns, laid out by each format.
TEST(Blocks, MultipleOf60EndsWithAnEmptyBlock) {
    MSA *msa = ruler_record(2, 60);
    const std::string r0 = msa->seq[0], r1 = msa->seq[1];
    EXPECT_EQ(aln(msa, 0, 60),
              kClustalHeader + aln_line("s0", r0) + aln_line("s1", r1) + "\n" + "\n\n" + "\n");
    EXPECT_EQ(phy(msa, 0, 60),
              "2 60\n" + phy_line("s0", r0) + phy_line("s1", r1) + "\n" + "\n\n\n" + "\n");
    EXPECT_EQ(psib(msa, 0, 60), psib_line("s0", r0) + psib_line("s1", r1) + "\n" +
                                    psib_line("s0", "") + psib_line("s1", "") + "\n");
    MSAdestroy(&msa);

    // Rows of 70 with a window of 60: CLUSTAL's second block holds the name fields only.
    msa = ruler_record(1, 70);
    EXPECT_EQ(aln(msa, 0, 60), kClustalHeader + aln_line("s0", std::string(msa->seq[0], 60)) +
                                   "\n" + aln_line("s0", "") + "\n\n");
    MSAdestroy(&msa);
}

TEST(Blocks, EmptyAndNegativeWindows) {
    MSA *msa = ruler_record(2, 10);
    struct Case {
        int start, len;
        std::string aln, phy, psib;
    } cases[] = {
        {0, 0, kClustalHeader + "\n\n", "0 0\n\n\n", "\n"},
        {10, 5, kClustalHeader + "\n\n", "0 0\n\n\n", "\n"},     // cut to 0 at the end of the rows
        {0, -59, kClustalHeader + "\n\n", "0 -59\n\n\n", "\n"},  // still one block
        {0, -60, kClustalHeader + "\n", "0 -60\n\n", ""},        // no block at all
    };
    for (const Case &c : cases) {
        EXPECT_EQ(aln(msa, c.start, c.len), c.aln) << c.start << "+" << c.len;
        EXPECT_EQ(phy(msa, c.start, c.len), c.phy) << c.start << "+" << c.len;
        EXPECT_EQ(psib(msa, c.start, c.len), c.psib) << c.start << "+" << c.len;
        EXPECT_EQ(flags(msa->allgap, 2), (std::vector<int>{1, 1}));
    }
    MSAdestroy(&msa);
}

// A name longer than the layout's field widens it for every row: the name is written whole and
// the layout's separator still follows it.
TEST(Blocks, LongNamesWidenTheFieldForEveryRow) {
    const std::string name = "a_name_of_exactly_thirty_five_chars";
    MSA *msa = make_record({{name, "AC"}, {"x", "GT"}}, 2, 64);
    EXPECT_EQ(aln(msa, 0, 2),
              kClustalHeader + name + "      AC\n" + "x" + std::string(34 + 6, ' ') + "GT\n\n\n");
    EXPECT_EQ(phy(msa, 0, 2), "2 2\n" + name + " AC\nx" + std::string(34 + 1, ' ') + "GT\n\n\n");
    EXPECT_EQ(psib(msa, 0, 2), name + "      AC\n" + "x" + std::string(34 + 6, ' ') + "GT\n\n");
    MSAdestroy(&msa);
}

TEST(Blocks, PhylipCountsWrittenRowsAndCutLength) {
    MSA *msa = ruler_record(3, 50);
    msa->deleted[1] = 1;
    const std::string r0 = msa->seq[0], r2 = msa->seq[2];
    EXPECT_EQ(phy(msa, 10, 100),
              "2 40\n" + phy_line("s0", r0.substr(10)) + phy_line("s2", r2.substr(10)) + "\n\n");
    MSAdestroy(&msa);
}

TEST(Blocks, AllGapAndDeletedRowsInClustal) {
    MSA *msa = make_record({{"a", "AC--"}, {"b", "--.?"}, {"c", "GTGT"}}, 4);
    msa->deleted[2] = 1;
    EXPECT_EQ(aln(msa, 1, 3), kClustalHeader + aln_line("a", "C--") + "\n\n");
    EXPECT_EQ(flags(msa->allgap, 3), (std::vector<int>{0, 1, 0}));
    MSAdestroy(&msa);
}

// writepsib keeps its marks in deleted: an earlier deleted flag is replaced, allgap untouched.
TEST(Blocks, PsibMarksReplaceDeleted) {
    MSA *msa = make_record({{"a", "ACGT"}, {"b", "AC-T"}, {"c", "-.?-"}}, 4);
    msa->deleted[1] = 1;
    msa->allgap[0] = 1;
    EXPECT_EQ(psib(msa, 0, 4), psib_line("a", "ACGT") + psib_line("b", "AC-T") + "\n");
    EXPECT_EQ(flags(msa->deleted, 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(flags(msa->allgap, 3), (std::vector<int>{1, 0, 0}));
    MSAdestroy(&msa);
}

TEST(Blocks, ClustalOneRowForm) {
    MSA *msa = ruler_record(3, 70);
    msa->deleted[0] = 1;
    const std::string r1 = msa->seq[1];
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("one");
    writealn_seq(msa, 1, base.c_str());
    EXPECT_EQ(msakit_test::read_file(base + ".aln"), kClustalHeader +
                                                         aln_line("s1", r1.substr(0, 60)) + "\n" +
                                                         aln_line("s1", r1.substr(60)) + "\n\n");
    EXPECT_EQ(flags(msa->deleted, 3), (std::vector<int>{0, 0, 0}));
    MSAdestroy(&msa);
}

// A host may hand over a row shorter than seqlen. CLUSTAL ends the row with a line end where
// its NUL stands and, in a block that begins after the row's end, writes a line end and no
// further row; PHYLIP and PSI-BLAST cut the row at its end. None writes the NUL.
TEST(Blocks, RowShorterThanSeqlen) {
    MSA *msa = ruler_record(3, 130);
    msa->seq[1][70] = '\0';
    const std::string r0 = msa->seq[0], r1 = msa->seq[1], r2 = msa->seq[2];
    EXPECT_EQ(aln(msa, 0, 130),
              kClustalHeader + aln_line("s0", r0.substr(0, 60)) + aln_line("s1", r1.substr(0, 60)) +
                  aln_line("s2", r2.substr(0, 60)) + "\n" + aln_line("s0", r0.substr(60, 60)) +
                  aln_line("s1", r1.substr(60) + "\n") + aln_line("s2", r2.substr(60, 60)) + "\n" +
                  aln_line("s0", r0.substr(120)) + "\n" + "\n" + "\n");
    std::string phylip =
        "3 130\n" + phy_line("s0", r0.substr(0, 60)) + phy_line("s1", r1.substr(0, 60)) +
        phy_line("s2", r2.substr(0, 60)) + "\n" + r0.substr(60, 60) + "\n" + r1.substr(60) + "\n" +
        r2.substr(60, 60) + "\n\n" + r0.substr(120) + "\n\n" + r2.substr(120) + "\n\n\n";
    EXPECT_EQ(phy(msa, 0, 130), phylip);
    const std::string blocks = psib(msa, 0, 130);
    EXPECT_EQ(blocks.find('\0'), std::string::npos);
    EXPECT_NE(blocks.find(psib_line("s1", r1.substr(60))), std::string::npos);
    MSAdestroy(&msa);
}
