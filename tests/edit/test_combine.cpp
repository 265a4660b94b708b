// MSAcombine2: the worked combinations, what the combined record carries, the refusals (exact
// messages, exit status 1) and the column plan against a literal column-by-column walk; the
// moving combine against the copying one, and what it leaves in the sources.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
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

// An array of `slots` records with alignment A in slot 0 and B in slot 1; rows are named
// a0, a1, ... and b0, b1, ...
MSAA *array_of(const std::vector<std::string> &a, const std::vector<std::string> &b,
               int slots = 3) {
    MSAA *msaa = MSAAalloc(slots);
    int slot = 0;
    for (const auto *rows : {&a, &b}) {
        std::vector<Row> named;
        for (const std::string &r : *rows) {
            named.push_back({std::string(1, "ab"[slot]) + std::to_string(named.size()), r});
        }
        MSAdestroy(&msaa->msa[slot]);
        msaa->msa[slot] = make_record(named, rows->empty() ? 0 : (*rows)[0].size());
        ++slot;
    }
    return msaa;
}

std::vector<std::string> rows_of(const MSA *msa) {
    std::vector<std::string> rows;
    for (int i = 0; i < msa->seqnum; ++i) rows.emplace_back(msa->seq[i]);
    return rows;
}

// The combination written as the column walk states it: each turn writes its column(s) straight
// into every row. Returns the rows of the result, or nothing when the references differ.
std::vector<std::string> literal_combine(const MSA *a, int ref1, const MSA *b, int ref2) {
    const int na = a->seqnum, nb = b->seqnum, la = a->seqlen, lb = b->seqlen;
    std::vector<std::string> out(na + nb, std::string(la + lb, '\0'));
    auto put_a = [&](int k, int p) {
        for (int r = 0; r < na; ++r) out[r][k] = p < 0 ? '-' : a->seq[r][p];
    };
    auto put_b = [&](int k, int q) {
        for (int r = 0; r < nb; ++r) out[na + r][k] = q < 0 ? '-' : b->seq[r][q];
    };
    int p = 0, q = 0, k = 0;
    while ((p < la || q < lb) && k < la + lb) {
        const char ca = p < la ? a->seq[ref1][p] : '\0';
        const char cb = q < lb ? b->seq[ref2][q] : '\0';
        if (ca == '-' && cb == '-') {
            put_a(k, p++), put_b(k, -1);
            put_a(k + 1, -1), put_b(k + 1, q++);
            k += 2;
        } else if (ca == cb) {
            put_a(k, p++), put_b(k++, q++);
        } else if (ca == '-') {
            put_a(k, p++), put_b(k++, -1);
        } else if (cb == '-') {
            put_a(k, -1), put_b(k++, q++);
        } else {
            return {};
        }
    }
    for (std::string &row : out) row.resize(k);
    return out;
}

struct CombineCase {
    const char *what;
    std::vector<std::string> a, b;
    int ref1, ref2;
    std::vector<std::string> expected;
};

}  // namespace

