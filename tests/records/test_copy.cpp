// Copies, duplicates and widening: which fields each one carries over, and ERROR43.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msakit.h"
#include "records_fixture.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::run_in_child;

namespace {

// Four rows of 5 columns with every per-row field set, and a file name.
MSA *flagged_record() {
    // Flags and checksums are set by hand below because make_record fills in only names and
    // sequences. Row r3 holds nothing but gaps, which is what its allgap flag says, and r1 is the
    // deleted row, so r0 and r2 are the two unflagged ones.
    MSA *msa = make_record({{"r0", "AC-GT"}, {"r1", "ACGTT"}, {"r2", "A---T"}, {"r3", "-----"}}, 5);
    std::strcpy(msa->filename, "in/globins.aln");
    msa->deleted[1] = 1;
    msa->allgap[3] = 1;
    // Every stored checksum is nonzero (100 to 103, and 77 for the record), so a zero in a copy
    // shows that the value was not carried over.
    for (int i = 0; i < 4; ++i) msa->checksum[i] = 100 + i;
    msa->multichecksum = 77;
    return msa;
}

}  // namespace

TEST(Copy, CpyKeepsCapacitiesAndCarriesEverything) {
    MSA *src = flagged_record();
    // The destination is larger both ways, 6 rows by 20 columns against 4 by 5. Row 0 fills all 20
    // columns, so any tail left behind by the 5-character copy would show.
    MSA *dst = make_record({{"x", "xxxxxxxxxxxxxxxxxxxx"},
                            {"x", ""},
                            {"x", ""},
                            {"x", ""},
                            {"keep", "KEEP"},
                            {"keep", "KEEP"}},
                           20);
    src->seqnum = 3;  // copy three of the four rows
    EXPECT_EQ(MSAcpy(dst, src), dst);
    EXPECT_EQ(dst->seqnum, 3);
    EXPECT_EQ(dst->seqlen, 5);
    EXPECT_EQ(dst->maxseqnum, 6);
    EXPECT_EQ(dst->maxseqlen, 20);
    EXPECT_STREQ(dst->filename, "in/globins.aln");
    EXPECT_STREQ(dst->seq[0], "AC-GT");  // the longer old row is replaced whole
    EXPECT_STREQ(dst->name[2], "r2");
    EXPECT_EQ(dst->deleted[1], 1);
    EXPECT_EQ(dst->checksum[2], 102);
    EXPECT_STREQ(dst->seq[4], "KEEP");  // rows from seqnum on are untouched
    EXPECT_STREQ(dst->name[5], "keep");
    // The per-row checksums come across, but the record's own 77 does not.
    EXPECT_EQ(dst->multichecksum, 0);
    MSAdestroy(&src);
    MSAdestroy(&dst);
}

