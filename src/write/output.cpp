// The output conventions every writer calls, kept once: path building, window checks and cut,
// all-gap marking, row selection, the one-row form and the checked, buffered output file with
// its destinations.
#include "write/output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/fatal.h"
#include "records/host.h"
#include "write/destination.h"
#include "write/parallel_lines.h"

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
    mark_all_gap_rows(msa, start, len, marks, row_lengths(msa, end));
}

void mark_all_gap_rows(MSA *msa, int start, int len, int *marks, const std::vector<int> &lengths) {
    const long long end = static_cast<long long>(start) + len;
    for (int i = 0; i < msa->seqnum; ++i) {
        // The row's NUL is not a gap, so a row that ends before the window does is not
        // all-gap; bytes left behind the NUL of a row that ends early are never looked at.
        if (start >= end) {
            marks[i] = 1;
        } else if (lengths[static_cast<size_t>(i)] < end) {
            marks[i] = 0;
        } else {
            marks[i] = only_gaps(msa->seq[i] + start, static_cast<size_t>(end - start)) ? 1 : 0;
        }
    }
}

namespace {

// Word-at-a-time byte tests: the high bit of each byte of the result is set where the byte of
// x differs from the repeated byte.
constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7fULL;
constexpr std::uint64_t repeated(unsigned char c) { return 0x0101010101010101ULL * c; }
inline std::uint64_t bytes_differ(std::uint64_t x, unsigned char c) {
    const std::uint64_t t = x ^ repeated(c);
    return ((t & kLowSeven) + kLowSeven) | t;
}

}  // namespace

bool only_gaps(const char *text, size_t count) {
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + k, sizeof word);
        const std::uint64_t other =
            bytes_differ(word, '-') & bytes_differ(word, '?') & bytes_differ(word, '.');
        if ((other & ~kLowSeven) != 0) return false;
    }
    for (; k < count; ++k) {
        if (!is_output_gap(static_cast<unsigned char>(text[k]))) return false;
    }
    return true;
}

void count_bytes(const char *text, size_t count, long long *counts) {
    // Four tables, so that runs of one byte do not wait on one counter.
    std::uint32_t tables[4][256] = {};
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    while (count > 0) {
        // At most 2^32 - 1 counts per table before they are added up.
        const size_t part = std::min<size_t>(count, size_t{0xffffffff});
        size_t k = 0;
        for (; k + 4 <= part; k += 4) {
            ++tables[0][bytes[k]];
            ++tables[1][bytes[k + 1]];
            ++tables[2][bytes[k + 2]];
            ++tables[3][bytes[k + 3]];
        }
        for (; k < part; ++k) ++tables[0][bytes[k]];
        for (int c = 0; c < 256; ++c) {
            counts[c] +=
                static_cast<long long>(tables[0][c]) + tables[1][c] + tables[2][c] + tables[3][c];
            tables[0][c] = tables[1][c] = tables[2][c] = tables[3][c] = 0;
        }
        bytes += part;
        count -= part;
    }
}