TEST(Combine, WorkedCombinations) {
    const std::vector<CombineCase> cases = {
        {"insertions on both sides",
         {"AC-GT", "A-TGT"},
         {"ACG-T", "TCGAT", "AC-GA"},
         0,
         0,
         {"AC-G-T", "A-TG-T", "AC-G-T", "TC-GAT", "AC--GA"}},
        {"leading gap of B first", {"A-CG"}, {"-AC-G"}, 0, 0, {"-A-C-G", "-A-C-G"}},
        {"gaps facing gaps",
         {"A-C", "AAC"},
         {"A-C", "ATC"},
         0,
         0,
         {"A--C", "AA-C", "A--C", "A-TC"}},
        {"no gaps in either", {"AC", "AC"}, {"AC", "GC"}, 0, 0, {"AC", "AC", "AC", "GC"}},
        {"gap runs of different length",
         {"--C", "ABC"},
         {"-C", "TC"},
         0,
         0,
         {"---C", "A-BC", "---C", "-T-C"}},
        {"references not first, trailing gaps",
         {"KK-L", "-AC-"},
         {"WWWW-", "A-C--", "Y-YYY"},
         1,
         1,
         {"KK--L--", "-A-C---", "-WWW-W-", "-A-C---", "-Y-Y-YY"}},
        {"no columns", {""}, {"", ""}, 0, 1, {"", "", ""}},
    };
    for (const CombineCase &c : cases) {
        SCOPED_TRACE(c.what);
        MSAA *msaa = array_of(c.a, c.b);
        MSAcombine2(msaa, 0, 1, c.ref1, c.ref2, 2);
        const MSA *out = msaa->msa[2];
        const int na = static_cast<int>(c.a.size()), nb = static_cast<int>(c.b.size());
        EXPECT_EQ(rows_of(out), c.expected);
        EXPECT_EQ(literal_combine(msaa->msa[0], c.ref1, msaa->msa[1], c.ref2), c.expected);
        EXPECT_EQ(out->seqnum, na + nb);
        EXPECT_EQ(out->maxseqnum, na + nb);
        EXPECT_EQ(out->maxseqlen, msaa->msa[0]->seqlen + msaa->msa[1]->seqlen);
        for (int i = 0; i < out->seqnum; ++i) {
            EXPECT_EQ(out->deleted[i], i == na + c.ref2 ? 1 : 0) << "row " << i;
        }
        EXPECT_EQ(rows_of(msaa->msa[0]), c.a);  // the sources stay as they were
        EXPECT_EQ(rows_of(msaa->msa[1]), c.b);
        MSAAdestroy(&msaa);
    }
}

// Names, flags and fields of the result; the record that stood in the destination is released
// (the sanitizer run sees a leak otherwise) and a null destination is simply filled.
TEST(Combine, ResultCarriesNamesOnlyAndReplacesTheDestination) {
    MSAA *msaa = array_of({"AC-GT", "A-TGT"}, {"ACG-T", "TCGAT"}, 4);
    MSA *a = msaa->msa[0];
    std::strcpy(a->filename, "first.aln");
    const std::string long_name(33, 'n');  // all its capacity holds
    std::strcpy(msaa->msa[1]->name[1], long_name.c_str());
    a->deleted[1] = 1;
    a->allgap[0] = 1;
    a->checksum[0] = 1234;
    a->multichecksum = 99;
    msaa->msa[1]->deleted[0] = 1;
    MSAalloc(msaa->msa[2], 2, 40, 8);  // an old record in the destination
    MSAdestroy(&msaa->msa[3]);         // and a null slot

    for (int dest : {2, 3}) {
        MSAcombine2(msaa, 0, 1, 0, 0, dest);
        const MSA *out = msaa->msa[dest];
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out->name[0], "a0");
        EXPECT_STREQ(out->name[1], "a1");
        EXPECT_STREQ(out->name[2], "b0");
        EXPECT_EQ(out->name[3], long_name);
        EXPECT_STREQ(out->filename, "");
        EXPECT_EQ(out->isdist, 0);
        EXPECT_EQ(out->dist, nullptr);
        EXPECT_EQ(out->multichecksum, 0);
        EXPECT_EQ(out->seqlen, 6);
        EXPECT_EQ(out->maxseqlen, 10);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out->deleted[i], i == 2 ? 1 : 0) << "row " << i;
            EXPECT_EQ(out->allgap[i], 0);
            EXPECT_EQ(out->checksum[i], 0);
        }
    }
    EXPECT_EQ(msaa->msa[0], a);  // the sources keep their slots and their flags
    EXPECT_EQ(a->deleted[1], 1);
    MSAAdestroy(&msaa);
}

