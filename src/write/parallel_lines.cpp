// Formatting lines on a few threads: the lines are cut into consecutive pieces of about 512 KB
// of output, which the threads take in order and this thread writes in order as they finish;
// at most two pieces per thread wait in memory. bench/bench_write.cpp, 3,000-taxon NEXUS
// distances (50 MB): 8 threads 182-216 ms against 275-307 ms on one, measured on a host whose
// cores were all busy (the user cycles of the work are the same either way).
#include "write/parallel_lines.h"

#include "records/threads.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace msakit {

namespace {

constexpr size_t kPieceBytes = size_t{512} << 10;

}  // namespace

void write_lines_in_order(OutputFile &out, int count, size_t expected_bytes,
                          const std::function<void(int, std::string &)> &format) {
    if (count <= 0) return;
    const int threads = expected_bytes < kParallelOutputBytes ? 1 : work_threads();
    const size_t line_bytes = std::max<size_t>(expected_bytes / static_cast<size_t>(count), 1);
    const int lines_per_piece =
        static_cast<int>(std::clamp<size_t>(kPieceBytes / line_bytes, 1, size_t{1} << 20));
    const int piece_count = (count - 1) / lines_per_piece + 1;
    const auto format_piece = [&](int piece, std::string &text) {
        text.clear();
        const int first = piece * lines_per_piece;
        const int last = std::min(count, first + lines_per_piece);
        for (int line = first; line < last; ++line) format(line, text);
    };
    if (threads == 1) {
        std::string text;
        for (int piece = 0; piece < piece_count; ++piece) {
            format_piece(piece, text);
            out.write(text.data(), text.size());
        }
        return;
    }
    // Pieces are handed out in order; a slot holds a finished piece until this thread has
    // written it, and no thread runs more than `window` pieces ahead of the writing.
    const int window = 2 * threads;
    struct Slot {
        std::string text;
        bool ready = false;
        std::exception_ptr failure;
    };
    std::vector<Slot> slots(static_cast<size_t>(window));
    std::mutex lock;
    std::condition_variable changed;
    int next_piece = 0;
    int written = 0;
    bool stopping = false;
    const auto work = [&] {
        // Each thread formats into text of its own, handed over to the slot when the piece is
        // done: strings side by side in one array would share cache lines with every append.
        std::string text;
        std::unique_lock<std::mutex> held(lock);
        while (!stopping && next_piece < piece_count) {
            if (next_piece >= written + window) {
                changed.wait(held);
                continue;
            }
            const int piece = next_piece++;
            Slot &slot = slots[static_cast<size_t>(piece % window)];
            held.unlock();
            std::exception_ptr failure;
            try {
                format_piece(piece, text);
            } catch (...) {
                failure = std::current_exception();
            }
            held.lock();
            slot.text.swap(text);
            slot.failure = failure;
            slot.ready = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    {
        // Should the writing fail, the workers are told to stop and joined before the report
        // unwinds further.
        struct Join {
            std::vector<std::thread> &workers;
            std::mutex &lock;
            std::condition_variable &changed;
            bool &stopping;
            ~Join() {
                {
                    const std::lock_guard<std::mutex> held(lock);
                    stopping = true;
                }
                changed.notify_all();
                for (std::thread &worker : workers) worker.join();
            }
        } join{workers, lock, changed, stopping};
        for (int t = 0; t < threads; ++t) workers.emplace_back(work);
        for (; written < piece_count;) {
            Slot &slot = slots[static_cast<size_t>(written % window)];
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [&] { return slot.ready; });
            }
            if (slot.failure) std::rethrow_exception(slot.failure);
            out.write(slot.text.data(), slot.text.size());
            {
                const std::lock_guard<std::mutex> held(lock);
                slot.ready = false;
                ++written;
            }
            changed.notify_all();
        }
    }
}

}  // namespace msakit
