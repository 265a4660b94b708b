// The rewriting of temporary names in the library's lines: descriptors 1 and 2 become pipes
// read by one thread, which writes each line to the original descriptor with every registered
// temporary name replaced. A line without its newline is passed on when the pipe closes.
#include "shown_names.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace msakit_tool {
namespace {

struct Channel {
    int fd;             // 1 or 2
    int original = -1;  // where the rewritten lines go
    int pipe = -1;      // the read end; -1 once it is closed
    std::string pending;
};

// Never destroyed: the thread may still run while exit() releases static objects.
struct Filter {
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> names;
    Channel channels[2] = {{STDOUT_FILENO, -1, -1, {}}, {STDERR_FILENO, -1, -1, {}}};
    std::thread thread;
};
Filter *filter = nullptr;

void write_all(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a failure of the report itself
        done += static_cast<std::size_t>(n);
    }
}

std::string rewritten(std::string line) {
    std::lock_guard<std::mutex> guard(filter->lock);
    for (const auto &[hidden, shown] : filter->names) {
        for (std::size_t at = line.find(hidden); at != std::string::npos;
             at = line.find(hidden, at + shown.size())) {
            line.replace(at, hidden.size(), shown);
        }
    }
    return line;
}

// Passes on every complete line of the channel (all of it when `all`).
void pass_lines(Channel &channel, bool all) {
    const std::size_t end = all ? channel.pending.size() : channel.pending.rfind('\n') + 1;
    if (end == 0) return;  // no newline yet (rfind gave npos)
    std::size_t from = 0;
    while (from < end) {
        std::size_t to = channel.pending.find('\n', from);
        to = to == std::string::npos || to >= end ? end : to + 1;
        write_all(channel.original, rewritten(channel.pending.substr(from, to - from)));
        from = to;
    }
    channel.pending.erase(0, end);
}

void run_filter() {
    char buffer[1 << 14];
    for (;;) {
        pollfd polls[2];
        int open = 0;
        for (Channel &channel : filter->channels) {
            if (channel.pipe >= 0) polls[open++] = {channel.pipe, POLLIN, 0};
        }
        if (open == 0) return;
        if (::poll(polls, static_cast<nfds_t>(open), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < open; ++i) {
            if (polls[i].revents == 0) continue;
            for (Channel &channel : filter->channels) {
                if (channel.pipe != polls[i].fd) continue;
                const ssize_t n = ::read(channel.pipe, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    pass_lines(channel, true);
                    ::close(channel.pipe);
                    channel.pipe = -1;
                } else {
                    channel.pending.append(buffer, static_cast<std::size_t>(n));
                    pass_lines(channel, false);
                }
            }
        }
    }
}

// At the end of the process: the descriptors get their originals back, which closes the pipes'
// last write ends, and the thread passes on what is left.
void stop_filter() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (Channel &channel : filter->channels) {
        if (channel.original >= 0) ::dup2(channel.original, channel.fd);
    }
    if (filter->thread.joinable()) filter->thread.join();
}

void start_filter() {
    filter = new Filter;
    std::fflush(stdout);
    std::fflush(stderr);
    for (Channel &channel : filter->channels) {
        int ends[2];
        channel.original = ::fcntl(channel.fd, F_DUPFD_CLOEXEC, 3);
        if (channel.original < 0 || ::pipe2(ends, O_CLOEXEC) != 0) return;
        ::dup2(ends[1], channel.fd);
        ::close(ends[1]);
        channel.pipe = ends[0];
    }
    filter->thread = std::thread(run_filter);
    std::atexit(stop_filter);
}

}  // namespace

void show_name_as(const std::string &hidden, const std::string &shown) {
    if (filter == nullptr) start_filter();
    std::lock_guard<std::mutex> guard(filter->lock);
    filter->names.emplace_back(hidden, shown);
}

}  // namespace msakit_tool
