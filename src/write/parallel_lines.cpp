// Formatting output on a few threads: the work is cut into consecutive pieces, which the
// threads take in order and this thread writes in order as they finish; at most a few pieces
// per thread wait in memory. On one thread the writer formats straight into its output (for a
// memory destination, the caller's buffer), with no piece copied.
#include "write/parallel_lines.h"

#include "records/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace msakit {

namespace {

// The alignment writers' pieces are copies more than computation: a thread formats about as
// fast as the writing thread writes, so a few keep it busy, and more would only take cores
// from it on a busy host.
constexpr int kPieceThreadsMost = 4;

// The threads for the alignment writers' pieces and passes over the rows, at most `most`:
// MSAKIT_THREADS when it is set (the tool's -j sets it); else no more than the cores the host
// leaves idle, by its load average, and this thread. Other threads only pay where they really
// run beside this one: on a host whose cores were all busy they took longer than one thread
// (bench_write, 100 MB CLUSTAL to a file at a load of 20 on 15 cores: 265 ms on 4 threads,
// 184 ms on one).
int threads_beside(int most) {
    const char *setting = std::getenv("MSAKIT_THREADS");
    most = std::min(work_threads(), most);
    if (setting != nullptr && *setting != '\0') return most;
    double load = 0;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores <= 0 || getloadavg(&load, 1) != 1) return most;
    const int idle = cores - static_cast<int>(std::ceil(load));
    return std::clamp(idle + 1, 1, most);
}

// How long this thread waits for a piece another thread is formatting before it formats the
// piece itself: twice the time the pieces so far took the other threads (at least kPatienceLeast;
// kPatienceFirst before any is done). A thread that has taken a piece may not run for
// milliseconds on a busy host; the writing does not wait much longer than a piece takes.
constexpr std::chrono::microseconds kPatienceLeast{500};
constexpr std::chrono::milliseconds kPatienceFirst{20};

// Formats pieces 0 .. piece_count-1 on `threads` threads, this one among them, and writes them
// in order. The other threads take pieces in order, each formatting into a Piece of its own
// (make_piece()) that waits in a slot until written, never more than `window` pieces ahead of
// the writing. This thread writes the next piece in order (write(piece)) when it is finished;
// when it is not taken, or not finished within the patience, this thread formats it straight into
// the output itself (direct(piece), no copy) and the other thread's copy, should it finish, is
// dropped: both hold the same bytes. So the writing never waits long, and with no other thread
// running this is the work on one thread. A failure of another thread is rethrown here when its
// piece's turn comes (unless this thread formatted the piece itself); a failure here stops the
// others, which are joined before it unwinds further.
template <class Piece, class MakePiece, class Format, class Direct, class Write>
void format_in_order(int piece_count, int threads, int window, MakePiece &&make_piece,
                     Format &&format_piece, Direct &&direct, Write &&write) {
    struct Slot {
        std::unique_ptr<Piece> piece;
        int number = -1;  // the piece it holds, when ready
        bool ready = false;
        std::exception_ptr failure;
    };
    std::vector<Slot> slots(static_cast<size_t>(window));
    std::mutex lock;
    // `done` wakes this thread for a finished piece, `room` another thread for room in the
    // window: only a thread that can go on is woken.
    std::condition_variable done;
    std::condition_variable room;
    int next_piece = 0;   // the next piece to be taken by another thread
    int written = 0;      // the pieces written so far
    int formatting = -1;  // the piece this thread is formatting itself
    using Clock = std::chrono::steady_clock;
    Clock::duration format_time{0};  // what the pieces finished by other threads took
    int timed = 0;
    bool stopping = false;
    const auto work = [&] {
        // Each thread formats into a piece of its own, swapped into the slot when done: pieces
        // side by side would share cache lines with every append.
        std::unique_ptr<Piece> own;
        std::unique_lock<std::mutex> held(lock);
        while (!stopping && next_piece < piece_count) {
            if (next_piece >= written + window) {
                room.wait(held);
                continue;
            }
            const int piece = next_piece++;
            held.unlock();
            std::exception_ptr failure;
            const Clock::time_point began = Clock::now();
            try {
                if (own == nullptr) own = make_piece();
                format_piece(piece, *own);
            } catch (...) {
                failure = std::current_exception();
            }
            const Clock::duration took = Clock::now() - began;
            held.lock();
            format_time += took;
            ++timed;
            if (piece < written || piece == formatting) continue;  // written already
            Slot &slot = slots[static_cast<size_t>(piece % window)];
            slot.piece.swap(own);
            slot.number = piece;
            slot.failure = failure;
            slot.ready = true;
            if (piece == written) done.notify_one();
            if (failure) break;
        }
    };
    std::vector<std::thread> workers;
    struct Join {
        std::vector<std::thread> &workers;
        std::mutex &lock;
        std::condition_variable &room;
        bool &stopping;
        ~Join() {
            {
                const std::lock_guard<std::mutex> held(lock);
                stopping = true;
            }
            room.notify_all();
            for (std::thread &worker : workers) worker.join();
        }
    } join{workers, lock, room, stopping};
    for (int t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // no thread to be had: this one formats the pieces left
        }
    }
    std::unique_lock<std::mutex> held(lock);
    while (written < piece_count) {
        Slot &slot = slots[static_cast<size_t>(written % window)];
        const auto finished = [&] { return slot.ready && slot.number == written; };
        if (!finished() && next_piece > written) {
            const Clock::duration patience =
                timed == 0 ? Clock::duration(kPatienceFirst)
                           : std::max<Clock::duration>(2 * format_time / timed, kPatienceLeast);
            done.wait_for(held, patience, finished);
        }
        if (finished()) {
            held.unlock();
            if (slot.failure) std::rethrow_exception(slot.failure);
            write(*slot.piece);
            held.lock();
            slot.ready = false;
        } else {
            if (next_piece == written) ++next_piece;
            formatting = written;
            held.unlock();
            direct(written);
            held.lock();
            formatting = -1;
        }
        ++written;
        room.notify_one();
    }
}

}  // namespace

