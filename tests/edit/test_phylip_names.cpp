// MSAfixnamesphy: the worked examples and edge cases of the ten-character names, the extension
// of names too short for their counter, and the hashed grouping against the literal turns on
// seeded random names that collide after cutting and meet digits already in the names.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "literal_edits.h"
#include "msakit.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::record_named;
using msakit_test::Row;

namespace {

std::vector<std::string> names_of(const MSA *msa) {
    return std::vector<std::string>(msa->name, msa->name + msa->seqnum);
}

std::vector<std::string> fixed(const std::vector<std::string> &names) {
    MSA *msa = record_named(names);
    EXPECT_EQ(MSAfixnamesphy(msa), msa);
    std::vector<std::string> result = names_of(msa);
    MSAdestroy(&msa);
    return result;
}

std::vector<std::string> twelve(const std::string &name) {
    return std::vector<std::string>(12, name);
}

}  // namespace

TEST(PhylipNames, WorkedExamplesAndEdgeCases) {
    struct Case {
        const char *what;
        std::vector<std::string> names;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"cut, cleaned, numbered",
         {"Homo sapiens 1", "Homo sapiens 2", "Homo-sapiens"},
         {"Homo_sapie", "Homo_sapi1", "Homo_sapi2"}},
        {"a counter that meets the digit already there moves on",
         {"strain_A01", "strain_A01", "strain_A01"},
         {"strain_A01", "strain_A00", "strain_A02"}},
        {"two-digit counters",
         twelve("ABCDEFGHIJ"),
         {"ABCDEFGHIJ", "ABCDEFGHI1", "ABCDEFGHI2", "ABCDEFGHI3", "ABCDEFGHI4", "ABCDEFGHI5",
          "ABCDEFGHI6", "ABCDEFGHI7", "ABCDEFGHI8", "ABCDEFGHI9", "ABCDEFGH10", "ABCDEFGH11"}},
        {"names that differ only behind ten characters",
         {"alignment_one", "alignment_two"},
         {"alignment_", "alignment1"}},
        {"a nine-character duplicate gets its digit appended",
         {"abcdefghi", "abcdefghi"},
         {"abcdefghi", "abcdefghi1"}},
        {"blanks and | * - . become _", {"seq.1|x*y", "seq.1|x*y"}, {"seq_1_x_y", "seq_1_x_y1"}},
        {"every C whitespace character becomes _", {"a\tb\nc\vd\fe\rf g"}, {"a_b_c_d_e_"}},
        {"only the first ten characters are cleaned", {"abcdefghij.-|"}, {"abcdefghij"}},
        {"letter case matters", {"abc", "ABC"}, {"abc", "ABC"}},
        {"a rewritten name is not compared with the rows before it",
         {"ABCDEFGHI1", "ABCDEFGHIJ", "ABCDEFGHIJ"},
         {"ABCDEFGHI1", "ABCDEFGHIJ", "ABCDEFGHI1"}},
        {"a rewritten name takes part in later turns",
         {"AAAAAAAAAA", "AAAAAAAAAA", "AAAAAAAAA2", "AAAAAAAAAA"},
         {"AAAAAAAAAA", "AAAAAAAAA1", "AAAAAAAAA2", "AAAAAAAAA0"}},
        {"names without duplicates are only cut and cleaned",
         {"Mus musculus", "Rattus norvegicus"},
         {"Mus_muscul", "Rattus_nor"}},
        {"bytes above 127 are neither whitespace nor cleaned", {"\xe9t\xe9 x"}, {"\xe9t\xe9_x"}},
        {"no rows", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fixed(c.names), c.want);
    }
}

// A duplicate too short to reach its counter's position is extended with '_' up to it, so the
// counter becomes part of the name and the names end distinct.
TEST(PhylipNames, ShortDuplicatesAreExtendedToHoldTheirCounter) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> want;
    };
    std::vector<std::string> many = {"x",          "x________1", "x________2", "x________3",
                                     "x________4", "x________5", "x________6", "x________7",
                                     "x________8", "x________9", "x_______10", "x_______11"};
    const Case cases[] = {
        {{"abc", "abc"}, {"abc", "abc______1"}},
        {{"abcdefgh", "abcdefgh", "abcdefgh"}, {"abcdefgh", "abcdefgh_1", "abcdefgh_2"}},
        {{"", ""}, {"", "_________1"}},
        {twelve("x"), many},
        // The extension is made of '_', so it can meet a name that already reads that way.
        {{"ab", "ab", "ab_______1"}, {"ab", "ab_______1", "ab_______0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.front());
        EXPECT_EQ(fixed(c.names), c.want);
    }
}

TEST(PhylipNames, ChangesOnlyTheNamesOfRowsInUse) {
    MSA *msa = make_record({{"same", "A-C"}, {"same", "A-C"}, {"behind seqnum", "GG"}}, 3);
    msa->seqnum = 2;
    msa->deleted[1] = 1;
    msa->checksum[0] = 5;
    MSAfixnamesphy(msa);
    EXPECT_STREQ(msa->name[1], "same_____1");  // deleted rows are renamed too
    EXPECT_STREQ(msa->name[2], "behind seqnum");
    EXPECT_STREQ(msa->seq[0], "A-C");
    EXPECT_EQ(msa->deleted[1], 1);
    EXPECT_EQ(msa->checksum[0], 5);
    EXPECT_EQ(msa->seqnum, 2);
    MSAdestroy(&msa);
}

namespace {

// A name from pieces that collide after the cut and the cleaning: a shared stem, a tail of
// digits (some already counter-like), characters that become '_', and short stems.
std::string random_name(std::mt19937 &rng, const std::vector<std::string> &stems) {
    std::string name = stems[rng() % stems.size()];
    static const char *const kTails[] = {"",  "0", "1",  "2",  "9", "10",    "01", "11",
                                         "x", ".", " 1", "-2", "|", "12345", "+3", "_"};
    const int pieces = static_cast<int>(rng() % 3);
    for (int p = 0; p < pieces; ++p) name += kTails[rng() % std::size(kTails)];
    return name;
}

}  // namespace

TEST(PhylipNames, HashedGroupingAgreesWithTheLiteralTurns) {
    const std::uint32_t seed = msakit_test::random_seed("PhylipNames");
    std::mt19937 rng(seed);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> stems;
        const int stem_count = 1 + static_cast<int>(rng() % 4);
        for (int s = 0; s < stem_count; ++s) {
            const int length = static_cast<int>(rng() % 12);
            std::string stem;
            for (int p = 0; p < length; ++p) stem += "AB1_."[rng() % 5];
            stems.push_back(stem);
        }
        // Mostly small records; every tenth one large enough for counters of two digits.
        const int rows = static_cast<int>(round % 10 == 0 ? 20 + rng() % 120 : rng() % 16);
        std::vector<std::string> names;
        for (int r = 0; r < rows; ++r) names.push_back(random_name(rng, stems));
        MSA *got = record_named(names);
        MSA *want = record_named(names);
        MSAfixnamesphy(got);
        msakit_test::literal::fixnamesphy(want);
        ASSERT_EQ(names_of(got), names_of(want)) << "seed " << seed << " round " << round;
        MSAdestroy(&got);
        MSAdestroy(&want);
    }
}
