// Column removals: which columns each rule keeps, what the filter resets and keeps, the windows
// of MSAdelallgaps (out of range, empty, behind their end), and the fast filter against the
// literal one (a duplicate copied back with MSAcpy) on seeded random records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../records/records_fixture.h"
#include "literal_edits.h"
#include "msakit.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::Row;

namespace {

std::vector<Row> unnamed(const std::vector<std::string> &rows) {
    std::vector<Row> named;
    for (size_t i = 0; i < rows.size(); ++i) named.push_back({"r" + std::to_string(i), rows[i]});
    return named;
}

// Every field of two records, rows and names up to maxseqnum (so rows behind seqnum count).
void expect_same_record(const MSA *got, const MSA *want) {
    EXPECT_EQ(got->seqnum, want->seqnum);
    EXPECT_EQ(got->seqlen, want->seqlen);
    EXPECT_EQ(got->maxseqnum, want->maxseqnum);
    EXPECT_EQ(got->maxseqlen, want->maxseqlen);
    EXPECT_EQ(got->multichecksum, want->multichecksum);
    EXPECT_STREQ(got->filename, want->filename);
    for (int r = 0; r < want->maxseqnum; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_STREQ(got->seq[r], want->seq[r]);
        EXPECT_STREQ(got->name[r], want->name[r]);
        EXPECT_EQ(got->deleted[r], want->deleted[r]);
        EXPECT_EQ(got->allgap[r], want->allgap[r]);
        EXPECT_EQ(got->checksum[r], want->checksum[r]);
    }
}

using Edit = std::function<void(MSA *)>;

const Edit kMingap = [](MSA *msa) { MSAmingap(msa); };
const Edit kDelgap = [](MSA *msa) { MSAdelgap(msa); };
Edit delallgaps(int startcol, int endcol, int startseq, int endseq, double gapfrac) {
    return [=](MSA *msa) { MSAdelallgaps(msa, startcol, endcol, startseq, endseq, gapfrac); };
}

struct ColumnCase {
    const char *what;
    std::vector<std::string> rows;
    std::vector<int> deleted;  // rows marked deleted before the call
    Edit edit;
    std::vector<std::string> want;
};

}  // namespace

TEST(Columns, WhichColumnsStay) {
    const std::vector<std::string> dotted = {"A.C", "A.-", "-.-"};
    const std::vector<std::string> four = {"A-A", "AAA", "AAA", "AAA", "---"};
    const ColumnCase cases[] = {
        {"no all-gap column: mingap", {"AC-", "A-G"}, {}, kMingap, {"AC-", "A-G"}},
        {"no all-gap column: delgap", {"AC-", "A-G"}, {}, kDelgap, {"AC-", "A-G"}},
        {"mingap drops column 3 of 5",
         {"AC-GT", "TG-CA", "CA-TG"},
         {},
         kMingap,
         {"ACGT", "TGCA", "CATG"}},
        {"mingap drops every all-gap column", {"-A--C-", "-G--T-"}, {}, kMingap, {"AC", "GT"}},
        {"only a deleted row holds a residue: delgap drops it",
         {"A-C", "AGC", "A-C"},
         {1},
         kDelgap,
         {"AC", "AC", "AC"}},
        {"only a deleted row holds a residue: mingap keeps it",
         {"A-C", "AGC", "A-C"},
         {1},
         kMingap,
         {"A-C", "AGC", "A-C"}},
        {"every row deleted: delgap keeps nothing", {"ACG", "TTT"}, {0, 1}, kDelgap, {"", ""}},
        {"'.' is a residue for mingap", dotted, {}, kMingap, dotted},
        {"'.' is a residue for delgap", dotted, {}, kDelgap, dotted},
        {"'.' stays at gapfrac 0", dotted, {}, delallgaps(2, 2, 1, 3, 0.0), dotted},
        {"a negative gapfrac drops the whole window",
         dotted,
         {},
         delallgaps(2, 3, 1, 3, -0.5),
         {"A", "A", "-"}},
        {"gapfrac 1 keeps every column", four, {}, delallgaps(1, 3, 1, 5, 1.0), four},
        {"gapfrac 0 drops every column with a gap in the row window",
         four,
         {},
         delallgaps(1, 3, 1, 4, 0.0),
         {"AA", "AA", "AA", "AA", "--"}},
        {"1 gap in 4 rows stays at 0.25", four, {}, delallgaps(1, 3, 1, 4, 0.25), four},
        {"1 gap in 4 rows goes at 0.24",
         four,
         {},
         delallgaps(1, 3, 1, 4, 0.24),
         {"AA", "AA", "AA", "AA", "--"}},
        {"gaps only outside the row window stay at 0",
         {"AAA", "A-A", "A-A"},
         {},
         delallgaps(1, 3, 1, 1, 0.0),
         {"AAA", "A-A", "A-A"}},
        {"deleted rows count in the row window",
         {"A-A", "AAA"},
         {0},
         delallgaps(1, 3, 1, 2, 0.4),
         {"AA", "AA"}},
        {"columns outside the column window stay",
         {"--A--", "--A--"},
         {},
         delallgaps(2, 3, 1, 2, 0.0),
         {"-A--", "-A--"}},
        {"startcol 0 and endcol past the end cover every column",
         {"-A-", "-C-"},
         {},
         delallgaps(0, 99, 0, 99, 0.0),
         {"A", "C"}},
        {"startcol = endcol + 1 drops nothing",
         {"---", "---"},
         {},
         delallgaps(3, 2, 1, 2, 0.0),
         {"---", "---"}},
        // A window that begins behind its end is empty: nothing repeats, nothing is dropped.
        {"a window behind its end drops nothing",
         {"-A-", "-C-"},
         {},
         delallgaps(3, 1, 1, 2, 0.0),
         {"-A-", "-C-"}},
        {"a window that begins past the last column drops nothing",
         {"-A-", "-C-"},
         {},
         delallgaps(9, 99, 1, 2, 0.0),
         {"-A-", "-C-"}},
        // An empty row window counts no gaps: its columns stay unless gapfrac is negative.
        {"an empty row window keeps the columns",
         {"-A-", "-C-"},
         {},
         delallgaps(1, 3, 2, 1, 0.0),
         {"-A-", "-C-"}},
        {"a row window past the last row keeps the columns",
         {"-A-", "-C-"},
         {},
         delallgaps(1, 3, 5, 9, 0.0),
         {"-A-", "-C-"}},
        {"an empty row window with a negative gapfrac drops the window",
         {"-A-", "-C-"},
         {},
         delallgaps(1, 2, 2, 1, -1.0),
         {"-", "-"}},
    };
    for (const ColumnCase &c : cases) {
        SCOPED_TRACE(c.what);
        MSA *msa = make_record(unnamed(c.rows), static_cast<int>(c.rows.front().size()));
        for (int r : c.deleted) msa->deleted[r] = 1;
        c.edit(msa);
        ASSERT_EQ(msa->seqlen, static_cast<int>(c.want.front().size()));
        for (size_t r = 0; r < c.want.size(); ++r) EXPECT_STREQ(msa->seq[r], c.want[r].c_str());
        MSAdestroy(&msa);
    }
}

