// MSAseqeq: the worked cases, zero results, how row ends and deleted rows are read, and the fast
// search against the literal walk on seeded random alignments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "literal_common_segment.h"
#include "msakit.h"
#include "support.h"

using msakit_test::fast_common_segment;
using msakit_test::literal_common_segment;
using msakit_test::make_record;
using msakit_test::Row;
using msakit_test::SegmentResult;

namespace {

// A record of equal-length rows (the length of the first, 0 when there is none).
MSA *record_of(const std::vector<std::string> &rows) {
    std::vector<Row> named;
    for (size_t i = 0; i < rows.size(); ++i) named.push_back({"s" + std::to_string(i), rows[i]});
    const int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    return make_record(named, columns);
}

constexpr int kUntouched = -7;  // what seq1/seq2 hold before the call

struct SegmentCase {
    const char *what;
    std::vector<std::string> rows1, rows2;
    SegmentResult expected;
};

}  // namespace

TEST(CommonSegment, WorkedCasesAgreeWithTheWalk) {
    const SegmentResult none{0, kUntouched, -1, -1, kUntouched, -1, -1};
    const std::vector<SegmentCase> cases = {
        {"stops on two residues", {"ACDEFG"}, {"XACDEY"}, {4, 0, 0, 4, 0, 1, 5}},
        {"different gaps inside", {"AC--DE"}, {"ACD-E"}, {4, 0, 0, 5, 0, 0, 4}},
        {"identical rows", {"ACDE"}, {"ACDE"}, {4, 0, 0, 3, 0, 0, 3}},
        {"back over gap and end", {"ACDE-"}, {"ACDEK"}, {4, 0, 0, 3, 0, 0, 4}},
        {"start on gap skipped", {"A-C"}, {"-AC"}, {2, 0, 0, 2, 0, 1, 2}},
        {"all gaps", {"---", "---"}, {"---"}, none},
        {"first pair of rows wins", {"AB", "CD"}, {"CD", "AB"}, {2, 0, 0, 1, 1, 0, 1}},
        {"letter case matters", {"acde"}, {"ACDE"}, none},
        // After the last match the walk stops as soon as either row is at its end; otherwise
        // it passes the first row's gaps, then the second's. A residue where a cursor stops is
        // its end column, a gap or the row's end sends it back to the last match.
        {"first ends, second gap", {"AC"}, {"AC-G"}, {2, 0, 0, 1, 0, 0, 1}},
        {"first ends, second residue", {"AC--"}, {"ACG"}, {2, 0, 0, 1, 0, 0, 2}},
        {"second ends at once", {"AC-G"}, {"AC"}, {2, 0, 0, 1, 0, 0, 1}},
        {"second ends after gaps", {"AC--G"}, {"A-C--"}, {2, 0, 0, 4, 0, 0, 2}},
        {"dot is a residue", {"A.C"}, {"A.G"}, {2, 0, 0, 2, 0, 0, 2}},
        {"high bytes are residues", {"\xC3\xA9x"}, {"y\xC3\xA9"}, {2, 0, 0, 2, 0, 1, 2}},
        // Ties: the earlier row of the second record beats an earlier column of the first.
        {"row of second before column", {"ABXCD"}, {"CDY", "ABZ"}, {2, 0, 3, 4, 0, 0, 2}},
        {"earliest columns win", {"ABAB"}, {"BABA"}, {3, 0, 0, 3, 0, 1, 3}},
        {"one residue rows", {"-A-", "--A"}, {"A--"}, {1, 0, 1, 1, 0, 0, 0}},
        {"no rows in second", {"ACGT"}, {}, none},
        {"no rows at all", {}, {}, none},
        {"no columns", {"", ""}, {""}, none},
    };
    for (const SegmentCase &c : cases) {
        SCOPED_TRACE(c.what);
        MSA *msa1 = record_of(c.rows1);
        MSA *msa2 = record_of(c.rows2);
        EXPECT_EQ(literal_common_segment(msa1, msa2), c.expected);
        EXPECT_EQ(fast_common_segment(msa1, msa2), c.expected);
        MSAdestroy(&msa1);
        MSAdestroy(&msa2);
    }
}

