// Loading a file's bytes (mapped, or with one read), and the line and token steps of the text
// cursor.
#include "read/text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/fatal.h"

namespace msakit {

FileText::~FileText() { release(); }

void FileText::release() {
    if (map_bytes_ != 0)
        ::munmap(block_, map_bytes_);
    else
        std::free(block_);
    block_ = data_ = nullptr;
    map_bytes_ = size_ = 0;
    edited_ = false;
}

FileText::FileText(FileText &&other) noexcept
    : block_(other.block_),
      map_bytes_(other.map_bytes_),
      data_(other.data_),
      size_(other.size_),
      edited_(other.edited_) {
    other.block_ = other.data_ = nullptr;
    other.map_bytes_ = other.size_ = 0;
    other.edited_ = false;
}

FileText &FileText::operator=(FileText &&other) noexcept {
    if (this != &other) {
        release();
        block_ = other.block_;
        map_bytes_ = other.map_bytes_;
        data_ = other.data_;
        size_ = other.size_;
        edited_ = other.edited_;
        other.block_ = other.data_ = nullptr;
        other.map_bytes_ = other.size_ = 0;
        other.edited_ = false;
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

void report_no_memory_of(const char *function, FileText::NoMemoryReport report) {
    report_no_memory(NoMemory{function, report});
}

bool FileText::load(const char *path, const char *function) {
    return load_reporting(path, function, nullptr);
}

bool FileText::load(const char *path, NoMemoryReport report_no_memory) {
    return load_reporting(path, nullptr, report_no_memory);
}

void FileText::truncate(size_t n) {
    if (data_ == nullptr || n >= size_) return;  // a mapped page written here becomes private
    size_ = n;
    data_[n] = '\0';
    edited_ = true;
}

size_t FileText::release_pages(size_t from, size_t to) const {
    if (map_bytes_ == 0 || edited_ || to > size_ || from >= to) return to;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(data_);
    // Whole pages only, and never the terminator's page, which map() wrote: a private page
    // given back would read as the file again.
    const uintptr_t first = (base + from + page - 1) / page * page;
    const uintptr_t last = (base + to) / page * page;
    if (first >= last) return from;
    // Given back, a private mapping's unwritten pages fall back to the page cache; a failure
    // only leaves them resident.
    ::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
    return static_cast<size_t>(last - base);
}

bool FileText::load_head(const char *path, size_t max_bytes, const char *function) {
    return load_reporting(path, function, nullptr, max_bytes);
}

namespace {

// The UTF-8 byte-order mark some editors put before the first line; no format gives it a
// meaning, so it is dropped and every reader and probe sees the text from the first line.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkBytes = 3;

bool is_gzip(const char *data, size_t size) {
    return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

// How many bytes of a byte-order mark open the text: they are passed over by an offset.
size_t byte_order_mark_bytes(const char *data, size_t size) {
    return size >= kByteOrderMarkBytes &&
                   std::memcmp(data, kByteOrderMark, kByteOrderMarkBytes) == 0
               ? kByteOrderMarkBytes
               : 0;
}

// Whether the file holds gzip's magic bytes at offset at (such a file is unpacked, not mapped).
bool file_is_gzip(int fd, size_t at) {
    char magic[2];
    ssize_t got;
    do {
        got = ::pread(fd, magic, sizeof magic, static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    return got == 2 && is_gzip(magic, 2);
}

struct FreeBytes {
    void operator()(char *p) const { std::free(p); }
};
using Bytes = std::unique_ptr<char, FreeBytes>;

// Closes the file also when a fatal report unwinds (fuzz builds).
struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// A zlib stream that reads gzip members only, ended on every way out.
struct GzipStream {
    z_stream z{};
    bool open = false;
    GzipStream() { open = inflateInit2(&z, MAX_WBITS + 16) == Z_OK; }
    ~GzipStream() {
        if (open) inflateEnd(&z);
    }
};

// Compressed input is fed to zlib in pieces of this size (its total count is unsigned int).
constexpr size_t kInflateChunk = size_t{1} << 20;
// Deflate packs at most about 1032 bytes into one: a bound for trusting the size a gzip
// trailer declares when the first output buffer is sized.
constexpr size_t kMaxDeflateRatio = 1032;

[[noreturn]] void report_gzip_cut_short(const char *path, size_t unpacked) {
    fatal_report(nullptr,
                 "\n ERROR121: file \"%s\" is gzip-compressed, but its compressed data end before "
                 "the gzip stream does (after %zu unpacked bytes): the file was cut short; copy "
                 "or download it again. \n\n",
                 path, unpacked);
}

[[noreturn]] void report_gzip_corrupt(const char *path, size_t at, const char *why) {
    fatal_report(nullptr,
                 "\n ERROR122: file \"%s\" is gzip-compressed, but its compressed data are "
                 "corrupt at compressed byte %zu (%s); `gzip -t` checks the file. \n\n",
                 path, at, why);
}

// Bytes a gzip trailer declares (the size modulo 2^32 of the last member), when it is a
// plausible size for `packed` compressed bytes; 0 otherwise.
size_t declared_unpacked_size(const char *packed, size_t size) {
    if (size < 18) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(packed + size - 4);
    const size_t declared = p[0] | (p[1] << 8) | (size_t{p[2]} << 16) | (size_t{p[3]} << 24);
    return declared <= size * kMaxDeflateRatio ? declared : 0;
}

// Inflates the gzip stream that starts the `size` bytes at `packed` into a new buffer, reading
// more compressed bytes from fd when they run out, until the stream ends or `max_out` bytes
// are unpacked. Concatenated members are unpacked one after the other; zero bytes behind the
// last member (tape and block padding) are ignored. A stream cut short or corrupt ends the
// process with its report naming path; memory that runs out, with the no-memory report.
void inflate_gzip(const char *path, int fd, Bytes packed, size_t size, size_t max_out,
                  const NoMemory &no_memory, Bytes *out, size_t *out_size) {
    GzipStream stream;
    if (!stream.open) report_no_memory(no_memory);
    z_stream &z = stream.z;
    size_t capacity = declared_unpacked_size(packed.get(), size);
    if (capacity < 4 * size) capacity = 4 * size;
    if (capacity < (size_t{1} << 16)) capacity = size_t{1} << 16;
    if (capacity > max_out) capacity = max_out;
    Bytes buffer(static_cast<char *>(std::malloc(capacity + 1)));
    if (buffer == nullptr) report_no_memory(no_memory);
    size_t length = 0;
    size_t consumed = 0;  // compressed bytes zlib has taken, for the reports
    size_t in_pos = 0;    // the next compressed byte in packed
    bool more_in_file = fd >= 0;
    bool member_done = false;

    // More compressed bytes from the file, in place of those already taken.
    auto refill = [&]() {
        if (!more_in_file) return false;
        if (in_pos > 0) {
            std::memmove(packed.get(), packed.get() + in_pos, size - in_pos);
            size -= in_pos;
            in_pos = 0;
        }
        Bytes grown(static_cast<char *>(std::realloc(packed.get(), size + kInflateChunk)));
        if (grown == nullptr) report_no_memory(no_memory);
        packed.release();
        packed = std::move(grown);
        for (;;) {
            const ssize_t got = ::read(fd, packed.get() + size, kInflateChunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                more_in_file = false;
                return false;
            }
            size += static_cast<size_t>(got);
            return true;
        }
    };

    while (length < max_out) {
        if (in_pos == size && !refill()) {
            if (!member_done) report_gzip_cut_short(path, length);
            break;
        }
        if (member_done) {
            // What follows a member: another member, padding, or bytes that are neither.
            if (static_cast<unsigned char>(packed.get()[in_pos]) == 0x1f) {
                if (size - in_pos < 2 && !refill() && size - in_pos < 2)
                    report_gzip_corrupt(path, consumed, "bytes after the last member");
                if (!is_gzip(packed.get() + in_pos, size - in_pos))
                    report_gzip_corrupt(path, consumed, "bytes after the last member");
                inflateReset(&z);
                member_done = false;
            } else {
                for (; in_pos < size; ++in_pos, ++consumed)
                    if (packed.get()[in_pos] != '\0')
                        report_gzip_corrupt(path, consumed, "bytes after the last member");
                continue;
            }
        }
        if (length == capacity) {
            if (capacity > (static_cast<size_t>(-1) >> 2)) report_no_memory(no_memory);
            capacity = capacity > max_out / 2 ? max_out : capacity * 2;
            char *grown = static_cast<char *>(std::realloc(buffer.get(), capacity + 1));
            if (grown == nullptr) report_no_memory(no_memory);
            buffer.release();
            buffer.reset(grown);
        }
        const size_t in_now = std::min(size - in_pos, kInflateChunk);
        const size_t out_now = std::min(capacity - length, kInflateChunk);
        z.next_in = reinterpret_cast<Bytef *>(packed.get() + in_pos);
        z.avail_in = static_cast<uInt>(in_now);
        z.next_out = reinterpret_cast<Bytef *>(buffer.get() + length);
        z.avail_out = static_cast<uInt>(out_now);
        const int status = inflate(&z, Z_NO_FLUSH);
        const size_t took = in_now - z.avail_in;
        in_pos += took;
        consumed += took;
        length += out_now - z.avail_out;
        if (status == Z_STREAM_END) {
            member_done = true;
        } else if (status == Z_MEM_ERROR) {
            report_no_memory(no_memory);
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            report_gzip_corrupt(path, consumed, z.msg != nullptr ? z.msg : "invalid data");
        }
    }
    buffer.get()[length] = '\0';
    *out = std::move(buffer);
    *out_size = length;
}

}  // namespace

bool FileText::load_reporting(const char *path, const char *function, NoMemoryReport report,
                              size_t max_bytes) {
    OpenFile file{::open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return false;
    return load_fd_reporting(file.fd, path, function, report, max_bytes);
}

bool FileText::load_fd_reporting(int fd, const char *path, const char *function,
                                 NoMemoryReport report, size_t max_bytes) {
    struct stat info {};
    size_t expected = 0;
    // An empty regular file still gets a small buffer, so that a read past a size that grew
    // meanwhile has room; streams of unknown size start at 64 KiB. A descriptor handed over
    // may stand anywhere in its file: only what lies ahead of it is read.
    const size_t whole = static_cast<size_t>(-1);
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        const off_t ahead = at >= 0 && at <= info.st_size ? info.st_size - at : info.st_size;
        expected = ahead > 0 ? static_cast<size_t>(ahead) : 64;
        // A whole large file is mapped; a head is only a few bytes, read as before. The
        // descriptor is left at the end of what was taken, as a read would leave it.
        if (max_bytes == whole && at >= 0 && ahead > 0 &&
            static_cast<size_t>(ahead) >= kMapFromBytes &&
            !file_is_gzip(fd, static_cast<size_t>(at)) &&
            map(fd, static_cast<size_t>(at), static_cast<size_t>(ahead))) {
            ::lseek(fd, at + ahead, SEEK_SET);
            return true;
        }
    }
    const NoMemory no_memory{function, report};
    // A head leaves room for a byte-order mark in front of it.
    const size_t wanted =
        max_bytes < whole - kByteOrderMarkBytes ? max_bytes + kByteOrderMarkBytes : whole;
    char *raw = nullptr;
    size_t size = 0;
    if (!read_all(fd, expected, wanted, no_memory, &raw, &size)) return false;
    // A whole file is read already; a head reads on from the file only as far as needed.
    adopt(raw, size, path, wanted == whole ? -1 : fd, function, report, max_bytes);
    return true;
}

bool FileText::map(int fd, size_t at, size_t size) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t start = at - at % page;  // mappings start on a page
    const size_t lead = at - start;
    // Anonymous zero pages reserve room for the text and its terminator; the file is mapped
    // over their start. Past the file's end its last page reads as zeros, and a file that ends
    // on a page boundary has the reserve's next page behind it.
    const size_t reserve = (lead + size + 1 + page - 1) / page * page;
    void *base =
        ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    void *mapped = ::mmap(base, lead + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd,
                          static_cast<off_t>(start));
    if (mapped == MAP_FAILED) {
        ::munmap(base, reserve);
        return false;
    }
    // The whole text is about to be read front to back: read ahead early and far.
    ::madvise(base, lead + size, MADV_SEQUENTIAL);
    ::madvise(base, lead + size, MADV_WILLNEED);
    release();
    block_ = static_cast<char *>(base);
    map_bytes_ = reserve;
    const size_t skip = byte_order_mark_bytes(block_ + lead, size);
    data_ = block_ + lead + skip;
    size_ = size - skip;
    // The terminator is written, not trusted: bytes appended to the file meanwhile would show
    // in the rest of its last page. This makes that one page private.
    data_[size_] = '\0';
    return true;
}

void FileText::adopt(char *raw, size_t size, const char *path, int more_fd, const char *function,
                     NoMemoryReport report, size_t max_bytes) {
    const NoMemory no_memory{function, report};
    const size_t whole = static_cast<size_t>(-1);
    const size_t wanted =
        max_bytes < whole - kByteOrderMarkBytes ? max_bytes + kByteOrderMarkBytes : whole;
    Bytes data(raw);
    if (is_gzip(data.get(), size)) {
        Bytes packed = std::move(data);
        inflate_gzip(path, more_fd, std::move(packed), size, wanted, no_memory, &data, &size);
    }
    const size_t skip = byte_order_mark_bytes(data.get(), size);
    size -= skip;
    if (size > max_bytes) {
        size = max_bytes;
        data.get()[skip + size] = '\0';
    }
    release();
    block_ = data.release();
    data_ = block_ + skip;
    size_ = size;
}

bool FileText::load_fd(int fd, const char *name, const char *function) {
    return load_fd_reporting(fd, name, function, nullptr, static_cast<size_t>(-1));
}

bool FileText::load_fd(int fd, const char *name, NoMemoryReport report_no_memory) {
    return load_fd_reporting(fd, name, nullptr, report_no_memory, static_cast<size_t>(-1));
}

void FileText::load_memory(const void *bytes, size_t size, const char *name, const char *function,
                           NoMemoryReport report_no_memory) {
    char *raw = static_cast<char *>(std::malloc(size + 1));
    if (raw == nullptr) report_no_memory_of(function, report_no_memory);
    if (size > 0) std::memcpy(raw, bytes, size);
    raw[size] = '\0';
    adopt(raw, size, name, -1, function, report_no_memory, static_cast<size_t>(-1));
}

bool TextCursor::next_piece(size_t limit, std::string_view *piece, char line_end) {
    if (pos_ >= size_ || limit < 2) {
        *piece = {};
        return false;
    }
    const size_t room = size_ - pos_ < limit - 1 ? size_ - pos_ : limit - 1;
    const char *start = data_ + pos_;
    const void *newline = std::memchr(start, line_end, room);
    const size_t length = newline != nullptr
                              ? static_cast<size_t>(static_cast<const char *>(newline) - start) + 1
                              : room;
    pos_ += length;
    const void *nul = std::memchr(start, '\0', length);
    *piece = {start, nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - start)
                                    : length};
    return true;
}

bool TextCursor::read_piece(char *buf, size_t limit, char line_end) {
    std::string_view piece;
    if (!next_piece(limit, &piece, line_end)) {
        if (limit > 0) buf[0] = '\0';
        return false;
    }
    std::memcpy(buf, piece.data(), piece.size());
    buf[piece.size()] = '\0';
    return true;
}

namespace {

// The first byte in [p, end) that is whitespace (`space`) or that is not, or end. Tokens and
// the blanks between them are scanned 16 bytes at a time where the bytes are there: CLUSTAL and
// PHYLIP row lines are a name, blanks and a run of 50 to 60 residues.
[[gnu::always_inline]] inline const char *first_of_class(const char *p, const char *end,
                                                         bool space) {
    // Most tokens start at once, and most blanks between them are one byte.
    if (p < end && is_space(static_cast<unsigned char>(*p)) == space) return p;
#if defined(__SSE2__)
    const unsigned flip = space ? 0u : 0xffffu;
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Tab to carriage return are 9 to 13: their distance from tab is at most 4.
        const __m128i from_tab = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8(4)), from_tab);
        const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
        const unsigned mask =
            (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, blank))) ^ flip);
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && is_space(static_cast<unsigned char>(*p)) != space) ++p;
    return p;
}

}  // namespace

std::string_view next_token(std::string_view text, size_t *pos, size_t width) {
    if (*pos >= text.size()) return {};
    const char *const end = text.data() + text.size();
    const char *const start = first_of_class(text.data() + *pos, end, false);
    const char *const stop = static_cast<size_t>(end - start) > width ? start + width : end;
    const char *const p = first_of_class(start, stop, true);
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
