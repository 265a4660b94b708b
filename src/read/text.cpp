// Loading a file's bytes with one read, and the line and token steps of the text cursor.
#include "read/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/fatal.h"

namespace msakit {

FileText::~FileText() { std::free(data_); }

FileText::FileText(FileText &&other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

FileText &FileText::operator=(FileText &&other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

namespace {

// How a failed allocation is reported: the reader's own report, or ERROR59 naming a function.
struct NoMemory {
    const char *function;
    FileText::NoMemoryReport report;
};

[[noreturn]] void report_no_memory(const NoMemory &how) {
    if (how.report != nullptr) how.report();
    fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                 how.function != nullptr ? how.function : "FileText::load");
}

// Reads until the end of fd into a buffer sized first from the file's size (one read for a
// regular file or a memfd), grown for streams whose size is not known beforehand (expected 0).
// At most max_bytes are read.
bool read_all(int fd, size_t expected, size_t max_bytes, const NoMemory &no_memory, char **data,
              size_t *size) {
    size_t capacity = expected > 0 ? expected : 1 << 16;
    if (capacity > max_bytes) capacity = max_bytes;
    char *buffer = static_cast<char *>(std::malloc(capacity + 1));
    if (buffer == nullptr) report_no_memory(no_memory);
    size_t length = 0;
    for (;;) {
        if (length == max_bytes) break;
        if (length == capacity) {
            // A file that grew since fstat, or a pipe: double and go on.
            if (capacity > (static_cast<size_t>(-1) >> 2)) {
                std::free(buffer);
                report_no_memory(no_memory);
            }
            capacity = capacity > max_bytes / 2 ? max_bytes : capacity * 2;
            char *grown = static_cast<char *>(std::realloc(buffer, capacity + 1));
            if (grown == nullptr) {
                std::free(buffer);
                report_no_memory(no_memory);
            }
            buffer = grown;
        }
        const ssize_t got = ::read(fd, buffer + length, capacity - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            std::free(buffer);
            errno = saved;
            return false;
        }
        if (got == 0) break;
        length += static_cast<size_t>(got);
    }
    buffer[length] = '\0';
    *data = buffer;
    *size = length;
    return true;
}

}  // namespace

bool FileText::load(const char *path, const char *function) {
    return load_reporting(path, function, nullptr);
}

bool FileText::load(const char *path, NoMemoryReport report_no_memory) {
    return load_reporting(path, nullptr, report_no_memory);
}

void FileText::truncate(size_t n) {
    if (data_ == nullptr || n >= size_) return;
    size_ = n;
    data_[n] = '\0';
}

bool FileText::load_head(const char *path, size_t max_bytes, const char *function) {
    return load_reporting(path, function, nullptr, max_bytes);
}

bool FileText::load_reporting(const char *path, const char *function, NoMemoryReport report,
                              size_t max_bytes) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    size_t expected = 0;
    // An empty regular file still gets a small buffer, so that a read past a size that grew
    // meanwhile has room; streams of unknown size start at 64 KiB.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        expected = info.st_size > 0 ? static_cast<size_t>(info.st_size) : 64;
    char *data = nullptr;
    size_t size = 0;
    const bool ok = read_all(fd, expected, max_bytes, NoMemory{function, report}, &data, &size);
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        errno = saved;
        return false;
    }
    std::free(data_);
    data_ = data;
    size_ = size;
    return true;
}

bool TextCursor::next_piece(size_t limit, std::string_view *piece) {
    if (pos_ >= size_ || limit < 2) {
        *piece = {};
        return false;
    }
    const size_t room = size_ - pos_ < limit - 1 ? size_ - pos_ : limit - 1;
    const char *start = data_ + pos_;
    const void *newline = std::memchr(start, '\n', room);
    const size_t length = newline != nullptr
                              ? static_cast<size_t>(static_cast<const char *>(newline) - start) + 1
                              : room;
    pos_ += length;
    const void *nul = std::memchr(start, '\0', length);
    *piece = {start, nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - start)
                                    : length};
    return true;
}

bool TextCursor::read_piece(char *buf, size_t limit) {
    std::string_view piece;
    if (!next_piece(limit, &piece)) {
        if (limit > 0) buf[0] = '\0';
        return false;
    }
    std::memcpy(buf, piece.data(), piece.size());
    buf[piece.size()] = '\0';
    return true;
}

std::string_view next_token(std::string_view text, size_t *pos, size_t width) {
    if (*pos >= text.size()) return {};
    const char *p = text.data() + *pos;
    const char *const end = text.data() + text.size();
    while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
    const char *const start = p;
    const char *const stop = static_cast<size_t>(end - p) > width ? p + width : end;
    while (p < stop && !is_space(static_cast<unsigned char>(*p))) ++p;
    *pos = static_cast<size_t>(p - text.data());
    return {start, static_cast<size_t>(p - start)};
}

void copy_view(char *dst, size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(dst, text.data(), length);
    dst[length] = '\0';
}

}  // namespace msakit
