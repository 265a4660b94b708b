// The ordered formatting of pieces on several threads, on its own: every item once and in
// order whatever the threads, also when the other threads are slow (the writing thread then
// formats their pieces itself and drops their copies) or fail, and the cut into pieces (of
// items, and of blocks into runs of rows).
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "write/blocks.h"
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

// The cut of a blocked writer's lines: a block of up to 2 MB is one part; a larger one is cut
// into the same runs of rows of about 1 MB in every block, deleted rows counting nothing, and
// each part knows the shortest written row before its rows (where CLUSTAL ends a block).
TEST(ParallelPieces, BlocksCutIntoRunsOfRows) {
    constexpr int kRows = 30000;
    MSA *msa = MSAinit();
    MSAalloc(msa, kRows, 4, 16);
    std::vector<int> lengths(kRows, 4);
    lengths[5000] = 1;
    lengths[20000] = 0;
    msa->deleted[20000] = 1;  // left out: its length does not count
    const std::vector<int> marks(kRows, 0);

    const msakit::BlockParts small(msa, marks.data(), lengths, 3, 60);  // 1.8 MB a block
    EXPECT_TRUE(small.whole_blocks());
    EXPECT_EQ(small.count(), 3);
    EXPECT_EQ(small[2].first_row, 0);
    EXPECT_EQ(small[2].end_row, kRows);

    // 100 bytes a line: 3 MB a block, runs of 10,485 written rows.
    const msakit::BlockParts large(msa, marks.data(), lengths, 3, 100);
    ASSERT_FALSE(large.whole_blocks());
    EXPECT_EQ(large.count(), 9);
    const msakit::BlockParts::Part fifth = large[4];  // block 1, its second run
    EXPECT_EQ(fifth.block, 1);
    EXPECT_EQ(fifth.first_row, 10485);
    EXPECT_EQ(fifth.end_row, 20971);  // the deleted row 20000 takes no room
    EXPECT_FALSE(fifth.starts_block);
    EXPECT_FALSE(fifth.ends_block);
    EXPECT_EQ(fifth.shortest_before, 1);
    EXPECT_TRUE(large[3].starts_block);
    EXPECT_EQ(large[3].shortest_before, LLONG_MAX);
    EXPECT_TRUE(large[8].ends_block);
    EXPECT_EQ(large[8].end_row, kRows);
    const msakit::OutputPieces pieces = large.pieces([](int) { return size_t{3} << 20; });
    EXPECT_EQ(pieces.starts.size(), 10u);  // a piece a part
    MSAdestroy(&msa);
}