TEST(Copy, CpyIntoASmallerRecordIsError43) {
    MSA *src = make_record({{"a", "ACGTACGTAC"}, {"b", "ACGTACGTAC"}, {"c", "ACGTACGTAC"}}, 10);
    // Each pair is one short in a single dimension, 9 columns for 10 or 2 rows for 3, so either
    // shortage alone must be enough to refuse the copy.
    for (const auto &[rows, cols] : {std::pair{3, 9}, std::pair{2, 10}}) {
        MSA *dst = MSAinit();
        MSAalloc(dst, rows, cols, 32);
        // The refusal ends the process with exit code 1, so the call runs in a child and both
        // records remain here to be released.
        const auto r = run_in_child([&] { MSAcpy(dst, src); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err,
                  "\n ERROR43: MSA1 is smaller than MSA2  \n"
                  " ERROR43: alignment cannot be copied \n\n");
        MSAdestroy(&dst);
    }
    MSAdestroy(&src);
}

TEST(Copy, CpyCutsANameToTheDestinationBuffer) {
    const std::string long_name(200, 'n');
    MSA *src = make_record({{long_name, "AC"}}, 2, 8192);
    MSA *dst = MSAinit();
    MSAalloc(dst, 1, 2, 32);  // name buffers of 34 bytes
    MSAcpy(dst, src);
    const size_t kept = std::strlen(dst->name[0]);
    // A 34-byte buffer holds 33 characters and the terminator. The bounds accept a somewhat
    // roomier buffer, but not the whole 200-character name.
    EXPECT_GE(kept, 33u);
    EXPECT_LT(kept, 200u);
    EXPECT_EQ(long_name.compare(0, kept, dst->name[0]), 0);
    MSAdestroy(&src);
    MSAdestroy(&dst);
}

TEST(Copy, DuplicateCarriesFlagsButNotChecksums) {
    MSA *src = flagged_record();
    // The source gets distances first, so that the cleared isdist and null dist of the duplicate
    // show they are left out.
    src->isdist = 1;
    DISTalloc(src);
    MSA *dup = MSAduplicate(src);
    EXPECT_EQ(dup->maxseqnum, 4);
    EXPECT_EQ(dup->maxseqlen, 5);
    EXPECT_EQ(dup->seqnum, 4);
    EXPECT_EQ(dup->seqlen, 5);
    EXPECT_STREQ(dup->filename, "in/globins.aln");
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(dup->seq[i], src->seq[i]);
        EXPECT_STREQ(dup->name[i], src->name[i]);
        EXPECT_EQ(dup->deleted[i], src->deleted[i]);
        EXPECT_EQ(dup->allgap[i], src->allgap[i]);
        EXPECT_EQ(dup->checksum[i], 0);
    }
    EXPECT_EQ(dup->isdist, 0);
    EXPECT_EQ(dup->dist, nullptr);
    EXPECT_EQ(dup->multichecksum, 0);
    MSAdestroy(&src);
    MSAdestroy(&dup);
}

TEST(Copy, DuplicateNoflagsKeepsUnflaggedRows) {
    MSA *src = flagged_record();
    MSA *dup = MSAduplicate_noflags(src);
    // r1 goes for its deleted flag and r3 for its allgap flag, leaving two rows. The capacity
    // shrinks with them, and r2 moves up to index 1.
    EXPECT_EQ(dup->seqnum, 2);
    EXPECT_EQ(dup->maxseqnum, 2);
    EXPECT_EQ(dup->seqlen, 5);
    EXPECT_STREQ(dup->name[0], "r0");
    EXPECT_STREQ(dup->seq[1], "A---T");
    EXPECT_STREQ(dup->name[1], "r2");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(dup->deleted[i] + dup->allgap[i] + dup->checksum[i], 0);
    MSAdestroy(&dup);

    src->deleted[1] = src->allgap[3] = 0;  // nothing flagged: the same rows as a duplicate
    dup = MSAduplicate_noflags(src);
    EXPECT_EQ(dup->seqnum, 4);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(dup->seq[i], src->seq[i]);
    MSAdestroy(&dup);
    MSAdestroy(&src);
}

TEST(Copy, DuplicateEmptyTakesNamesFlagsAndRow0Length) {
    MSA *src = flagged_record();
    MSA *dup = MSAduplicate_empty(src);
    EXPECT_EQ(dup->seqnum, 4);
    EXPECT_EQ(dup->seqlen, 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(dup->seq[i], "");
        EXPECT_STREQ(dup->name[i], src->name[i]);
        EXPECT_EQ(dup->deleted[i], src->deleted[i]);
        EXPECT_EQ(dup->checksum[i], 0);
    }
    MSAdestroy(&dup);

    // Cutting "AC-GT" at index 3 leaves "AC-", while the source's seqlen stays 5. The 3 expected
    // below can therefore come only from measuring row 0.
    src->seq[0][3] = '\0';  // a short row 0 sets the length
    dup = MSAduplicate_empty(src);
    EXPECT_EQ(dup->seqlen, 3);
    MSAdestroy(&dup);
    MSAdestroy(&src);

    // A record without MSAalloc has no row 0 to measure, and its duplicate must come out with zero
    // rows and columns.
    MSA *unsized = MSAinit();
    dup = MSAduplicate_empty(unsized);
    EXPECT_EQ(dup->seqnum, 0);
    EXPECT_EQ(dup->seqlen, 0);
    MSAdestroy(&dup);
    MSAdestroy(&unsized);
}

