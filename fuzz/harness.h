// Shared libFuzzer harness: hands the fuzzer's bytes to a reader as a file without touching the
// disk (a memfd, opened by path through /proc/self/fd/N), regains control when the reader ends
// with a fatal report, and keeps stdout quiet.
//
// Regaining control: the fatal-report hook throws, so the reader's frames unwind with their
// destructors (the loaded text and the readers' containers are released, and leak checking
// stays meaningful) instead of exiting. Nothing on that path is noexcept. Built without the
// hook (the replay of replay_main.cpp), a fatal report ends the process as it always does, and
// the replay runs each input in a process of its own.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "msakit.h"
#include "records/fatal.h"

namespace msakit_fuzz {

// Thrown by the hook once the fatal report's message is written.
struct FatalReport {};
#ifdef MSAKIT_FATAL_HOOK
[[noreturn]] inline void unwind_to_harness() { throw FatalReport{}; }
#endif

struct Input {
    int fd = -1;
    std::string path;
};

// The memfd every input is written to; set up once per process, which also installs the hook
// and sends stdout (the readers' progress lines) to /dev/null.
inline const Input &input() {
    static const Input made = [] {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            std::fflush(stdout);
            dup2(null_fd, STDOUT_FILENO);
            close(null_fd);
        }
#ifdef MSAKIT_FATAL_HOOK
        msakit::set_fatal_hook(unwind_to_harness);
#endif
        Input in;
        in.fd = memfd_create("msakit-fuzz", 0);
        if (in.fd < 0) std::abort();
        in.path = "/proc/self/fd/" + std::to_string(in.fd);
        return in;
    }();
    return made;
}

// Replaces the memfd's content with the input's bytes and gives its path.
inline const char *write_input(const uint8_t *data, size_t size) {
    const Input &in = input();
    if (ftruncate(in.fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(in.fd, data + done, size - done, static_cast<off_t>(done));
        if (put <= 0) std::abort();
        done += static_cast<size_t>(put);
    }
    return in.path.c_str();
}

// Runs f(path) on the bytes; a fatal report inside ends f and nothing else.
template <class F>
void run_on_path(F &&f, const uint8_t *data, size_t size) {
    const char *path = write_input(data, size);
    try {
        f(path);
    } catch (const FatalReport &) {
    }
}

// Runs reader on the bytes with a fresh record and releases the record afterwards, also when
// the reader ended with a fatal report (a record left partly filled is still released whole).
inline void run_reader(void (*reader)(const char *, MSA *), const uint8_t *data, size_t size) {
    MSA *msa = MSAinit();
    run_on_path([&](const char *path) { reader(path, msa); }, data, size);
    MSAdestroy(&msa);
}

// The probes, then getmsa (detection and the reader it picks), on the bytes.
inline void run_getmsa(const uint8_t *data, size_t size) {
    run_on_path(
        [](const char *path) {
            isnexdist(path);
            ismsf(path);
            MSA *msa = getmsa(path);
            MSAdestroy(&msa);
        },
        data, size);
}

}  // namespace msakit_fuzz