void count_nucleotide_text(const char *text, size_t count, NucleotideCounts &counts) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    constexpr size_t kStep = sizeof(Bytes);
    // A lane adds at most one per step, so byte lanes hold 255 steps.
    constexpr size_t kStepsMost = 255;
    NucleotideCounts seen;
    size_t k = 0;
    while (k + kStep <= count) {
        Bytes a = {}, c = {}, g = {}, t = {}, u = {}, n = {}, gaps = {};
        const size_t steps = std::min((count - k) / kStep, kStepsMost);
        for (size_t s = 0; s < steps; ++s, k += kStep) {
            Bytes v;
            std::memcpy(&v, text + k, kStep);
            const Bytes lower = (Bytes)(v - 'a' < 26);
            const Bytes upper = v - (lower & 0x20);
            // A comparison gives -1 in a lane that matches.
            a -= (Bytes)(upper == 'A');
            c -= (Bytes)(upper == 'C');
            g -= (Bytes)(upper == 'G');
            t -= (Bytes)(upper == 'T');
            u -= (Bytes)(upper == 'U');
            n -= (Bytes)(upper == 'N');
            gaps -= (Bytes)((v == '-') | (v == '?') | (v == '.'));
        }
        for (size_t lane = 0; lane < kStep; ++lane) {
            seen.a += a[lane];
            seen.c += c[lane];
            seen.g += g[lane];
            seen.t += t[lane];
            seen.u += u[lane];
            seen.n += n[lane];
            seen.gaps += gaps[lane];
        }
    }
    for (; k < count; ++k) {
        const unsigned char v = static_cast<unsigned char>(text[k]);
        const auto upper =
            static_cast<unsigned char>(static_cast<unsigned char>(v - 'a') < 26 ? v - 0x20 : v);
        seen.a += upper == 'A';
        seen.c += upper == 'C';
        seen.g += upper == 'G';
        seen.t += upper == 'T';
        seen.u += upper == 'U';
        seen.n += upper == 'N';
        seen.gaps += is_output_gap(v);
    }
    seen.other = static_cast<long long>(count) -
                 (seen.a + seen.c + seen.g + seen.t + seen.u + seen.n + seen.gaps);
    counts.a += seen.a;
    counts.c += seen.c;
    counts.g += seen.g;
    counts.t += seen.t;
    counts.u += seen.u;
    counts.n += seen.n;
    counts.gaps += seen.gaps;
    counts.other += seen.other;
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

std::vector<int> row_lengths(const MSA *msa) { return row_lengths(msa, msa->seqlen); }

