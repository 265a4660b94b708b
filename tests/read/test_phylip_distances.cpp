// readphylipd, phylip_dist_format and phylip_dist: the five layouts and how the first two rows
// decide between them for phylip_dist_format, the ten-character name field, readphylipd's
// whole-file rule (wrapped rows, strict and relaxed names, data sets), matrices written by
// PHYLIP's programs and Biopython, the fatal reports and refused counts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msakit.h"
#include "read_fixture.h"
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
        msa->name[0][128] = 'x';  // names have room for 128 characters at least
        MSAdestroy(&msa);
        std::exit(ok ? 0 : 3);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\n*** format = 4\n");

    // Name buffers hold the longest name read whole: 300 characters here.
    const std::string long_name(300, 'n');
    msakit_test::write_file(path, "2\n" + long_name + "\t0\t1\nb\t1\t0\n");
    const auto long_names = run_in_child([&] {
        MSA *msa = MSAinit();
        readphylipd(path.c_str(), msa);
        const bool ok = std::string(msa->name[0]) == long_name && msa->dist[1][0] == 1;
        msa->name[1][300] = 'x';
        MSAdestroy(&msa);
        std::exit(ok ? 0 : 3);
    });
    EXPECT_EQ(long_names.exit_code, 0);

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

// What readphylipd loaded, as one text: the names joined by ',', then each matrix row.
std::string loaded_summary(const std::string &path) {
    const auto r = run_in_child([&] {
        MSA *msa = MSAinit();
        readphylipd(path.c_str(), msa);
        std::string summary;
        for (int i = 0; i < msa->seqnum; ++i) summary += (i ? "," : "") + std::string(msa->name[i]);
        for (int i = 0; i < msa->seqnum; ++i) {
            summary += i ? ";" : "|";
            for (int j = 0; j < msa->seqnum; ++j) {
                char value[32];
                std::snprintf(value, sizeof value, "%s%g", j ? " " : "", msa->dist[i][j]);
                summary += value;
            }
        }
        std::printf("%s", summary.c_str());
        MSAdestroy(&msa);
    });
    return r.exit_code == 0 ? r.out : "exit " + std::to_string(r.exit_code) + ": " + r.out + r.err;
}

