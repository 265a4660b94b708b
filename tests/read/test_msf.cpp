// MSF reader: rows in Name: order, gaps as '-', rulers and blank lines passed over, names never
// cut, the declared length checked; randomly laid out files against the rows they were made
// from; and its fatal reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "large_rows.h"
#include "msf_stockholm_generated.h"
#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

const std::string kHeader =
    "!!AA_MULTIPLE_ALIGNMENT 1.0\n"
    "PileUp of: *.pep\n\n"
    " globins.msf  MSF: 12  Type: P  January 1, 2026 12:00  Check: 1234  ..\n\n"
    " Name: HBA_HUMAN   oo  Len:   12  Check: 1111  Weight:  1.00\n"
    " Name: hbb_human   oo  Len:   12  Check: 2222  Weight:  1.00\n\n"
    "//\n\n";

// 120 residues of row `name` in three lines of five groups of ten, as GCG writes them.
std::string msf_groups(const std::string &name, char residue) {
    std::string text;
    for (int line = 0; line < 3; ++line) {
        text += name + "  ";
        for (int group = 0; group < 5 && line * 50 + group * 10 < 120; ++group)
            text += " " + std::string(10, residue);
        text += "\n";
    }
    return text;
}

TEST(Msf, RowsInNameOrder) {
    struct Case {
        const char *title;
        std::string input;
        Strings names;
        Strings rows;
    };
    const std::string long_name(300, 'q');
    const Case cases[] = {
        {"two blocks with rulers, gaps as '-'",
         kHeader + "            1                                   \n"
                   "HBA_HUMAN   MVLS.PADKT\n"
                   "hbb_human   MVHL~TPEEK\n\n"
                   "            11\n"
                   "HBA_HUMAN   NV\n"
                   "hbb_human   SA\n",
         {"HBA_HUMAN", "hbb_human"},
         {"MVLS-PADKTNV", "MVHL-TPEEKSA"}},
        {"row lines out of order, groups joined",
         kHeader + "hbb_human  mvhlt peekS AK\nHBA_HUMAN  MVLSP ADKTN VK\n",
         {"HBA_HUMAN", "hbb_human"},
         {"MVLSPADKTNVK", "mvhltpeekSAK"}},
        {"no MSF: length, long names kept whole",
         " Name: " + long_name + " Len: 3\n Name: b Len: 3\n//\n" + long_name + " A-C\nb ..G\n",
         {long_name, "b"},
         {"A-C", "--G"}},
        {"blanks of every kind between groups; a block may leave a row out",
         kHeader + "HBA_HUMAN\tMVLS.\vPADKT\f\nhbb_human MVHL~TPEEK SA\nHBA_HUMAN NV\n",
         {"HBA_HUMAN", "hbb_human"},
         {"MVLS-PADKTNV", "MVHL-TPEEKSA"}},
        {"a row line longer than the 256 bytes gathered at once",
         " Name: x Len: 600\n//\nx " + std::string(255, 'A') + " ." + std::string(343, 'C') + "~\n",
         {"x"},
         {std::string(255, 'A') + "-" + std::string(343, 'C') + "-"}},
        {"a '+' and leading zeros on the declared lengths",
         " MSF: +0004 Type: N\n Name: x Len: 0004\n//\nx ACGT\n",
         {"x"},
         {"ACGT"}},
        // Rows are sized for the declared length once; the blanks of a row's last line must
        // not take it past that.
        {"a declared length, lines of five groups of ten",
         " MSF: 120\n Name: x Len: 120\n Name: y Len: 120\n//\n" + msf_groups("x", 'A') +
             msf_groups("y", 'C'),
         {"x", "y"},
         {std::string(120, 'A'), std::string(120, 'C')}},
        {"NA header and CR LF line ends",
         "!!NA_MULTIPLE_ALIGNMENT\r\n MSF: 4 Type: N\r\n Name: x Len: 4\r\n//\r\nx ac gt\r\n",
         {"x"},
         {"acgt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ReadResult msa(readmsf, c.input);
        EXPECT_EQ(msa.names(), c.names);
        EXPECT_EQ(msa.rows(), c.rows);
        EXPECT_EQ(msa->seqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(msa->maxseqnum, static_cast<int>(c.rows.size()));
        EXPECT_EQ(msa->filename, msa.path());
    }
}

// A row line cut at a NUL byte keeps what stands before it, wherever the NUL falls: in the
// name, among the residues or behind 16-byte words of them.
TEST(Msf, LinesEndAtTheirFirstNul) {
    const std::string nul(1, '\0');
    const std::string header = " MSF: 40\n Name: ab Len: 40\n Name: cd Len: 40\n//\n";
    const std::string a(40, 'A');
    const std::string c = std::string(20, 'C') + ".....~~~~~" + std::string(10, 'G');
    const std::string cd = std::string(20, 'C') + std::string(10, '-') + std::string(10, 'G');
    const std::string text = header + "ab " + a.substr(0, 20) + nul + "TTT\nab " + a.substr(20) +
                             "\ncd " + c.substr(0, 33) + nul + " T T\ncd " + c.substr(33) + "\n";
    msakit_test::on_both_copies([&text, &a, &cd] {
        ReadResult msa(readmsf, text);
        EXPECT_EQ(msa.rows(), (Strings{a, cd}));
    });
}

// A generated MSF file: rows of random residues and gaps ('.', '~', '-') under names of 1 to 40
// characters, laid out in blocks of random widths, each row line's residues in groups of random
// sizes between random runs of blanks and tabs; rulers, blank lines, rows out of order, CR LF.
msakit_test::GeneratedFile generated_msf(std::mt19937 &random, bool large) {
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    const std::string blanks = "  \t";
    msakit_test::GeneratedFile msf;
    msf.rows = msakit_test::generated_rows(random, large, "ACGTacgtNX*..~~--", ".~");
    const Strings &names = msf.rows.names;
    const Strings &residues = msf.rows.written;
    const size_t rows = names.size();
    const size_t columns = residues[0].size();
    const std::string &eol = msf.rows.eol;
    msf.text = "!!NA_MULTIPLE_ALIGNMENT 1.0" + eol + eol;
    if (pick(4) != 0)
        msf.text += " t.msf  MSF: " + std::to_string(columns) + "  Type: N  Check: 77 .." + eol;
    msf.text += eol;
    for (size_t r = 0; r < rows; ++r)
        msf.text += " Name: " + names[r] + "  Len: " + std::to_string(columns) +
                    "  Check: " + std::to_string(pick(10000)) + "  Weight: 1.00" + eol;
    msf.text += eol + "//" + eol;
    std::vector<size_t> order(rows);
    for (size_t r = 0; r < rows; ++r) order[r] = r;
    for (size_t at = 0; at < columns;) {
        const size_t width = std::min(columns - at, 1 + pick(large ? 400 : 120));
        for (size_t k = pick(3); k > 0; --k) msf.text += pick(2) == 0 ? eol : " \t " + eol;
        if (pick(2) == 0)
            msf.text += std::string(8 + pick(8), ' ') + std::to_string(at + 1) + "   " +
                        std::to_string(at + width) + eol;
        if (pick(3) == 0) std::shuffle(order.begin(), order.end(), random);
        for (const size_t r : order) {
            std::string line = (pick(8) == 0 ? " " : "") + names[r];
            for (size_t c = at; c < at + width;) {
                const size_t group = std::min(at + width - c, 1 + pick(16));
                for (size_t k = 1 + pick(3); k > 0; --k) line += blanks[pick(blanks.size())];
                line += residues[r].substr(c, group);
                c += group;
            }
            if (pick(4) == 0) line += " \t";
            msf.text += line + eol;
        }
        at += width;
    }
    return msf;
}

TEST(Msf, GeneratedLayoutsLoadTheirRows) {
    msakit_test::on_both_copies(
        [] { msakit_test::expect_generated_files_load(readmsf, generated_msf); });
}

TEST(Msf, FatalReports) {
    struct Case {
        const char *title;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"no // line", " MSF: 2\n Name: a Len: 2\na AC\n",
         "\n ERROR81: MSF file \"%s\" has no \"//\" line ending its header \n\n"},
        {"empty file", "", "\n ERROR81: MSF file \"%s\" has no \"//\" line ending its header \n\n"},
        {"no Name: lines", " MSF: 2\n//\na AC\n",
         "\n ERROR82: MSF file \"%s\" has no \"Name:\" lines \n\n"},
        {"unknown row name", " MSF: 2\n Name: a\n//\na AC\nb AC\n",
         "\n ERROR83: MSF file \"%s\" has a row for unknown sequence \"b\" \n\n"},
        {"names compared with their case", " Name: A\n//\na AC\n",
         "\n ERROR83: MSF file \"%s\" has a row for unknown sequence \"a\" \n\n"},
        {"row shorter than MSF:", kHeader + "HBA_HUMAN MVLSPADKTNVK\nhbb_human MVHL\n",
         "\n ERROR80: file \"%s\": sequence 2 has 4 characters, expected 12 \n\n"},
        {"rows unequal, no MSF:", " Name: a\n Name: b\n//\na ACGT\nb AC\n",
         "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n"},
        {"a name given twice", " MSF: 2\n Name: a\n Name: a\n//\na AC\na GT\n",
         "\n ERROR80: file \"%s\": sequence 1 has 4 characters, expected 2 \n\n"},
        // Declared lengths are read whole (ten digits and more) and refused past an int, so
        // rows of another length are never taken.
        {"a ten-digit MSF: length", " MSF: 2000000000\n Name: a\n//\na ACGT\n",
         "\n ERROR80: file \"%s\": sequence 1 has 4 characters, expected 2000000000 \n\n"},
        {"MSF: past an int", " MSF: 99999999999 Type: N\n Name: a\n//\na ACGT\n",
         "\n ERROR141: MSF file \"%s\": MSF: on line 1 is 99999999999, expected a whole number "
         "from 0 to 2147483647 \n\n"},
        {"a negative MSF:", "PileUp\n MSF: -4 Type: N\n Name: a\n//\na ACGT\n",
         "\n ERROR141: MSF file \"%s\": MSF: on line 2 is -4, expected a whole number from 0 "
         "to 2147483647 \n\n"},
        {"Len: past an int", " MSF: 4\n Name: a Len: 4294967300 Check: 1\n//\na ACGT\n",
         "\n ERROR141: MSF file \"%s\": Len: on line 2 is 4294967300, expected a whole number "
         "from 0 to 2147483647 \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(readmsf, c.input, c.err);
    }
    // A refused length comes back through the checked call with its number.
    const Case &wrapped = *std::find_if(std::begin(cases), std::end(cases), [](const Case &c) {
        return std::string(c.title) == "MSF: past an int";
    });
    msakit_test::expect_checked_refusal("msf", wrapped.input, "in.msf", wrapped.err, 141);
    msakit_test::expect_missing_file_report(readmsf, "\n ERROR15: file \"%s\" not found. \n\n");
}

// Rows of the declared length, past the size from which their fresh pages go out on threads,
// load alike on any number.
TEST(Msf, LargeRowsLoadAlikeOnAnyNumberOfThreads) {
    const msakit_test::LargeRows large = msakit_test::large_rows(13);
    std::string text = "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n t.msf  MSF: 20000  Type: N  ..\n\n";
    for (const std::string &name : large.names)
        text += " Name: " + name + "  Len: 20000  Check: 1  Weight: 1.00\n";
    text += "\n//\n";
    text += msakit_test::in_blocks(
        large, 50,
        [](const std::string &name, const std::string &residues) {
            std::string line = name + "  ";
            for (size_t at = 0; at < residues.size(); at += 10)
                line += " " + residues.substr(at, 10);
            return line + "\n";
        },
        [](size_t at) { return "\n           " + std::to_string(at + 1) + "\n"; });
    msakit_test::expect_same_rows_on_any_threads(readmsf, text, large);
}

// Many rows, in blocks whose order mostly holds and sometimes breaks, load the rows they hold;
// the residues in groups of ten, as GCG writes them, and a ruler before each block.
TEST(Msf, ManyRowsLoadWhereverTheBlockOrderBreaks) {
    const msakit_test::GeneratedRows rows = msakit_test::many_rows("ACGTacgtN..~~--", ".~");
    std::string text = "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n t.msf  MSF: 600  Type: N  ..\n\n";
    for (const std::string &name : rows.names)
        text += " Name: " + name + "  Len: 600  Check: 1  Weight: 1.00\n";
    text += "\n//\n";
    text += msakit_test::many_rows_in_blocks(
        rows,
        [&rows](size_t row, size_t at, size_t count) {
            std::string line = rows.names[row] + "  ";
            for (size_t c = at; c < at + count; c += 10)
                line += " " + rows.written[row].substr(c, std::min<size_t>(10, at + count - c));
            return line + "\n";
        },
        [](size_t block) { return "\n           " + std::to_string(block * 50 + 1) + "\n"; });
    msakit_test::on_both_copies(
        [&text, &rows] { msakit_test::expect_rows_load(readmsf, text, rows); });
}

}  // namespace
