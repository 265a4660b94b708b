// PHYLIP alignment reader: rows and names from the first block and the later ones (names
// repeated or not, residue groups, character classes), the layout rule that picks interleaved or
// sequential rows and relaxed or strict names, files written by real tools against Biopython's
// reading of them, the progress fragment and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

// readphylip on input gives exactly these names and rows, with the progress fragment.
void expect_loads(const std::string &input, const Strings &names, const Strings &rows) {
    const auto result = msakit_test::run_in_child([&] {
        ReadResult msa(readphylip, input);
        EXPECT_EQ(msa.names(), names);
        EXPECT_EQ(msa.rows(), rows);
        EXPECT_EQ(msa->seqlen, static_cast<int>(rows[0].size()));
        EXPECT_EQ(msa->maxseqlen, static_cast<int>(rows[0].size()));
        EXPECT_EQ(msa->maxseqnum, static_cast<int>(rows.size()));
        EXPECT_STREQ(msa->filename, "");
        if (testing::Test::HasFailure()) std::_Exit(2);
    });
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(result.out, "\nseqnum:" + std::to_string(rows.size()) +
                              " seqlen:" + std::to_string(rows[0].size()));
}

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
        {"counts with '+' and leading zeros, as \"%d\" reads them",
         "+1 0004\nalpha ACGT\n",
         {"alpha"},
         {"ACGT"}},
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
        // One line per row, as RAxML and IQ-TREE write them: lines have no length limit.
        {"row lines over 4095 characters",
         "2 5000\na " + std::string(5000, 'A') + "\nb " + std::string(5000, 'C') + "\n",
         {"a", "b"},
         {std::string(5000, 'A'), std::string(5000, 'C')}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        expect_loads(c.input, c.names, c.rows);
    }
}