// readphylipd's rule: rows begin at lines that do not begin with whitespace and run on over
// the indented lines below them; the name is the ten-character field, else the first word;
// the layout is the one whose value counts every row matches.
TEST(PhylipDistances, ReaderLayoutRule) {
    struct Case {
        const char *what;
        const char *text;
        const char *loaded;  // progress line, then names | matrix rows
    };
    const Case cases[] = {
        // Each layout on one line per row, names padded to ten characters.
        {"square", "3\nalpha     0 1 2\nbeta      1 0 3\ngamma     2 3 0\n",
         "\n*** format = 1\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"upper", "3\nalpha     1 2\nbeta      3\ngamma\n",
         "\n*** format = 2\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"upper with diagonal", "3\nalpha     7 1 2\nbeta      8 3\ngamma     9\n",
         "\n*** format = 3\nalpha,beta,gamma|7 1 2;1 8 3;2 3 9"},
        {"lower", "3\nalpha\nbeta      1\ngamma     2 3\n",
         "\n*** format = 4\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"lower with diagonal", "3\nalpha     7\nbeta      1 8\ngamma     2 3 9\n",
         "\n*** format = 5\nalpha,beta,gamma|7 1 2;1 8 3;2 3 9"},
        // Each layout wrapped onto indented continuation lines (one or two blanks, a tab).
        {"square wrapped", "3\nalpha     0 1\n  2\nbeta      1\n 0\n 3\ngamma     2 3\n\t0\n",
         "\n*** format = 1\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"upper wrapped", "3\nalpha     1\n  2\nbeta      3\ngamma\n",
         "\n*** format = 2\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"upper with diagonal wrapped", "3\nalpha     7 1\n  2\nbeta      8\n  3\ngamma     9\n",
         "\n*** format = 3\nalpha,beta,gamma|7 1 2;1 8 3;2 3 9"},
        {"lower wrapped", "3\nalpha\nbeta      1\ngamma     2\n  3\n",
         "\n*** format = 4\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"lower with diagonal wrapped", "3\nalpha     7\nbeta      1\n  8\ngamma     2\n  3 9\n",
         "\n*** format = 5\nalpha,beta,gamma|7 1 2;1 8 3;2 3 9"},
        // Continuation lines that are not indented, when nothing else fits.
        {"square wrapped unindented", "3\nalpha     0 1\n2\nbeta      1 0\n3\ngamma     2 3\n0\n",
         "\n*** format = 1\nalpha,beta,gamma|0 1 2;1 0 3;2 3 0"},
        {"lower wrapped unindented", "4\na\nb         1\nc         2 3\nd         4 5\n6\n",
         "\n*** format = 4\na,b,c,d|0 1 2 4;1 0 3 5;2 3 0 6;4 5 6 0"},
        // Strict names: blanks inside the field, '-' made '_', ten characters running into
        // the first value, a field padded beyond ten.
        {"names with blanks", "2\nHomo1 Homo 0 1\nHomo2 sap  1 0\n",
         "\n*** format = 1\nHomo1_Homo,Homo2_sap|0 1;1 0"},
        {"names into values", "2\ncatcatcatc0.0 0.5\nsuperlizar0.5 0.0\n",
         "\n*** format = 1\ncatcatcatc,superlizar|0 0.5;0.5 0"},
        {"names with '-'", "2\nCrab-E.Mac 0\nabc-       1 0\n",
         "\n*** format = 5\nCrab_E.Mac,abc-|0 1;1 0"},
        // Relaxed names, when no ten-character reading fits.
        {"relaxed, tab-separated square", "2\n0\t0.0\t1.5\n1\t1.5\t0.0\n",
         "\n*** format = 1\n0,1|0 1.5;1.5 0"},
        {"relaxed, tab-separated lower", "3\n0\n1\t1.0\n2\t2.0\t3.0\n",
         "\n*** format = 4\n0,1,2|0 1 2;1 0 3;2 3 0"},
        {"relaxed, names longer than ten", "2\nHomo_sapiens_1  0.0  0.5\nPan  0.5  0.0\n",
         "\n*** format = 1\nHomo_sapiens_1,Pan|0 0.5;0.5 0"},
        // Ambiguous: both name rules fit (strict x_7, y_8, z_9 as a lower triangle; relaxed x,
        // y, z with a diagonal): the strict reading wins.
        {"both name rules fit", "3\nx 7       \ny 8       1\nz 9       2 3\n",
         "\n*** format = 4\nx_7,y_8,z_9|0 1 2;1 0 3;2 3 0"},
        // Strict fields that took in a value give way to a relaxed reading that fits: a tab
        // inside, a word cut at the field's end, a number ending there.
        {"tab in the field",
         "3\nt1\t0.00000\nt2\t0.12345\t0.00000\nt3\t0.20000\t0.30000\t0.00000\n",
         "\n*** format = 5\nt1,t2,t3|0 0.12345 0.2;0.12345 0 0.3;0.2 0.3 0"},
        {"value cut at the field's end", "2\nt10 0.11111 0.54321\nt11 0.54321 0.22222\n",
         "\n*** format = 1\nt10,t11|0.11111 0.54321;0.54321 0.22222"},
        {"number ending the field",
         "3\nt1 0.00000\nt2 0.12345 0.00000\nt3 0.20000 0.30000 0.00000\n",
         "\n*** format = 5\nt1,t2,t3|0 0.12345 0.2;0.12345 0 0.3;0.2 0.3 0"},
        // ... but stand when no relaxed reading fits.
        {"name ending in a number", "2\nE. coli 12 0.0 0.1\nE. coli 13 0.1 0.0\n",
         "\n*** format = 1\nE._coli_12,E._coli_13|0 0.1;0.1 0"},
        // A whole number ending the field is a name's, even where a relaxed reading fits
        // ('Isolate' with the diagonal 12 would be one).
        {"names ending in whole numbers", "2\nIsolate 12\nIsolate 13 0.5\n",
         "\n*** format = 4\nIsolate_12,Isolate_13|0 0.5;0.5 0"},
        // Cases phylip_dist_format decides otherwise (its two-row counts): the whole rows tell.
        {"two taxa, upper without diagonal", "2\na         1\nb\n",
         "\n*** format = 2\na,b|0 1;1 0"},
        {"two taxa, lower without diagonal", "2\na\nb         1\n",
         "\n*** format = 4\na,b|0 1;1 0"},
        {"name starting with 'e'", "3\nalpha     1 2\neta       3\ngamma\n",
         "\n*** format = 2\nalpha,eta,gamma|0 1 2;1 0 3;2 3 0"},
        {"capital exponent", "2\nalpha     0 1.0E-2\nbeta      1.0E-2 0\n",
         "\n*** format = 1\nalpha,beta|0 0.01;0.01 0"},
        {"digit name", "2\n12        0\nbeta      1 0\n", "\n*** format = 5\n12,beta|0 1;1 0"},
        // Blank lines, CR LF line ends, trailing blanks.
        {"blank lines and CR LF", "2\r\n\r\nalpha     0 1 \r\n\r\nbeta      1 0\r\n\r\n",
         "\n*** format = 1\nalpha,beta|0 1;1 0"},
        // PHYLIP writes several data sets one after the other: the first is read.
        {"next data set", "2\na         0 1\nb         1 0\n    2\na         0 9\nb         9 0\n",
         "\n*** format = 1\na,b|0 1;1 0"},
        {"next data set, last row wrapped", "2\na         0\n 1\nb         1\n 0\n2\n",
         "\n*** format = 1\na,b|0 1;1 0"},
        // One taxon: its diagonal value may be left out.
        {"one taxon with its value", "1\nalpha     0\n", "\n*** format = 1\nalpha|0"},
        {"one taxon alone", "1\nalpha\n", "\n*** format = 1\nalpha|0"},
        // Other number forms strtod reads whole.
        {"number forms", "2\na         +0 1e-1\nb         .1 -0.0\n",
         "\n*** format = 1\na,b|0 0.1;0.1 -0"},
    };
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.dist");
    for (const Case &c : cases) {
        msakit_test::write_file(path, c.text);
        EXPECT_EQ(loaded_summary(path), c.loaded) << c.what;
    }
}

