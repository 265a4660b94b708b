// The other half of a distance triangle, filled tile by tile (and on several threads for a
// large matrix): every layout and sizes around the tile's edge equal a plain value-by-value
// mirror, called directly and read through readphylipd and readnexd, for any MSAKIT_THREADS.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "distance_layouts.h"
#include "msakit.h"
#include "read/phylip_distances.h"
#include "read_fixture.h"
#include "records/threads.h"
#include "support.h"

namespace {

using msakit_test::Matrix;

struct Layout {
    int format;
    const char *nexus_format;  // the NEXUS FORMAT statement of the layout
};
const Layout kTriangles[] = {
    {MSA_DIST_UPPER, "format triangle=upper nodiagonal;"},
    {MSA_DIST_UPPER_DIAGONAL, "format triangle=upper;"},
    {MSA_DIST_LOWER, "format triangle=lower nodiagonal;"},
    {MSA_DIST_LOWER_DIAGONAL, "format triangle=lower;"},
};

// Around the tile's edge (32), one taxon, and a large odd size.
const int kSizes[] = {1, 2, 31, 32, 33, 63, 65, 257};
const int kThreadCounts[] = {1, 2, 8};

// A value that no two cells share: row i, column j of the read half, written "i.jjjj".
std::string token_at(int i, int j) {
    char token[32];
    std::snprintf(token, sizeof token, "%d.%04d", i, j);
    return token;
}
double value_at(int i, int j) { return std::strtod(token_at(i, j).c_str(), nullptr); }

bool holds(int format, int i, int j, int n) { return msakit_test::layout_holds(format, i, j, n); }
Matrix expected_matrix(int format, int n) {
    return msakit_test::layout_matrix(format, n, value_at);
}

Matrix matrix_of(const MSA *msa) {
    Matrix m;
    for (int i = 0; i < msa->seqnum; ++i) m.emplace_back(msa->dist[i], msa->dist[i] + msa->seqnum);
    return m;
}

// Where two matrices first differ, for the failure message.
std::string first_difference(const Matrix &got, const Matrix &want) {
    if (got.size() != want.size()) return "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t j = 0; j < got[i].size(); ++j)
            if (got[i][j] != want[i][j])
                return "row " + std::to_string(i) + " column " + std::to_string(j) + ": " +
                       std::to_string(got[i][j]) + ", expected " + std::to_string(want[i][j]);
    return "";
}

TEST(DistanceMirror, EqualsAPlainMirrorForEveryLayoutSizeAndThreadCount) {
    for (const Layout &layout : kTriangles)
        for (const int n : kSizes)
            for (const int threads : kThreadCounts) {
                SCOPED_TRACE("layout " + std::to_string(layout.format) + ", " + std::to_string(n) +
                             " taxa, " + std::to_string(threads) + " threads");
                const msakit_test::ThreadSetting setting(threads);
                // Threads as for a large matrix, whatever the size.
                const msakit::MirrorThreads mirror_threads(msakit::kFreshPagesBytes);
                MSA *msa = MSAinit();
                MSAalloc(msa, n, 0, 16);
                DISTalloc(msa);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        if (holds(layout.format, i, j, n)) msa->dist[i][j] = value_at(i, j);
                // Every row is in place already: the rows are handed over as read, in order.
                msakit::MirroredRows mirrored(msa, layout.format);
                mirrored.run(&mirror_threads, [n](msakit::MirroredRows &rows) {
                    for (int j = 0; j < n; ++j) rows.row_read(j);
                });
                EXPECT_EQ(first_difference(matrix_of(msa), expected_matrix(layout.format, n)), "");
                MSAdestroy(&msa);
            }
}

// A layout's PHYLIP file: the count, then each row's ten-character name and its values.
std::string phylip_text(int format, int n) {
    return msakit_test::phylip_layout_text(format, n, token_at);
}

std::string nexus_text(const Layout &layout, int n) {
    std::string text = "#NEXUS\nbegin taxa; dimensions ntax=" + std::to_string(n) + "; end;\n" +
                       "BEGIN DISTANCES;\n" + layout.nexus_format + "\nMATRIX\n";
    for (int i = 0; i < n; ++i) {
        text += "t" + std::to_string(i);
        for (int j = 0; j < n; ++j)
            if (holds(layout.format, i, j, n)) text += " " + token_at(i, j);
        text += "\n";
    }
    return text + ";\nEND;\n";
}

void expect_read_matrix(msakit_test::Reader reader, const std::string &text, const Matrix &want) {
    const msakit_test::ReadResult read(reader, text);
    ASSERT_EQ(static_cast<size_t>(read->seqnum), want.size());
    EXPECT_EQ(first_difference(matrix_of(read.get()), want), "");
}

TEST(DistanceMirror, ReadersFillTheOtherHalfForEveryLayoutAndSize) {
    for (const Layout &layout : kTriangles)
        for (const int n : kSizes) {
            // One taxon in PHYLIP is a square matrix of its diagonal.
            if (n > 1) {
                SCOPED_TRACE("readphylipd, layout " + std::to_string(layout.format) + ", " +
                             std::to_string(n) + " taxa");
                expect_read_matrix(readphylipd, phylip_text(layout.format, n),
                                   expected_matrix(layout.format, n));
            }
            SCOPED_TRACE("readnexd, layout " + std::to_string(layout.format) + ", " +
                         std::to_string(n) + " taxa");
            expect_read_matrix(readnexd, nexus_text(layout, n), expected_matrix(layout.format, n));
        }
}

// Past 16 MB of matrix (1,449 taxa) the readers mirror on MSAKIT_THREADS threads, band by band
// while the rows are read: every triangle, both readers.
TEST(DistanceMirror, LargeMatricesReadTheSameOnAnyThreadCount) {
    const int n = 1501;
    for (const Layout &layout : kTriangles) {
        const std::string phylip = phylip_text(layout.format, n);
        const std::string nexus = nexus_text(layout, n);
        const Matrix want = expected_matrix(layout.format, n);
        for (const int threads : kThreadCounts) {
            SCOPED_TRACE("layout " + std::to_string(layout.format) + ", " +
                         std::to_string(threads) + " threads");
            const msakit_test::ThreadSetting setting(threads);
            expect_read_matrix(readphylipd, phylip, want);
            expect_read_matrix(readnexd, nexus, want);
        }
    }
}

}  // namespace

