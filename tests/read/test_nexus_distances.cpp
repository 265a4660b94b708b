// readnexd and nexus_dist: the layout from "triangle" and "nodiagonal", files the NEXUS
// distance writer makes, names, the fatal reports and the refused taxon counts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "msakit.h"
#include "read/nexus_text.h"
#include "read_fixture.h"
#include "support.h"

namespace {

using msakit_test::run_in_child;
using Matrix = std::vector<std::vector<double>>;

struct Loaded {
    std::vector<std::string> names;
    Matrix dist;
};

Loaded load(const std::string &text) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    msakit_test::write_file(path, text);
    MSA *msa = MSAinit();
    readnexd(path.c_str(), msa);
    EXPECT_EQ(msa->isdist, 1);
    EXPECT_EQ(msa->seqlen, 0);
    EXPECT_EQ(msa->maxseqnum, msa->seqnum);
    Loaded got;
    for (int i = 0; i < msa->seqnum; ++i) {
        got.names.emplace_back(msa->name[i]);
        got.dist.emplace_back(msa->dist[i], msa->dist[i] + msa->seqnum);
    }
    MSAdestroy(&msa);
    return got;
}

std::string distances(const std::string &format, const std::string &matrix) {
    return "#NEXUS\nbegin taxa; dimensions ntax=3; taxlabels a b c; end;\n"
           "BEGIN DISTANCES;\n" +
           format + "\nMATRIX\n" + matrix + ";\nEND;\n";
}