TEST(Combine, RefusalsAreFatal) {
    struct Refusal {
        const char *what;
        std::vector<std::string> a, b;
        int idx1, idx2, ref1, ref2, dest;
        const char *message;
    };
    const std::vector<Refusal> cases = {
        {"two different residues",
         {"AC-GT"},
         {"ACA-T"},
         0,
         1,
         0,
         0,
         2,
         "\n ERROR115: the shared sequence differs between row 0 of alignment 0 and row 0 of "
         "alignment 1: 'G' at column 3 against 'A' at column 2 \n\n"},
        {"A's reference runs out",
         {"AC-", "ACG"},
         {"ACG"},
         0,
         1,
         0,
         0,
         2,
         "\n ERROR115: the shared sequence differs between row 0 of alignment 0 and row 0 of "
         "alignment 1: the row's end at column 3 against 'G' at column 2 \n\n"},
        {"B's reference runs out",
         {"ACG"},
         {"X-", "-A"},
         0,
         1,
         0,
         1,
         2,
         "\n ERROR115: the shared sequence differs between row 0 of alignment 0 and row 1 of "
         "alignment 1: 'C' at column 1 against the row's end at column 2 \n\n"},
        {"destination is the first",
         {"AC"},
         {"AC"},
         0,
         1,
         0,
         0,
         0,
         "\n ERROR116: cannot combine alignments 0 and 1 into slot 0: the destination must "
         "differ from both \n\n"},
        {"destination is the second",
         {"AC"},
         {"AC"},
         0,
         1,
         0,
         0,
         1,
         "\n ERROR116: cannot combine alignments 0 and 1 into slot 1: the destination must "
         "differ from both \n\n"},
        {"row shorter than seqlen",
         {"AC", "A"},
         {"AC"},
         0,
         1,
         0,
         0,
         2,
         "\n ERROR117: row 1 of alignment 0 has 1 characters, expected 2 \n\n"},
        {"row longer than seqlen",
         {"AC"},
         {"AC", "ACG"},
         0,
         1,
         0,
         0,
         2,
         "\n ERROR117: row 1 of alignment 1 has 3 characters, expected 2 \n\n"},
        {"source slot outside",
         {"AC"},
         {"AC"},
         0,
         3,
         0,
         0,
         2,
         "\n ERROR118: slot 3 is outside the array of 3 alignments \n\n"},
        {"destination outside",
         {"AC"},
         {"AC"},
         0,
         1,
         0,
         0,
         -1,
         "\n ERROR118: slot -1 is outside the array of 3 alignments \n\n"},
        {"reference row outside",
         {"AC"},
         {"AC"},
         0,
         1,
         0,
         1,
         2,
         "\n ERROR118: reference row 1 is outside alignment 1 of 1 rows \n\n"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.what);
        MSAA *msaa = array_of(c.a, c.b);
        const auto result =
            run_in_child([&] { MSAcombine2(msaa, c.idx1, c.idx2, c.ref1, c.ref2, c.dest); });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
        MSAAdestroy(&msaa);
    }

    // A slot the host emptied holds no alignment to read.
    MSAA *msaa = array_of({"AC"}, {"AC"});
    MSAdestroy(&msaa->msa[1]);
    const auto result = run_in_child([&] { MSAcombine2(msaa, 0, 1, 0, 0, 2); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "\n ERROR118: slot 1 holds no alignment \n\n");
    MSAAdestroy(&msaa);
}

namespace {

// Pairs of alignments around one shared sequence, each copy with gaps of its own (runs at the
// ends and facing each other included).
struct RandomPairs {
    std::mt19937 rng;
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    std::string with_gaps(const std::string &residues) {
        std::string row;
        for (char c : residues) row += std::string(pick(0, 2) * pick(0, 1), '-') + c;
        return row + std::string(pick(0, 2) * pick(0, 1), '-');
    }
    std::vector<std::string> alignment_around(const std::string &reference, int rows, int ref) {
        std::vector<std::string> out;
        for (int r = 0; r < rows; ++r) {
            std::string row;
            for (size_t c = 0; c < reference.size(); ++c) row += "ACGT-"[pick(0, 4)];
            out.push_back(r == ref ? reference : row);
        }
        return out;
    }
    std::string shared() {
        std::string residues;
        for (int n = pick(0, 6); n > 0; --n) residues += "ACG"[pick(0, 2)];
        return residues;
    }
};

}  // namespace

// Random pairs: the column plan against the literal walk.
TEST(Combine, PlanAgreesWithLiteralWalkOnRandomPairs) {
    const unsigned seed = msakit_test::random_seed("Combine", 5021);
    RandomPairs random{std::mt19937(seed)};
    for (int round = 0; round < 500; ++round) {
        const std::string shared = random.shared();
        const int rows_a = random.pick(1, 3), rows_b = random.pick(1, 3);
        const int ref1 = random.pick(0, rows_a - 1), ref2 = random.pick(0, rows_b - 1);
        MSAA *msaa = array_of(random.alignment_around(random.with_gaps(shared), rows_a, ref1),
                              random.alignment_around(random.with_gaps(shared), rows_b, ref2));
        const std::vector<std::string> expected =
            literal_combine(msaa->msa[0], ref1, msaa->msa[1], ref2);
        MSAcombine2(msaa, 0, 1, ref1, ref2, 2);
        ASSERT_EQ(rows_of(msaa->msa[2]), expected) << "seed " << seed << " round " << round;
        ASSERT_EQ(msaa->msa[2]->seqlen, static_cast<int>(expected[0].size()));
        ASSERT_EQ(msaa->msa[2]->seqlen,
                  msaa->msa[0]->seqlen + msaa->msa[1]->seqlen - static_cast<int>(shared.size()));
        MSAAdestroy(&msaa);
    }
}

namespace {

// A record of the given rows with `spare` more rows allocated behind them, names of `name`
// characters here and there, and flags set, as a host's record may have.
MSA *host_record(RandomPairs &random, const std::vector<std::string> &rows, char prefix) {
    const int spare = random.pick(0, 2);
    const int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    MSA *msa = MSAinit();
    MSAalloc(msa, static_cast<int>(rows.size()) + spare, columns, 300);
    msa->seqnum = static_cast<int>(rows.size());
    msa->seqlen = columns;
    for (size_t i = 0; i < rows.size(); ++i) {
        std::strcpy(msa->seq[i], rows[i].c_str());
        const std::string name =
            prefix + std::to_string(i) + std::string(random.pick(0, 1) * random.pick(0, 200), 'n');
        std::strcpy(msa->name[i], name.c_str());
        msa->deleted[i] = random.pick(0, 1);
        msa->checksum[i] = random.pick(0, 9);
    }
    return msa;
}

// Everything of a record that the two combines must agree on.
std::string fields_of(const MSA *m) {
    std::string out = std::to_string(m->seqnum) + " " + std::to_string(m->maxseqnum) + " " +
                      std::to_string(m->seqlen) + " " + std::to_string(m->isdist) + " [" +
                      m->filename + "]\n";
    for (int i = 0; i < m->seqnum; ++i) {
        out += std::string(m->name[i]) + " " + m->seq[i] + " " + std::to_string(m->deleted[i]) +
               std::to_string(m->allgap[i]) + std::to_string(m->checksum[i]) + "\n";
    }
    return out;
}

}  // namespace

// The moving combine gives the copying one's record (but for maxseqlen, the combined length),
// with buffers of a copy's room, and leaves both sources without rows.
TEST(Combine, MovingCombineMatchesTheCopyingCombine) {
    const unsigned seed = msakit_test::random_seed("CombineMoving", 77);
    RandomPairs random{std::mt19937(seed)};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        const std::string shared = random.shared();
        const int rows_a = random.pick(1, 4), rows_b = random.pick(1, 4);
        const int ref1 = random.pick(0, rows_a - 1), ref2 = random.pick(0, rows_b - 1);
        const auto rows1 = random.alignment_around(random.with_gaps(shared), rows_a, ref1);
        const auto rows2 = random.alignment_around(random.with_gaps(shared), rows_b, ref2);
        const std::mt19937 names_from(random.rng());
        MSAA *copied = MSAAalloc(3);
        MSAA *moved = MSAAalloc(3);
        for (MSAA *msaa : {copied, moved}) {
            RandomPairs same{names_from};
            MSAdestroy(&msaa->msa[0]);
            MSAdestroy(&msaa->msa[1]);
            msaa->msa[0] = host_record(same, rows1, 'a');
            msaa->msa[1] = host_record(same, rows2, 'b');
        }
        MSAcombine2(copied, 0, 1, ref1, ref2, 2);
        ASSERT_EQ(msakit_combine_moving(moved, 0, 1, ref1, ref2, 2, nullptr), MSAKIT_OK);
        const MSA *want = copied->msa[2];
        const MSA *got = moved->msa[2];
        EXPECT_EQ(fields_of(got), fields_of(want));
        EXPECT_EQ(got->maxseqlen, got->seqlen);
        size_t longest_name = 0;
        for (int r = 0; r < got->seqnum; ++r)
            longest_name = std::max(longest_name, std::strlen(got->name[r]));
        for (int r = 0; r < got->seqnum; ++r) {
            ASSERT_GE(malloc_usable_size(got->seq[r]), static_cast<size_t>(got->seqlen) + 2);
            EXPECT_EQ(got->seq[r][got->seqlen + 1], '\0');
            EXPECT_GE(malloc_usable_size(got->name[r]),
                      std::max<size_t>(128, longest_name + 1) + 2);
        }
        for (int slot : {0, 1}) {
            EXPECT_EQ(moved->msa[slot]->seqnum, 0);
            EXPECT_EQ(moved->msa[slot]->maxseqnum, 0);
        }
        MSAAdestroy(&copied);
        MSAAdestroy(&moved);
    }
}