// Matrices written by PHYLIP's own programs (dnadist and protdist with twelve taxa, so rows
// wrap; names with blanks; dnadist's lower-triangular option; two data sets) and by Biopython
// (DistanceMatrix.format_phylip), checked in under tests/data/phylip_distances. The values
// were compared with the plain PHYLIP parser of the interop tests, and a few are pinned here.
TEST(PhylipDistances, RealProducers) {
    const std::string dir = std::string(MSAKIT_SOURCE_DIR) + "/tests/data/phylip_distances/";
    struct Case {
        const char *file;
        int format;
        const char *first, *last;
        double d10, d_last;  // dist[1][0], dist[11][10]
    };
    const Case cases[] = {
        {"dnadist_square.dist", 1, "Homo1_Homo", "Lemur_c", 0.211603, 0.182376},
        {"dnadist_lower.dist", 4, "Homo1_Homo", "Lemur_c", 0.211603, 0.182376},
        {"dnadist_two_data_sets.dist", 1, "Homo1_Homo", "Lemur_c", 0.211603, 0.182376},
        {"protdist_square.dist", 1, "Homo1_Homo", "Lemur_c", 0.476130, 0.347956},
        {"biopython_names_with_blanks.dist", 1, "Homo1_Homo", "Lemur_c", 0.1833, 0.15},
        {"biopython_long_names.dist", 1, "Homo_sapiens_1", "Lemur_catta", 0.1833, 0.15},
    };
    for (const Case &c : cases) {
        const std::string path = dir + c.file;
        const auto r = run_in_child([&] {
            MSA *msa = MSAinit();
            readphylipd(path.c_str(), msa);
            bool symmetric = msa->seqnum == 12;
            for (int i = 0; symmetric && i < 12; ++i)
                for (int j = 0; j < 12; ++j)
                    symmetric = symmetric && msa->dist[i][j] == msa->dist[j][i];
            std::printf("%s %s %s %.6f %.6f", symmetric ? "symmetric" : "asymmetric", msa->name[0],
                        msa->name[11], msa->dist[1][0], msa->dist[11][10]);
        });
        char expected[200];
        std::snprintf(expected, sizeof expected, "\n*** format = %d\nsymmetric %s %s %.6f %.6f",
                      c.format, c.first, c.last, c.d10, c.d_last);
        EXPECT_EQ(r.exit_code, 0) << c.file << r.err;
        EXPECT_EQ(r.out, expected) << c.file;
    }
    // EMBOSS distmat writes its own layout (a title, column numbers, the upper triangle in
    // percent with the names behind the values): no PHYLIP file, and getmsa says so.
    const auto distmat = run_in_child([&] { getmsa((dir + "distmat.txt").c_str()); });
    EXPECT_EQ(distmat.exit_code, 1);
    EXPECT_NE(distmat.err.find("ERROR6"), std::string::npos) << distmat.err;
}

