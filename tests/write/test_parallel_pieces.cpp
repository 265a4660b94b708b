// The ordered formatting of pieces on several threads, on its own: every item once and in
// order whatever the threads, also when the other threads are slow (the writing thread then
// formats their pieces itself and drops their copies) or fail, and the cut into pieces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "support.h"
#include "write/output.h"
#include "write/parallel_lines.h"

namespace {

// Item i's bytes: its number and a run of one letter, 20,000 bytes in all.
constexpr int kItems = 400;  // 8 MB, well over the threshold of the threads
constexpr size_t kItemBytes = 20000;

std::string item_text(int i) {
    std::string text = std::to_string(i) + ":";
    text.resize(kItemBytes - 1, static_cast<char>('a' + i % 26));
    return text + "\n";
}

std::string expected_text() {
    std::string text;
    for (int i = 0; i < kItems; ++i) text += item_text(i);
    return text;
}

// Formats every item into a piece held in memory; slow(i) on a thread other than the calling
// one sleeps before item i.
template <class Slow>
std::string formatted(Slow &&slow) {
    const std::thread::id caller = std::this_thread::get_id();
    msakit::OutputFile out;
    out.collect(1024);
    const msakit::OutputPieces pieces =
        msakit::cut_into_pieces(kItems, [](int) { return kItemBytes; });
    msakit::write_pieces_in_order(out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
        for (int i = first; i < last; ++i) {
            if (std::this_thread::get_id() != caller && slow(i))
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const std::string text = item_text(i);
            sink.write(text.data(), text.size());
        }
    });
    return std::string(out.data(), out.size());
}

}  // namespace

TEST(ParallelPieces, EveryItemOnceAndInOrder) {
    const std::string expected = expected_text();
    for (const char *count : {"1", "2", "4", "8", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + (count == nullptr ? "(unset)" : count));
        const msakit_test::ThreadSetting threads(count);
        EXPECT_TRUE(formatted([](int) { return false; }) == expected);
        // Other threads that stall on some pieces, or on all: the writing takes those over.
        EXPECT_TRUE(formatted([](int i) { return i % 7 == 3; }) == expected);
        EXPECT_TRUE(formatted([](int) { return true; }) == expected);
    }
}

TEST(ParallelPieces, AFailedPieceIsThrownOnTheCallingThread) {
    for (const char *count : {"1", "4"}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + count);
        const msakit_test::ThreadSetting threads(count);
        msakit::OutputFile out;
        out.collect(1024);
        const msakit::OutputPieces pieces =
            msakit::cut_into_pieces(kItems, [](int) { return kItemBytes; });
        EXPECT_THROW(
            msakit::write_pieces_in_order(out, pieces,
                                          [&](int first, int last, msakit::OutputFile &sink) {
                                              for (int i = first; i < last; ++i) {
                                                  if (i == 250) throw std::bad_alloc();
                                                  sink.write(item_text(i).data(), kItemBytes);
                                              }
                                          }),
            std::bad_alloc);
        // What came before the failed piece was written, in order.
        EXPECT_EQ(std::string(out.data(), out.size()), expected_text().substr(0, out.size()));
    }
}

TEST(ParallelPieces, CutIntoPiecesOfAboutAMegabyte) {
    // Items of 300 KB: three to a piece. One item larger than a piece stands alone. No items:
    // one empty piece.
    const msakit::OutputPieces even =
        msakit::cut_into_pieces(10, [](int) { return size_t{300} << 10; });
    EXPECT_EQ(even.starts, (std::vector<int>{0, 3, 6, 9, 10}));
    EXPECT_EQ(even.bytes, size_t{3000} << 10);
    const msakit::OutputPieces large =
        msakit::cut_into_pieces(4, [](int i) { return i == 1 ? size_t{5} << 20 : size_t{100}; });
    EXPECT_EQ(large.starts, (std::vector<int>{0, 1, 2, 4}));
    const msakit::OutputPieces none = msakit::cut_into_pieces(0, [](int) { return size_t{1}; });
    EXPECT_EQ(none.starts, (std::vector<int>{0, 0}));
    EXPECT_EQ(none.bytes, 0u);
}
