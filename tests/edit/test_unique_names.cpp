// MSAuniquenames: names cut and made distinct within a width, suffixes that step over names
// already present, deleted rows left alone, the characters that PHYLIP programs and Newick
// refuse, and the two refused widths.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "msakit.h"
#include "support.h"

using msakit_test::record_named;

namespace {

std::vector<std::string> unique(const std::vector<std::string> &names, int width,
                                const std::vector<int> &deleted = {}) {
    MSA *msa = record_named(names);
    for (size_t r = 0; r < deleted.size(); ++r) msa->deleted[r] = deleted[r];
    EXPECT_EQ(MSAuniquenames(msa, width), msa);
    std::vector<std::string> result(msa->name, msa->name + msa->seqnum);
    MSAdestroy(&msa);
    return result;
}

}  // namespace

TEST(UniqueNames, Table) {
    struct Case {
        const char *what;
        std::vector<std::string> names;
        int width;
        std::vector<std::string> want;
        std::vector<int> deleted = {};
    };
    const Case cases[] = {
        {"unique names that fit stay byte for byte",
         {"Aquila_g1", "Bufo", "a-b.c|d*e"},
         10,
         {"Aquila_g1", "Bufo", "a-b.c|d*e"}},
        {"collisions after cutting: the first keeps the cut, the rest take suffixes",
         {"Bacillus_subtilis_A", "Bacillus_subtilis_B", "Bacillus_subtilis_C"},
         10,
         {"Bacillus_s", "Bacillus_1", "Bacillus_2"}},
        {"a cut name that meets nothing stays cut",
         {"Homo_sapiens_gene_A", "Mus_musculus"},
         10,
         {"Homo_sapie", "Mus_muscul"}},
        {"a short name keeps its spelling; the cut name that equals it moves",
         {"Bacillus_subtilis", "Bacillus_s"},
         10,
         {"Bacillus_1", "Bacillus_s"}},
        {"a suffix that would equal an existing name steps on",
         {"seq", "seq", "seq_1", "seq_2"},
         10,
         {"seq", "seq_3", "seq_1", "seq_2"}},
        {"a suffix equal to a later row's name steps on, the later row keeps its name",
         {"Bacillus_subtilis", "Bacillus_subtilis", "Bacillus_1"},
         10,
         {"Bacillus_s", "Bacillus_2", "Bacillus_1"}},
        {"two-digit suffixes cut the prefix further",
         std::vector<std::string>(13, "Bacillus_subtilis"),
         10,
         {"Bacillus_s", "Bacillus_1", "Bacillus_2", "Bacillus_3", "Bacillus_4", "Bacillus_5",
          "Bacillus_6", "Bacillus_7", "Bacillus_8", "Bacillus_9", "Bacillu_10", "Bacillu_11",
          "Bacillu_12"}},
        {"a name of exactly the width, and the width + 1",
         {"abcdefghij", "abcdefghijk"},
         10,
         {"abcdefghij", "abcdefgh_1"}},
        {"deleted rows keep their names and are not compared",
         {"Bacillus_subtilis", "Bacillus_s", "seq one", "x"},
         10,
         {"Bacillus_subtilis", "Bacillus_s", "seq_one", "x"},
         {1, 0, 0, 0}},
        {"blanks and ( ) : ; , [ ] ' become '_' before names are compared",
         {"seq one", "seq_one", "a(b):c;d", "e,f[g]'h"},
         10,
         {"seq_one", "seq_one_1", "a_b__c_d", "e_f_g__h"}},
        {"letter case counts", {"abc", "ABC"}, 10, {"abc", "ABC"}},
        {"a width of 1: single characters stay, a suffix is never needed",
         {"a", "b", "c"},
         1,
         {"a", "b", "c"}},
        {"empty names repeat like any other", {"", ""}, 10, {"", "_1"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(unique(c.names, c.width, c.deleted), c.want) << c.what;
    }
    // No rows: nothing to do.
    MSA *empty = record_named({});
    EXPECT_EQ(MSAuniquenames(empty, 10), empty);
    MSAdestroy(&empty);
}

TEST(UniqueNames, RefusedWidths) {
    struct Case {
        std::vector<std::string> names;
        int width;
        const char *message;
    };
    const Case cases[] = {
        {{"a"}, 0, "\n ERROR176: MSAuniquenames: name width 0 is not 1 or more \n\n"},
        {{"a"}, -3, "\n ERROR176: MSAuniquenames: name width -3 is not 1 or more \n\n"},
        {{"ab", "ab"},
         1,
         "\n ERROR175: MSAuniquenames: names of at most 1 characters cannot all be distinct "
         "(\"a\" repeats) \n\n"},
    };
    for (const Case &c : cases) {
        MSA *msa = record_named(c.names);
        const auto r = msakit_test::run_in_child([&] { MSAuniquenames(msa, c.width); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.message);
        MSAdestroy(&msa);
    }
}

// After MSAfixnamesphy (whose rule leaves some names equal), every name is distinct and fits
// ten characters; seeded names that collide after cutting and carry digits.
TEST(UniqueNames, EveryNameDistinctAfterFixnamesphy) {
    const std::uint32_t seed = msakit_test::random_seed("UniqueNames");
    std::mt19937 random(seed);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> names;
        const int rows = 2 + static_cast<int>(random() % 40);
        for (int r = 0; r < rows; ++r) {
            std::string name = "ABCDEFGHI";
            name.resize(6 + random() % 6, 'Z');
            name += std::to_string(random() % 4);
            names.push_back(name);
        }
        MSA *msa = record_named(names);
        MSAfixnamesphy(msa);
        MSAuniquenames(msa, 10);
        std::set<std::string> seen;
        for (int r = 0; r < msa->seqnum; ++r) {
            EXPECT_LE(std::string(msa->name[r]).size(), 10u) << "seed " << seed;
            EXPECT_TRUE(seen.insert(msa->name[r]).second) << msa->name[r] << " seed " << seed;
        }
        MSAdestroy(&msa);
    }
}