// Refused combines touch no record; the same record twice, or a distance record, is combined by
// copying; a destination that holds a source's record again is refused by both combines (its
// release would take the source with it).
TEST(Combine, MovingCombineCopiesOrRefusesWithoutTouching) {
    msakit_error err = MSAKIT_ERROR_INIT;
    MSAA *msaa = array_of({"AC-GT"}, {"ACA-T"});
    EXPECT_NE(msakit_combine_moving(msaa, 0, 1, 0, 0, 2, &err), MSAKIT_OK);
    EXPECT_EQ(err.number, 115);
    msakit_error_clear(&err);
    EXPECT_EQ(rows_of(msaa->msa[0]), std::vector<std::string>{"AC-GT"});
    EXPECT_EQ(rows_of(msaa->msa[1]), std::vector<std::string>{"ACA-T"});
    MSAAdestroy(&msaa);

    msaa = array_of({"AC-G", "A-CG"}, {"ACG"});
    ASSERT_EQ(msakit_combine_moving(msaa, 0, 0, 0, 1, 2, nullptr), MSAKIT_OK);
    EXPECT_EQ(rows_of(msaa->msa[2]),
              (std::vector<std::string>{"A-C-G", "A--CG", "AC--G", "A-C-G"}));
    EXPECT_EQ(rows_of(msaa->msa[0]), (std::vector<std::string>{"AC-G", "A-CG"}));
    DISTalloc(msaa->msa[1]);
    msaa->msa[1]->isdist = 1;
    ASSERT_EQ(msakit_combine_moving(msaa, 0, 1, 0, 0, 2, nullptr), MSAKIT_OK);
    EXPECT_EQ(rows_of(msaa->msa[2]), (std::vector<std::string>{"AC-G", "A-CG", "AC-G"}));
    EXPECT_EQ(rows_of(msaa->msa[1]), std::vector<std::string>{"ACG"});

    const char *again =
        "\n ERROR116: cannot combine alignments 0 and 1 into slot 2: the destination must "
        "differ from both \n\n";
    MSAdestroy(&msaa->msa[2]);
    msaa->msa[2] = msaa->msa[1];
    EXPECT_NE(msakit_combine_moving(msaa, 0, 1, 0, 0, 2, &err), MSAKIT_OK);
    EXPECT_EQ(err.number, 116);
    msakit_error_clear(&err);
    const auto result = run_in_child([&] { MSAcombine2(msaa, 0, 1, 0, 0, 2); });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, again);
    EXPECT_EQ(rows_of(msaa->msa[1]), std::vector<std::string>{"ACG"});
    msaa->msa[2] = nullptr;
    MSAAdestroy(&msaa);
}

