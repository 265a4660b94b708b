// The destinations of the msakit_write_ calls: the thread's current destination, temporary
// files renamed into place, the growing memory buffer and writes that never raise SIGPIPE.
#include "write/destination.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "records/threads.h"

namespace msakit {
namespace {

thread_local OutputDestination *t_destination = nullptr;

// The part of a temporary name taken from the target's file name: long names are cut so that
// the temporary name stays within the 255 bytes a file name may have.
constexpr size_t kTemporaryStemMax = 200;
constexpr int kTemporaryAttempts = 100;

// Twelve characters of a file name that no other writer is likely to draw.
std::string random_suffix() {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter{0};
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): the time, the process and a counter, mixed (splitmix64).
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long x = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 32) ^
                               counter.fetch_add(1);
        for (unsigned char &b : bytes) {
            x += 0x9E3779B97F4A7C15ULL;
            unsigned long long z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            b = static_cast<unsigned char>(z ^ (z >> 31));
        }
    }
    std::string suffix(sizeof bytes, 'x');
    for (size_t i = 0; i < sizeof bytes; ++i) suffix[i] = kChars[bytes[i] % (sizeof kChars - 1)];
    return suffix;
}

// A buffer that grows by doubling starts at 1 MB.
constexpr size_t kFirstCapacity = size_t{1} << 20;
// The expected room's pages are handed out in runs of this size; the part of a run at its end
// is left to the writer's own faults.
constexpr size_t kFreshRunBytes = size_t{2} << 20;
// Room left unwritten behind the output, past which the buffer is shrunk to its bytes before
// it is handed over (a writer's estimate of its size may exceed what it wrote).
constexpr size_t kSlackKept = size_t{1} << 20;

}  // namespace

OutputDestination::~OutputDestination() { std::free(data); }

bool OutputDestination::reserve(size_t count) {
    if (count <= capacity - size) return true;
    size_t wanted = capacity < kFirstCapacity ? kFirstCapacity : capacity;
    while (wanted - size < count) {
        if (wanted > static_cast<size_t>(-1) / 2) return false;
        wanted *= 2;
    }
    char *grown = static_cast<char *>(std::realloc(data, wanted));
    if (grown == nullptr) return false;
    data = grown;
    capacity = wanted;
    return true;
}

bool OutputDestination::reserve_expected(size_t count) {
    if (count < kFreshPagesBytes) return reserve(count);
    // The threads start before the buffer grows, so that their bookkeeping lies below it.
    FreshPages fresh(count);
    if (!reserve(count)) return false;
    try {
        std::vector<char *> runs(count / kFreshRunBytes);
        for (size_t k = 0; k < runs.size(); ++k) runs[k] = data + size + k * kFreshRunBytes;
        fresh.touch(runs.data(), runs.size(), kFreshRunBytes);
    } catch (const std::bad_alloc &) {
        // The pages are then faulted in as they are written.
    }
    return true;
}

bool OutputDestination::append(const char *bytes, size_t count) {
    if (count == 0) return true;  // an empty flush, perhaps before any buffer exists
    if (!reserve(count)) return false;
    std::memcpy(data + size, bytes, count);
    size += count;
    return true;
}

char *OutputDestination::take_memory(size_t *taken_size) {
    static constexpr char kNul = '\0';
    if (!append(&kNul, 1)) return nullptr;
    if (capacity - size > kSlackKept) {
        // Shrinking in place never copies; a buffer it cannot shrink stays as it is.
        char *fitted = static_cast<char *>(std::realloc(data, size));
        if (fitted != nullptr) {
            data = fitted;
            capacity = size;
        }
    }
    char *taken = data;
    *taken_size = size - 1;
    data = nullptr;
    size = capacity = 0;
    return taken;
}

DestinationScope::DestinationScope(OutputDestination &destination) : outer_(t_destination) {
    t_destination = &destination;
}

DestinationScope::~DestinationScope() { t_destination = outer_; }

OutputDestination *claim_destination() {
    OutputDestination *destination = t_destination;
    // A folder receives every file of the export; the others one writer's file, so a writer
    // that a progress callback calls meanwhile writes its own file, as it would elsewhere.
    if (destination != nullptr && destination->kind != OutputDestination::Kind::folder) {
        t_destination = nullptr;
    }
    return destination;
}

OutputDestination *current_destination() { return t_destination; }

namespace {

int open_directly(const char *path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether path stands for a stream rather than a file: a device, FIFO or socket, itself or at
// the end of a link, or an open descriptor seen through /proc (/dev/stdout, /dev/fd/N and
// /proc/self/fd/N are links into /proc). Replacing those would not write to the stream, and
// would put a file in the place of /dev/stdout.
bool stands_for_a_stream(const char *path, const struct stat &entry, bool reaches,
                         const struct stat &target, const std::string &folder) {
    if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) return true;
    if (!S_ISLNK(entry.st_mode)) return false;
    if (reaches && !S_ISREG(target.st_mode)) return true;
    char link[16];
    const ssize_t n = readlink(path, link, sizeof link);
    if (n >= 6 && std::memcmp(link, "/proc/", 6) == 0) return true;
    struct statfs where {};
    return statfs(folder.empty() ? "." : folder.c_str(), &where) == 0 &&
           where.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

int open_replacement(const char *path, std::string *temporary) {
    temporary->clear();
    struct stat entry {};
    const bool exists = lstat(path, &entry) == 0;
    struct stat target {};
    const bool reaches = stat(path, &target) == 0;
    if (reaches && S_ISDIR(target.st_mode)) {
        errno = EISDIR;  // a folder, or a link to one
        return -1;
    }
    const char *slash = std::strrchr(path, '/');
    const std::string folder(path, slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1);
    if (exists && stands_for_a_stream(path, entry, reaches, target, folder)) {
        return open_directly(path);
    }
    std::string stem(slash == nullptr ? path : slash + 1);
    if (stem.empty()) {
        errno = EISDIR;  // "folder/" names a folder, not a file
        return -1;
    }
    if (stem.size() > kTemporaryStemMax) stem.resize(kTemporaryStemMax);
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        *temporary = folder + "." + stem + "." + random_suffix();
        int fd;
        do {
            fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                        0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            // The new file takes the place of the old one: it keeps the old one's permissions.
            if (exists && S_ISREG(entry.st_mode)) fchmod(fd, entry.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    temporary->clear();
    return -1;
}

int put_in_place(const std::string &temporary, const char *path, bool keep_existing) {
    if (!keep_existing) return std::rename(temporary.c_str(), path);
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without RENAME_NOREPLACE: link() refuses an existing name just as well.
    if (link(temporary.c_str(), path) != 0) return -1;
    unlink(temporary.c_str());
    return 0;
}

ssize_t write_without_sigpipe(int fd, const char *data, size_t count) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // A SIGPIPE already pending is the host's: it is left for the host to receive.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    const ssize_t n = ::write(fd, data, count);
    const int saved_errno = errno;
    if (n < 0 && saved_errno == EPIPE && !was_pending) {
        const timespec no_wait{};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = saved_errno;
    return n;
}

}  // namespace msakit
