// A2M readers: rows and names as stored by reada2m and reada2m2, line-start headers, CR LF
// names, and the fatal reports (no name, ragged rows, unreadable file).
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