// The layout rule: interleaved readings need every line of the first block after its first to
// begin with a name; among the readings that fit the declared rows x columns and use the whole
// file, relaxed interleaved, strict interleaved, relaxed sequential, strict sequential, in order.
TEST(Phylip, LayoutRule) {
    struct Case {
        const char *title;
        std::string input;
        Strings names;
        Strings rows;
    };
    const Case cases[] = {
        // Ambiguous: relaxed interleaved (names AA, CC) and relaxed sequential (names AA, GG)
        // both fit; the interleaved reading comes first.
        {"valid both as interleaved and as sequential",
         "2 2\nAA\nCC\nGG\nTT\n",
         {"AA", "CC"},
         {"GG", "TT"}},
        // The PHYLIP manual's four.dat: names with blanks inside, running into the residues.
        {"strict names with blanks inside",
         "2 8\nSalmo gairAAGCC\nH. SapiensACCGG\n\nTTG\nTTG\n",
         {"Salmo gair", "H. Sapiens"},
         {"AAGCCTTG", "ACCGGTTG"}},
        {"strict names that look like relaxed ones",
         "2 5\nab  x     ACGTA\ncd  y     TTTTT\n",
         {"ab  x", "cd  y"},
         {"ACGTA", "TTTTT"}},
        {"names of exactly ten characters glued to residues",
         "2 4\nabcdefghijACGT\nklmnopqrstTT-T\n",
         {"abcdefghij", "klmnopqrst"},
         {"ACGT", "TT-T"}},
        {"strict names repeated in later blocks",
         "2 8\nH. SapiensACGT\nChimp     TTTT\n\nH. SapiensACGT\nChimp     GGGG\n",
         {"H. Sapiens", "Chimp"},
         {"ACGTACGT", "TTTTGGGG"}},
        // Both sequential readings take the first rows alike, but for their names: the strict
        // one wins at the glued name of row 3, and the names before it are strict ones too.
        {"strict sequential names that look relaxed until a glued one",
         "3 8\nab 12     ACGT\nACGT\ncd        TTTT\nTTTT\nefghijklmnGGGG\nGGGG\n",
         {"ab 12", "cd", "efghijklmn"},
         {"ACGTACGT", "TTTTTTTT", "GGGGGGGG"}},
        // A long relaxed name alone on its line parts the two sequential readings as a glued
        // strict one would; the relaxed reading still wins.
        {"a long relaxed sequential name alone on its line",
         "2 4\nab        \nACGT\nabcdefghijklmnop\nTTTT\n",
         {"ab", "abcdefghijklmnop"},
         {"ACGT", "TTTT"}},
        {"a relaxed name longer than ten characters",
         "2 4\nSparrow_domesticus ACGT\nOx TTTT\n",
         {"Sparrow_domesticus", "Ox"},
         {"ACGT", "TTTT"}},
        // seqret's phylipnon: read as interleaved, the first block would hold the
        // continuation line 'ACATTTC-CT ...' as a row named by its first residue group, and
        // every row would come out 75 long.
        {"continuation lines starting with blanks",
         "3 75\n"
         "223h      -C-A---CG- -GCGAAGTCC T-GCTTT-TT TTTTGGCCGC GTAT-CTCTA\n"
         "          ACATTTC-CT G---CTTTGG TCC-C\n"
         "h         -A-CGC--TG TATG-TGCAC CGACC--T-C GTTTC--AAA GTGGATTTGA\n"
         "          -T-A-ACCTA TT-ATGCGTG G-CCT\n"
         "1_1       -CTCT-GT-G -TTC-GCAGC -ATT-CTG-G -A-CGC-CGC AACGGAGAC-\n"
         "          T-ACCAC-GG -TTCTTGCGA GGGAG\n",
         {"223h", "h", "1_1"},
         {"-C-A---CG--GCGAAGTCCT-GCTTT-TTTTTTGGCCGCGTAT-CTCTAACATTTC-CTG---CTTTGGTCC-C",
          "-A-CGC--TGTATG-TGCACCGACC--T-CGTTTC--AAAGTGGATTTGA-T-A-ACCTATT-ATGCGTGG-CCT",
          "-CTCT-GT-G-TTC-GCAGC-ATT-CTG-G-A-CGC-CGCAACGGAGAC-T-ACCAC-GG-TTCTTGCGAGGGAG"}},
        {"continuation lines not indented (HMMER, five.dat)",
         "2 8\nalpha ACGT\nACGT\nbeta TTTT\nGGGG\n",
         {"alpha", "beta"},
         {"ACGTACGT", "TTTTGGGG"}},
        {"sequential with strict names (five.dat)",
         "2 8\nSalmo gairACGT\nACGT\nH. SapiensTTTT\nGGGG\n",
         {"Salmo gair", "H. Sapiens"},
         {"ACGTACGT", "TTTTGGGG"}},
        {"indented continuation lines with strict names",
         "2 8\nH. SapiensACGT\n          ACGT\nChimp     TTTT\n          GGGG\n",
         {"H. Sapiens", "Chimp"},
         {"ACGTACGT", "TTTTGGGG"}},
        // Biopython's phylip-sequential: one line per row, names glued to the residues.
        {"a sequential file whose rows each fit on one line",
         "2 6\nTurtle_mitACG-TA\nFrog      ACGTTT\n",
         {"Turtle_mit", "Frog"},
         {"ACG-TA", "ACGTTT"}},
        // PRANK's -f=phylips: the name alone on its line, padded.
        {"names alone on their lines",
         "2 8\nFrog       \nACGT\nACGT\nOx         \nTTTT\nGGGG\n",
         {"Frog", "Ox"},
         {"ACGTACGT", "TTTTGGGG"}},
        {"blank lines between the rows of a sequential file",
         "2 8\nalpha ACGT\n      ACGT\n\nbeta  TTTT\n      GGGG\n\n",
         {"alpha", "beta"},
         {"ACGTACGT", "TTTTGGGG"}},
        {"strict names with CR LF line ends",
         "2 4\r\nabcdefghijACGT\r\nH. SapiensTTTT\r\n\r\n",
         {"abcdefghij", "H. Sapiens"},
         {"ACGT", "TTTT"}},
        {"sequential with CR LF line ends",
         "2 8\r\nalpha ACGT\r\n      ACGT\r\nbeta  TTTT\r\n      GGGG\r\n",
         {"alpha", "beta"},
         {"ACGTACGT", "TTTTGGGG"}},
        // PAML's "I", readseq's "YF": text after the two numbers is ignored.
        {"a third token on the count line",
         "2 4 I\na ACGT\nb TTTT\n",
         {"a", "b"},
         {"ACGT", "TTTT"}},
        // scikit-bio's phylip_variable_length_ids: the first line has no row above it to
        // continue, so its leading blanks are an empty strict name.
        {"an empty strict name on the first line",
         "3 4\n          .-AC\na         TGCA\nab def42ijGGGG\n",
         {"", "a", "ab def42ij"},
         {".-AC", "TGCA", "GGGG"}},
        // No reading uses the whole file: the relaxed interleaved reading that fits is kept
        // (the strict sequential one, named 'a ACGT', is no reading: the line is shorter than
        // the name field).
        {"lines after the last block ignored", "1 4\na ACGT\nGGGG\n", {"a"}, {"ACGT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        expect_loads(c.input, c.names, c.rows);
    }
}

// Seeded random interleaved and sequential files: rows cut at every width (so that lines end at
// every offset of the scan's 16-byte steps), residue groups split by blanks and tabs, bytes
// that are no residues (digits, marks, bytes above 127, control bytes) anywhere after the name,
// names repeated in some later lines and not in others, CR LF line ends. Each loads exactly as
// the rows it was written from.
TEST(Phylip, RandomLayoutsLoadTheirRows) {
    const std::uint32_t seed = msakit_test::random_seed("Phylip.RandomLayoutsLoadTheirRows");
    std::mt19937 random(seed);
    auto draw = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const std::string residues = "ACGTacgtNnXx-?.";
    const std::string junk = "0123456789*!\x80\xe9\xff\x01\x7f[`{";
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        const bool sequential = draw(0, 1) == 1;
        const int n = draw(2, 6);
        const int columns = draw(1, 300);
        const int width = draw(1, 100);
        const std::string line_end = draw(0, 3) == 0 ? "\r\n" : "\n";
        Strings names;
        Strings rows;
        for (int k = 0; k < n; ++k) {
            names.push_back("t" + std::to_string(k) + "_" +
                            std::string(static_cast<size_t>(draw(0, 12)), 'z'));
            std::string row;
            for (int c = 0; c < columns; ++c)
                row +=
                    residues[static_cast<size_t>(draw(0, static_cast<int>(residues.size()) - 1))];
            rows.push_back(row);
        }
        // A piece of a row as a line holds it: groups split by blanks or tabs, some junk.
        auto residue_text = [&](const std::string &piece) {
            std::string text;
            for (const char c : piece) {
                text += c;
                const int roll = draw(0, 19);
                if (roll == 0)
                    text += junk[static_cast<size_t>(draw(0, static_cast<int>(junk.size()) - 1))];
                if (roll == 1) text += draw(0, 1) == 0 ? " " : "\t";
            }
            return text;
        };
        std::string input = std::to_string(n) + " " + std::to_string(columns) + line_end;
        const size_t step = static_cast<size_t>(width);
        if (sequential) {
            for (int k = 0; k < n; ++k) {
                const std::string &row = rows[static_cast<size_t>(k)];
                input += names[static_cast<size_t>(k)] + " ";
                for (size_t from = 0; from < row.size(); from += step) {
                    if (from > 0) input += std::string(static_cast<size_t>(draw(1, 12)), ' ');
                    input += residue_text(row.substr(from, step)) + line_end;
                }
            }
        } else {
            for (size_t from = 0; from < static_cast<size_t>(columns); from += step) {
                if (from > 0) input += line_end;
                for (int k = 0; k < n; ++k) {
                    if (from == 0 || draw(0, 2) == 0) input += names[static_cast<size_t>(k)];
                    input += std::string(static_cast<size_t>(draw(1, 12)), ' ');
                    input +=
                        residue_text(rows[static_cast<size_t>(k)].substr(from, step)) + line_end;
                }
            }
        }
        expect_loads(input, names, rows);
        if (testing::Test::HasFailure()) break;
    }
}

// A NUL byte ends its line: what follows it on the line is not read.
TEST(Phylip, NulByteEndsItsLine) {
    const char input[] = "1 4\na AC\0GG\nGT\n";
    expect_loads(std::string(input, sizeof input - 1), {"a"}, {"ACGT"});
}

// Files written by real tools (tests/data/phylip, made as its README says) load with the names
// and rows Biopython reads from them (beside each file, as FASTA).
TEST(Phylip, RealProducersLoadAsBiopythonReadsThem) {
    const std::filesystem::path folder = std::filesystem::path(MSAKIT_TEST_DATA) / "phylip";
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".phy") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 30u);
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        std::filesystem::path expected = file;
        expected.replace_extension(".biopython.fa");
        Strings names;
        Strings rows;
        std::istringstream fasta(msakit_test::read_file(expected.string()));
        for (std::string line; std::getline(fasta, line);) {
            if (!line.empty() && line[0] == '>')
                names.push_back(line.substr(1));
            else
                rows.push_back(line);
        }
        ASSERT_EQ(names.size(), rows.size());
        expect_loads(msakit_test::read_file(file.string()), names, rows);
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
        // A file with continuation lines in its first block is sequential: the report names
        // the row of the relaxed sequential reading.
        {"a sequential row too short", "2 8\nalpha ACGT\n      ACGT\nbeta TTTT\n      GGG\n",
         "\nseqnum:2 seqlen:8", ragged + "2 has 7 characters, expected 8 \n\n"},
        {"a sequential row too long", "2 8\nalpha ACGT\n      ACGTA\nbeta TTTT\n      GGGG\n",
         "\nseqnum:2 seqlen:8", ragged + "1 has 9 characters, expected 8 \n\n"},
        {"sequential rows followed by more text", "2 4\nalpha AC\n      GT\nbeta TTTT\nextra\n",
         "\nseqnum:2 seqlen:4",
         "\n ERROR140: PHYLIP file \"%s\": the 2 sequences of 4 characters end on line 4, but "
         "more text follows them \n\n"},
        // Strict names would need ten characters on every name line.
        {"no reading fits", "2 4\nabcdefghiACGT\nklmnopqrstTTTT\n", "\nseqnum:2 seqlen:4",
         ragged + "1 has 0 characters, expected 4 \n\n"},
        {"more rows declared than lines", "3 4\na ACGT\n\nb ACGT\n", "\nseqnum:3 seqlen:4",
         "\n ERROR84: PHYLIP file \"%s\" declares 3 sequences but holds only 2 lines for them "
         "\n\n"},
        {"a length the file cannot hold", "2 2000000000\na AC\nb AC\n",
         "\nseqnum:2 seqlen:2000000000", ragged + "1 has 2 characters, expected 2000000000 \n\n"},
        {"a negative length", "2 -5\na\nb\n", "\nseqnum:2 seqlen:-5",
         "\n ERROR45: cannot size an alignment of 2 rows of -5 columns with names of 128 "
         "characters. \n\n"},
        // Counts past an int are refused before the progress line, never wrapped (to 2 and 4).
        {"a row count past an int", "4294967298 4\na ACGT\nb ACGT\n", "",
         "\n ERROR141: PHYLIP file \"%s\": the sequence count on line 1 is 4294967298, expected a "
         "whole number from 0 to 2147483647 \n\n"},
        {"a length past an int", "2 4294967300\na ACGT\nb ACGT\n", "",
         "\n ERROR141: PHYLIP file \"%s\": the sequence length on line 1 is 4294967300, "
         "expected a whole number from 0 to 2147483647 \n\n"},
        {"a negative count past an int", "-4294967298 4\na ACGT\n", "",
         "\n ERROR141: PHYLIP file \"%s\": the sequence count on line 1 is -4294967298, "
         "expected a whole number from 0 to 2147483647 \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(readphylip, c.input, c.err, c.out);
    }
    // A refused count comes back through the checked call with its number.
    const Case &wrapped = *std::find_if(std::begin(cases), std::end(cases), [](const Case &c) {
        return std::string(c.title) == "a row count past an int";
    });
    msakit_test::expect_checked_refusal("phylip", wrapped.input, "in.phy", wrapped.err, 141);
    msakit_test::expect_missing_file_report(readphylip, "\n ERROR15: file \"%s\" not found. \n\n");
}

}  // namespace
