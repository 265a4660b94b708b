// MSAmerge: the stacked record (rows in array order, all-gap columns dropped, repeats marked,
// fresh flags), ERROR99 and ERROR110, and arrays with no alignments or no rows.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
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

namespace {

// Every field of a merged record that a caller can see, for comparing two merges.
struct Seen {
    int seqnum, maxseqnum, seqlen, maxseqlen, isdist, multichecksum;
    std::string filename;
    std::vector<std::string> rows, names;
    std::vector<int> deleted, allgap, checksum;
    bool operator==(const Seen &) const = default;
};

Seen seen(const MSA *msa) {
    Seen s{msa->seqnum,
           msa->maxseqnum,
           msa->seqlen,
           msa->maxseqlen,
           msa->isdist,
           msa->multichecksum,
           msa->filename,
           {},
           {},
           {},
           {},
           {}};
    for (int r = 0; r < msa->seqnum; ++r) {
        s.rows.emplace_back(msa->seq[r]);
        s.names.emplace_back(msa->name[r]);
        s.deleted.push_back(msa->deleted[r]);
        s.allgap.push_back(msa->allgap[r]);
        s.checksum.push_back(msa->checksum[r]);
    }
    return s;
}

// A record of `rows` random rows (a few shorter or longer than `length`, some repeated) with
// spare rows behind them, names of random lengths (some past 128 characters) and set flags.
MSA *random_record(std::mt19937 &rng, int rows, int length) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int spare = pick(3);
    MSA *msa = MSAinit();
    MSAalloc(msa, rows + spare, length + pick(3), 300);
    for (int r = 0; r < rows; ++r) {
        std::string row(static_cast<size_t>(length), '-');
        for (char &c : row) c = "AC--"[pick(4)];
        if (pick(8) == 0) row.resize(static_cast<size_t>(pick(length + 1)));
        if (pick(8) == 0 && msa->maxseqlen > length) row += 'G';
        if (r > 0 && pick(4) == 0) row = msa->seq[pick(r)];
        std::strcpy(msa->seq[r], row.c_str());
        const int name_length = pick(6) == 0 ? 100 + pick(200) : 1 + pick(12);
        std::string name(static_cast<size_t>(name_length), 'n');
        name += std::to_string(r);
        std::strcpy(msa->name[r], name.substr(0, 299).c_str());
        msa->deleted[r] = pick(2);
        msa->allgap[r] = pick(2);
        msa->checksum[r] = pick(100);
    }
    msa->seqnum = rows;
    msa->seqlen = length;
    return msa;
}

}  // namespace

// The moving merge gives msakit_merge's record, leaves each input empty, and its buffers have
// the room a copy's have; a record held by two slots still gives its rows to both.
TEST(Merge, MovingMergeMatchesTheCopyingMerge) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const int slots = 1 + static_cast<int>(rng() % 4);
        const int length = static_cast<int>(rng() % 12);
        auto build = [&](std::mt19937 seed_rng) {
            MSAA *msaa = MSAAalloc(slots);
            for (int a = 0; a < slots; ++a) {
                MSAdestroy(&msaa->msa[a]);
                // Now and then a slot holds the record of the slot before it again.
                if (a > 0 && seed_rng() % 5 == 0) {
                    msaa->msa[a] = msaa->msa[a - 1];
                    continue;
                }
                msaa->msa[a] = random_record(seed_rng, static_cast<int>(seed_rng() % 6), length);
            }
            return msaa;
        };
        const std::mt19937 seed(rng());
        MSAA *copied = build(seed);
        MSAA *moved = build(seed);
        MSA *expected = nullptr;
        MSA *merged = nullptr;
        ASSERT_EQ(msakit_merge(copied, &expected, nullptr), MSAKIT_OK);
        ASSERT_EQ(msakit_merge_moving(moved, &merged, nullptr), MSAKIT_OK);
        EXPECT_EQ(seen(merged), seen(expected)) << "round " << round;
        size_t longest_name = 0;
        for (int r = 0; r < merged->seqnum; ++r)
            longest_name = std::max(longest_name, std::strlen(merged->name[r]));
        for (int r = 0; r < merged->seqnum; ++r) {
            EXPECT_GE(malloc_usable_size(merged->seq[r]),
                      static_cast<size_t>(merged->maxseqlen) + 2);
            EXPECT_GE(malloc_usable_size(merged->name[r]),
                      std::max<size_t>(128, longest_name + 1) + 2);
        }
        for (int a = 0; a < slots; ++a) {
            EXPECT_EQ(moved->msa[a]->seqnum, 0);
            EXPECT_EQ(moved->msa[a]->maxseqnum, 0);
        }
        // Release each record once, whichever slots share it.
        for (MSAA *msaa : {copied, moved}) {
            for (int a = slots - 1; a > 0; --a)
                if (msaa->msa[a] == msaa->msa[a - 1]) msaa->msa[a] = MSAinit();
            MSAAdestroy(&msaa);
        }
        MSAdestroy(&expected);
        MSAdestroy(&merged);
    }
}

// Refused merges touch no input; an array holding a distance record is merged by copying.
TEST(Merge, MovingMergeLeavesInputsWhenItCopiesOrRefuses) {
    MSAA *msaa = array_of({{{"a", "AC-"}}, {{"b", "AC"}}}, 3);
    msaa->msa[1]->seqlen = 2;
    MSA *merged = nullptr;
    msakit_error err = MSAKIT_ERROR_INIT;
    EXPECT_NE(msakit_merge_moving(msaa, &merged, &err), MSAKIT_OK);
    EXPECT_EQ(err.number, 99);
    msakit_error_clear(&err);
    EXPECT_EQ(merged, nullptr);
    EXPECT_EQ(rows_of(msaa->msa[0]), std::vector<std::string>{"AC-"});
    MSAAdestroy(&msaa);

    msaa = array_of({{{"a", "AC-"}}, {{"b", "GT-"}}}, 3);
    DISTalloc(msaa->msa[1]);
    msaa->msa[1]->isdist = 1;
    ASSERT_EQ(msakit_merge_moving(msaa, &merged, nullptr), MSAKIT_OK);
    EXPECT_EQ(rows_of(merged), (std::vector<std::string>{"AC", "GT"}));
    EXPECT_EQ(rows_of(msaa->msa[0]), std::vector<std::string>{"AC-"});
    EXPECT_EQ(rows_of(msaa->msa[1]), std::vector<std::string>{"GT-"});
    MSAdestroy(&merged);
    MSAAdestroy(&msaa);
}
