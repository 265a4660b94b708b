// Interleaved PHYLIP reader: rows and names from the first block and the later ones (names
// repeated or not, residue groups, character classes), the progress fragment and the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

TEST(Phylip, RowsAndNames) {
    struct Case {
        const char *title;
        std::string input;
        Strings names;
        Strings rows;
    };
    const std::string long_name(140, 'n');
    const Case cases[] = {
        {"two blocks",
         "2 8\nalpha     ACGT\nbeta      AC-T\n\n          ACGA\n          ACGC\n",
         {"alpha", "beta"},
         {"ACGTACGA", "AC-TACGC"}},
        {"names repeated",
         "2 8\nalpha     ACGT\nbeta      AC-T\n\nalpha     ACGA\nbeta      ACGC\n",
         {"alpha", "beta"},
         {"ACGTACGA", "AC-TACGC"}},
        {"residue groups joined", "1 10\nalpha     ACGTA CGTAC\n", {"alpha"}, {"ACGTACGTAC"}},
        {"digits and marks dropped, case kept", "1 6\nalpha  ac*gt12 ?.\n", {"alpha"}, {"acgt?."}},
        {"name glued to residues", "1 4\nHomo_sapieACGT\nACGT\n", {"Homo_sapieACGT"}, {"ACGT"}},
        {"blank inside a name", "1 9\nHomo sapie ACGT\n", {"Homo"}, {"sapieACGT"}},
        {"leading blanks: scan from the name's length", "1 4\n  ab CD\n", {"ab"}, {"abCD"}},
        {"blank lines before the first block",
         "2 4\n\n\na ACGT\nb TTTT\n",
         {"a", "b"},
         {"ACGT", "TTTT"}},
        {"lines after the last block ignored", "1 4\na ACGT\nGGGG\n", {"a"}, {"ACGT"}},
        {"long names recognised in later blocks",
         "1 4\n" + long_name + " AC\n" + long_name + " GT\n",
         {long_name.substr(0, 129)},
         {"ACGT"}},
        {"rows continue at their own ends",
         "2 8\na ACGTA\nb ACG\nACG\nACGAC\n",
         {"a", "b"},
         {"ACGTAACG", "ACGACGAC"}},
        {"CR LF line ends",
         "2 4\r\na AC\r\nb GT\r\n\r\nAC\r\nGT\r\n",
         {"a", "b"},
         {"ACAC", "GTGT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string out;
        const auto result = msakit_test::run_in_child([&] {
            ReadResult msa(readphylip, c.input);
            EXPECT_EQ(msa.names(), c.names);
            EXPECT_EQ(msa.rows(), c.rows);
            EXPECT_EQ(msa->seqlen, static_cast<int>(c.rows[0].size()));
            EXPECT_EQ(msa->maxseqlen, static_cast<int>(c.rows[0].size()));
            EXPECT_EQ(msa->maxseqnum, static_cast<int>(c.rows.size()));
            EXPECT_STREQ(msa->filename, "");
            if (testing::Test::HasFailure()) std::_Exit(2);
        });
        EXPECT_EQ(result.exit_code, 0) << result.out;
        EXPECT_EQ(result.out, "\nseqnum:" + std::to_string(c.rows.size()) +
                                  " seqlen:" + std::to_string(c.rows[0].size()));
    }
}

TEST(Phylip, FatalReports) {
    struct Case {
        const char *title;
        std::string input;
        std::string out;
        std::string err;
    };
    const std::string no_data = "\n ERROR: Phylip file \"%s\" appears to have no data \n\n";
    const std::string ragged = "\n ERROR80: file \"%s\": sequence ";
    const Case cases[] = {
        {"no rows", "0 10\na ACGT\n", "\nseqnum:0 seqlen:10", no_data},
        {"no integers", "junk\n", "\nseqnum:0 seqlen:0", no_data},
        {"empty file", "", "\nseqnum:0 seqlen:0", no_data},
        {"ends in the middle of a block", "2 8\na ACGT\nb ACGT\n\nACGT\n", "\nseqnum:2 seqlen:8",
         ragged + "2 has 4 characters, expected 8 \n\n"},
        {"a row past the declared length", "2 4\na ACGTA\nb ACGT\n", "\nseqnum:2 seqlen:4",
         ragged + "1 has 5 characters, expected 4 \n\n"},
        {"rows ending at different columns", "2 8\na ACGTA\nb ACG\nACGAC\nACGAC\n",
         "\nseqnum:2 seqlen:8", ragged + "1 has 10 characters, expected 8 \n\n"},
        // Lines are read in pieces of 4095 characters; the rest of a longer line reads as the
        // next row's line.
        {"row lines over 4095 characters",
         "2 5000\na " + std::string(5000, 'A') + "\nb " + std::string(5000, 'C') + "\n",
         "\nseqnum:2 seqlen:5000", ragged + "1 has 8187 characters, expected 5000 \n\n"},
        {"more rows declared than lines", "3 4\na ACGT\n\nb ACGT\n", "\nseqnum:3 seqlen:4",
         "\n ERROR84: PHYLIP file \"%s\" declares 3 sequences but holds only 2 lines for them "
         "\n\n"},
        {"a length the file cannot hold", "2 2000000000\na AC\nb AC\n",
         "\nseqnum:2 seqlen:2000000000", ragged + "1 has 2 characters, expected 2000000000 \n\n"},
        {"a negative length", "2 -5\na\nb\n", "\nseqnum:2 seqlen:-5",
         "\n ERROR45: cannot size an alignment of 2 rows of -5 columns with names of 128 "
         "characters. \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(readphylip, c.input, c.err, c.out);
    }
    msakit_test::expect_missing_file_report(readphylip, "\n ERROR15: file \"%s\" not found. \n\n");
}

}  // namespace
