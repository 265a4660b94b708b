// The library's parallel pieces: every index of a range is worked on exactly once whatever the
// thread count, and rows given their pages on several threads keep their bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/threads.h"
#include "support.h"

namespace {

TEST(Pieces, EveryIndexOnceForAnyNumberOfThreads) {
    for (int threads : {1, 2, 3, 8}) {
        for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", size " + std::to_string(size));
            std::vector<std::atomic<int>> seen(size);
            msakit::Pieces pieces(threads);
            pieces.read(size, [&](size_t, size_t first, size_t last) {
                for (size_t i = first; i < last; ++i) ++seen[i];
            });
            for (size_t i = 0; i < size; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
        }
    }
}

// Zeroed buffers of odd sizes, at odd addresses, together above the size that starts threads:
// touching their pages leaves every byte zero and writes nothing outside them (the guards).
TEST(FreshPages, ZeroedRowsStayZeroedAndNothingAroundThemIsWritten) {
    constexpr size_t kRows = 700;
    constexpr size_t kBytes = 30011;  // 21 MB together, above kFreshPagesBytes
    static_assert(kRows * kBytes >= msakit::kFreshPagesBytes);
    for (const char *threads : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        msakit_test::ThreadSetting setting(threads);
        std::vector<char *> blocks(kRows);
        std::vector<char *> rows(kRows);
        msakit::FreshPages pages(kRows * kBytes);
        for (size_t i = 0; i < kRows; ++i) {
            blocks[i] = static_cast<char *>(std::malloc(kBytes + 4 + i % 5));
            ASSERT_NE(blocks[i], nullptr);
            blocks[i][0] = 'g';
            rows[i] = blocks[i] + 1 + i % 3;
            std::fill(rows[i], rows[i] + kBytes, '\0');
            rows[i][kBytes] = 'g';
        }
        pages.touch(rows.data(), kRows, kBytes);
        for (size_t i = 0; i < kRows; ++i) {
            EXPECT_EQ(blocks[i][0], 'g');
            EXPECT_EQ(rows[i][kBytes], 'g');
            EXPECT_EQ(std::count(rows[i], rows[i] + kBytes, '\0'), static_cast<long>(kBytes));
            std::free(blocks[i]);
        }
    }
}

}  // namespace