TEST(ReadNexusDistances, ReadsWhatTheWriterWrites) {
    MSA *out = MSAinit();
    MSAalloc(out, 3, 0, 8192);
    DISTalloc(out);
    const char *names[] = {"Alpha", "Beta", "A_long_name_of_twenty"};
    const double values[3][3] = {{0, 0.25, 1.5}, {0.25, 0, 2}, {1.5, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(out->name[i], 8192, "%s", names[i]);
        for (int j = 0; j < 3; ++j) out->dist[i][j] = values[i][j];
    }
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("written");
    const auto written = run_in_child([&] { writenexd(out, base.c_str()); });
    ASSERT_EQ(written.exit_code, 0) << written.err;
    MSAdestroy(&out);

    const Loaded got = load(msakit_test::read_file(base + ".nex"));
    // Names are lower-cased and come back whole.
    EXPECT_EQ(got.names, (std::vector<std::string>{"alpha", "beta", "a_long_name_of_twenty"}));
    EXPECT_EQ(got.dist, (Matrix{{0, 0.25, 1.5}, {0.25, 0, 2}, {1.5, 2, 0}}));
}

TEST(ReadNexusDistances, LayoutFromTriangleAndDiagonal) {
    const Matrix symmetric = {{0, 1, 2}, {1, 0, 3}, {2, 3, 0}};
    const Matrix diagonal = {{7, 1, 2}, {1, 8, 3}, {2, 3, 9}};
    struct Case {
        const char *format;
        const char *matrix;
        Matrix expected;
    };
    const Case cases[] = {
        {"FORMAT TRIANGLE=UPPER NODIAGONAL;", "A 1 2\nB 3\nC", symmetric},
        {"format triangle=upper;", "a 7 1 2\nb 8 3\nc 9", diagonal},
        {"format triangle = lower nodiagonal;", "a\nb 1\nc 2 3", symmetric},
        {"format triangle=lower;", "a 7\nb 1 8\nc 2 3 9", diagonal},
        {"format triangle=both;", "a 0 1 2\nb 4 0 3\nc 5 6 0", {{0, 1, 2}, {4, 0, 3}, {5, 6, 0}}},
        {"format triangle=both nodiagonal;", "a 0 1 2\nb 1 0 3\nc 2 3 0", symmetric},
        // Two statements, as some programs write them.
        {"format triangle=lower; format nodiagonal;", "a\nb 1\nc 2 3", symmetric},
        // Rows may run over several lines.
        {"format triangle=lower;", "a\n7\nb 1\n8 c 2 3 9", diagonal},
        // Without a triangle declaration the matrix is lower-triangular, the NEXUS default,
        // also when a later block declares one.
        {"format nodiagonal;", "a\nb 1\nc 2 3", symmetric},
        {"format;", "a 7\nb 1 8\nc 2 3 9", diagonal},
        // Quoted names: the text inside the quotes; quoted ';', '[' and blanks stay in it.
        {"format triangle=lower nodiagonal;", "'A'\n'b' 1\n'c' 2 3", symmetric},
    };
    for (const Case &c : cases) {
        const Loaded got = load(distances(c.format, c.matrix));
        EXPECT_EQ(got.names, (std::vector<std::string>{"a", "b", "c"})) << c.format;
        EXPECT_EQ(got.dist, c.expected) << c.format << " / " << c.matrix;
    }
}

// ntax comes from the first "ntax" in the text; the layout only from the distances block's own
// declarations before its matrix, never from a later block.
TEST(ReadNexusDistances, WhereDeclarationsAreTaken) {
    const std::string later_block =
        "\nbegin distances; format triangle=upper nodiagonal; matrix a 1 2 b 3 c; end;";
    const Loaded got =
        load(distances("format triangle=lower;", "a 0\nb 1 0\nc 2 3 0") + later_block);
    EXPECT_EQ(got.dist, (Matrix{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}));

    const Loaded lower_by_default =
        load(distances("format nodiagonal;", "a\nb 1\nc 2 3") +
             "begin distances; format triangle=upper; matrix a 0 7 7 b 0 7 c 0; end;");
    EXPECT_EQ(lower_by_default.dist, (Matrix{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}));

    const Loaded first_ntax = load(
        "#NEXUS\nbegin taxa; dimensions ntax=2; end;\nbegin distances; dimensions ntax=3;\n"
        "format triangle=lower nodiagonal; matrix\nx\ny 0.5\n;end;");
    EXPECT_EQ(first_ntax.names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(first_ntax.dist, (Matrix{{0, 0.5}, {0.5, 0}}));

    EXPECT_TRUE(
        load("#NEXUS begin distances; dimensions ntax=0; format triangle=lower; matrix ;end;")
            .names.empty());
}

// Quoted names are the text inside their quotes, a doubled quote made one; a ';', '[' or
// keyword inside quotes neither ends the matrix nor opens a comment.
TEST(ReadNexusDistances, QuotedNames) {
    const Loaded got = load(
        "#NEXUS\nbegin taxa; dimensions ntax=3; taxlabels 'Homo sapiens' 'it''s' 'a;b[c]=d,e';\n"
        "end;\nbegin distances; format triangle=lower nodiagonal; matrix\n"
        "'Homo sapiens'\n'it''s' 1\n'a;b[c]=d,e' 2 3\n;\nend;");
    EXPECT_EQ(got.names, (std::vector<std::string>{"homo sapiens", "it's", "a;b[c]=d,e"}));
    EXPECT_EQ(got.dist, (Matrix{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}));
}

// Files that classic Mac programs write end their lines with a carriage return alone.
TEST(ReadNexusDistances, CarriageReturnLineEnds) {
    const Loaded got = load(
        "#NEXUS\rbegin taxa;\rdimensions ntax=3;\rend;\rbegin distances;\rformat "
        "triangle=lower;\rmatrix\ra 0\rb 1 0\rc 2 3 0\r;\rend;\r");
    EXPECT_EQ(got.names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(got.dist, (Matrix{{0, 1, 2}, {1, 0, 3}, {2, 3, 0}}));
}

TEST(ReadNexusDistances, FatalReports) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    const std::string q = "\"" + path + "\"";
    struct Case {
        const char *what;
        std::string text;
        std::string err;
    };
    const Case cases[] = {
        {"empty", "[only a comment]", "\n ERROR332: NEXUS file does not contain data \n\n"},
        {"no ntax before anything else", "#NEXUS\nbegin data; end;",
         "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n"},
        {"no distances block", "#NEXUS\nbegin data; dimensions ntax=2 nchar=1; end;",
         "\n ERROR333: NEXUS file does not contain a valid distances block: "
         "\n           no 'begin distances;'' \n\n ERROR151: NEXUS file " +
             q + " holds 'begin data;' \n\n"},
        {"distances block spelt 'begin  distances'",
         "#NEXUS\nbegin taxa; dimensions ntax=1; end; begin  distances; matrix a 0; end;",
         "\n ERROR333: NEXUS file does not contain a valid distances block: "
         "\n           no 'begin distances;'' \n\n ERROR151: NEXUS file " +
             q + " holds 'begin taxa;', 'begin  distances;' \n\n"},
        {"'begin distances' only inside a quoted name",
         "#NEXUS\nbegin taxa; dimensions ntax=1; taxlabels 'begin distances'; end;",
         "\n ERROR333: NEXUS file does not contain a valid distances block: "
         "\n           no 'begin distances;'' \n\n ERROR151: NEXUS file " +
             q + " holds 'begin taxa;' \n\n"},
        {"no format", "#NEXUS\nbegin distances; dimensions ntax=2; matrix a\nb 1;\nend;",
         "\n ERROR334: NEXUS file does not contain a valid 'format' declaration \n\n"},
        {"format only in a later block",
         "#NEXUS\nbegin distances; dimensions ntax=2; matrix a\nb 1;\nend;\nbegin distances; "
         "format triangle=lower; matrix a b 1; end;",
         "\n ERROR334: NEXUS file does not contain a valid 'format' declaration \n\n"},
        {"no matrix", "#NEXUS begin distances; dimensions ntax=2; format triangle=lower; end;",
         "\n ERROR337: NEXUS file has no \"matrix\" data \n\n"},
        {"fewer rows than ntax", distances("format triangle=lower;", "a 0\nb 1 0"),
         "\n ERROR7: sequence 3 in a2m file has no name. \n\n"},
        {"fewer rows, ';' apart", distances("format triangle=lower;", "a 0\nb 1 0\n"),
         "\n ERROR7: sequence 3 in a2m file has no name. \n\n"},
        // The matrix ends at its first ';' outside a quoted word, wherever the rows stand.
        {"a quote its line closes only once a comment is dropped",
         distances("format triangle=lower;", "'a;[\n]b' 0\nb 1 0\nc 2 3 0\n"),
         "\n ERROR146: NEXUS file " + q +
             ": row 1 (\"'a\") of its DISTANCES matrix holds 0 values, expected 1 for a lower "
             "triangle with diagonal of 3 taxa \n\n"},
        {"a quote inside a name pairs with the next one",
         distances("format triangle=lower;", "ab'c 0\nb 1 0 'd;e' 3\n"),
         "\n ERROR146: NEXUS file " + q +
             ": row 3 (\"d;e\") of its DISTANCES matrix holds 1 values, expected 3 for a lower "
             "triangle with diagonal of 3 taxa \n\n"},
        {"a quoted ';' in a later block",
         "#NEXUS\nbegin taxa; dimensions ntax=3; end;\nbegin distances; format triangle=lower;\n"
         "matrix\na;\nend;\nbegin trees; tree t = 'x;y' 0 1 2 3 4 5;\nend;\n",
         "\n ERROR146: NEXUS file " + q +
             ": row 1 (\"a\") of its DISTANCES matrix holds 0 values, expected 1 for a lower "
             "triangle with diagonal of 3 taxa \n\n"},
        {"negative ntax",
         "#NEXUS begin distances; dimensions ntax=-1; format triangle=lower; matrix a 0;end;",
         "\n ERROR87: NEXUS file " + q +
             " declares NTAX=-1, expected 0 to 5 for a distance matrix of that length \n\n"},
        {"ntax whose storage passes a long long",
         "#NEXUS begin distances; dimensions ntax=2147483647; format triangle=lower; matrix a "
         "0;end;",
         "\n ERROR87: NEXUS file " + q +
             " declares NTAX=2147483647, expected 0 to 5 for a distance matrix of that length "
             "\n\n"},
        {"ntax beyond the matrix",
         "#NEXUS begin distances; dimensions ntax=50000; format triangle=lower; matrix a 0;end;",
         "\n ERROR87: NEXUS file " + q +
             " declares NTAX=50000, expected 0 to 5 for a distance matrix of that length \n\n"},
    };
    for (const Case &c : cases) {
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readnexd(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    const auto missing = run_in_child([] { readnexd("/nonexistent/d.nex", MSAinit()); });
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "\n ERROR: No such file or directory\n"
              "\n ERROR15: file \"/nonexistent/d.nex\" not found. \n\n");
}

// Matrices that would load wrong are refused before any storage is made for them: a TRIANGLE
// no layout has, rows with too few or too many values in every layout, values that are no
// decimal numbers, more rows than NTAX, an NTAX past an int. The reports come back through the
// checked call too.
TEST(ReadNexusDistances, HostileMatricesAreRefused) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    const std::string q = "\"" + path + "\"";
    const std::string file = "\n ERROR14";
    const auto row = [&](int number, const std::string &detail) {
        return file + std::to_string(number) + ": NEXUS file " + q + ": " + detail + " \n\n";
    };
    const auto count = [&](const std::string &detail) { return row(6, detail); };
    struct Case {
        const char *what;
        std::string text;
        std::string err;
        int number;
    };
    const Case cases[] = {
        {"no such triangle", distances("format triangle=diagonal;", "a 0\nb 1 0\nc 2 3 0"),
         row(4, "its DISTANCES block declares TRIANGLE=diagonal, expected lower, upper or both"),
         144},
        {"no triangle word", distances("format triangle=;", "a 0\nb 1 0\nc 2 3 0"),
         row(4, "its DISTANCES block declares TRIANGLE=, expected lower, upper or both"), 144},
        {"a triangle word with a tail", distances("format triangle=lowers;", "a 0\nb 1 0\nc 2 3 0"),
         row(4, "its DISTANCES block declares TRIANGLE=lowers, expected lower, upper or both"),
         144},
        {"lower, a row short", distances("format triangle=lower;", "a 0\nb 1\nc 2 3 0"),
         count("row 2 (\"b\") of its DISTANCES matrix holds 1 values, expected 2 for a lower "
               "triangle with diagonal of 3 taxa"),
         146},
        {"lower, a value too many", distances("format triangle=lower;", "a 0\nb 1 0 9\nc 2 3 0"),
         count("row 2 (\"b\") of its DISTANCES matrix holds 3 values, expected 2 for a lower "
               "triangle with diagonal of 3 taxa"),
         146},
        {"lower without diagonal, a diagonal in row 1",
         distances("format triangle=lower nodiagonal;", "a 0\nb 1\nc 2 3"),
         count("row 1 (\"a\") of its DISTANCES matrix holds 1 values, expected 0 for a lower "
               "triangle without diagonal of 3 taxa"),
         146},
        {"upper, the last row short", distances("format triangle=upper;", "a 0 1 2\nb 0 3\nc"),
         count("row 3 (\"c\") of its DISTANCES matrix holds 0 values, expected 1 for a upper "
               "triangle with diagonal of 3 taxa"),
         146},
        {"upper without diagonal, a value too many",
         distances("format triangle=upper nodiagonal;", "a 1 2\nb 3 4\nc"),
         count("row 2 (\"b\") of its DISTANCES matrix holds 2 values, expected 1 for a upper "
               "triangle without diagonal of 3 taxa"),
         146},
        {"square, a row short", distances("format triangle=both;", "a 0 1 2\nb 1 0\nc 2 3 0"),
         count("row 2 (\"b\") of its DISTANCES matrix holds 2 values, expected 3 for a square "
               "matrix of 3 taxa"),
         146},
        {"square, rows over two lines, one short",
         distances("format triangle=both;", "a 0 1\n 2\nb 1\n 0\nc 2 3 0"),
         count("row 2 (\"b\") of its DISTANCES matrix holds 2 values, expected 3 for a square "
               "matrix of 3 taxa"),
         146},
        {"the matrix ends inside the last row",
         distances("format triangle=lower;", "a 0\nb 1 0\nc 2 3"),
         count("row 3 (\"c\") of its DISTANCES matrix holds 2 values, expected 3 for a lower "
               "triangle with diagonal of 3 taxa"),
         146},
        {"hexadecimal", distances("format triangle=lower;", "a 0\nb 0x10 0\nc 2 3 0"),
         row(5, "value 1 of row 2 (\"b\") of its DISTANCES matrix is \"0x10\", expected a number"),
         145},
        {"inf", distances("format triangle=lower;", "a 0\nb inf 0\nc 2 3 0"),
         row(5, "value 1 of row 2 (\"b\") of its DISTANCES matrix is \"inf\", expected a number"),
         145},
        {"nan", distances("format triangle=lower;", "a 0\nb 1 0\nc nan 3 0"),
         row(5, "value 1 of row 3 (\"c\") of its DISTANCES matrix is \"nan\", expected a number"),
         145},
        {"an exponent without digits", distances("format triangle=lower;", "a 0\nb 1e 0\nc 2 3 0"),
         row(5, "value 1 of row 2 (\"b\") of its DISTANCES matrix is \"1e\", expected a number"),
         145},
        {"a missing value", distances("format triangle=lower;", "a 0\nb ? 0\nc 2 3 0"),
         row(5, "value 1 of row 2 (\"b\") of its DISTANCES matrix is \"?\", expected a number"),
         145},
        {"more rows than NTAX",
         distances("format triangle=lower;", "a 0\nb 1 0\nc 2 3 0\nd 4 5 6 0"),
         row(7,
             "its DISTANCES matrix holds more rows than the 3 that NTAX declares: \"d\" "
             "follows the last one"),
         147},
        {"NTAX wraps to 3",
         "#NEXUS\nbegin taxa; dimensions ntax=4294967299; end;\nbegin distances; format "
         "triangle=lower; matrix\na 0\nb 1 0\nc 2 3 0\n;\nend;\n",
         row(1, "NTAX is 4294967299, expected a whole number from 0 to 2147483647"), 141},
        // 3,000 names in 6 KB: the 72 MB matrix is never made.
        {"NTAX far beyond the values",
         [] {
             std::string text =
                 "#NEXUS\nbegin distances; dimensions ntax=3000; format "
                 "triangle=lower nodiagonal; matrix\n";
             for (int i = 0; i < 3000; ++i) text += "t" + std::to_string(i) + "\n";
             return text + ";\nend;\n";
         }(),
         count("row 2 (\"t1\") of its DISTANCES matrix holds 0 values, expected 1 for a lower "
               "triangle without diagonal of 3000 taxa"),
         146},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        msakit_test::write_file(path, c.text);
        const auto r = run_in_child([&] { readnexd(path.c_str(), MSAinit()); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, c.err);
        msakit_test::expect_checked_refusal("nexus-distances", c.text, path, c.err, c.number);
    }
    // Signs, points and exponents are decimal numbers; a '+' count is read as strtol reads it.
    const Loaded got = load(
        "#NEXUS\nbegin distances; dimensions ntax=+3; format triangle=lower; matrix\na 0\nb +1.5 "
        "0\nc 2E-1 .5 0.;\nend;\n");
    EXPECT_EQ(got.dist, (Matrix{{0, 1.5, 0.2}, {1.5, 0, 0.5}, {0.2, 0.5, 0}}));
}

// nexus_dist on its own: names cut to 128 characters, a ';' ends the names, the length given
// bounds the reading.
TEST(ReadNexusDistances, MatrixRowsDirectly) {
    MSA *msa = MSAinit();
    MSAalloc(msa, 2, 0, 128);
    DISTalloc(msa);
    std::string text = "\n  " + std::string(300, 'n') + " 0\nb;x 0.5 0 9";
    nexus_dist(msa, text.data(), static_cast<int>(text.size()) - 2, MSA_DIST_LOWER_DIAGONAL);
    EXPECT_EQ(std::string(msa->name[0]), std::string(128, 'n'));
    EXPECT_STREQ(msa->name[1], "b");
    EXPECT_EQ(msa->dist[1][0], 0.0);  // ";x" is no number
    EXPECT_EQ(msa->dist[1][1], 0.5);
    MSAdestroy(&msa);

    std::string ended = "a 0\n;\nend;";
    const auto r = run_in_child([&] {
        MSA *two = MSAinit();
        MSAalloc(two, 2, 0, 128);
        DISTalloc(two);
        nexus_dist(two, ended.data(), static_cast<int>(ended.size()), MSA_DIST_LOWER_DIAGONAL);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\n ERROR7: sequence 2 in a2m file has no name. \n\n");
}

// Random matrices of up to 150 taxa (across the 64-taxon tiles in which a triangle's other half
// is filled) in every layout and in several number forms, the last row cut short: every value
// read lands in both halves of a triangle, and a cell of a row that was not read keeps what the
// caller's record held.
TEST(ReadNexusDistances, RandomMatricesInEveryLayout) {
    const unsigned seed = 5;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const char *forms[] = {"%.5f", "%g", "%.3e", "%+.2f", "%.0f"};
    const int layouts[] = {MSA_DIST_SQUARE, MSA_DIST_LOWER, MSA_DIST_LOWER_DIAGONAL, MSA_DIST_UPPER,
                           MSA_DIST_UPPER_DIAGONAL};
    constexpr double kHeld = 7.5;  // what the record holds before the matrix is read
    for (int trial = 0; trial < 30; ++trial) {
        const int n = 1 + static_cast<int>(random() % 150);
        const int layout = layouts[random() % std::size(layouts)];
        const bool diagonal = layout != MSA_DIST_LOWER && layout != MSA_DIST_UPPER;
        SCOPED_TRACE("n " + std::to_string(n) + " layout " + std::to_string(layout));
        Matrix expected(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), kHeld));
        std::string text;
        for (int j = 0; j < n; ++j) {
            text += "t" + std::to_string(j);
            int first = 0;
            int last = n - 1;
            if (layout == MSA_DIST_LOWER || layout == MSA_DIST_LOWER_DIAGONAL)
                last = diagonal ? j : j - 1;
            if (layout == MSA_DIST_UPPER || layout == MSA_DIST_UPPER_DIAGONAL)
                first = diagonal ? j : j + 1;
            // The last row stops after a random number of its values.
            if (j == n - 1 && last >= first)
                last = first +
                       static_cast<int>(random() % static_cast<unsigned>(last - first + 1)) - 1;
            for (int l = first; l <= last; ++l) {
                char value[32];
                const double v = static_cast<double>(random() % 200000) / 1000.0 - 10.0;
                std::snprintf(value, sizeof value, forms[random() % std::size(forms)], v);
                text += std::string(random() % 3 == 0 ? "\n  " : " ") + value;
                const double read = std::strtod(value, nullptr);
                expected[static_cast<size_t>(j)][static_cast<size_t>(l)] = read;
                if (layout != MSA_DIST_SQUARE)
                    expected[static_cast<size_t>(l)][static_cast<size_t>(j)] = read;
            }
            if (!diagonal) expected[static_cast<size_t>(j)][static_cast<size_t>(j)] = 0.0;
            text += "\n";
        }
        MSA *msa = MSAinit();
        MSAalloc(msa, n, 0, 128);
        DISTalloc(msa);
        msa->seqnum = n;
        for (int j = 0; j < n; ++j)
            for (int l = 0; l < n; ++l) msa->dist[j][l] = kHeld;
        nexus_dist(msa, text.data(), static_cast<int>(text.size()), layout);
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(std::string(msa->name[j]), "t" + std::to_string(j));
            const std::vector<double> row(msa->dist[j], msa->dist[j] + n);
            EXPECT_EQ(row, expected[static_cast<size_t>(j)]) << "row " << j << "\n" << text;
        }
        MSAdestroy(&msa);
    }
}

// The square NEXUS distance matrix of n taxa (taxon_0 ...) whose rows `matrix` holds, read
// whole: each value the double strtod gives for its token (tokens in row order).
void expect_square_reads_as_strtod(int n, const std::string &matrix,
                                   const std::vector<std::string> &tokens) {
    const std::string text = "#NEXUS\nBegin Taxa; Dimensions NTAX=" + std::to_string(n) +
                             "; end;\nBEGIN DISTANCES; FORMAT TRIANGLE=Both;\nMatrix\n" + matrix +
                             ";\nEnd;\n";
    const Loaded got = load(text);
    ASSERT_EQ(got.names.size(), static_cast<size_t>(n)) << text;
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(got.names[static_cast<size_t>(j)], "taxon_" + std::to_string(j));
        for (int l = 0; l < n; ++l) {
            const std::string &t = tokens[static_cast<size_t>(j * n + l)];
            const double want = std::strtod(t.c_str(), nullptr);
            const double seen = got.dist[static_cast<size_t>(j)][static_cast<size_t>(l)];
            EXPECT_EQ(std::memcmp(&want, &seen, sizeof want), 0)
                << "token " << t << " read as " << seen << ", strtod gives " << want;
        }
    }
}

// Every number form readnexd takes (a sign or none, up to 20 digits before and after a point,
// an exponent in either case), written with padding, tabs and line breaks between values, in
// NAMES and keywords of mixed case: each value is the double strtod gives for its token, bit
// for bit (-0 included), and the names come out lower-cased.
TEST(ReadNexusDistances, RandomTokensReadAsStrtodReadsThem) {
    const unsigned seed = 77;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
    auto digits = [&](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += static_cast<char>('0' + pick(10));
        return text;
    };
    auto token = [&] {
        std::string text;
        const int sign = pick(4);
        if (sign == 1) text += '-';
        if (sign == 2) text += '+';
        // Short plain decimals (the usual case) and long ones past the exact 15 digits.
        const int before = pick(3) == 0 ? pick(21) : pick(4);
        const int after = pick(3) == 0 ? pick(21) : pick(8);
        text += digits(before);
        if (after > 0 || pick(2) == 0) text += '.' + digits(after);
        if (before == 0 && after == 0) text += '0';
        if (pick(5) == 0)
            text += std::string(1, "eE"[pick(2)]) + std::string(pick(3) == 0 ? "-" : "") +
                    digits(1 + pick(3));
        return text;
    };
    const char *padding[] = {" ", "    ", "\t", "\n", "\r\n  ", " \t "};
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 1 + pick(40);
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<std::string> tokens;
        std::string matrix;
        for (int j = 0; j < n; ++j) {
            matrix += (pick(2) == 0 ? "TaXon_" : "taxon_") + std::to_string(j);
            for (int l = 0; l < n; ++l) {
                tokens.push_back(token());
                matrix += padding[pick(std::size(padding))] + tokens.back();
            }
            matrix += "\n";
        }
        expect_square_reads_as_strtod(n, matrix, tokens);
    }
}