TEST(PhylipDistances, FatalReports) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.dist");
    const std::string q = "\"" + path + "\"";
    const std::string kUnknownDetail =
        "\n ERROR166: its first two rows hold 2 and 0 values behind a ten-character name, 2 and 0 "
        "behind a first-word name; 3 taxa need 3 and 3 (square), 2 and 1 (upper triangle), 3 and "
        "2 (upper with diagonal), 0 and 1 (lower triangle) or 1 and 2 (lower with diagonal) \n\n";
    struct Case {
        const char *what;
        std::string text;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        // The first two rows fit no layout by either name rule: ERROR72, then what they hold.
        {"unknown layout", "3\nalpha     0 1\nbeta\ngamma 0 1 2\n", "\n*** format = 0\n",
         "\n ERROR72: phylip distance file " + q + " is in unknown format \n" + kUnknownDetail},
        {"fewer rows than announced",
         "4\na         0 1 2 3\nb         1 0 3 4\nc         2 3 0 5\n", "\n*** format = 1\n",
         "\n ERROR161: PHYLIP distance file " + q +
             " holds 3 rows, expected 4 (the count on its first line) \n\n"},
        {"only the count line", "3 taxa\n", "\n*** format = 0\n",
         "\n ERROR161: PHYLIP distance file " + q +
             " holds 0 rows, expected 3 (the count on its first line) \n\n"},
        {"one row of three", "3\nalpha     0 1\n", "\n*** format = 0\n",
         "\n ERROR161: PHYLIP distance file " + q +
             " holds 1 rows, expected 3 (the count on its first line) \n\n"},
        // The first row's line begins with blanks: a continuation line with no row to continue.
        {"blank name field", "2\n          0 1\nb         1 0\n", "\n*** format = 0\n",
         "\n ERROR160: sequence 1 in PHYLIP distance file " + q + " has no name. \n\n"},
        // The first two rows set the layout; a later row that does not fit it is named.
        {"missing value", "3\na         0\nb         1 0\nc         2 0\n", "\n*** format = 5\n",
         "\n ERROR162: PHYLIP distance file " + q +
             ": row 3 (\"c\", line 4) holds 2 values, expected 3 for a lower triangle with "
             "diagonal of 3 taxa \n\n"},
        {"value too many", "3\na 0 1 2\nb 1 0 3\nc 2 3 0 4\n", "\n*** format = 1\n",
         "\n ERROR162: PHYLIP distance file " + q +
             ": row 3 (\"c\", line 4) holds 4 values, expected 3 for a square matrix of 3 taxa "
             "\n\n"},
        {"continuation line too many",
         "3\na         0 1 2\nb         1 0 3\nc         2 3 0\n  9 8\n", "\n*** format = 1\n",
         "\n ERROR162: PHYLIP distance file " + q +
             ": row 3 (\"c\", line 4) holds 5 values, expected 3 for a square matrix of 3 taxa "
             "\n\n"},
        {"not a number", "3\na         0 1 2\nb         1 0 3\nc         2 3,5 0\n",
         "\n*** format = 1\n",
         "\n ERROR163: PHYLIP distance file " + q +
             ": value 2 of row 3 (\"c\", line 4) is \"3,5\", expected a number \n\n"},
        {"not a number in the first row", "2\nHomo sapiens 0 1\nPan       1 0\n",
         "\n*** format = 0\n",
         "\n ERROR163: PHYLIP distance file " + q +
             ": value 1 of row 1 (\"Homo_sapie\", line 2) is \"ns\", expected a number \n\n"},
        {"more rows than announced", "2\na 0 1\nb 1 0\nc 2 3\n", "\n*** format = 1\n",
         "\n ERROR164: PHYLIP distance file " + q +
             " holds more rows than the 2 its first line announces: line 4 begins row 3 \n\n"},
        {"one taxon, two values", "1\nalpha     0 1\n", "\n*** format = 1\n",
         "\n ERROR162: PHYLIP distance file " + q +
             ": row 1 (\"alpha\", line 2) holds 2 values, expected 1 for a square matrix of 1 "
             "taxa \n\n"},
        // A line shorter than the name field would give the name 'a_0_1' and no values.
        {"line ending inside the name field", "1\na 0 1\n", "\n*** format = 1\n",
         "\n ERROR167: PHYLIP distance file " + q +
             ": row 1 (line 2) ends inside its ten-character name field, after \"a 0 1\": "
             "expected the name padded to ten characters, then the values \n\n"},
        {"relaxed name beyond the name storage",
         "3\na\t0\t1\t2\nb\t1\t0\t3\n" + std::string(8193, 'x') + "\t2\t3\t0\n",
         "\n*** format = 1\n",
         "\n ERROR165: PHYLIP distance file " + q +
             ": the name of row 3 (line 4) has 8193 characters, expected at most 8192 \n\n"},
    };
    for (const Case &c : cases) {
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readphylipd(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    // phylip_dist knows no file: its report of a row without a name says the format alone.
    const auto unnamed = run_in_child([] {
        MSA *msa = distance_record(2);
        std::string text = "2\na         0\n";
        phylip_dist(msa, text.data(), static_cast<int>(text.size()), MSA_DIST_LOWER_DIAGONAL);
    });
    EXPECT_EQ(unnamed.exit_code, 1);
    EXPECT_EQ(unnamed.err, "\n ERROR160: sequence 2 in PHYLIP distance file has no name. \n\n");
    const auto missing = run_in_child([] { readphylipd("/nonexistent/in.dist", MSAinit()); });
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "\n ERROR: No such file or directory\n"
              "\n ERROR69: cannot open file \"/nonexistent/in.dist\" \n");
}