std::vector<int> row_lengths(const MSA *msa, long long limit) {
    std::vector<int> lengths(static_cast<size_t>(std::max(msa->seqnum, 0)));
    // Rows are measured up to the limit (or their buffer's end): about that much is read of
    // each, on several threads for a large record.
    const long long room = static_cast<long long>(msa->maxseqlen) + 1;
    const size_t per_row = static_cast<size_t>(std::max<long long>(0, std::min(limit, room)));
    run_in_parallel(msa->seqnum, per_row * lengths.size(), [&](int first, int last) {
        for (int i = first; i < last; ++i)
            lengths[static_cast<size_t>(i)] = static_cast<int>(row_length(msa, i, limit));
    });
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
    if (destination_ != nullptr && destination_->kind == OutputDestination::Kind::memory) {
        sink_ = Sink::memory;
        name_ = destination_->name;
        used_ = destination_->size;
        grow_memory(1);  // a buffer from the start, so that no pointer handed out is null
        return true;
    }
    if (storage_ == nullptr) {
        storage_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    }
    buffer_ = storage_.get();
    capacity_ = kBufferBytes;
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
            return true;  // taken above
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

void OutputFile::collect(size_t capacity) {
    sink_ = Sink::piece;
    used_ = 0;
    storage_ = std::make_unique_for_overwrite<char[]>(capacity);
    buffer_ = storage_.get();
    capacity_ = capacity;
}

void OutputFile::grow_piece(size_t count) {
    const size_t wanted = std::max(2 * capacity_, used_ + count);
    auto grown = std::make_unique_for_overwrite<char[]>(wanted);
    std::memcpy(grown.get(), buffer_, used_);
    storage_ = std::move(grown);
    buffer_ = storage_.get();
    capacity_ = wanted;
}

void OutputFile::write_large(const char *text, size_t count) {
    if (sink_ == Sink::memory || sink_ == Sink::piece) {
        make_room(count);
        std::memcpy(buffer_ + used_, text, count);
        used_ += count;
        return;
    }
    flush();
    if (count >= capacity_) {
        write_through(text, count);
        return;
    }
    std::memcpy(buffer_, text, count);
    used_ = count;
}

void OutputFile::write_unbuffered(const char *text, size_t count) {
    if (sink_ == Sink::memory || sink_ == Sink::piece) {
        write(text, count);
        return;
    }
    flush();
    write_through(text, count);
}

void OutputFile::make_room(size_t count) {
    if (sink_ == Sink::memory) {
        grow_memory(count);
        return;
    }
    if (sink_ == Sink::piece) {
        grow_piece(count);
        return;
    }
    flush();
    if (count <= capacity_) return;
    // Only a line longer than the whole buffer (a name of a megabyte) gets here.
    storage_ = std::make_unique_for_overwrite<char[]>(count);
    buffer_ = storage_.get();
    capacity_ = count;
}

void OutputFile::pieces(const char *text, long long from, long long to, long long piece, char sep) {
    const size_t step = static_cast<size_t>(piece);
    if (step >= kBufferBytes) {
        // Pieces larger than the buffer (FASTA's one line per row) go through in one write.
        for (long long k = from; k < to; k += piece) {
            const long long n = to - k < piece ? to - k : piece;
            write(text + k, static_cast<size_t>(n));
            if (n == piece) put(sep);
        }
        return;
    }
    long long k = from;
    while (k < to) {
        // As many pieces as the buffer holds, then flush for the next.
        char *p = room(step + 1);
        const char *limit = buffer_ + capacity_;
        while (k<to &&static_cast<size_t>(limit - p)> step) {
            if (to - k >= piece) {
                std::memcpy(p, text + k, step);
                p[step] = sep;
                p += step + 1;
                k += piece;
            } else {
                const size_t n = static_cast<size_t>(to - k);
                std::memcpy(p, text + k, n);
                p += n;
                k = to;
            }
        }
        commit(p);
    }
}

void OutputFile::text(const char *text) { write(text, std::strlen(text)); }

void OutputFile::blanks(size_t count) {
    while (count > 0) {
        const size_t n = std::min(count, kBufferBytes);
        std::memset(room(n), ' ', n);
        used_ += n;
        count -= n;
    }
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

namespace {

constexpr int kIntegerDecimalsMax = 9;
constexpr double kPowersOfTen[kIntegerDecimalsMax + 1] = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                          1e5, 1e6, 1e7, 1e8, 1e9};
// "00" "01" ... "99".
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int k = 0; k < 100; ++k) {
            text[2 * k] = static_cast<char>('0' + k / 10);
            text[2 * k + 1] = static_cast<char>('0' + k % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;
// Products below 2^52 keep a fraction exact to a quarter and an integer part exact.
constexpr double kScaledMax = 4503599627370496.0;

// The fast path of fixed_notation: the digits written backward, ending at end (room for 24
// bytes before it); their start, or nullptr when the value needs to_chars.
char *integer_fixed_digits(char *end, double value, int decimals) {
    if (decimals < 0 || decimals > kIntegerDecimalsMax || !std::isfinite(value)) return nullptr;
    const double scaled = std::fabs(value) * kPowersOfTen[decimals];
    if (!(scaled < kScaledMax)) return nullptr;
    // scaled is within half an ulp of the exact product |value| * 10^decimals, which printf
    // rounds (ties to even). A fraction further than an ulp from one half rounds the same way
    // wherever in that interval the exact product lies; below 2^52 the integer part converts
    // exactly and the fraction is exact.
    const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    const double ulp = std::bit_cast<double>(std::bit_cast<std::uint64_t>(scaled) + 1) - scaled;
    if (!(std::fabs(fraction - 0.5) > ulp)) return nullptr;
    std::uint64_t n = whole + (fraction > 0.5 ? 1U : 0U);
    // The decimals, then the point, then the integer part (at least one digit), two digits a
    // time from a table; every division is by a constant, so none is a division instruction.
    char *p = end;
    int d = decimals;
    for (; d >= 2; d -= 2) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * (n % 100), 2);
        n /= 100;
    }
    if (d == 1) {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    if (decimals > 0) *--p = '.';
    for (; n >= 100; n /= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * (n % 100), 2);
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs.text + 2 * n, 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
    if (std::signbit(value)) *--p = '-';  // printf writes -0.00000 too
    return p;
}

constexpr size_t kIntegerFixedBytes = 32;

}  // namespace

char *fixed_notation(char *out, double value, int decimals) {
    char digits[kIntegerFixedBytes];
    const char *start = integer_fixed_digits(digits + sizeof digits, value, decimals);
    if (start != nullptr) {
        const size_t length = static_cast<size_t>(digits + sizeof digits - start);
        std::memcpy(out, start, length);
        return out + length;
    }
    if (!std::isfinite(value)) return nullptr;
    const auto result =
        std::to_chars(out, out + kFixedNotationBytes, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? result.ptr : nullptr;
}

void append_fixed_values(std::string &text, const double *values, size_t count,
                         std::string_view separator, int decimals, size_t width) {
    // Each value gets a slot of room first; the digits of the fast path are written into a
    // scratch whose 16 bytes behind their start are always readable, so the common value (16
    // characters at most) moves as one fixed copy. A value the fast path leaves goes through
    // fixed_notation, or printf for infinities and NaNs, and the slots are made again after it.
    constexpr size_t kFastMost = kIntegerFixedBytes;  // the fast path's longest digits
    const size_t slot = separator.size() + width + kFastMost + 16;
    size_t at = text.size();
    text.resize(at + count * slot);
    char *p = text.data() + at;
    char digits[kIntegerFixedBytes + 16] = {};
    char *const digits_end = digits + kIntegerFixedBytes;
    for (size_t k = 0; k < count; ++k) {
        const double value = values[k];
        const char *start = integer_fixed_digits(digits_end, value, decimals);
        if (start == nullptr) {
            text.resize(static_cast<size_t>(p - text.data()));
            text.append(separator);
            char wide[kFixedNotationBytes];
            const char *end = fixed_notation(wide, value, decimals);
            if (end == nullptr) {
                // printf keeps the spelling of infinities and NaNs.
                const int n = std::snprintf(wide, sizeof wide, "%*.*f", static_cast<int>(width),
                                            decimals, value);
                if (n > 0) text.append(wide, std::min(static_cast<size_t>(n), sizeof wide - 1));
            } else {
                const size_t length = static_cast<size_t>(end - wide);
                if (length < width) text.append(width - length, ' ');
                text.append(wide, length);
            }
            at = text.size();
            text.resize(at + (count - k - 1) * slot);
            p = text.data() + at;
            continue;
        }
        std::memcpy(p, separator.data(), separator.size());
        p += separator.size();
        const size_t length = static_cast<size_t>(digits_end - start);
        if (length < width) {
            std::memset(p, ' ', width - length);
            p += width - length;
        }
        if (length <= 16) {
            std::memcpy(p, start, 16);
        } else {
            std::memcpy(p, start, length);
        }
        p += length;
    }
    text.resize(static_cast<size_t>(p - text.data()));
}

void check_distance_record(const MSA *msa, const char *function) {
    if (msa->seqnum > 0 && (msa->isdist != 1 || msa->dist == nullptr)) {
        fatal_report(nullptr,
                     "\n ERROR102: the record holds no distance matrix in function %s(). \n\n",
                     function);
    }
}

void OutputFile::flush() {
    if (sink_ == Sink::memory) {
        destination_->size = used_;  // the bytes are in the caller's buffer already
        return;
    }
    write_through(buffer_, used_);
    used_ = 0;
}

void OutputFile::grow_memory(size_t count) {
    destination_->size = used_;
    if (!destination_->reserve(count)) memory_failed();
    buffer_ = destination_->data;
    capacity_ = destination_->capacity;
}

void OutputFile::expect_memory(size_t count) {
    destination_->size = used_;
    if (!destination_->reserve_expected(count)) memory_failed();
    buffer_ = destination_->data;
    capacity_ = destination_->capacity;
}

void OutputFile::memory_failed() const {
    errno = ENOMEM;
    fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                 function_);
}

void OutputFile::write_through(const char *data, size_t count) {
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