// The removals reset every checksum and keep names, flags, file name, multichecksum, counts of
// rows and capacities; rows behind seqnum are not touched. Checked field by field against the
// literal filter, which copies a duplicate back with MSAcpy.
TEST(Columns, ResetChecksumsAndKeepEverythingElse) {
    const auto flagged = [] {
        MSA *m = make_record(
            {{"alpha", "A--C-"}, {"beta", "--GC-"}, {"gamma", "-----"}, {"behind", "XXXXX"}}, 7);
        m->seqnum = 3;  // row 3 lies behind seqnum
        m->seqlen = 5;
        std::strcpy(m->filename, "in/small.aln");
        m->multichecksum = 4321;
        for (int r = 0; r < 4; ++r) m->checksum[r] = 10 + r;
        m->deleted[2] = 1;
        m->allgap[2] = 1;
        return m;
    };
    namespace literal = msakit_test::literal;
    const std::pair<Edit, Edit> edits[] = {
        {kMingap, literal::mingap},
        {kDelgap, literal::delgap},
        {delallgaps(2, 4, 1, 2, 0.5), [](MSA *m) { literal::delallgaps(m, 2, 4, 1, 2, 0.5); }},
    };
    for (const auto &[fast, slow] : edits) {
        MSA *got = flagged();
        MSA *want = flagged();
        fast(got);
        slow(want);
        expect_same_record(got, want);
        EXPECT_LT(got->seqlen, 5);
        EXPECT_EQ(got->checksum[0], 0);
        EXPECT_EQ(got->checksum[3], 13);
        EXPECT_STREQ(got->seq[3], "XXXXX");
        MSAdestroy(&got);
        MSAdestroy(&want);
    }
}

// Zero rows and zero columns through every removal.
TEST(Columns, ZeroRowsAndZeroColumns) {
    const Edit edits[] = {kMingap, kDelgap, delallgaps(1, 5, 1, 5, 0.0)};
    for (const Edit &edit : edits) {
        MSA *none = make_record({}, 5);
        edit(none);
        EXPECT_EQ(none->seqnum, 0);
        EXPECT_LE(none->seqlen, 5);
        MSAdestroy(&none);
        MSA *empty = make_record({{"a", ""}, {"b", ""}}, 0);
        edit(empty);
        EXPECT_EQ(empty->seqlen, 0);
        EXPECT_STREQ(empty->seq[1], "");
        MSAdestroy(&empty);
    }
    // With no rows no column holds a residue; with no rows in its window MSAdelallgaps counts
    // no gaps and keeps its columns.
    MSA *none = make_record({}, 5);
    MSAmingap(none);
    EXPECT_EQ(none->seqlen, 0);
    MSAdestroy(&none);
    none = make_record({}, 5);
    MSAdelallgaps(none, 1, 5, 1, 5, 0.0);
    EXPECT_EQ(none->seqlen, 5);
    MSAdestroy(&none);
}

