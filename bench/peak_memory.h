// Peak memory of one piece of work, measured in a forked child: anonymous memory (the record,
// not the mapped file's pages) and all resident memory as /usr/bin/time's %M counts it, each
// less what the child started with, reported as multiples of a size.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace msakit_bench {

// Resident and file-backed (shared) pages of this process, from /proc/self/statm.
struct Resident {
    long total = 0;
    long anonymous = 0;
};

inline Resident resident_now(int statm) {
    char text[128];
    const ssize_t got = pread(statm, text, sizeof text - 1, 0);
    Resident r;
    if (got <= 0) return r;
    text[got] = '\0';
    long size = 0, resident = 0, shared = 0;
    if (std::sscanf(text, "%ld %ld %ld", &size, &resident, &shared) != 3) return r;
    const long page = sysconf(_SC_PAGESIZE);
    r.total = resident * page;
    r.anonymous = (resident - shared) * page;
    return r;
}

struct Peaks {
    double anonymous = 0;  // bytes of anonymous memory (not the mapped file's pages)
    double total = 0;      // bytes of all resident memory, as /usr/bin/time's %M counts it
};

// The peak memory that `load` adds, run once in a forked child: anonymous and all resident
// memory sampled from /proc/self/statm by a second thread as long as the load runs (and once
// after, with the record still held), less what the child started with. (getrusage's peak
// would count the parent's pages that the child starts with.)
template <class Load>
Peaks peak_memory_of(Load load) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        close(pipe_fds[0]);
        // The parent's freed blocks are still resident and would be reused unseen: hand them
        // back first, so that everything the load touches counts.
        malloc_trim(0);
        const int statm = open("/proc/self/statm", O_RDONLY);
        const Resident start = resident_now(statm);
        std::atomic<bool> done{false};
        std::atomic<long> most_anonymous{0};
        std::atomic<long> most_total{0};
        auto sample = [&] {
            const Resident now = resident_now(statm);
            if (now.anonymous > most_anonymous.load()) most_anonymous.store(now.anonymous);
            if (now.total > most_total.load()) most_total.store(now.total);
        };
        std::thread sampler([&] {
            while (!done.load(std::memory_order_relaxed)) sample();
        });
        load();
        done = true;
        sampler.join();
        sample();
        const long added[2] = {most_anonymous.load() - start.anonymous,
                               most_total.load() - start.total};
        if (write(pipe_fds[1], added, sizeof added) != sizeof added) _exit(2);
        _exit(0);
    }
    close(pipe_fds[1]);
    long added[2] = {0, 0};
    const bool got = read(pipe_fds[0], added, sizeof added) == sizeof added;
    close(pipe_fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !got || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        std::abort();
    Peaks peaks;
    peaks.anonymous = static_cast<double>(added[0]);
    peaks.total = static_cast<double>(added[1]);
    return peaks;
}

inline void report(benchmark::State &state, int64_t bytes, const Peaks &peaks) {
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_anon/file"] = peaks.anonymous / static_cast<double>(bytes);
    state.counters["peak_rss/file"] = peaks.total / static_cast<double>(bytes);
}

}  // namespace msakit_bench
