// readphylipd, phylip_dist_format and phylip_dist: the five layouts and how the first two rows
// decide between them, the ten-character name field, the fatal reports and refused counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msakit.h"
#include "support.h"

namespace {

using msakit_test::run_in_child;
using Matrix = std::vector<std::vector<double>>;

// A record sized as readphylipd sizes it, for calling the two steps directly.
MSA *distance_record(int n) {
    MSA *msa = MSAinit();
    MSAalloc(msa, n, 0, 8192);
    msa->seqlen = 0;
    DISTalloc(msa);
    return msa;
}

Matrix matrix_of(const MSA *msa) {
    Matrix m(static_cast<size_t>(msa->seqnum));
    for (int i = 0; i < msa->seqnum; ++i)
        m[static_cast<size_t>(i)].assign(msa->dist[i], msa->dist[i] + msa->seqnum);
    return m;
}

int format_of(int n, std::string text) {
    MSA *msa = distance_record(n);
    const int format = phylip_dist_format(msa, text.data(), static_cast<int>(text.size()));
    MSAdestroy(&msa);
    return format;
}

// Three taxa padded to ten characters, each row holding the values given.
std::string three_taxa(const std::vector<std::string> &rows) {
    const char *names[] = {"alpha     ", "beta      ", "gamma     "};
    std::string text = "3\n";
    for (size_t i = 0; i < rows.size(); ++i) text += names[i] + rows[i] + "\n";
    return text;
}

TEST(PhylipDistances, FiveLayoutsOfThreeTaxa) {
    struct Case {
        std::vector<std::string> rows;
        int format;
        Matrix expected;
    };
    const Matrix symmetric = {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}};
    const Matrix with_diagonal = {{7, 1, 2}, {1, 8, 3}, {2, 3, 9}};
    const Case cases[] = {
        {{"0 1 2", "4 0 3", "5 6 0"}, MSA_DIST_SQUARE, {{0, 1, 2}, {4, 0, 3}, {5, 6, 0}}},
        {{"1 2", "3", ""}, MSA_DIST_UPPER, symmetric},
        {{"7 1 2", "8 3", "9"}, MSA_DIST_UPPER_DIAGONAL, with_diagonal},
        {{"", "1", "2 3"}, MSA_DIST_LOWER, symmetric},
        {{"7", "1 8", "2 3 9"}, MSA_DIST_LOWER_DIAGONAL, with_diagonal},
    };
    for (const Case &c : cases) {
        std::string text = three_taxa(c.rows);
        const int len = static_cast<int>(text.size());
        MSA *msa = distance_record(3);
        msa->dist[0][0] = msa->dist[1][1] = 99;  // layouts without a diagonal set it to 0
        ASSERT_EQ(phylip_dist_format(msa, text.data(), len), c.format) << text;
        phylip_dist(msa, text.data(), len, c.format);
        EXPECT_STREQ(msa->name[0], "alpha");
        EXPECT_STREQ(msa->name[1], "beta");
        EXPECT_STREQ(msa->name[2], "gamma");
        EXPECT_EQ(matrix_of(msa), c.expected) << text;
        MSAdestroy(&msa);
    }
}

// The first two rows' value counts decide; at the end of the text every counting pass counts a
// value, and letters other than 'e' end a row's count.
TEST(PhylipDistances, LayoutDetectionQuirks) {
    struct Case {
        const char *what;
        int n;
        const char *text;
        int format;
    };
    const Case cases[] = {
        {"two taxa, square", 2, "2\na         0 1\nb         1 0\n", MSA_DIST_SQUARE},
        {"two taxa, lower with diagonal", 2, "2\na         0\nb         1 0\n",
         MSA_DIST_LOWER_DIAGONAL},
        {"two taxa, upper without diagonal", 2, "2\na         1\nb\n", MSA_DIST_LOWER_DIAGONAL},
        {"two taxa, lower without diagonal", 2, "2\na\nb         1\n", MSA_DIST_UNRECOGNISED},
        {"two taxa, upper with diagonal", 2, "2\na         0 1\nb         0\n", MSA_DIST_SQUARE},
        {"one taxon with a value", 1, "1\na         0\n", MSA_DIST_SQUARE},
        {"one taxon without", 1, "1\na\n", MSA_DIST_SQUARE},
        {"no taxa", 0, "0\n", MSA_DIST_SQUARE},
        {"name starting with 'e' counts as a value", 3, "3\nalpha     1 2\neta       3\ngamma\n",
         MSA_DIST_UNRECOGNISED},
        {"capital exponent ends the count", 3,
         "3\nalpha     0 1.0E-2 2\nbeta      1 0 3\ngamma     2 3 0\n", MSA_DIST_UPPER},
        {"digit name skipped with the count line", 3,
         "3\n12        0\nbeta      1 0\ngamma     2 3 0\n", MSA_DIST_UNRECOGNISED},
        {"stray character runs the count on", 3, "3\nalpha     0 1 2\nbeta      1,0 3\n",
         MSA_DIST_SQUARE},
    };
    for (const Case &c : cases) EXPECT_EQ(format_of(c.n, c.text), c.format) << c.what;
}

