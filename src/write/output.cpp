// The output conventions every writer calls, kept once: path building, window checks and cut,
// all-gap marking, row selection, the one-row form and the checked, buffered output file with
// its destinations.
#include "write/output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/fatal.h"
#include "records/host.h"
#include "write/destination.h"

namespace msakit {

void build_output_path(char *path, const char *base, const char *extension, const char *function) {
    const size_t extension_length = std::strlen(extension);
    const size_t room = kOutputPathBytes - 1 - extension_length;
    const size_t base_length = std::strlen(base);
    if (base_length > room) {
        fatal_report(nullptr,
                     "\n ERROR100: base name of %zu characters is too long in function %s(): "
                     "at most %zu characters fit before \"%s\". \n\n",
                     base_length, function, room, extension);
    }
    mystrncpy(path, base, kOutputPathBytes);
    std::memcpy(path + base_length, extension, extension_length + 1);
}

HeapPath::HeapPath(int error_number, const char *function)
    : path_(static_cast<char *>(std::malloc(kOutputPathBytes))) {
    if (path_ == nullptr) {
        fatal_report(kPerror,
                     "\n ERROR%d: Could not allocate memory for outfile_name in function %s(). "
                     "\n\n",
                     error_number, function);
    }
}

HeapPath::~HeapPath() {
    if (path_ != nullptr) MyFree(path_);
}

void open_output(OutputFile &out, char *path, const char *base, const char *extension,
                 const char *function, int open_error) {
    build_output_path(path, base, extension, function);
    if (!out.open(path, function)) {
        fatal_report(kPerror, "\n ERROR%d: file \"%s\" not found. \n\n", open_error, out.name());
    }
}

void check_window_start(const MSA *msa, int start, const char *function) {
    if (start < 0 || start > msa->seqlen) {
        fatal_report(nullptr,
                     "\n ERROR102: start column %d is outside the %d columns of the alignment "
                     "in function %s(). \n\n",
                     start, msa->seqlen, function);
    }
}

void mark_all_gap_rows(MSA *msa, int start, int len, int *marks) {
    // 64 bits: writea2m does not cut len, and start + len may pass INT_MAX.
    const long long end = static_cast<long long>(start) + len;
    for (int i = 0; i < msa->seqnum; ++i) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(msa->seq[i]);
        // The row's NUL is not a gap, so the scan never passes the end of the row; bytes left
        // behind the NUL of a row that ends early are never looked at.
        const long long length = row_length(msa, i, end);
        long long l = start;
        while (l < end && l < length && is_output_gap(row[l])) ++l;
        marks[i] = l >= end ? 1 : 0;
    }
}

long long row_length(const MSA *msa, int row, long long limit) {
    // A row holds at most maxseqlen + 1 characters before its NUL.
    const long long room = static_cast<long long>(msa->maxseqlen) + 1;
    const long long bound = limit < room ? limit : room;
    return bound <= 0 ? 0
                      : static_cast<long long>(strnlen(msa->seq[row], static_cast<size_t>(bound)));
}

int count_written_rows(const MSA *msa, const int *marks) {
    int count = 0;
    for (int i = 0; i < msa->seqnum; ++i) count += row_is_written(msa, i, marks) ? 1 : 0;
    return count;
}

std::vector<int> row_lengths(const MSA *msa) {
    std::vector<int> lengths(static_cast<size_t>(msa->seqnum));
    for (int i = 0; i < msa->seqnum; ++i) {
        lengths[static_cast<size_t>(i)] = static_cast<int>(row_length(msa, i, msa->seqlen));
    }
    return lengths;
}

void keep_only_row(MSA *msa, int row, const char *function) {
    if (row < 0 || row >= msa->seqnum) {
        fatal_report(nullptr,
                     "\n ERROR102: row %d is outside the %d rows of the alignment in function "
                     "%s(). \n\n",
                     row, msa->seqnum, function);
    }
    for (int i = 0; i < msa->seqnum; ++i) msa->deleted[i] = 1;
    msa->deleted[row] = 0;
}

void clear_deleted_flags(MSA *msa) {
    for (int i = 0; i < msa->seqnum; ++i) msa->deleted[i] = 0;
}

