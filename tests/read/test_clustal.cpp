// CLUSTAL reader: rows, names, capacities and the block rules (separators, back-to-back
// blocks, whole-name block starts, counts after the residues), and its fatal reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

const std::string kHeader = "CLUSTAL W (1.83) multiple sequence alignment\n";

TEST(Clustal, RowsNamesAndCapacity) {
    struct Case {
        const char *title;
        std::string body;  // after the header line
        Strings names;
        Strings rows;
        int maxseqlen;
    };
    const std::string long_name(40, 'x');
    const Case cases[] = {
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
        {"later lines longer than the first grow the rows",
         "a AC\nb GT\n\na ACGTAC\nb GTACGT\n",
         {"a", "b"},
         {"ACACGTAC", "GTGTACGT"},
         8},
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ReadResult msa(readaln, kHeader + c.body);
        EXPECT_EQ(msa.names(), c.names);
        EXPECT_EQ(msa.rows(), c.rows);
        EXPECT_EQ(msa->seqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(msa->maxseqnum, static_cast<int>(c.rows.size()));
        EXPECT_EQ(msa->maxseqlen, c.maxseqlen);
        EXPECT_EQ(msa->filename, msa.path());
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
        // The first block is counted in pieces of 511 characters: a longer row line counts
        // twice, and the rows it seems to add get no lines.
        {"first block lines over 511 characters",
         kHeader + "a " + std::string(600, 'A') + "\nb " + std::string(600, 'C') + "\n",
         ragged + "3 has 0 characters, expected 600 \n\n"},
        {"residue groups of unequal length", kHeader + "a ACGT\nb AC\n",
         ragged + "2 has 2 characters, expected 4 \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(readaln, c.input, c.err);
    }
    msakit_test::expect_missing_file_report(readaln, "\n ERROR15: file \"%s\" not found. \n\n");
}

}  // namespace
