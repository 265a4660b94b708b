// A2M readers: rows and names as stored by reada2m and reada2m2, line-start headers, CR LF
// names, dotless A2M expanded as hmmalign fills its insert columns, and the fatal reports (no
// name, ragged rows, unreadable file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msakit.h"
#include "read_fixture.h"

namespace {

using msakit_test::ReadResult;
using Strings = std::vector<std::string>;

struct A2mCase {
    const char *title;
    std::string input;
    Strings names;
    Strings rows;  // as reada2m stores them; reada2m2 gives them upper-cased
};

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(A2m, RowsAndNamesFromBothReaders) {
    const std::string long_name(9000, 'n');
    const A2mCase cases[] = {
        {"rows over several lines", ">s1\nAC-GT\n>s2\nACG\nTT\n", {"s1", "s2"}, {"AC-GT", "ACGTT"}},
        {"case, gaps, blanks and tabs",
         ">a\nac.g t\n>b\n\tAC-G\nT\n",
         {"a", "b"},
         {"ac.gt", "AC-GT"}},
        {"CR LF line ends",
         ">s1 x\r\nAC\r\nGT\r\n>s2\r\nACGT\r\n",
         {"s1 x", "s2"},
         {"ACGT", "ACGT"}},
        // Rows of equal length are an alignment as they stand, whatever their case says.
        {"lower case in rows of equal length",
         ">a\nACgtT\n>b\nAC-TT\n>c\naacgt\n",
         {"a", "b", "c"},
         {"ACgtT", "AC-TT", "aacgt"}},
        {"leading blank kept", "> s1 human\nAC\n", {" s1 human"}, {"AC"}},
        {"'>' inside a name is a character", ">a>b\nAC\n>c\nAG\n", {"a>b", "c"}, {"AC", "AG"}},
        {"'>' inside residues is a residue", ">a\nA>C\n>b\nAGT\n", {"a", "b"}, {"A>C", "AGT"}},
        {"text before the first header", "junk line\n>a\nAC\n", {"a"}, {"AC"}},
        {"no final line feed", ">a\nAC\n>b\nGT", {"a", "b"}, {"AC", "GT"}},
        {"zero columns", ">a\n>b\n", {"a", "b"}, {"", ""}},
        {"name cut, rest of header dropped",
         ">" + long_name + "XYZ\nAC\n",
         {long_name.substr(0, 8192)},
         {"AC"}},
        {"empty file", "", {}, {}},
    };
    for (const A2mCase &c : cases) {
        SCOPED_TRACE(c.title);
        ReadResult plain(reada2m, c.input);
        EXPECT_EQ(plain.names(), c.names);
        EXPECT_EQ(plain.rows(), c.rows);
        const int columns = c.rows.empty() ? 0 : static_cast<int>(c.rows[0].size());
        EXPECT_EQ(plain->seqlen, columns);
        EXPECT_EQ(plain->maxseqlen, columns);
        EXPECT_EQ(plain->maxseqnum, static_cast<int>(c.rows.size()));
        EXPECT_EQ(plain->filename, plain.path());

        ReadResult upper_cased(reada2m2, c.input);
        EXPECT_EQ(upper_cased.names(), c.names);
        Strings expected_rows;
        for (const std::string &row : c.rows) expected_rows.push_back(upper(row));
        EXPECT_EQ(upper_cased.rows(), expected_rows);
        EXPECT_STREQ(upper_cased->filename, "");
    }
}

// Dotless A2M: rows of unequal length whose match columns (upper case and '-') agree get their
// insert columns filled with '.', N-terminal inserts pushed right, C-terminal ones left and
// internal ones split, the first half (rounded down) on the left.
TEST(A2m, DotlessRowsAreExpanded) {
    const A2mCase cases[] = {
        {"an internal insert of one: right", ">a\nACgT\n>b\nACT\n", {"a", "b"}, {"ACgT", "AC.T"}},
        {"internal inserts split, the first half rounded down",
         ">a\nACghiklT\n>b\nACgT\n>c\nACghT\n>d\nACghiT\n",
         {"a", "b", "c", "d"},
         {"ACghiklT", "AC....gT", "ACg...hT", "ACg..hiT"}},
        {"N-terminal inserts pushed right, C-terminal ones left",
         ">a\nmsAC-Tkk\n>b\nqAGGTk\n>c\nAC-T\n",
         {"a", "b", "c"},
         {"msAC-Tkk", ".qAGGTk.", "..AC-T.."}},
        // More short rows than the file could hold at the first row's length: expanded before
        // the record is sized.
        {"a long first row, many short ones",
         ">a\n" + std::string(40, 'm') + "C\n>b\nC\n>c\nC\n>d\nC\n",
         {"a", "b", "c", "d"},
         {std::string(40, 'm') + "C", std::string(40, '.') + "C", std::string(40, '.') + "C",
          std::string(40, '.') + "C"}},
        {"a row of match columns only", ">a\nAC\nG\n>b\nAxCG\n", {"a", "b"}, {"A.CG", "AxCG"}},
    };
    for (const A2mCase &c : cases) {
        SCOPED_TRACE(c.title);
        ReadResult plain(reada2m, c.input);
        EXPECT_EQ(plain.names(), c.names);
        EXPECT_EQ(plain.rows(), c.rows);
        EXPECT_EQ(plain->seqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(plain->maxseqlen, static_cast<int>(c.rows[0].size()));
        EXPECT_EQ(plain->maxseqnum, static_cast<int>(c.rows.size()));
        // reada2m2 upper-cases the inserts and keeps the '.' it put in.
        ReadResult upper_cased(reada2m2, c.input);
        Strings expected_rows;
        for (const std::string &row : c.rows) expected_rows.push_back(upper(row));
        EXPECT_EQ(upper_cased.rows(), expected_rows);
    }
}

// hmmalign's dotless A2M output expands to exactly its aligned FASTA of the same alignment
// (tests/data/a2m/README.md), through both readers and getmsa.
TEST(A2m, HmmalignDotlessA2mExpandsToItsAlignedFasta) {
    const std::string dir = std::string(MSAKIT_TEST_DATA) + "/a2m/";
    MSA *afa = MSAinit();
    reada2m((dir + "hmmalign.afa").c_str(), afa);
    ASSERT_EQ(afa->seqnum, 18);
    ASSERT_EQ(afa->seqlen, 76);
    const msakit_test::Reader readers[] = {reada2m, reada2m2, nullptr};
    for (msakit_test::Reader reader : readers) {
        MSA *a2m = nullptr;
        const std::string path = dir + "hmmalign_dotless.a2m";
        if (reader != nullptr) {
            a2m = MSAinit();
            reader(path.c_str(), a2m);
        } else {
            a2m = getmsa(path.c_str());
        }
        ASSERT_EQ(a2m->seqnum, afa->seqnum);
        EXPECT_EQ(a2m->seqlen, afa->seqlen);
        for (int k = 0; k < afa->seqnum; ++k) {
            EXPECT_STREQ(a2m->name[k], afa->name[k]);
            const std::string row = afa->seq[k];
            EXPECT_EQ(a2m->seq[k], reader == reada2m2 ? upper(row) : row) << "row " << k;
        }
        MSAdestroy(&a2m);
    }
    MSAdestroy(&afa);
}

TEST(A2m, FatalReports) {
    struct Case {
        const char *title;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"header alone", ">", "\n ERROR7: sequence 1 in a2m file has no name. \n\n"},
        {"empty first name", ">\nAC\n", "\n ERROR7: sequence 1 in a2m file has no name. \n\n"},
        {"CR-only name", ">a\nAC\n>\r\nAC\n",
         "\n ERROR7: sequence 2 in a2m file has no name. \n\n"},
        {"middle row short", ">a\nACGT\n>b\nAC\n>c\nACGT\n",
         "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n"},
        {"last row short", ">a\nACGT\n>b\nACG",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 4 \n\n"},
        {"row longer", ">a\nAC\n>b\nACG\n>c\nAC\n",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 2 \n\n"},
        // Rows of unequal length that are not dotless A2M stay refused.
        {"match columns disagree", ">a\nACgT\n>b\nACGTT\n",
         "\n ERROR80: file \"%s\": sequence 2 has 5 characters, expected 4 \n\n"},
        {"lower-case rows only", ">a\nacgt\n>b\nacg\n",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 4 \n\n"},
        {"dots: insert columns already filled", ">a\nACgT\n>b\nAC.T\n>c\nACT\n",
         "\n ERROR80: file \"%s\": sequence 3 has 3 characters, expected 4 \n\n"},
        {"a byte that is neither letter nor '-'", ">a\nACgT*\n>b\nACT*\n",
         "\n ERROR80: file \"%s\": sequence 2 has 4 characters, expected 5 \n\n"},
        {"gaps only in the match columns", ">a\n--g-\n>b\n---\n",
         "\n ERROR80: file \"%s\": sequence 2 has 3 characters, expected 4 \n\n"},
        {"an empty name behind a refused row", ">a\nACGT\n>b\nAC\n>\nACGT\n",
         "\n ERROR80: file \"%s\": sequence 2 has 2 characters, expected 4 \n\n"},
        {"an empty name in an expanded file", ">a\nACgT\n>b\nACT\n>\nACT\n",
         "\n ERROR7: sequence 3 in a2m file has no name. \n\n"},
        // Many empty rows after a long first one: found before storage is sized from them.
        {"rows the file cannot hold", ">a\n" + std::string(4000, 'A') + "\n>b\n>c\n>d\n",
         "\n ERROR80: file \"%s\": sequence 2 has 0 characters, expected 4000 \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::expect_fatal(reada2m, c.input, c.err);
        msakit_test::expect_fatal(reada2m2, c.input, c.err);
    }
    msakit_test::expect_missing_file_report(reada2m, "\n ERROR69: cannot open file \"%s\" \n");
    msakit_test::expect_missing_file_report(reada2m2, "\n ERROR69: cannot open file \"%s\" \n");
}

}  // namespace