TEST(Copy, MultRepeatsEveryColumn) {
    struct Case {
        int factor;
        const char *row;
        int seqlen;
    };
    // Three columns times the factor give 9, 3 and 0. Factor 0 is a valid request that yields an
    // empty row, unlike the negative factor refused in the next test.
    for (const Case &c : {Case{3, "AAACCC---", 9}, Case{1, "AC-", 3}, Case{0, "", 0}}) {
        MSA *src = make_record({{"s1", "AC-"}}, 3);
        src->checksum[0] = 5;
        src->deleted[0] = 1;
        MSA *wide = MSAmult(src, c.factor);  // src is released
        EXPECT_STREQ(wide->seq[0], c.row) << "factor " << c.factor;
        EXPECT_EQ(wide->seqlen, c.seqlen);
        EXPECT_EQ(wide->maxseqlen, 3 * c.factor);
        EXPECT_STREQ(wide->name[0], "s1");
        EXPECT_EQ(wide->deleted[0], 1);
        EXPECT_EQ(wide->checksum[0], 0);
        MSAdestroy(&wide);
    }
}

TEST(Copy, MultOutOfRangeIsRefused) {
    MSA *src = make_record({{"s1", "AC-"}}, 1000);
    // One factor is negative; the other would need about 1.07e12 columns (1000 times 2^30), far
    // beyond what an int can count.
    for (int factor : {-1, 1 << 30}) {
        const auto r = run_in_child([&] { MSAmult(src, factor); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "\n ERROR44: cannot widen 1000 columns by a factor of " +
                             std::to_string(factor) + ". \n\n");
    }
    MSAdestroy(&src);
}

// Widening releases each source row once its twin is made; when memory runs out midway the
// rows already widened go back, narrowed, so the failed call leaves the source as it was
// (rows shorter than seqlen and one longer than it included).
TEST(Copy, MultOutOfMemoryLeavesTheSource) {
    if (msakit_test::built_with_asan())
        GTEST_SKIP() << "address-space limits need a build without ASan";
    // The address-space limit must stay confined to the child. Its exit code tells what failed: 2
    // if widening succeeded, 3 for the wrong error or a result pointer that was set, 4 for a
    // changed source row.
    const auto r = run_in_child([] {
        constexpr int kRows = 64;
        constexpr int kColumns = 1 << 20;
        MSA *msa = MSAinit();
        MSAalloc(msa, kRows, kColumns, 32);
        // Ten columns are left spare so that row 5, made 5 characters longer than seqlen, still
        // fits its buffer.
        msa->seqlen = kColumns - 10;
        std::vector<std::string> before;
        for (int i = 0; i < kRows; ++i) {
            size_t length = static_cast<size_t>(msa->seqlen);
            if (i % 7 == 0) length /= 2;
            if (i == 5) length += 5;
            std::string row(length, static_cast<char>('A' + i % 26));
            // The rest of the row is one repeated letter, so this gap marks a position and reveals
            // columns that were narrowed back wrongly.
            row[length / 3] = '-';
            // No terminator is copied, so the comparison at the end needs a NUL already standing
            // behind the row.
            std::memcpy(msa->seq[i], row.data(), row.size());
            std::snprintf(msa->name[i], 32, "row%d", i);
            before.push_back(row);
        }
        // Room for about 40 more rows of 1 MB: the widened rows (2 MB each, the source's 1 MB
        // given back) run out well before the last.
        msakit_test::limit_address_space_to_more(size_t{40} << 20);
        MSA *wide = nullptr;
        msakit_error err = MSAKIT_ERROR_INIT;
        if (msakit_mult(msa, 2, &wide, &err) == MSAKIT_OK) std::_Exit(2);
        if (err.number != 59 || wide != nullptr) std::_Exit(3);
        // The comparison reads the row up to its NUL, so a changed length fails it as well as a
        // changed character.
        for (int i = 0; i < kRows; ++i)
            if (before[static_cast<size_t>(i)] != msa->seq[i]) std::_Exit(4);
        std::_Exit(0);
    });
    EXPECT_EQ(r.exit_code, 0);
}