// Memory running out midway: the error comes back, both sources are left without rows (none
// counted whose buffer moved) and the unfinished record is gone with the destination's old one.
TEST(Combine, MovingCombineOutOfMemoryEmptiesTheSources) {
    if (msakit_test::built_with_asan())
        GTEST_SKIP() << "address-space limits need a build without ASan";
    const auto r = run_in_child([] {
        constexpr int kRows = 48;
        constexpr int kColumns = 1 << 20;
        MSAA *msaa = MSAAalloc(3);
        // A's reference is all residues, B's a gap before each of them: every row of the
        // result is twice an A row, so each A row grows from 1 MB to 2 MB.
        for (int slot : {0, 1}) {
            const int columns = kColumns << slot;
            MSA *msa = msaa->msa[slot];
            MSAalloc(msa, kRows, columns, 32);
            for (int i = 0; i < kRows; ++i) {
                std::memset(msa->seq[i], 'A', static_cast<size_t>(columns));
                std::snprintf(msa->name[i], 32, "row%d", i);
            }
            msa->seqlen = columns;
        }
        for (int c = 0; c < 2 * kColumns; c += 2) msaa->msa[1]->seq[0][c] = '-';
        // Room for about 40 more rows of 1 MB: the grown rows run out well before the last.
        msakit_test::limit_address_space_to_more(size_t{40} << 20);
        msakit_error err = MSAKIT_ERROR_INIT;
        if (msakit_combine_moving(msaa, 0, 1, 0, 0, 2, &err) == MSAKIT_OK) std::_Exit(2);
        if (err.number != 59) std::_Exit(3);
        for (int slot : {0, 1})
            if (msaa->msa[slot]->seqnum != 0 || msaa->msa[slot]->maxseqnum != 0) std::_Exit(4);
        if (msaa->msa[2] != nullptr) std::_Exit(5);
        MSAAdestroy(&msaa);
        std::_Exit(0);
    });
    EXPECT_EQ(r.exit_code, 0);
}

