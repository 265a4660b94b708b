// MSAmerge: the stacked record (rows in array order, all-gap columns dropped, repeats marked,
// fresh flags), ERROR99 and ERROR110, and arrays with no alignments or no rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "msakit.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::Row;
using msakit_test::run_in_child;

namespace {

// An array whose slots hold records of the given rows (the empty slot records are replaced).
MSAA *array_of(const std::vector<std::vector<Row>> &alignments, int columns) {
    MSAA *msaa = MSAAalloc(static_cast<int>(alignments.size()));
    for (size_t a = 0; a < alignments.size(); ++a) {
        MSAdestroy(&msaa->msa[a]);
        msaa->msa[a] = make_record(alignments[a], columns);
    }
    return msaa;
}

std::vector<std::string> rows_of(const MSA *msa) {
    return std::vector<std::string>(msa->seq, msa->seq + msa->seqnum);
}

std::vector<int> deleted_of(const MSA *msa) {
    return std::vector<int>(msa->deleted, msa->deleted + msa->seqnum);
}

}  // namespace

TEST(Merge, OneAlignmentIsCopiedWithoutGapColumnsAndWithFreshFlags) {
    MSAA *msaa = array_of({{{"a", "A-C-"}, {"b", "G-T-"}, {"c", "A-C-"}, {"d", "TTT-"}}}, 4);
    MSA *in = msaa->msa[0];
    std::strcpy(in->filename, "in/one.aln");
    in->deleted[1] = 1;
    in->allgap[3] = 1;
    in->checksum[0] = 99;
    MSA *merged = MSAmerge(msaa);
    EXPECT_EQ(merged->seqnum, 4);
    EXPECT_EQ(merged->maxseqnum, 4);
    EXPECT_EQ(merged->maxseqlen, 5);
    EXPECT_EQ(merged->seqlen, 3);
    EXPECT_EQ(rows_of(merged), (std::vector<std::string>{"A-C", "G-T", "A-C", "TTT"}));
    EXPECT_STREQ(merged->name[3], "d");
    EXPECT_EQ(deleted_of(merged), (std::vector<int>{1, 0, 0, 0}));
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(merged->allgap[r], 0);
        EXPECT_EQ(merged->checksum[r], 0);
    }
    EXPECT_STREQ(merged->filename, "");
    EXPECT_EQ(merged->isdist, 0);
    // The input is not changed.
    EXPECT_STREQ(in->seq[0], "A-C-");
    EXPECT_EQ(in->deleted[1], 1);
    MSAdestroy(&merged);
    MSAAdestroy(&msaa);
}

TEST(Merge, StacksInArrayOrderAndMarksRepeatsAcrossAlignments) {
    const std::vector<Row> first = {{"x1", "AC--"}, {"x2", "A---"}};
    const std::vector<Row> second = {{"y1", "--G-"}};
    MSAA *msaa = array_of({first, second, first}, 4);
    MSA *merged = MSAmerge(msaa);
    // Column 2 holds a residue only in the second alignment and stays; column 3 goes.
    EXPECT_EQ(rows_of(merged), (std::vector<std::string>{"AC-", "A--", "--G", "AC-", "A--"}));
    EXPECT_EQ((std::vector<std::string>(merged->name, merged->name + 5)),
              (std::vector<std::string>{"x1", "x2", "y1", "x1", "x2"}));
    EXPECT_EQ(deleted_of(merged), (std::vector<int>{1, 1, 0, 0, 0}));
    MSAdestroy(&merged);
    MSAAdestroy(&msaa);
}

TEST(Merge, AlignmentsOfDifferentLengthsAreError99) {
    for (const std::vector<int> &lengths : {std::vector<int>{100, 101}, {100, 100, 99}}) {
        std::vector<std::vector<Row>> alignments;
        for (int length : lengths) alignments.push_back({{"s", std::string(length, 'A')}});
        MSAA *msaa = array_of(alignments, 101);
        for (size_t a = 0; a < lengths.size(); ++a) msaa->msa[a]->seqlen = lengths[a];
        const auto r = run_in_child([&] { MSAmerge(msaa); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err,
                  "\n ERROR99: alignments are of different length \n"
                  " ERROR99: alignments cannot be merged        \n\n");
        EXPECT_EQ(r.out, "");
        MSAAdestroy(&msaa);
    }
}

// An array without alignments, or whose alignments hold no row, merges to an empty record.
TEST(Merge, NoAlignmentsOrNoRowsGiveAnEmptyRecord) {
    MSAA *none = MSAAalloc(0);
    MSA *merged = MSAmerge(none);
    EXPECT_EQ(merged->seqnum, 0);
    EXPECT_EQ(merged->seqlen, 0);
    MSAdestroy(&merged);
    MSAAdestroy(&none);

    MSAA *rowless = array_of({{}, {}}, 7);
    merged = MSAmerge(rowless);
    EXPECT_EQ(merged->seqnum, 0);
    EXPECT_EQ(merged->maxseqnum, 0);
    EXPECT_EQ(merged->seqlen, 0);
    MSAdestroy(&merged);
    // Lengths are still checked when there are no rows.
    rowless->msa[1]->seqlen = 6;
    const auto r = run_in_child([&] { MSAmerge(rowless); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.substr(0, 17), "\n ERROR99: alignm");
    MSAAdestroy(&rowless);
}

TEST(Merge, CountsNoRecordCanHoldAreError110) {
    struct Case {
        int rows_each;
        int length;
        const char *message;
    };
    const Case cases[] = {
        {INT_MAX / 2 + 1, 4,
         "\n ERROR110: cannot merge 2147483648 rows of 4 columns into one record \n\n"},
        {1, -3, "\n ERROR110: cannot merge 2 rows of -3 columns into one record \n\n"},
        {1, INT_MAX, "\n ERROR110: cannot merge 2 rows of 2147483647 columns into one record \n\n"},
    };
    for (const Case &c : cases) {
        // Only the counts are looked at before the report, so the records need no rows.
        MSAA *msaa = MSAAalloc(2);
        for (int a = 0; a < 2; ++a) {
            msaa->msa[a]->seqnum = c.rows_each;
            msaa->msa[a]->seqlen = c.length;
        }
        const auto r = run_in_child([&] { MSAmerge(msaa); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.message);
        for (int a = 0; a < 2; ++a) msaa->msa[a]->seqnum = msaa->msa[a]->seqlen = 0;
        MSAAdestroy(&msaa);
    }
}
