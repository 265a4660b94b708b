// MSAuniquenames: names cut and made distinct within a width, suffixes that step over names
// already present, deleted rows left alone, the characters that PHYLIP programs and Newick
// refuse, the two refused widths, and random names against the first, string-per-row version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../records/records_fixture.h"
#include "msakit.h"
#include "support.h"

using msakit_test::record_named;

namespace {

// Runs MSAuniquenames on a fresh record and returns the names it ends with. Flags in deleted apply
// to the leading rows, so the list may be shorter than names but must not be longer.
std::vector<std::string> unique(const std::vector<std::string> &names, int width,
                                const std::vector<int> &deleted = {}) {
    MSA *msa = record_named(names);
    for (size_t r = 0; r < deleted.size(); ++r) msa->deleted[r] = deleted[r];
    EXPECT_EQ(MSAuniquenames(msa, width), msa);
    // The names are copied into strings here because the record is destroyed before they are
    // compared.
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
        // Last member with a default, so a case without deleted rows can leave it off.
        std::vector<int> deleted = {};
    };
    // The suffix takes its room from the end of the cut name. At width 10, "_1" leaves eight
    // characters, so a second "Bacillus_subtilis" becomes "Bacillus" + "_1"; "_10" leaves seven
    // and gives "Bacillu_10".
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

// A refused width makes MSAuniquenames write its message to standard error and end the process
// with code 1, so each call runs in a child and the test itself goes on.
TEST(UniqueNames, RefusedWidths) {
    struct Case {
        std::vector<std::string> names;
        int width;
        const char *message;
    };
    // In the last case both rows are cut to "a". The second would need "_1", which is two
    // characters in a width of 1, so the message names the cut form "a" and not "ab".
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
            // Lengths 6 to 11: the nine-letter stem is shortened or padded with 'Z'. With the
            // digit added, names have 7 to 12 characters and so fall on both sides of the width of
            // 10; a stem of 10 or 11 loses its digit in the cut and collides.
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
            // insert reports false in second when the name was already seen, which is how a repeat
            // shows.
            EXPECT_TRUE(seen.insert(msa->name[r]).second) << msa->name[r] << " seed " << seed;
        }
        MSAdestroy(&msa);
    }
}

namespace {

// The first MSAuniquenames, a std::string per row and a set of them, kept as the oracle of the
// one that lays names out in one buffer. Returns the names, or throws the ERROR175 text.
std::vector<std::string> oracle_unique(const std::vector<std::string> &given,
                                       const std::vector<int> &deleted, int width) {
    const size_t limit = static_cast<size_t>(width);
    std::vector<std::string> names(given.size());
    // Rows whose cleaned name is too long or already claimed, in row order; they are settled only
    // after every other row has claimed its name.
    std::vector<size_t> pending;
    std::unordered_set<std::string> taken;
    // First pass: names that fit are claimed before a cut name is placed. That is why "Bacillus_s"
    // in a later row keeps its spelling at width 10 and the "Bacillus_subtilis" before it becomes
    // "Bacillus_1".
    for (size_t r = 0; r < given.size(); ++r) {
        if (deleted[r] == 1) continue;
        std::string &name = names[r];
        name = given[r];
        for (char &c : name) {
            // isspace is undefined for negative values, which a plain char above 127 can have,
            // hence the cast.
            if (std::isspace(static_cast<unsigned char>(c)) ||
                std::strchr("():;,[]'", c) != nullptr)
                c = '_';
        }
        // The length is tested first, so a name that is too long never enters taken in its full
        // spelling.
        if (name.size() > limit || !taken.insert(name).second) pending.push_back(r);
    }
    // Last number tried for each cut name, starting from 0. It is kept between calls, so a later
    // row with the same base goes on from there.
    std::unordered_map<std::string, int> next;
    const auto next_free = [&](const std::string &base) {
        // A reference, so that each step is stored in next. With "seq", "seq_1" and "seq_2" taken,
        // k runs through 1 and 2 and stops at 3, giving "seq_3".
        int &k = next[base];
        for (;;) {
            ++k;
            const std::string suffix = "_" + std::to_string(k);
            // This ends the search when the numbers run out: at width 2, "_1" to "_9" fit and
            // "_10" does not. It also keeps limit - suffix.size() below from wrapping around. A
            // suffix exactly as long as the limit is allowed and replaces the whole base.
            if (suffix.size() > limit) {
                char text[512];
                std::snprintf(text, sizeof text,
                              "\n ERROR175: MSAuniquenames: names of at most %zu characters "
                              "cannot all be distinct (\"%s\" repeats) \n\n",
                              limit, base.c_str());
                throw std::string(text);
            }
            // A short base stays whole; only one that would push the result over the limit loses
            // its end.
            std::string candidate =
                base.substr(0, std::min(base.size(), limit - suffix.size())) + suffix;
            if (taken.insert(candidate).second) return candidate;
        }
    };
    // Second pass, in row order: the first row to reach an unclaimed cut form gets it, later ones
    // take suffixes. A short duplicate is its own cut form, already taken, so it goes straight to
    // next_free.
    for (size_t r : pending) {
        std::string &name = names[r];
        const std::string cut = name.substr(0, std::min(name.size(), limit));
        name = taken.insert(cut).second ? cut : next_free(cut);
    }
    // Deleted rows were skipped above and are still empty here; they get back the given spelling,
    // uncleaned.
    for (size_t r = 0; r < given.size(); ++r) {
        if (deleted[r] == 1) names[r] = given[r];
    }
    return names;
}

// Names drawn from a few stems so that they repeat, meet after cutting and meet their own
// suffixed forms; blanks, tabs and Newick characters that become '_'; empty names.
std::string random_name(std::mt19937 &random, const std::vector<std::string> &earlier) {
    // One name in four repeats an earlier one exactly. The test for empty comes first, as the
    // remainder by a size of 0 is undefined.
    if (!earlier.empty() && random() % 4 == 0) return earlier[random() % earlier.size()];
    static const char *const kStems[] = {
        "",      "a",      "ab",         "seq",         "seq_1",
        "seq 1", "seq(1)", "abcdefghij", "abcdefghijk", "Bacillus_subtilis",
        "x:y;z", "_"};
    std::string name = kStems[random() % std::size(kStems)];
    const int extra = static_cast<int>(random() % 4);
    // The literal holds 18 characters, and the modulus must match that count: a larger one could
    // pick the terminating zero.
    for (int i = 0; i < extra; ++i) name += "0123456789_ \t,[]'b"[random() % 18];
    // Endings "_0" to "_11" occupy forms that the suffix search would otherwise hand out, so it
    // has to step over them.
    if (random() % 3 == 0) name += "_" + std::to_string(random() % 12);
    return name;
}

}  // namespace

