// Output formatted by a few threads at once and written in its order: the pieces (a run of
// blocks, of rows, of matrix lines) of the writers, which need nothing but the record and what
// the writer laid out before them; and the passes over the rows that come before (lengths,
// checksums, data type counts), row ranges at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "write/output.h"

namespace msakit {

// Below this much output the pieces are formatted on the calling thread alone.
inline constexpr size_t kParallelOutputBytes = size_t{4} << 20;

// The output of a writer's items (blocks, rows) cut into runs of consecutive items of about
// kPieceBytes each: starts holds the first item of every run and then the item count; bytes
// the approximate size of them all.
inline constexpr size_t kPieceBytes = size_t{1} << 20;
struct OutputPieces {
    std::vector<int> starts;
    size_t bytes = 0;
    // The pieces copy the rows nearly as they stand (A2M, FASTA, Stockholm): formatting one
    // costs no more than writing it, so other threads only add a copy, and they format on the
    // calling thread alone unless MSAKIT_THREADS asks for more (bench_write, 100 MB to a file on
    // 4 threads against one: Stockholm 798 against 1,118 MB/s, FASTA 844 against 936).
    bool copies = false;
};

// Cuts items 0 .. count-1, item i being about item_bytes(i) bytes of output.
template <class ItemBytes>
OutputPieces cut_into_pieces(int count, ItemBytes &&item_bytes) {
    OutputPieces pieces;
    pieces.starts.push_back(0);
    size_t in_piece = 0;
    for (int i = 0; i < count; ++i) {
        const size_t bytes = item_bytes(i);
        if (in_piece > 0 && in_piece + bytes > kPieceBytes) {
            pieces.starts.push_back(i);
            in_piece = 0;
        }
        in_piece += bytes;
        pieces.bytes += bytes;
    }
    pieces.starts.push_back(std::max(count, 0));
    return pieces;
}

// Writes the items to out in order: format(first, last, sink) puts items first .. last-1 into
// sink. Below kParallelOutputBytes, or on one thread (MSAKIT_THREADS=1), it is called once with
// every item and out itself as the sink, which is the single-thread writer as it stands; else
// once per piece, on up to 4 threads (MSAKIT_THREADS when set, else no more than the host's
// idle cores allow), each piece into a sink of its own that this thread then writes to out, or
// straight into out when this thread formats the piece itself. format must report nothing and
// change nothing shared (it runs on other threads); a failure to grow a piece (std::bad_alloc) is
// thrown here, on the calling thread, as are the failures of out. The bytes are the same whatever
// the threads.
void write_pieces_in_order(OutputFile &out, const OutputPieces &pieces,
                           const std::function<void(int, int, OutputFile &)> &format);

// Calls work(first, last) for consecutive ranges of items 0 .. count-1 that together cover them
// once, bytes being about what all items read: on the calling thread alone (one range) below
// kParallelOutputBytes or with MSAKIT_THREADS=1, else on up to work_threads() threads (no more
// than the host's idle cores allow unless MSAKIT_THREADS is set). Each
// range must write only what belongs to its items, so that the results are the same whatever
// the threads; an exception of work is rethrown here once every thread has finished.
void run_in_parallel(int count, size_t bytes, const std::function<void(int, int)> &work);

}  // namespace msakit