// A real alignment combined with a second alignment of its first sequence: the same rows without
// the columns where that sequence has a gap. Every row keeps its residues in order, the two
// copies of the shared sequence come out identical, and A's length is kept.
TEST(Combine, RealAlignmentWithItsReferenceRealigned) {
    const std::string external = msakit_test::external_data_dir();
    if (external.empty()) GTEST_SKIP() << "no external test data beside the checkout";
    auto residues = [](const std::string &row) {
        std::string out;
        for (char c : row) {
            if (c != '-') out += c;
        }
        return out;
    };
    for (const char *file : {"biopython/promals3d.aln", "bioperl/testaln.clustalw"}) {
        SCOPED_TRACE(file);
        const std::string path = external + "/" + file;
        MSAA *msaa = MSAAalloc(3);
        MSA *a = msaa->msa[0];
        readaln(path.c_str(), a);
        ASSERT_GT(a->seqnum, 1);
        std::vector<std::string> kept(a->seqnum);
        for (int c = 0; c < a->seqlen; ++c) {
            if (a->seq[0][c] == '-') continue;
            for (int r = 0; r < a->seqnum; ++r) kept[r] += a->seq[r][c];
        }
        std::vector<Row> rows;
        for (int r = 0; r < a->seqnum; ++r) rows.push_back({a->name[r], kept[r]});
        MSAdestroy(&msaa->msa[1]);
        msaa->msa[1] = make_record(rows, static_cast<int>(kept[0].size()), 128);

        MSAcombine2(msaa, 0, 1, 0, 0, 2);
        const MSA *out = msaa->msa[2];
        EXPECT_EQ(out->seqlen, a->seqlen);
        EXPECT_STREQ(out->seq[0], out->seq[a->seqnum]);
        for (int r = 0; r < a->seqnum; ++r) {
            EXPECT_EQ(residues(out->seq[r]), residues(a->seq[r])) << "row " << r;
            EXPECT_EQ(residues(out->seq[a->seqnum + r]), residues(kept[r])) << "row " << r;
            EXPECT_STREQ(out->name[a->seqnum + r], a->name[r]);
        }
        MSAAdestroy(&msaa);
    }
}