namespace {

// The text with the first occurrence of `token` (between blanks) replaced by "x".
std::string with_bad_value(std::string text, const std::string &token) {
    const size_t at = text.find(" " + token + " ");
    text.replace(at + 1, token.size(), "x");
    return text;
}

}  // namespace

// A large matrix refused far into its rows while the bands already read are being mirrored on
// threads: the report of the checked call, for any thread count.
TEST(DistanceMirror, LargeMatricesRefusedMidwayReportOnAnyThreadCount) {
    const int n = 1501;
    const Layout lower = kTriangles[2];
    const std::string bad = token_at(1000, 5);
    const std::string phylip = with_bad_value(phylip_text(lower.format, n), bad);
    const std::string nexus = with_bad_value(nexus_text(lower, n), bad);
    for (const int threads : kThreadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const msakit_test::ThreadSetting setting(threads);
        msakit_test::expect_checked_refusal(
            "phylip-distances", phylip, "big.dist",
            "\n ERROR163: PHYLIP distance file \"%s\": value 6 of row 1001 (\"t1000\", line "
            "1002) is \"x\", expected a number \n\n",
            163);
        msakit_test::expect_checked_refusal(
            "nexus-distances", nexus, "big.nex",
            "\n ERROR145: NEXUS file \"%s\": value 6 of row 1001 (\"t1000\") of its DISTANCES "
            "matrix is \"x\", expected a number \n\n",
            145);
    }
}