TEST(CommonSegment, ReadsOnlyAndCountsDeletedRows) {
    MSA *msa1 = record_of({"GGGG", "ACDE"});
    MSA *msa2 = record_of({"TTACDE"});
    msa1->deleted[1] = 1;
    msa2->deleted[0] = 1;
    const SegmentResult expected{4, 1, 0, 3, 0, 2, 5};
    EXPECT_EQ(fast_common_segment(msa1, msa2), expected);
    EXPECT_STREQ(msa1->seq[1], "ACDE");
    EXPECT_STREQ(msa2->seq[0], "TTACDE");
    EXPECT_EQ(msa1->deleted[1], 1);
    EXPECT_EQ(msa1->checksum[1], 0);
    MSAdestroy(&msa1);
    MSAdestroy(&msa2);
}

// Rows of another length than seqlen (readers can leave them): a row ends at its terminator or
// at seqlen, whichever comes first; bytes left behind the terminator are never matched.
TEST(CommonSegment, RowEndsAtTerminatorOrSeqlenAndNegativeCountsReadAsNone) {
    MSA *msa1 = make_record({{"short", "ACDEFGH"}, {"long", "KLMNPQRS"}}, 8);
    MSA *msa2 = make_record({{"b", "ACDEFGHK"}}, 8);
    msa1->seq[0][3] = '\0';  // "ACD", with "FGH" left in the buffer behind the terminator
    msa1->seqlen = 6;        // row 1 is read as "KLMNPQ"
    const SegmentResult expected{3, 0, 0, 2, 0, 0, 3};
    EXPECT_EQ(literal_common_segment(msa1, msa2), expected);
    EXPECT_EQ(fast_common_segment(msa1, msa2), expected);

    // msa2's last residue K lies past msa1's seqlen in row 1, so K does not match.
    std::strcpy(msa1->seq[0], "-");
    std::strcpy(msa1->seq[1], "QRSK");
    msa1->seqlen = 3;
    std::strcpy(msa2->seq[0], "QRSK");
    const SegmentResult cut{3, 1, 0, 2, 0, 0, 3};
    EXPECT_EQ(literal_common_segment(msa1, msa2), cut);
    EXPECT_EQ(fast_common_segment(msa1, msa2), cut);

    // Negative counts in a damaged record read as no rows, or rows of no characters.
    const SegmentResult none{0, kUntouched, -1, -1, kUntouched, -1, -1};
    msa1->seqlen = -4;
    EXPECT_EQ(fast_common_segment(msa1, msa2), none);
    msa1->seqlen = 3;
    msa1->seqnum = -2;
    EXPECT_EQ(fast_common_segment(msa1, msa2), none);
    EXPECT_EQ(fast_common_segment(msa2, msa1), none);
    msa1->seqnum = 2;
    MSAdestroy(&msa1);
    MSAdestroy(&msa2);
}

