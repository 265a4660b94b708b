// CLUSTAL reader: rows, names, capacities and the block rules (separators, back-to-back
// blocks, whole-name block starts, repeated cut names, counts after the residues), files
// written by real tools, and its fatal reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "large_rows.h"
#include "msakit.h"

#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

const std::string kHeader = "CLUSTAL W (1.83) multiple sequence alignment\n";

struct LoadCase {
    const char *title;
    std::string body;  // after the header line
    Strings names;
    Strings rows;
    int maxseqlen;
};

void expect_loads(const LoadCase &c) {
    SCOPED_TRACE(c.title);
    ReadResult msa(readaln, kHeader + c.body);
    EXPECT_EQ(msa.names(), c.names);
    EXPECT_EQ(msa.rows(), c.rows);
    EXPECT_EQ(msa->seqlen, static_cast<int>(c.rows[0].size()));
    EXPECT_EQ(msa->maxseqnum, static_cast<int>(c.rows.size()));
    EXPECT_EQ(msa->maxseqlen, c.maxseqlen);
    EXPECT_EQ(msa->filename, msa.path());
    // Behind its residues every row holds zeros up to its capacity and both terminators.
    for (int k = 0; k < msa->seqnum; ++k)
        for (int c = msa->seqlen; c < msa->maxseqlen + 2; ++c)
            ASSERT_EQ(msa->seq[k][c], '\0') << "row " << k << ", byte " << c;
}

TEST(Clustal, RowsNamesAndCapacity) {
    const std::string long_name(40, 'x');
    const LoadCase cases[] = {
        {"one block with conservation line",
         "\nalpha      acgt-acgt\nbeta       ACGTTACGT\n           ****.****\n",
         {"alpha", "beta"},
         {"ACGT-ACGT", "ACGTTACGT"},
         9},
        {"two blocks, the last shorter",
         "\nalpha ACGTA\nbeta  ACGTT\n      *****\n\nalpha CGTA\nbeta  CGTT\n",
         {"alpha", "beta"},
         {"ACGTACGTA", "ACGTTCGTT"},
         10},
        {"blocks without separators", "a AC\nb GT\na TT\nb CC\n", {"a", "b"}, {"ACTT", "GTCC"}, 4},
        {"block starts need the whole name",
         "seq1 AC\nseq10 AG\nseq11 AT\n\nseq1 CC\nseq10 CG\nseq11 CT\n\nseq1 G\nseq10 G\nseq11 G\n",
         {"seq1", "seq10", "seq11"},
         {"ACCCG", "AGCGG", "ATCTG"},
         6},
        {"counts after the residues",
         "\nalpha  ACGT  40\nbeta   AC-T  40\n",
         {"alpha", "beta"},
         {"ACGT", "AC-T"},
         6},
        {"only the first residue group",
         "alpha  ACGTA CGTAC\nbeta   TTTTT CCCCC\n",
         {"alpha", "beta"},
         {"ACGTA", "TTTTT"},
         10},
        // Lines of any length are read whole (clustalo --wrap=1000, one line per row).
        {"row lines of thousands of characters",
         "a " + std::string(5000, 'A') + "\nb " + std::string(5000, 'C') + "\n\na " +
             std::string(700, 'G') + "\nb " + std::string(700, 'T') + "\n",
         {"a", "b"},
         {std::string(5000, 'A') + std::string(700, 'G'),
          std::string(5000, 'C') + std::string(700, 'T')},
         10000},
        {"later lines longer than the first grow the rows",
         "a AC\nb GT\n\na ACGTAC\nb GTACGT\n",
         {"a", "b"},
         {"ACACGTAC", "GTGTACGT"},
         8},
        // The block count reads the line whole: a row line after a separator starts a block,
        // while the rows take it from behind the marks.
        {"a row line behind conservation marks on its line",
         "a AC 2\na GT 2\n\n*a TT\na CC\n",
         {"a", "a"},
         {"ACTT", "GTCC"},
         6},
        {"a later name replaces the first",
         "a AC\nb GT\n\na TT\nz CC\n",
         {"a", "z"},
         {"ACTT", "GTCC"},
         4},
        {"long names cut to 33, compared by 30",
         "\n" + long_name + " AC\nb GT\n\n" + long_name + " TT\nb CC\n",
         {long_name.substr(0, 33), "b"},
         {"ACTT", "GTCC"},
         24},
        {"blank lines before the first block", "\n\n  \n\na acgt\n", {"a"}, {"ACGT"}, 4},
        {"CR LF line ends",
         "\r\na AC\r\nb GT\r\n\r\na TT\r\nb CC\r\n",
         {"a", "b"},
         {"ACTT", "GTCC"},
         4},
    };
    for (const LoadCase &c : cases) expect_loads(c);
}