TEST(PhylipDistances, NameField) {
    struct Case {
        const char *text;  // two taxa, lower triangle with diagonal
        const char *first;
        const char *second;
        double value;  // dist[1][0]
    };
    const Case cases[] = {
        {"2\nHomo sap  0\nabc-      0.1 0\n", "Homo_sap", "abc-", 0.1},
        {"2\n  lead    0\na-b-c     0.2 0\n", "__lead", "a_b_c", 0.2},
        // A name of more than ten characters runs into the first value.
        {"2\nlongername12 0\nb         0.3 0\n", "longername", "0_b", 0.3},
        // A name not padded to ten characters takes what follows; later names start at the
        // first non-blank after the previous row's values.
        {"2\na 0\n   b         0.4 0\n", "a_0____b", "0_", 0.0},
        // A name without padding at the very end takes the final line feed, as '_'.
        {"2\nalpha     0\ngamma\n", "alpha", "gamma_", 0.0},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        MSA *msa = distance_record(2);
        phylip_dist(msa, text.data(), static_cast<int>(text.size()), MSA_DIST_LOWER_DIAGONAL);
        EXPECT_STREQ(msa->name[0], c.first) << c.text;
        EXPECT_STREQ(msa->name[1], c.second) << c.text;
        EXPECT_DOUBLE_EQ(msa->dist[1][0], c.value) << c.text;
        MSAdestroy(&msa);
    }
}

// The length given bounds every step: nothing at or past it is read, also inside a number.
TEST(PhylipDistances, TextLengthBoundsTheScan) {
    std::string text = "1\nalpha     12345 ";
    MSA *msa = distance_record(1);
    phylip_dist(msa, text.data(), static_cast<int>(text.find("45")), MSA_DIST_SQUARE);
    EXPECT_EQ(msa->dist[0][0], 123.0);
    EXPECT_EQ(phylip_dist_format(msa, text.data(), 4), MSA_DIST_SQUARE);
    MSAdestroy(&msa);
    // Cut behind the first row, the second row's count runs on to n at the end of the text.
    std::string two = "2\na 0\nb 1 0";
    MSA *pair = distance_record(2);
    EXPECT_EQ(phylip_dist_format(pair, two.data(), static_cast<int>(two.size())),
              MSA_DIST_LOWER_DIAGONAL);
    EXPECT_EQ(phylip_dist_format(pair, two.data(), 6), MSA_DIST_SQUARE);
    EXPECT_EQ(phylip_dist_format(pair, two.data(), -1), MSA_DIST_SQUARE);  // no text at all
    MSAdestroy(&pair);
}

TEST(PhylipDistances, ReaderFillsTheRecord) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.dist");
    msakit_test::write_file(path, "  3\nalpha     \nbeta      0.5\ngamma     0.25 1e-1");
    const auto r = run_in_child([&] {
        MSA *msa = MSAinit();
        readphylipd(path.c_str(), msa);
        const bool ok = msa->seqnum == 3 && msa->maxseqnum == 3 && msa->seqlen == 0 &&
                        msa->maxseqlen == 0 && msa->isdist == 1 &&
                        std::string(msa->name[2]) == "gamma" && msa->dist[0][1] == 0.5 &&
                        msa->dist[2][0] == 0.25 && msa->dist[1][2] == 0.1 && msa->dist[2][2] == 0 &&
                        std::string(msa->filename).empty();
        msa->name[0][8192] = 'x';  // names have room for 8192 characters
        MSAdestroy(&msa);
        std::exit(ok ? 0 : 3);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\n*** format = 4\n");

    // A count of 0, and a first line without a number (the record's own count, 0, stays).
    msakit_test::write_file(path, "0\n");
    const auto none = run_in_child([&] {
        MSA *msa = MSAinit();
        readphylipd(path.c_str(), msa);
        std::exit(msa->seqnum == 0 && msa->isdist == 1 && msa->dist != nullptr ? 0 : 3);
    });
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out, "\n*** format = 1\n");
    msakit_test::write_file(path, "taxa\nalpha     0\n");
    const auto no_count = run_in_child([&] {
        MSA *msa = MSAinit();
        readphylipd(path.c_str(), msa);
        std::exit(msa->seqnum == 0 && msa->isdist == 1 ? 0 : 3);
    });
    EXPECT_EQ(no_count.exit_code, 0);
    EXPECT_EQ(no_count.out, "\n*** format = 1\n");
}

TEST(PhylipDistances, FatalReports) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.dist");
    const std::string q = "\"" + path + "\"";
    struct Case {
        const char *what;
        std::string text;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"unknown layout", "3\nalpha     0 1\nbeta\ngamma 0 1 2\n", "\n*** format = 0\n",
         "\n ERROR72: phylip distance file " + q + " is in unknown format \n"},
        {"fewer rows than announced",
         "4\na         0 1 2 3\nb         1 0 3 4\nc         2 3 0 5\n", "\n*** format = 1\n",
         "\n ERROR7: sequence 4 in a2m file has no name. \n\n"},
        {"blank name field", "2\n          0 1\nb         1 0\n", "\n*** format = 1\n",
         "\n ERROR7: sequence 1 in a2m file has no name. \n\n"},
        {"negative count", "-2\na 0\n", "",
         "\n ERROR88: phylip distance file " + q +
             " announces -2 taxa, expected 0 to 7 for a text of that length \n\n"},
        {"count beyond the text", "40000\na 0\n", "",
         "\n ERROR88: phylip distance file " + q +
             " announces 40000 taxa, expected 0 to 10 for a text of that length \n\n"},
        {"count beyond an int", "99999999999\n", "",
         "\n ERROR88: phylip distance file " + q +
             " announces 2147483647 taxa, expected 0 to 12 for a text of that length \n\n"},
    };
    for (const Case &c : cases) {
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readphylipd(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    const auto missing = run_in_child([] { readphylipd("/nonexistent/in.dist", MSAinit()); });
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "\n ERROR: No such file or directory\n"
              "\n ERROR69: cannot open file \"/nonexistent/in.dist\" \n");
}

}  // namespace