// A row shorter than seqlen is read up to its terminator only; its missing columns read as NUL,
// a residue, as the zero fill of a fresh buffer would. seqlen here even exceeds the buffers.
TEST(Columns, RowsShorterThanSeqlenAreNotReadBehindTheirEnd) {
    MSA *msa = make_record({{"a", "A-C"}, {"b", "A-"}}, 3);
    msa->seqlen = 40;
    MSAmingap(msa);
    EXPECT_EQ(msa->seqlen, 39);  // column 2 is '-' in both rows; the rest hold a residue or NUL
    EXPECT_STREQ(msa->seq[0], "AC");
    EXPECT_STREQ(msa->seq[1], "A");
    MSAdestroy(&msa);
}

namespace {

struct RandomShape {
    std::vector<std::string> rows;
    std::vector<int> deleted;
    int spare_rows;  // allocated rows behind seqnum
};

// Mostly small records; every third one has enough rows (16 and more) for the column walk to
// go sparse, with alphabets gappy enough to leave a few columns open. Some rows end early
// (behind their end the zero-filled buffer reads as NUL for the literal walk too).
RandomShape random_shape(std::mt19937 &rng) {
    static const char *const kAlphabets[] = {"-",         "-A",      "--A", "-AC.",
                                             "-------AT", "------A", "AC"};
    const std::string alphabet = kAlphabets[rng() % std::size(kAlphabets)];
    RandomShape shape;
    const bool tall = rng() % 3 == 0;
    const int rows = static_cast<int>(tall ? 16 + rng() % 50 : rng() % 9);
    const int columns = static_cast<int>(tall ? rng() % 41 : rng() % 13);
    for (int r = 0; r < rows; ++r) {
        std::string row;
        for (int c = 0; c < columns; ++c) row += alphabet[rng() % alphabet.size()];
        shape.rows.push_back(row);
        shape.deleted.push_back(rng() % 4 == 0);
    }
    if (rows > 0 && rng() % 4 == 0) {
        std::string &row = shape.rows[rng() % rows];
        row.resize(rng() % (row.size() + 1));
    }
    shape.spare_rows = static_cast<int>(rng() % 2);
    return shape;
}

int seqlen_of(const RandomShape &shape) {
    size_t longest = 0;
    for (const std::string &row : shape.rows) longest = std::max(longest, row.size());
    return static_cast<int>(longest);
}

MSA *build(const RandomShape &shape) {
    std::vector<Row> rows = unnamed(shape.rows);
    for (int s = 0; s < shape.spare_rows; ++s) rows.push_back({"spare", "SPARE"});
    const int seqlen = seqlen_of(shape);
    MSA *msa = make_record(rows, seqlen + 5);
    msa->seqnum = static_cast<int>(shape.rows.size());
    msa->seqlen = seqlen;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) msa->checksum[r] = 1 + r;
    for (size_t r = 0; r < shape.deleted.size(); ++r) msa->deleted[r] = shape.deleted[r];
    return msa;
}

}  // namespace

TEST(Columns, FastFilterAgreesWithTheLiteralOne) {
    const std::uint32_t seed = msakit_test::random_seed("Columns");
    std::mt19937 rng(seed);
    namespace literal = msakit_test::literal;
    for (int round = 0; round < 3000; ++round) {
        const RandomShape shape = random_shape(rng);
        const int seqlen = seqlen_of(shape);
        const int rows = static_cast<int>(shape.rows.size());
        // Windows that reach beyond both ends, begin behind their end or hold no rows.
        const auto pick = [&](int n) { return static_cast<int>(rng() % (n + 4)) - 1; };
        const int startcol = pick(seqlen), endcol = pick(seqlen);
        const int startseq = pick(rows), endseq = pick(rows);
        const double gapfrac = static_cast<double>(static_cast<int>(rng() % 7) - 1) / 4.0;
        const std::pair<Edit, Edit> edits[] = {
            {kMingap, literal::mingap},
            {kDelgap, literal::delgap},
            {delallgaps(startcol, endcol, startseq, endseq, gapfrac),
             [&](MSA *m) { literal::delallgaps(m, startcol, endcol, startseq, endseq, gapfrac); }},
        };
        for (int e = 0; e < 3; ++e) {
            MSA *got = build(shape);
            MSA *want = build(shape);
            edits[e].first(got);
            edits[e].second(want);
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) +
                         " edit " + std::to_string(e));
            expect_same_record(got, want);
            MSAdestroy(&got);
            MSAdestroy(&want);
            if (HasFailure()) return;
        }
    }
}