// Where the first block ends when the first row's name comes back inside it: at the first
// separator when the file separates its blocks, at the repeated name when it does not.
TEST(Clustal, BlockRuleWithRepeatedNames) {
    const std::string cut30(30, 'c');
    const LoadCase cases[] = {
        {"separators, the first name repeated: one more row",
         "a AC\nb GT\na TT\n  * \n\na CC\nb GG\na AA\n",
         {"a", "b", "a"},
         {"ACCC", "GTGG", "TTAA"},
         4},
        {"conservation lines of blanks only separate too",
         "a AC\nb GT\na TT\n     \na CC\nb GG\na AA\n     \n",
         {"a", "b", "a"},
         {"ACCC", "GTGG", "TTAA"},
         4},
        // R counts the name's characters past the first 30 as residues: 2 blocks x 6.
        {"names longer than the compare width, sharing it",
         "\n" + cut30 + "_one AC\nb GT\n" + cut30 + "_two TT\n\n" + cut30 + "_one CC\nb GG\n" +
             cut30 + "_two AA\n",
         {cut30 + "_on", "b", cut30 + "_tw"},
         {"ACCC", "GTGG", "TTAA"},
         12},
        {"no separator at all: blocks back to back",
         "a AC\nb GT\na TT\nb CC\n",
         {"a", "b"},
         {"ACTT", "GTCC"},
         4},
        {"a repeated name that is not the first row's, separated",
         "a AC\nb GT\nb TT\n\na CC\nb GG\nb AA\n",
         {"a", "b", "b"},
         {"ACCC", "GTGG", "TTAA"},
         4},
        {"a repeated name that is not the first row's, back to back",
         "a AC\nb GT\nb TT\na CC\nb GG\nb AA\n",
         {"a", "b", "b"},
         {"ACCC", "GTGG", "TTAA"},
         4},
        {"one block, trailing blank lines",
         "a AC\nb GT\na TT\n\n\n",
         {"a", "b", "a"},
         {"AC", "GT", "TT"},
         2},
        {"one block, trailing conservation line of blanks",
         "x_cut AC\ny GT\nx_cut TT\nz CC\n        \n",
         {"x_cut", "y", "x_cut", "z"},
         {"AC", "GT", "TT", "CC"},
         2},
        {"one block, every name the same",
         "a AC\na GT\na TT\n\n",
         {"a", "a", "a"},
         {"AC", "GT", "TT"},
         2},
        // A trailing blank line makes the file one that separates its blocks: back-to-back
        // blocks of equal width then read as one block, a shorter last block as blocks.
        {"back to back blocks of equal width, then a blank line",
         "a AC\nb GT\na TT\nb CC\n\n",
         {"a", "b", "a", "b"},
         {"AC", "GT", "TT", "CC"},
         2},
        {"back to back blocks, the last shorter, then a blank line",
         "a ACG\nb GTA\na TT\nb CC\n\n",
         {"a", "b"},
         {"ACGTT", "GTACC"},
         6},
        {"cut names in a cycle, one block, then a conservation line",
         "x_cut ACG\ny_cut GTA\nx_cut TTC\ny_cut CCA\n      * *\n",
         {"x_cut", "y_cut", "x_cut", "y_cut"},
         {"ACG", "GTA", "TTC", "CCA"},
         3},
        // Back-to-back blocks, then separated ones: the first block by separators would give
        // rows of unequal length, by the first name it does not.
        {"both kinds of block boundaries in one file",
         "a AC\nb GT\na TT\nb CC\n\na GG\nb AA\n",
         {"a", "b"},
         {"ACTTGG", "GTCCAA"},
         6},
    };
    for (const LoadCase &c : cases) expect_loads(c);
}