namespace {

int open_for_writing(int folder, const char *path) {
    int fd;
    do {
        fd = ::openat(folder, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A descriptor of the caller's is written only when it is open for writing.
bool is_open_for_writing(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if ((flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return false;
    }
    return true;
}

// Waits for room on a non-blocking descriptor; false when poll itself fails.
bool wait_until_writable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return false;
    errno = EAGAIN;
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    // Only reached without close() when a caller returns early or a report unwinds the writer;
    // nothing is reported then, and no partial file takes an exact path's place.
    if (fd_ >= 0 && sink_ == Sink::owned_file) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::open(const char *path, const char *function) {
    name_ = path;
    function_ = function;
    used_ = 0;
    sink_ = Sink::owned_file;
    destination_ = claim_destination();
    if (destination_ == nullptr) {
        fd_ = open_for_writing(AT_FDCWD, path);
        return fd_ >= 0;
    }
    name_ = destination_->name;
    switch (destination_->kind) {
        case OutputDestination::Kind::exact_path:
            fd_ = open_replacement(destination_->name, &temporary_);
            return fd_ >= 0;
        case OutputDestination::Kind::descriptor:
            sink_ = Sink::borrowed_descriptor;
            if (!is_open_for_writing(destination_->fd)) return false;
            fd_ = destination_->fd;
            return true;
        case OutputDestination::Kind::memory:
            sink_ = Sink::memory;
            return true;
        case OutputDestination::Kind::folder:
            shown_ = destination_->name;
            if (shown_.back() != '/') shown_ += '/';
            shown_ += path;
            name_ = shown_.c_str();
            fd_ = open_for_writing(destination_->fd, path);
            return fd_ >= 0;
    }
    return false;
}

void OutputFile::write_large(const char *text, size_t count) {
    flush();
    if (count >= kBufferBytes) {
        write_through(text, count);
        return;
    }
    std::memcpy(buffer_, text, count);
    used_ = count;
}

void OutputFile::text(const char *text) { write(text, std::strlen(text)); }

void OutputFile::blanks(size_t count) {
    static constexpr char kBlanks[] = "                                                ";
    constexpr size_t kChunk = sizeof kBlanks - 1;
    while (count > 0) {
        const size_t n = std::min(count, kChunk);
        write(kBlanks, n);
        count -= n;
    }
}

void OutputFile::left_field(const char *name, size_t width) {
    const size_t shown = strnlen(name, width);
    write(name, shown);
    blanks(width - shown);
}

void OutputFile::right_field(const char *name, size_t width) {
    const size_t shown = strnlen(name, width);
    blanks(width - shown);
    write(name, shown);
}

void OutputFile::format(const char *fmt, ...) {
    // Only headers and numbers go through here; 512 bytes hold any of them ("%10.5f" of the
    // largest double needs 316).
    char line[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    if (n > 0) write(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

void OutputFile::fixed(double value, int decimals, size_t width) {
    char digits[400];  // the largest double in fixed notation with 6 decimals needs 317
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (!std::isfinite(value) || result.ec != std::errc()) {
        format("%*.*f", static_cast<int>(width), decimals, value);
        return;
    }
    const size_t length = static_cast<size_t>(result.ptr - digits);
    if (length < width) blanks(width - length);
    write(digits, length);
}

void check_distance_record(const MSA *msa, const char *function) {
    if (msa->seqnum > 0 && (msa->isdist != 1 || msa->dist == nullptr)) {
        fatal_report(nullptr,
                     "\n ERROR102: the record holds no distance matrix in function %s(). \n\n",
                     function);
    }
}

void OutputFile::flush() {
    write_through(buffer_, used_);
    used_ = 0;
}

void OutputFile::write_through(const char *data, size_t count) {
    if (sink_ == Sink::memory) {
        if (!destination_->append(data, count)) {
            errno = ENOMEM;
            fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                         function_);
        }
        return;
    }
    while (count > 0) {
        // Inside a write call the descriptor may be a pipe: its reader's going must not end
        // the host.
        const ssize_t n = destination_ != nullptr ? write_without_sigpipe(fd_, data, count)
                                                  : ::write(fd_, data, count);
        if (n < 0 && errno == EINTR) continue;
        // A caller's non-blocking descriptor (a socket, a pipe) is waited for, not failed.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && destination_ != nullptr &&
            wait_until_writable(fd_)) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) errno = EIO;
            failed("write");
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
}

void OutputFile::close() {
    flush();
    if (sink_ != Sink::owned_file) {
        fd_ = -1;  // the caller's descriptor stays open
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    // No retry on EINTR: Linux releases the descriptor whatever close reports.
    if (::close(fd) != 0) failed("close");
    if (!temporary_.empty()) put_in_place();
}

void OutputFile::put_in_place() {
    const bool keep_existing = destination_->keep_existing;
    if (msakit::put_in_place(temporary_, name_, keep_existing) != 0) {
        if (keep_existing && errno == EEXIST) {
            fatal_report(nullptr,
                         "\n ERROR133: file \"%s\" already exists and is kept: the output of "
                         "function %s() is not written there. \n\n",
                         name_, function_);
        }
        fatal_report(kPerror,
                     "\n ERROR136: could not put the finished file \"%s\" in place in function "
                     "%s(). \n\n",
                     name_, function_);
    }
    temporary_.clear();
}

void OutputFile::failed(const char *what) const {
    fatal_report(kPerror, "\n ERROR101: could not %s file \"%s\" in function %s(). \n\n", what,
                 name_, function_);
}

}  // namespace msakit