void write_pieces_in_order(OutputFile &out, const OutputPieces &pieces,
                           const std::function<void(int, int, OutputFile &)> &format) {
    const int piece_count = static_cast<int>(pieces.starts.size()) - 1;
    if (piece_count <= 0) return;
    const char *setting = std::getenv("MSAKIT_THREADS");
    const bool asked = setting != nullptr && *setting != '\0';
    const int threads =
        pieces.bytes < kParallelOutputBytes || piece_count == 1 || (pieces.copies && !asked)
            ? 1
            : std::min(threads_beside(kPieceThreadsMost), piece_count);
    out.expect(pieces.bytes);
    if (threads == 1) {
        format(pieces.starts.front(), pieces.starts.back(), out);
        return;
    }
    // Two pieces ahead per thread keep the writing busy, and no more than (window + threads)
    // pieces are held in memory.
    const int window = 2 * threads;
    const auto make_piece = [] {
        auto piece = std::make_unique<OutputFile>();
        piece->collect(kPieceBytes + kPieceBytes / 4);
        return piece;
    };
    const auto items = [&](int piece, OutputFile &sink) {
        format(pieces.starts[static_cast<size_t>(piece)],
               pieces.starts[static_cast<size_t>(piece) + 1], sink);
    };
    format_in_order<OutputFile>(
        piece_count, threads, window, make_piece,
        [&](int piece, OutputFile &sink) {
            sink.clear();
            items(piece, sink);
        },
        [&](int piece) { items(piece, out); },
        [&](const OutputFile &sink) { out.write_unbuffered(sink.data(), sink.size()); });
}

void run_in_parallel(int count, size_t bytes, const std::function<void(int, int)> &work) {
    if (count <= 0) return;
    const size_t item_bytes = std::max<size_t>(bytes / static_cast<size_t>(count), 1);
    const int per_range =
        static_cast<int>(std::clamp<size_t>(kPieceBytes / item_bytes, 1, size_t{1} << 20));
    const int ranges = (count - 1) / per_range + 1;
    const int threads =
        bytes < kParallelOutputBytes ? 1 : std::min(threads_beside(kWorkThreadsMax), ranges);
    if (threads == 1) {
        work(0, count);
        return;
    }
    std::atomic<int> next{0};
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    const auto run = [&](int thread) {
        try {
            for (int range = next++; range < ranges; range = next++) {
                const int first = range * per_range;
                work(first, std::min(count, first + per_range));
            }
        } catch (...) {
            failures[static_cast<size_t>(thread)] = std::current_exception();
            next = ranges;  // the others stop after their range
        }
    };
    {
        std::vector<std::jthread> workers;
        for (int t = 1; t < threads; ++t) {
            try {
                workers.emplace_back(run, t);
            } catch (const std::system_error &) {
                break;  // no thread to be had: this one takes the ranges left
            }
        }
        run(0);
    }
    for (const std::exception_ptr &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace msakit