// The fast search against the literal walk. Each case draws the shape of its rows from the seed:
// small alphabets, many gaps, rows copied between the records (equal rows, ties), rows of one
// residue, empty and all-gap rows, and alphabets that share nothing. MSAKIT_TEST_SEED replays.
TEST(CommonSegment, FastAgreesWithLiteralOnRandomAlignments) {
    const unsigned seed = msakit_test::random_seed("CommonSegment");
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    const std::vector<std::string> alphabets = {"A", "AC", "ACG", "ACGT", "aA.", "ACDEFGHIKLMNPQ"};
    auto random_rows = [&](int rows, int columns, const std::string &alphabet, int gap_percent) {
        std::vector<std::string> out;
        for (int r = 0; r < rows; ++r) {
            std::string row;
            const int style = pick(0, 9);
            for (int c = 0; c < columns; ++c) {
                const bool gap = style == 0 || pick(0, 99) < gap_percent;  // style 0: all gaps
                const char residue =
                    style == 1 ? alphabet[0] : alphabet[pick(0, alphabet.size() - 1)];
                row += gap ? '-' : residue;
            }
            out.push_back(row);
        }
        return out;
    };

    for (int round = 0; round < 3000; ++round) {
        // Now and then a few long rows over one or two letters: the most repetitive texts,
        // where the suffix sorting recurses deepest.
        const bool medium = round % 100 == 0;
        const bool long_rows = round % 500 == 250;
        const int rows = long_rows ? 2 : medium ? 8 : pick(0, 4);
        const int columns1 = long_rows ? 200 : medium ? pick(30, 60) : pick(0, 10);
        const int columns2 = long_rows ? 190 : medium ? pick(30, 60) : pick(0, 10);
        const std::string &alphabet = long_rows ? alphabets[pick(0, 1)] : alphabets[pick(0, 5)];
        const int gaps = long_rows ? 5 : pick(0, 3) * 25;
        std::vector<std::string> rows1 = random_rows(rows, columns1, alphabet, gaps);
        std::vector<std::string> rows2 =
            random_rows(long_rows || medium ? rows : pick(0, 4), columns2,
                        pick(0, 9) == 0 ? "WY" : alphabet, gaps);
        // Copy rows across when the lengths allow: equal rows and ties among them.
        if (columns1 == columns2 && !rows1.empty() && !rows2.empty() && pick(0, 2) == 0) {
            rows2[pick(0, rows2.size() - 1)] = rows1[pick(0, rows1.size() - 1)];
        }
        if (rows1.size() > 1 && pick(0, 3) == 0) rows1.back() = rows1.front();

        MSA *msa1 = record_of(rows1);
        MSA *msa2 = record_of(rows2);
        const SegmentResult expected = literal_common_segment(msa1, msa2);
        const SegmentResult got = fast_common_segment(msa1, msa2);
        if (got != expected) {
            ADD_FAILURE() << "seed " << seed << " round " << round << ": expected " << expected
                          << ", got " << got;
            for (const std::string &r : rows1) std::cout << "  msa1 " << r << "\n";
            for (const std::string &r : rows2) std::cout << "  msa2 " << r << "\n";
        }
        MSAdestroy(&msa1);
        MSAdestroy(&msa2);
        if (got != expected) break;
    }
}

// Real CLUSTAL alignments from other projects, every pair (each with itself too): long identical
// rows, gap runs at the ends, lower-case DNA.
TEST(CommonSegment, RealAlignmentsAgreeWithLiteral) {
    const std::string external = msakit_test::external_data_dir();
    if (external.empty()) GTEST_SKIP() << "no external test data beside the checkout";
    std::vector<MSA *> loaded;
    for (const char *file :
         {"biopython/kalign.aln", "biopython/probcons.aln", "bioperl/mini-align.aln",
          "bioperl/hs_owlmonkey.aln", "bioperl/testaln.clustalw"}) {
        const std::string path = external + "/" + file;
        MSA *msa = MSAinit();
        readaln(path.c_str(), msa);
        ASSERT_GT(msa->seqnum, 0) << file;
        loaded.push_back(msa);
    }
    ASSERT_EQ(loaded.size(), 5u);
    for (MSA *a : loaded) {
        for (MSA *b : loaded) {
            SCOPED_TRACE(std::string(a->filename) + " against " + b->filename);
            const SegmentResult expected = literal_common_segment(a, b);
            EXPECT_EQ(fast_common_segment(a, b), expected);
            if (a == b) {
                EXPECT_GT(expected.length, 0);
            }
        }
    }
    for (MSA *msa : loaded) MSAdestroy(&msa);
}