// Seeded random files of separated blocks, laid out in every way the row lines vary: residue
// runs of every width (so that runs start and end at every offset of the scan's 16-byte steps),
// names of 1 to 40 characters, blanks and tabs of any width between them, residue counts after
// them, lower-case letters, bytes above 127, control bytes that are not whitespace, gaps of any
// whitespace but the line feed, and CR LF line ends. Each loads as the rows it was written from,
// ASCII letters upper-cased, names cut to 33.
TEST(Clustal, RandomLayoutsLoadTheirRows) {
    const std::uint32_t seed = msakit_test::random_seed("Clustal.RandomLayoutsLoadTheirRows");
    std::mt19937 random(seed);
    auto draw = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const std::string residues = "ACGTacgtNn-.*~?\x80\xe9\xff\x01\x1f\x7f";
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        const int n = draw(1, 6);
        const int blocks = draw(1, 5);
        const int width = draw(1, 90);
        const int columns = (blocks - 1) * width + draw(1, width);
        const std::string line_end = draw(0, 3) == 0 ? "\r\n" : "\n";
        Strings names;
        Strings rows;
        for (int k = 0; k < n; ++k) {
            std::string name = "r" + std::to_string(k) + "_";
            name += std::string(static_cast<size_t>(draw(0, 38)), static_cast<char>('a' + k));
            names.push_back(name);
            std::string row;
            for (int c = 0; c < columns; ++c)
                row +=
                    residues[static_cast<size_t>(draw(0, static_cast<int>(residues.size()) - 1))];
            rows.push_back(row);
        }
        std::string body = line_end;
        for (int b = 0; b < blocks; ++b) {
            for (int k = 0; k < n; ++k) {
                const size_t from = static_cast<size_t>(b * width);
                body += names[static_cast<size_t>(k)];
                const int gap = draw(0, 9);
                if (gap == 0) body += "\t\v\f\r "[draw(0, 4)];
                body += gap < 3 ? std::string(static_cast<size_t>(draw(1, 3)), '\t')
                                : std::string(static_cast<size_t>(draw(1, 40)), ' ');
                body += rows[static_cast<size_t>(k)].substr(from, static_cast<size_t>(width));
                if (draw(0, 2) == 0) body += " " + std::to_string(from + 1);
                body += line_end;
            }
            body +=
                std::string(static_cast<size_t>(draw(1, 30)), ' ') + "*:." + line_end + line_end;
        }
        Strings expected_rows = rows;
        for (std::string &row : expected_rows)
            std::transform(row.begin(), row.end(), row.begin(), [](char c) {
                return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            });
        Strings expected_names = names;
        for (std::string &name : expected_names) name = name.substr(0, 33);
        ReadResult msa(readaln, kHeader + body);
        ASSERT_EQ(msa->seqnum, n);
        EXPECT_EQ(msa.names(), expected_names);
        EXPECT_EQ(msa.rows(), expected_rows);
        EXPECT_EQ(msa->seqlen, columns);
    }
}

// A NUL byte ends its line: what follows it on the line is not read.
TEST(Clustal, NulByteEndsItsLine) {
    const char body[] = "\na ACG\0TT\nb GTC\n\na AA\nb CC\n";
    ReadResult msa(readaln, kHeader + std::string(body, sizeof body - 1));
    EXPECT_EQ(msa.names(), (Strings{"a", "b"}));
    EXPECT_EQ(msa.rows(), (Strings{"ACGAA", "GTCCC"}));
}