// Widths 1 to 12 over random names and deleted rows: the names, and the ERROR175 report with the
// record's names untouched, are those of the first version.
TEST(UniqueNames, SameAsStringPerRowVersion) {
    const std::uint32_t seed = msakit_test::random_seed("UniqueNamesOracle");
    std::mt19937 random(seed);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        // Widths cycle through 1 to 12 while every fifth round may be large; as 5 and 12 share no
        // factor, each width meets both sizes.
        const int width = 1 + static_cast<int>(round % 12);
        const int rows = static_cast<int>(random() % (round % 5 == 0 ? 200 : 25));
        std::vector<std::string> names;
        std::vector<int> deleted;
        for (int r = 0; r < rows; ++r) {
            names.push_back(random_name(random, names));
            // Only 1 marks a deleted row; 2 is a row like any other.
            const unsigned mark = random() % 10;
            deleted.push_back(mark == 0 ? 1 : mark == 1 ? 2 : 0);
        }
        std::vector<std::string> want;
        std::string want_error;
        try {
            want = oracle_unique(names, deleted, width);
        } catch (const std::string &text) {
            want_error = text;
            // A refusal must leave the record as it was, so the names given are the ones expected.
            want = names;
            ++refused;
        }
        MSA *msa = record_named(names);
        for (int r = 0; r < rows; ++r) msa->deleted[r] = deleted[static_cast<size_t>(r)];
        msakit_error err = MSAKIT_ERROR_INIT;
        // This entry point reports a refusal through its status and err, so it can run in the
        // test's own process, without a child.
        const int status = msakit_uniquenames(msa, width, &err);
        EXPECT_EQ(status, want_error.empty() ? MSAKIT_OK : MSAKIT_E_ARGUMENT)
            << "seed " << seed << " round " << round;
        if (!want_error.empty()) {
            EXPECT_EQ(err.number, 175) << "seed " << seed << " round " << round;
            EXPECT_STREQ(err.text, want_error.c_str()) << "seed " << seed << " round " << round;
        }
        EXPECT_EQ(std::vector<std::string>(msa->name, msa->name + msa->seqnum), want)
            << "seed " << seed << " round " << round << " width " << width;
        msakit_error_clear(&err);
        MSAdestroy(&msa);
    }
    // The rounds reach the refusal as well as the names.
    EXPECT_GT(refused, 10) << "seed " << seed;
    EXPECT_LT(refused, 2000) << "seed " << seed;
}