// Files that would load wrong, or take memory out of proportion to their size, are refused:
// values that are no decimal numbers (strtod's other forms made a wrong layout fit), counts past
// an int, rows short or long in each layout, and counts far beyond the rows (the matrix is
// sized only once the rows are known to be there). The checked call gives the same reports.
TEST(PhylipDistances, HostileFilesAreRefused) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.dist");
    const std::string q = "\"" + path + "\"";
    const auto not_number = [&](const std::string &place, const std::string &token) {
        return "\n ERROR163: PHYLIP distance file " + q + ": value " + place + " is \"" + token +
               "\", expected a number \n\n";
    };
    const auto count = [&](const std::string &detail) {
        return "\n ERROR162: PHYLIP distance file " + q + ": row " + detail + " \n\n";
    };
    const auto unknown = [&](const std::string &held) {
        return "\n ERROR72: phylip distance file " + q +
               " is in unknown format \n\n ERROR166: its first "
               "two rows hold " +
               held +
               ", 0 and 1 (lower triangle) or 1 and 2 (lower with "
               "diagonal) \n\n";
    };
    std::string few_rows = "5000\n";  // 11 KB announcing 5,000 taxa: 200 MB of matrix
    for (int i = 0; i < 1000; ++i) few_rows += "t" + std::to_string(i) + "     0.1\n";
    std::string few_values = "3000\n";  // a row line for every taxon, but no values
    for (int i = 0; i < 3000; ++i) few_values += "t" + std::to_string(i) + "\n";
    struct Case {
        const char *what;
        std::string text;
        std::string out;
        std::string err;
        int number;
    };
    const Case cases[] = {
        {"hexadecimal", "2\nalpha     0 0x10\nbeta      0.2 0\n", "\n*** format = 0\n",
         not_number("2 of row 1 (\"alpha\", line 2)", "0x10"), 163},
        {"a hexadecimal float", "2\nalpha     0 0x1p3\nbeta      8 0\n", "\n*** format = 0\n",
         not_number("2 of row 1 (\"alpha\", line 2)", "0x1p3"), 163},
        {"inf", "2\nalpha     0 inf\nbeta      inf 0\n", "\n*** format = 0\n",
         not_number("2 of row 1 (\"alpha\", line 2)", "inf"), 163},
        {"nan", "2\nalpha     0 1\nbeta      nan 0\n", "\n*** format = 0\n",
         not_number("1 of row 2 (\"beta\", line 3)", "nan"), 163},
        {"an exponent without digits", "2\nalpha     0 1e\nbeta      1 0\n", "\n*** format = 0\n",
         not_number("2 of row 1 (\"alpha\", line 2)", "1e"), 163},
        {"a count past an int", "4294967298\na 0 1\nb 1 0\n", "",
         "\n ERROR141: PHYLIP distance file " + q +
             ": the taxon count on line 1 is 4294967298, expected a whole number from 0 to "
             "2147483647 \n\n",
         141},
        {"a negative count past an int", "-4294967298\na 0 1\nb 1 0\n", "",
         "\n ERROR141: PHYLIP distance file " + q +
             ": the taxon count on line 1 is -4294967298, expected a whole number from 0 to "
             "2147483647 \n\n",
         141},
        {"square, the last row short", "3\na         0 1 2\nb         0 3 4\nc         0\n",
         "\n*** format = 1\n",
         count("3 (\"c\", line 4) holds 1 values, expected 3 for a square matrix of 3 taxa"), 162},
        {"lower without diagonal, a value too many", "3\na\nb         1\nc         2 3 4\n",
         "\n*** format = 4\n",
         count("3 (\"c\", line 4) holds 3 values, expected 2 for a lower triangle without "
               "diagonal of 3 taxa"),
         162},
        {"upper, the last row short", "3\na         0 1 2\nb         0 3\nc\n",
         "\n*** format = 3\n",
         count("3 (\"c\", line 4) holds 0 values, expected 1 for a upper triangle with diagonal "
               "of 3 taxa"),
         162},
        {"upper without diagonal, a value too many", "3\na         1 2\nb         3\nc         4\n",
         "\n*** format = 2\n",
         count("3 (\"c\", line 4) holds 1 values, expected 0 for a upper triangle without "
               "diagonal of 3 taxa"),
         162},
        {"rows over two lines, one short",
         "3\na         0 1\n  2\nb         1 0\n  3\nc         2 3\n", "\n*** format = 1\n",
         count("3 (\"c\", line 6) holds 2 values, expected 3 for a square matrix of 3 taxa"), 162},
        // The first two rows fit no layout of that many taxa: the report tells what they hold.
        {"5000 taxa announced, 1000 rows", few_rows, "\n*** format = 0\n",
         unknown("0 and 0 values behind a ten-character name, 1 and 1 behind a first-word name; "
                 "5000 taxa need 5000 and 5000 (square), 4999 and 4998 (upper triangle), 5000 and "
                 "4999 (upper with diagonal)"),
         72},
        {"3000 rows without values", few_values, "\n*** format = 0\n",
         unknown("0 and 0 values behind a ten-character name, 0 and 0 behind a first-word name; "
                 "3000 taxa need 3000 and 3000 (square), 2999 and 2998 (upper triangle), 3000 and "
                 "2999 (upper with diagonal)"),
         72},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readphylipd(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        msakit_test::expect_checked_refusal("phylip-distances", c.text, path, c.err, c.number);
    }
    // Signs, points and exponents: decimal numbers; '+' on the count as "%d" reads it.
    msakit_test::write_file(path,
                            "+3\na         0 +1 1E-1\nb         +1 0 2e+0\nc         .1 2. 0\n");
    EXPECT_EQ(loaded_summary(path), "\n*** format = 1\na,b,c|0 1 0.1;1 0 2;0.1 2 0");

    // The 5,000-taxon file is refused within 48 MB of address space (its matrix would take 200).
    if (msakit_test::built_with_asan())
        GTEST_SKIP() << "address-space limits need a build without ASan";
    msakit_test::write_file(path, few_rows);
    const auto limited = run_in_child([&] {
        const rlimit limit{48u << 20, 48u << 20};
        setrlimit(RLIMIT_AS, &limit);
        readphylipd(path.c_str(), MSAinit());
    });
    EXPECT_EQ(limited.exit_code, 1);
    EXPECT_EQ(limited.err, cases[12].err);
}

}  // namespace
