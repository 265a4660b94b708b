// MSAdeldups: which rows it marks, that it changes nothing else, and the hashed grouping
// against the literal comparison of every pair on seeded random records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "literal_edits.h"
#include "msakit.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::Row;

namespace {

// Every row gets the same name, so only the characters and the deleted marks can tell rows apart.
// The width comes from the first row, or is 4 when there are no rows. `deleted` must not be longer
// than `rows`, because each of its entries is written into the record.
MSA *record_of(const std::vector<std::string> &rows, const std::vector<int> &deleted) {
    std::vector<Row> named;
    for (size_t i = 0; i < rows.size(); ++i) named.push_back({"same name", rows[i]});
    MSA *msa = make_record(named, rows.empty() ? 4 : static_cast<int>(rows[0].size()));
    for (size_t i = 0; i < deleted.size(); ++i) msa->deleted[i] = deleted[i];
    return msa;
}

// Copying all seqnum marks lets one comparison check the whole record; a record without rows gives
// an empty vector.
std::vector<int> deleted_of(const MSA *msa) {
    return std::vector<int>(msa->deleted, msa->deleted + msa->seqnum);
}

}  // namespace

// A live row is marked when a later live row holds the same characters, so the last of each group
// survives: AA CC AA CC GG ends as 1 1 0 0 0. Marks set before the call keep their value, even a
// 7.
TEST(Duplicates, MarksEveryRowThatRepeatsALaterOne) {
    struct Case {
        const char *what;
        std::vector<std::string> rows;
        std::vector<int> before;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"three equal rows: the last stays", {"AC-G", "AC-G", "AC-G"}, {0, 0, 0}, {1, 1, 0}},
        {"letter case matters", {"acgt", "ACGT", "AcGt"}, {0, 0, 0}, {0, 0, 0}},
        {"gaps are characters", {"A-C", "AC-", "-AC"}, {0, 0, 0}, {0, 0, 0}},
        {"interleaved groups", {"AA", "CC", "AA", "CC", "GG"}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}},
        {"a row deleted before marks no live row", {"ACG", "ACG"}, {0, 1}, {0, 1}},
        {"a row deleted before is skipped between two live ones",
         {"ACG", "ACG", "ACG"},
         {0, 1, 0},
         {1, 1, 0}},
        {"any non-zero deleted entry excludes the row", {"ACG", "ACG"}, {0, 7}, {0, 7}},
        {"rows of no columns are all equal", {"", "", ""}, {0, 0, 0}, {1, 1, 0}},
        {"no rows", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MSA *msa = record_of(c.rows, c.before);
        // The call must return the very record it was given, since it marks rows in place.
        EXPECT_EQ(MSAdeldups(msa), msa);
        EXPECT_EQ(deleted_of(msa), c.after);
        MSAdestroy(&msa);
    }
}

TEST(Duplicates, ChangesOnlyTheDeletedMarks) {
    MSA *msa = make_record({{"a", "AC-"}, {"b", "AC-"}, {"c", "GGG"}}, 3);
    // These values are non-zero so that a reset would show. Row 1 has residues, so recomputing its
    // allgap flag would show too.
    msa->checksum[0] = 17;
    msa->allgap[1] = 1;
    msa->multichecksum = 9;
    MSAdeldups(msa);
    EXPECT_EQ(deleted_of(msa), (std::vector<int>{1, 0, 0}));
    EXPECT_STREQ(msa->seq[0], "AC-");
    EXPECT_STREQ(msa->name[0], "a");
    EXPECT_EQ(msa->checksum[0], 17);
    EXPECT_EQ(msa->allgap[1], 1);
    EXPECT_EQ(msa->multichecksum, 9);
    EXPECT_EQ(msa->seqlen, 3);
    MSAdestroy(&msa);
}

// Rows drawn from a small pool (so many are equal), from small alphabets with many gaps, some
// deleted before the call; the marks must equal those of the literal pairwise comparison.
TEST(Duplicates, HashedGroupingAgreesWithEveryPairCompared) {
    const std::uint32_t seed = msakit_test::random_seed("Duplicates");
    std::mt19937 rng(seed);
    // Repeating the gap raises its share: "--AC" draws one in half of the positions. The alphabet
    // "-" alone makes all rows equal.
    static const char *const kAlphabets[] = {"-", "-A", "--AC", "Aa", "-ACGT"};
    for (int round = 0; round < 2000; ++round) {
        const std::string alphabet = kAlphabets[rng() % std::size(kAlphabets)];
        // Widths run from 0 to 5, so rows without characters occur as well.
        const int columns = static_cast<int>(rng() % 6);
        std::vector<std::string> pool(1 + rng() % 6);
        for (std::string &row : pool) {
            for (int c = 0; c < columns; ++c) row += alphabet[rng() % alphabet.size()];
        }
        // Up to 29 rows come from a pool of at most 6, so any round with more than 6 rows must
        // contain repeats.
        const int rows = static_cast<int>(rng() % 30);
        std::vector<std::string> text;
        std::vector<int> before;
        for (int r = 0; r < rows; ++r) {
            text.push_back(pool[rng() % pool.size()]);
            before.push_back(rng() % 5 == 0);
        }
        // Both records are built from the same vectors, because each function edits the record it
        // is given.
        MSA *got = record_of(text, before);
        MSA *want = record_of(text, before);
        MSAdeldups(got);
        msakit_test::literal::deldups(want);
        ASSERT_EQ(deleted_of(got), deleted_of(want))
            << "seed " << seed << " round " << round << ": " << rows << " rows";
        MSAdestroy(&got);
        MSAdestroy(&want);
    }
}
