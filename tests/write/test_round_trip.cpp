// Round trips: a record written as A2M, CLUSTAL, PHYLIP and NEXUS and read back by this
// library's readers (each directly and through getmsa) gives the written rows' names (up to each
// format's name rule) and rows (up to each reader's case rule), for whole windows, windows inside
// the rows and windows of a multiple of 60 columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;

namespace {

using Reader = void (*)(const char *, MSA *);

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Format {
    const char *name;
    msakit_test::WindowedWriter write;
    const char *extension;
    Reader read;
    std::string (*name_rule)(const std::string &);
    std::string (*row_rule)(const std::string &);
};

const Format kFormats[] = {
    {"A2M", writea2m, ".a2m", reada2m, [](const std::string &n) { return n; },
     [](const std::string &r) { return r; }},
    // CLUSTAL and PHYLIP write names whole (the field widens); the CLUSTAL reader upper-cases
    // residues.
    {"CLUSTAL", writealn, ".aln", readaln, [](const std::string &n) { return n; },
     [](const std::string &r) { return upper(r); }},
    {"PHYLIP", writephylip, ".phy", readphylip, [](const std::string &n) { return n; },
     [](const std::string &r) { return r; }},
    // NEXUS names are written whole; the reader lower-cases names and residues.
    {"NEXUS", writenex, ".nex", readnex, [](const std::string &n) { return lower(n); },
     [](const std::string &r) { return lower(r); }},
};

// Rows of 150 columns of mixed-case letters and gaps, names of several lengths (none with
// blanks: every format ends a name at a blank). Row 3 is marked deleted and must not come back.
std::vector<msakit_test::Row> sample_rows() {
    const std::vector<std::string> names = {"alpha", "Beta_2", "a_name_of_exactly_20", "deleted",
                                            "Z"};
    std::vector<msakit_test::Row> rows;
    unsigned state = 7;
    for (size_t r = 0; r < names.size(); ++r) {
        std::string seq;
        for (int c = 0; c < 150; ++c) {
            state = state * 1103515245u + 12345u;
            const unsigned pick = (state >> 16) % 30;
            seq += pick < 5 ? '-' : "ACDEFGHIKLMNPQRSTVWYacgtnkmrsy"[pick % 30];
        }
        rows.push_back({names[r], seq});
    }
    return rows;
}

// Loads path with `read` into a new record, or through getmsa's format detection when read is
// null. readphylip reports its counts on stdout; that is swallowed here.
MSA *read_with(Reader read, const std::string &path) {
    testing::internal::CaptureStdout();
    MSA *msa = nullptr;
    if (read == nullptr) {
        msa = getmsa(path.c_str());
    } else {
        msa = MSAinit();
        read(path.c_str(), msa);
    }
    testing::internal::GetCapturedStdout();
    return msa;
}

}  // namespace

TEST(RoundTrip, AlignmentThroughEveryFormat) {
    const std::vector<msakit_test::Row> rows = sample_rows();
    const struct {
        int start, len;
    } windows[] = {{0, 150}, {7, 100}, {0, 120}, {30, 60}, {100, 500}};
    for (const Format &f : kFormats) {
        for (const auto &w : windows) {
            MSA *msa = make_record(rows, 150, 64);
            msa->deleted[3] = 1;
            msakit_test::ScratchDir dir;
            const std::string base = dir.file("rt");
            f.write(msa, w.start, w.len, base.c_str());
            const int len = std::min(w.len, 150 - w.start);

            // The format's own reader, then getmsa, which must recognise the file.
            for (Reader read : {f.read, static_cast<Reader>(nullptr)}) {
                MSA *back = read_with(read, base + f.extension);
                SCOPED_TRACE(std::string(f.name) + (read == nullptr ? " through getmsa" : "") +
                             " window " + std::to_string(w.start) + "+" + std::to_string(w.len));
                ASSERT_EQ(back->seqnum, 4);
                EXPECT_EQ(back->seqlen, len);
                int i = 0;
                for (size_t r = 0; r < rows.size(); ++r) {
                    if (r == 3) continue;
                    EXPECT_EQ(back->name[i], f.name_rule(rows[r].name));
                    EXPECT_EQ(back->seq[i],
                              f.row_rule(rows[r].seq.substr(static_cast<size_t>(w.start),
                                                            static_cast<size_t>(len))));
                    ++i;
                }
                MSAdestroy(&back);
            }
            MSAdestroy(&msa);
        }
    }
}