// Matrices whose values share one layout, of every length a run takes (nine to fifteen bytes
// run over two words, IQ-TREE's "0.2058276" among them) and every place of the point, with the
// blanks the writers put between them: each value is the double strtod gives.
TEST(ReadNexusDistances, RunsOfOneLayoutReadAsStrtod) {
    const unsigned seed = 91;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const char *gaps[] = {" ", "  ", "    ", "\t"};
    for (int length = 1; length <= 16; ++length) {
        for (int point = -1; point < length; ++point) {
            SCOPED_TRACE("length " + std::to_string(length) + ", point " + std::to_string(point));
            const int n = 9;
            const char *gap = gaps[random() % std::size(gaps)];
            std::vector<std::string> tokens;
            std::string matrix;
            for (int j = 0; j < n; ++j) {
                matrix += "taxon_" + std::to_string(j);
                for (int l = 0; l < n; ++l) {
                    std::string token;
                    for (int k = 0; k < length; ++k)
                        token += k == point ? '.' : static_cast<char>('0' + random() % 10);
                    if (token == ".") token = "0";
                    tokens.push_back(token);
                    matrix += gap + token;
                }
                matrix += "\n";
            }
            expect_square_reads_as_strtod(n, matrix, tokens);
        }
    }
}

// What readnexd makes of text, or what it reports, read once with the runs of one layout taken
// four at a time (where the CPU has AVX-512) and once through the portable runs alone.
struct BothReads {
    msakit_test::ChildResult wide;
    msakit_test::ChildResult portable;
};
BothReads read_both_ways(const std::string &text) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("in.nex");
    msakit_test::write_file(path, text);
    const auto read_with = [&](bool wide) {
        return run_in_child([&] {
            msakit::allow_nexus_avx512(wide);
            MSA *msa = MSAinit();
            readnexd(path.c_str(), msa);
            // Every value's bits, so that the two reads compare exactly (-0 and all).
            std::string bits;
            for (int i = 0; i < msa->seqnum; ++i) {
                bits += msa->name[i] + std::string(":");
                for (int j = 0; j < msa->seqnum; ++j) {
                    char hex[20];
                    uint64_t word = 0;
                    std::memcpy(&word, &msa->dist[i][j], sizeof word);
                    std::snprintf(hex, sizeof hex, " %llx", static_cast<unsigned long long>(word));
                    bits += hex;
                }
                bits += "\n";
            }
            std::fputs(bits.c_str(), stderr);
            MSAdestroy(&msa);
            std::exit(0);
        });
    };
    return {read_with(true), read_with(false)};
}

