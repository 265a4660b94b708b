// A large PHYLIP distance matrix (16 MB of values or more) read on several threads has its rows
// faulted in beside the reading and not zeroed first: every value must still be written, so
// these tests read over a heap whose free memory holds garbage, in every layout, for both name
// rules and after readings that stop early, and compare with the zeroed rows of one thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "distance_layouts.h"
#include "msakit.h"
#include "read/phylip_distances.h"
#include "read_fixture.h"
#include "support.h"

namespace {

using msakit_test::Matrix;

// 1,501 taxa: 18 MB of values, past the size that takes the threads.
constexpr int kTaxa = 1501;
const int kThreadCounts[] = {1, 2, 8};
const int kLayouts[] = {MSA_DIST_SQUARE, MSA_DIST_UPPER, MSA_DIST_UPPER_DIAGONAL, MSA_DIST_LOWER,
                        MSA_DIST_LOWER_DIAGONAL};

// While it lives, the heap's free memory below a block kept allocated holds 0xff bytes (a NaN
// in every double) in blocks of a matrix row's size: the rows allocated next come from it.
class GarbageHeap {
public:
    explicit GarbageHeap(size_t row_bytes) {
        std::vector<void *> blocks;
        for (int i = 0; i < kTaxa + 64; ++i) {
            void *block = std::malloc(row_bytes);
            if (block == nullptr) break;
            std::memset(block, 0xff, row_bytes);
            blocks.push_back(block);
        }
        top_ = std::malloc(64);  // keeps the freed blocks from going back to the system
        for (void *block : blocks) std::free(block);
    }
    ~GarbageHeap() { std::free(top_); }
    GarbageHeap(const GarbageHeap &) = delete;
    GarbageHeap &operator=(const GarbageHeap &) = delete;

private:
    void *top_ = nullptr;
};

// Row i, column j's value as written: unique to the cell, short enough for the value runs.
std::string token_at(int i, int j) {
    char token[32];
    std::snprintf(token, sizeof token, "%.4f", i * 0.5 + j * 0.0001);
    return token;
}
double value_at(int i, int j) { return std::strtod(token_at(i, j).c_str(), nullptr); }

// The layout's file; names are "t<i>" padded to ten characters, or, relaxed, longer than ten.
std::string phylip_text(int format, bool long_names, int n = kTaxa) {
    return msakit_test::phylip_layout_text(format, n, token_at, long_names);
}
Matrix expected_matrix(int format, int n = kTaxa) {
    return msakit_test::layout_matrix(format, n, value_at);
}

// Where the record's matrix first differs from want, bit for bit ("" when nowhere).
std::string first_difference(const MSA *msa, const Matrix &want) {
    if (static_cast<size_t>(msa->seqnum) != want.size())
        return "holds " + std::to_string(msa->seqnum) + " taxa";
    for (size_t i = 0; i < want.size(); ++i)
        if (std::memcmp(msa->dist[i], want[i].data(), want[i].size() * sizeof(double)) != 0)
            for (size_t j = 0; j < want[i].size(); ++j)
                if (std::memcmp(&msa->dist[i][j], &want[i][j], sizeof(double)) != 0) {
                    char cell[128];
                    std::snprintf(cell, sizeof cell, "row %zu column %zu: %a, expected %a", i, j,
                                  msa->dist[i][j], want[i][j]);
                    return cell;
                }
    return "";
}

void expect_read_over_garbage(const std::string &text, const Matrix &want) {
    for (const int threads : kThreadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const msakit_test::ThreadSetting setting(threads);
        const GarbageHeap garbage(kTaxa * sizeof(double));
        const msakit_test::ReadResult read(readphylipd, text);
        EXPECT_EQ(first_difference(read.get(), want), "");
    }
}

// Every layout but the square is read after readings of the layouts before it that stop in
// the first rows: what they stored must be gone, and every other value written.
TEST(PhylipDistancePages, EveryLayoutReadsOverGarbageOnAnyThreadCount) {
    for (const int format : kLayouts) {
        SCOPED_TRACE("layout " + std::to_string(format));
        expect_read_over_garbage(phylip_text(format, false), expected_matrix(format));
    }
}

// Names of more than ten characters: every strict reading stops in row 1 first.
TEST(PhylipDistancePages, RelaxedNamesReadOverGarbageOnAnyThreadCount) {
    for (const int format : {MSA_DIST_SQUARE, MSA_DIST_LOWER, MSA_DIST_UPPER_DIAGONAL}) {
        SCOPED_TRACE("layout " + std::to_string(format));
        expect_read_over_garbage(phylip_text(format, true), expected_matrix(format));
    }
}

// A strict reading that fits but whose names may hold a value ('t1 0.12345' cut by the
// field's end) is read whole, cleared, and read again once no relaxed reading fits.
TEST(PhylipDistancePages, AStrictReadingReadTwiceReadsOverGarbage) {
    std::string text = phylip_text(MSA_DIST_LOWER, false);
    // Row 1's name field "t1" becomes "t1 0.12345", which holds what looks like a value.
    const std::string row1 = "\nt1        ";
    const size_t at = text.find(row1);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, row1.size(), "\nt1 0.12345");
    Matrix want = expected_matrix(MSA_DIST_LOWER);
    expect_read_over_garbage(text, want);
}

// A file of 16 MB or more has its pages faulted in on helpers ahead of the first walk over it:
// 1,600 taxa, square (18 MB of text), on any thread count.
TEST(PhylipDistancePages, ALargeFileReadsAlikeOnAnyThreadCount) {
    const int n = 1600;
    const std::string text = phylip_text(MSA_DIST_SQUARE, false, n);
    ASSERT_GE(text.size(), size_t{16} << 20);
    const Matrix want = expected_matrix(MSA_DIST_SQUARE, n);
    for (const int threads : kThreadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const msakit_test::ThreadSetting setting(threads);
        const msakit_test::ReadResult read(readphylipd, text);
        EXPECT_EQ(first_difference(read.get(), want), "");
    }
}

// Loads of several large matrices one after another, each freed before the next, in both
// orders of sizes: the later ones take pages the heap kept or fresh ones alike.
TEST(PhylipDistancePages, MatricesLoadedOneAfterAnotherReadAlike) {
    const std::string lower = phylip_text(MSA_DIST_LOWER, false);
    const std::string square = phylip_text(MSA_DIST_SQUARE, false);
    const Matrix want_lower = expected_matrix(MSA_DIST_LOWER);
    const Matrix want_square = expected_matrix(MSA_DIST_SQUARE);
    const msakit_test::ThreadSetting setting(8);
    for (int round = 0; round < 2; ++round) {
        {
            const msakit_test::ReadResult read(readphylipd, round == 0 ? lower : square);
            EXPECT_EQ(first_difference(read.get(), round == 0 ? want_lower : want_square), "");
        }
        const msakit_test::ReadResult read(readphylipd, round == 0 ? square : lower);
        EXPECT_EQ(first_difference(read.get(), round == 0 ? want_square : want_lower), "");
    }
}

}  // namespace
