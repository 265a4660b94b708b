// How many threads the library's parallel work may use (the A2M readers' pieces, the distance
// writers' lines, the readers' fresh row pages): one setting for every part, so MSAKIT_THREADS
// and the tool's -j mean the same everywhere; and the pieces that work runs in.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace msakit {

// The most threads any parallel work uses.
inline constexpr int kWorkThreadsMax = 8;

// MSAKIT_THREADS when it holds a whole number from 1 up (at most kWorkThreadsMax), else the
// hardware threads, at most kWorkThreadsMax.
int work_threads();

// Threads that work on consecutive pieces of a range (of a text, of rows), this thread among
// them; the pieces depend on the thread count only, so what they make is the same whatever the
// threads. The helpers start first and wait, because glibc keeps
// a thread's bookkeeping, allocated as it starts, on the heap for as long as its stack stays
// cached: a block above the rows would keep their memory from going back to the system when
// the record is freed. When the system has no thread to spare, the pieces are fewer and larger.
class Pieces {
public:
    explicit Pieces(int threads) {
        try {
            helpers_.reserve(static_cast<size_t>(std::max(threads, 1) - 1));
            for (size_t piece = 1; piece < static_cast<size_t>(std::max(threads, 1)); ++piece)
                helpers_.emplace_back([this, piece] { wait_and_read(piece); });
        } catch (...) {
            // No memory or no thread to spare: fewer pieces.
        }
    }
    Pieces(const Pieces &) = delete;
    Pieces &operator=(const Pieces &) = delete;
    // Helpers still waiting (the record could not be sized) leave without work.
    ~Pieces() { finish(); }

    // How many pieces read() cuts: one per thread that started, this one included.
    size_t count() const { return helpers_.size() + 1; }
    // Runs work on every piece of [0, size) and returns when all are read. Once only; work must
    // not report or throw.
    // work(piece, first, last) is called by reference, never copied: nothing is allocated here
    // (a block freed above the rows would keep them from going back to the system too).
    template <class Work>
    void read(size_t size, const Work &work) {
        {
            const std::lock_guard<std::mutex> held(lock_);
            size_ = size;
            context_ = &work;
            call_ = [](const void *context, size_t piece, size_t first, size_t last) {
                (*static_cast<const Work *>(context))(piece, first, last);
            };
        }
        go_.notify_all();
        work(0, 0, piece_start(1));
        finish();
    }

private:
    size_t piece_start(size_t piece) const { return size_ * piece / count(); }
    void wait_and_read(size_t piece) {
        std::unique_lock<std::mutex> held(lock_);
        go_.wait(held, [this] { return call_ != nullptr || stopping_; });
        if (call_ == nullptr) return;
        held.unlock();
        call_(context_, piece, piece_start(piece), piece_start(piece + 1));
    }
    void finish() {
        {
            const std::lock_guard<std::mutex> held(lock_);
            stopping_ = true;
        }
        go_.notify_all();
        for (std::thread &helper : helpers_)
            if (helper.joinable()) helper.join();
    }

    std::vector<std::thread> helpers_;
    std::mutex lock_;
    std::condition_variable go_;
    const void *context_ = nullptr;
    void (*call_)(const void *context, size_t piece, size_t first, size_t last) = nullptr;
    size_t size_ = 0;
    bool stopping_ = false;
};

// Rows the caller is about to fill, given their fresh pages by several threads at once: most of
// filling a large record on one thread is the system handing out its pages one fault at a time,
// and faults on several cores run in parallel. Started before the rows are allocated (the
// threads' bookkeeping then lies below them on the heap); touch() writes a zero to every page
// of every buffer, which keeps zeroed buffers zeroed and leaves the others' bytes as undefined
// as they were. Below kFreshPagesBytes, or on one thread, nothing is done: the caller's own
// writes fault the pages in.
inline constexpr size_t kFreshPagesBytes = size_t{16} << 20;
class FreshPages {
public:
    // bytes: what the rows will take. Callers give it only when the input holds the data that
    // fills them (a declared size alone must never make memory resident).
    explicit FreshPages(size_t bytes);
    FreshPages(const FreshPages &) = delete;
    FreshPages &operator=(const FreshPages &) = delete;
    // Once, before anything is written to the buffers (rows of residues, rows of distances).
    template <class T>
    void touch(T *const *buffers, size_t count, size_t bytes_each) {
        if (!worth_it_ || bytes_each == 0) return;
        pieces_.read(count, [&](size_t, size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) touch_buffer(buffers[i], bytes_each);
        });
    }

    // Zeroes every byte of every buffer (rows left unset by their allocation), on the threads
    // when they are worth it, else on this one.
    template <class T>
    void zero(T *const *buffers, size_t count, size_t bytes_each) {
        if (!worth_it_) {
            for (size_t i = 0; i < count; ++i) std::memset(buffers[i], 0, bytes_each);
            return;
        }
        pieces_.read(count, [&](size_t, size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) std::memset(buffers[i], 0, bytes_each);
        });
    }

private:
    static void touch_buffer(void *buffer, size_t bytes);
    Pieces pieces_;
    bool worth_it_;
};

}  // namespace msakit