// Files written by MAFFT, seqret, clustalo and Biopython (tests/data/clustal/README.md): the
// rows and names Biopython reads, names cut to the 33 characters a row name holds.
TEST(Clustal, FilesOfRealToolsLoadAsBiopythonReadsThem) {
    const char *const files[] = {"mafft_cut_names", "seqret_cut_names_one_block",
                                 "clustalo_resno_long_names", "biopython_cut_names"};
    for (const char *file : files) {
        SCOPED_TRACE(file);
        const std::string base = std::string(MSAKIT_TEST_DATA) + "/clustal/" + file;
        MSA *aln = MSAinit();
        readaln((base + ".aln").c_str(), aln);
        MSA *expected = MSAinit();
        reada2m2((base + ".biopython.fa").c_str(), expected);
        ASSERT_EQ(aln->seqnum, expected->seqnum);
        EXPECT_EQ(aln->seqlen, expected->seqlen);
        for (int k = 0; k < aln->seqnum; ++k) {
            EXPECT_EQ(std::string(aln->name[k]), std::string(expected->name[k]).substr(0, 33));
            EXPECT_STREQ(aln->seq[k], expected->seq[k]) << "row " << k;
        }
        MSAdestroy(&aln);
        MSAdestroy(&expected);
    }
}

TEST(Clustal, FatalReports) {
    struct Case {
        const char *title;
        std::string input;
        std::string err;
    };
    const std::string ragged = "\n ERROR80: file \"%s\": sequence ";
    const Case cases[] = {
        {"empty file", "", "\n  ERROR010: CLUSTAL file \"%s\" appears to have no data \n\n"},
        {"header without line end", "CLUSTAL W",
         "\n  ERROR010: CLUSTAL file \"%s\" appears to have no data \n\n"},
        {"header and blank lines", kHeader + "\n  \n",
         "\n  ERROR011: CLUSTAL file \"%s\" appears to have no data \n\n"},
        {"header alone", kHeader, "\n  ERROR011: CLUSTAL file \"%s\" appears to have no data \n\n"},
        {"a block missing its last line",
         kHeader + "a AC\nb GT\nc TT\n\na AC\nb GT\n\na AC\nb GT\nc TT\n",
         ragged + "3 has 4 characters, expected 6 \n\n"},
        {"a missing line, blocks back to back",
         kHeader + "a AC\nb GT\nc TT\na AC\nb GT\na AC\nb GT\nc TT\n",
         ragged + "3 has 4 characters, expected 6 \n\n"},
        {"a missing middle line", kHeader + "a AC\nb GT\nc TT\n\na AC\nc GT\n",
         ragged + "3 has 2 characters, expected 4 \n\n"},
        {"an extra line", kHeader + "a AC\nb GT\n\na AC\nb GT\nc GGG\n\na AC\nb GT\n",
         ragged + "3 has 3 characters, expected 0 \n\n"},
        {"separated blocks with a repeated name, a row missing",
         kHeader + "a AC\nb GT\na TT\n\na CC\nb GG\n",
         ragged + "3 has 2 characters, expected 4 \n\n"},
        {"residue groups of unequal length", kHeader + "a ACGT\nb AC\n",
         ragged + "2 has 2 characters, expected 4 \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(readaln, c.input, c.err);
    }
    msakit_test::expect_missing_file_report(readaln, "\n ERROR15: file \"%s\" not found. \n\n");
}

// Rows past the size from which their fresh pages go out on threads load alike on any number.
TEST(Clustal, LargeRowsLoadAlikeOnAnyNumberOfThreads) {
    const msakit_test::LargeRows large = msakit_test::large_rows(12);
    const std::string text =
        "CLUSTAL W (1.83) multiple sequence alignment\n" +
        msakit_test::in_blocks(
            large, 60,
            [](const std::string &name, const std::string &residues) {
                return name + std::string(16 - name.size(), ' ') + residues + "\n";
            },
            [](size_t) { return std::string("\n"); });
    msakit_test::expect_same_rows_on_any_threads(readaln, text, large);
}

}  // namespace