// Random matrices in every layout whose values mostly share one form (one to fifteen bytes,
// the point anywhere, the same blanks behind), broken now and then where a run must stop: a
// longer or shorter token, a sign, an exponent, more or other blanks, a line end inside a row,
// the row's last value, a token that is no number, a value too many, and the matrix's end
// within 64 bytes. Both ways of reading give the same bits or the same report; the square
// matrices' values are the doubles strtod gives.
TEST(ReadNexusDistances, WideRunsReadAsThePortableOnes) {
    const unsigned seed = 1234;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
    const char *layouts[] = {"triangle=both", "triangle=lower", "triangle=upper",
                             "triangle=lower nodiagonal", "triangle=upper nodiagonal"};
    const char *gaps[] = {" ", "  ", "    ", "\t", "      "};
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = 1 + pick(40);
        const int layout = pick(std::size(layouts));
        const int length = 1 + pick(15);
        const int point = pick(length + 1) - 1;  // -1: no point
        const std::string gap = gaps[pick(std::size(gaps))];
        const bool faults = pick(3) == 0;
        auto form = [&](int bytes, int at) {
            std::string token;
            for (int k = 0; k < bytes; ++k)
                token += k == at ? '.' : static_cast<char>('0' + pick(10));
            return token == "." ? std::string("0") : token;
        };
        std::vector<std::string> tokens;
        std::string matrix;
        for (int j = 0; j < n; ++j) {
            matrix += "taxon_" + std::to_string(j);
            const bool upper = layout == 2 || layout == 4;
            const bool lower = layout == 1 || layout == 3;
            const int diagonal = layout == 3 || layout == 4 ? 0 : 1;
            const int first = upper ? j + 1 - diagonal : 0;
            const int last = lower ? j - 1 + diagonal : n - 1;
            for (int l = first; l <= last; ++l) {
                std::string token = form(length, point);
                std::string blanks = gap;
                if (pick(12) == 0) {
                    switch (pick(7)) {
                        case 0:
                            token = form(1 + pick(15), -1);
                            break;
                        case 1:
                            token = "-" + token;
                            break;
                        case 2:
                            token += "e-" + std::to_string(pick(30));
                            break;
                        case 3:
                            blanks += " ";
                            break;
                        case 4:
                            blanks = "\n  ";
                            break;
                        case 5:
                            blanks = "\t";
                            break;
                        default:
                            token = form(length + 1, point);
                            break;
                    }
                }
                if (faults && pick(400) == 0) token = pick(2) == 0 ? "0.1x" : token + " 0.5";
                tokens.push_back(token);
                matrix += blanks + token;
            }
            matrix += pick(3) == 0 ? " \n" : "\n";
        }
        const std::string text = "#NEXUS\nbegin taxa; dimensions ntax=" + std::to_string(n) +
                                 "; end;\nbegin distances; format " + layouts[layout] +
                                 ";\nmatrix\n" + matrix + ";\nend;\n";
        const BothReads got = read_both_ways(text);
        EXPECT_EQ(got.wide.exit_code, got.portable.exit_code) << text;
        ASSERT_EQ(got.wide.err, got.portable.err) << text;
        if (layout != 0 || got.wide.exit_code != 0) continue;
        const Loaded square = load(text);
        for (size_t k = 0; k < tokens.size(); ++k) {
            const double want = std::strtod(tokens[k].c_str(), nullptr);
            const double seen = square.dist[k / static_cast<size_t>(n)][k % static_cast<size_t>(n)];
            EXPECT_EQ(std::memcmp(&want, &seen, sizeof want), 0)
                << "token " << tokens[k] << " read as " << seen << ", strtod gives " << want;
        }
    }
}

// The two example matrices hold the same invented distances in PHYLIP and NEXUS form.
TEST(ReadNexusDistances, ExamplesAgree) {
    const std::string dir = std::string(MSAKIT_SOURCE_DIR) + "/examples/";
    const auto r = run_in_child([&] {
        MSA *phylip = MSAinit();
        readphylipd((dir + "carnivores.dist").c_str(), phylip);
        const Loaded nexus = load(msakit_test::read_file(dir + "carnivores_distances.nex"));
        bool same = phylip->seqnum == 5 && nexus.names.size() == 5;
        for (int i = 0; same && i < 5; ++i) {
            std::string name = phylip->name[i];
            for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            same = name == nexus.names[static_cast<size_t>(i)];
            for (int j = 0; same && j < 5; ++j)
                same = phylip->dist[i][j] ==
                       nexus.dist[static_cast<size_t>(i)][static_cast<size_t>(j)];
        }
        std::exit(same && phylip->dist[4][3] == 0.2417 ? 0 : 3);
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\n*** format = 1\n");
}

}  // namespace
