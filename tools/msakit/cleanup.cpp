// Removal of the command's own temporary files and folders. The registry is a fixed table of
// plain character buffers, so that the signal handler can walk it with async-signal-safe
// calls only (unlink, rmdir, open, getdents64) and then let the signal end the process.
#include "cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tool.h"

namespace msakit_tool {
namespace {

enum Kind : int { kFree = 0, kFile = 1, kFolder = 2 };

struct Entry {
    volatile sig_atomic_t kind;
    char path[4096];
};

// A command makes at most a few: an output, or explode's folder.
constexpr int kEntries = 16;
Entry entries[kEntries];

// Removes the files directly inside `path`, then the folder; only async-signal-safe calls.
void remove_folder_now(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
                const char *name = entry->d_name;
                const bool dots =
                    name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                if (!dots) ::unlinkat(fd, name, 0);
                at += entry->d_reclen;
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

void remove_entry(Entry &entry) {
    const int kind = entry.kind;
    entry.kind = kFree;
    if (kind == kFile) ::unlink(entry.path);
    if (kind == kFolder) remove_folder_now(entry.path);
}

void remove_all() {
    for (Entry &entry : entries) remove_entry(entry);
}

void on_signal(int signal) {
    const int saved = errno;
    remove_all();
    errno = saved;
    // SA_RESETHAND restored the default action and SA_NODEFER lets it act at once: the process
    // ends as the signal would have ended it (status 128 + signal, no message).
    ::raise(signal);
}

}  // namespace

void install_cleanup() {
    std::atexit(remove_all);
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // Dying of SIGXFSZ would end the command with status 153 and no word on what failed.
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a shell's background job) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int remember_temporary(const std::string &path, bool folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string full = error ? path : absolute.string();
    for (int slot = 0; slot < kEntries; ++slot) {
        Entry &entry = entries[slot];
        if (entry.kind != kFree) continue;
        if (full.size() >= sizeof entry.path) break;
        std::memcpy(entry.path, full.c_str(), full.size() + 1);
        // The path is in place before the handler can see the entry.
        entry.kind = folder ? kFolder : kFile;
        return slot;
    }
    if (folder) {
        remove_folder_now(full.c_str());
    } else {
        ::unlink(full.c_str());
    }
    tool_failure("cannot keep track of the temporary " + path);
}

void forget_temporary(int slot) { entries[slot].kind = kFree; }

void remove_temporary(int slot) { remove_entry(entries[slot]); }

std::string new_private_folder(const std::string &parent, int *slot) {
    std::string pattern = parent + "/.msakit-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        tool_failure("cannot make a private folder in " + parent + ": " + std::strerror(errno));
    }
    *slot = remember_temporary(buffer.data(), true);
    return buffer.data();
}

}  // namespace msakit_tool