// Seeded random records and windows through every format: block edges, short last blocks and
// rows that are all gaps in the window fall where they may. The seed is printed on failure.
TEST(RoundTrip, RandomRecordsAndWindows) {
    const unsigned seed = msakit_test::random_seed("RoundTrip", 4242);
    std::mt19937 random(seed);
    const std::string alphabet = "ACGTacgtNKLMPQ------";
    for (int trial = 0; trial < 60; ++trial) {
        const int rows = 1 + static_cast<int>(random() % 6);
        const int columns = 1 + static_cast<int>(random() % 200);
        const int start = static_cast<int>(random() % static_cast<unsigned>(columns));
        const int len = 1 + static_cast<int>(random() % 250);
        std::vector<msakit_test::Row> content;
        for (int r = 0; r < rows; ++r) {
            std::string seq;
            for (int c = 0; c < columns; ++c) seq += alphabet[random() % alphabet.size()];
            content.push_back({"row" + std::to_string(r), seq});
        }
        const int cut = std::min(len, columns - start);
        std::vector<size_t> kept;  // the rows holding a residue in the window
        for (size_t r = 0; r < content.size(); ++r) {
            const std::string window =
                content[r].seq.substr(static_cast<size_t>(start), static_cast<size_t>(cut));
            if (window.find_first_not_of('-') != std::string::npos) kept.push_back(r);
        }
        if (kept.empty()) continue;
        for (const Format &f : kFormats) {
            // writea2m marks the uncut window, whose scan stops at the end of the rows: with a
            // window past the end, rows of gaps only are written too.
            std::vector<size_t> expected = kept;
            if (f.write == writea2m && len > cut) {
                expected.clear();
                for (size_t r = 0; r < content.size(); ++r) expected.push_back(r);
            }
            SCOPED_TRACE(std::string(f.name) + " seed " + std::to_string(seed) + " trial " +
                         std::to_string(trial));
            MSA *msa = make_record(content, columns);
            msakit_test::ScratchDir dir;
            const std::string base = dir.file("rt");
            f.write(msa, start, len, base.c_str());
            MSA *back = read_with(f.read, base + f.extension);
            ASSERT_EQ(back->seqnum, static_cast<int>(expected.size()));
            EXPECT_EQ(back->seqlen, cut);
            for (size_t i = 0; i < expected.size(); ++i) {
                const msakit_test::Row &row = content[expected[i]];
                EXPECT_EQ(back->name[i], f.name_rule(row.name));
                EXPECT_EQ(back->seq[i], f.row_rule(row.seq.substr(static_cast<size_t>(start),
                                                                  static_cast<size_t>(cut))));
            }
            MSAdestroy(&back);
            MSAdestroy(&msa);
        }
    }
}

// Real alignments from other projects, loaded by our readers, written in every format and read
// back: the rows and names survive as each format's rules say.
TEST(RoundTrip, RealFilesThroughEveryFormat) {
    const std::string external = msakit_test::external_data_dir();
    if (external.empty()) GTEST_SKIP() << "no external test data beside the checkout";
    const struct {
        const char *file;
        Reader read;
    } sources[] = {
        {"biopython/clustalw.aln", readaln},       {"bioperl/testaln.clustalw", readaln},
        {"bioperl/longnames.aln", readaln},        {"biopython/probcons.a2m", reada2m},
        {"biopython/interlaced2.phy", readphylip}, {"biopython/muscle.fa", reada2m},
    };
    for (const auto &source : sources) {
        const std::string path = external + "/" + source.file;
        if (access(path.c_str(), R_OK) != 0) continue;
        MSA *original = read_with(source.read, path);
        ASSERT_GT(original->seqnum, 0) << source.file;
        for (const Format &f : kFormats) {
            SCOPED_TRACE(std::string(source.file) + " as " + f.name);
            msakit_test::ScratchDir dir;
            const std::string base = dir.file("rt");
            f.write(original, 0, original->seqlen, base.c_str());
            MSA *back = read_with(f.read, base + f.extension);
            // Rows that hold only gaps are not written.
            int expected_rows = 0;
            for (int r = 0; r < original->seqnum; ++r) expected_rows += original->allgap[r] != 1;
            ASSERT_EQ(back->seqnum, expected_rows);
            EXPECT_EQ(back->seqlen, original->seqlen);
            int i = 0;
            for (int r = 0; r < original->seqnum; ++r) {
                if (original->allgap[r] == 1) continue;
                EXPECT_EQ(back->name[i], f.name_rule(original->name[r])) << "row " << r;
                EXPECT_EQ(back->seq[i], f.row_rule(original->seq[r])) << "row " << r;
                ++i;
            }
            MSAdestroy(&back);
        }
        MSAdestroy(&original);
    }
}

// A distance matrix written as NEXUS distances and read back: every row (deleted ones too),
// names whole and lower-cased, values to their five decimals.
TEST(RoundTrip, DistancesThroughNexus) {
    const std::vector<std::string> names = {"Alpha", "beta_2", "a_taxon_name_of_26_letters", "D"};
    const int n = static_cast<int>(names.size());
    MSA *msa = MSAinit();
    MSAalloc(msa, n, 0, 64);
    DISTalloc(msa);
    for (int i = 0; i < n; ++i) {
        std::snprintf(msa->name[i], 65, "%s", names[static_cast<size_t>(i)].c_str());
        for (int j = 0; j < i; ++j) msa->dist[i][j] = msa->dist[j][i] = 0.1234567 * (i + 2 * j + 1);
    }
    msa->dist[3][1] = msa->dist[1][3] = 12345.678901;
    msa->deleted[2] = 1;
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("dist");
    testing::internal::CaptureStdout();
    writenexd(msa, base.c_str());
    testing::internal::GetCapturedStdout();
    for (Reader read : {static_cast<Reader>(readnexd), static_cast<Reader>(nullptr)}) {
        SCOPED_TRACE(read == nullptr ? "through getmsa" : "readnexd");
        MSA *back = read_with(read, base + ".nex");
        ASSERT_EQ(back->seqnum, n);
        ASSERT_EQ(back->isdist, 1);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(back->name[i], lower(names[static_cast<size_t>(i)]));
            for (int j = 0; j < n; ++j) {
                char written_value[64];
                std::snprintf(written_value, sizeof written_value, "%.5f",
                              msa->dist[std::max(i, j)][std::min(i, j)]);
                EXPECT_DOUBLE_EQ(back->dist[i][j], std::strtod(written_value, nullptr))
                    << i << "," << j;
            }
        }
        MSAdestroy(&back);
    }
    MSAdestroy(&msa);
}
