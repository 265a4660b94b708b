// The readers' shared text machinery: a whole file taken into memory (mapped when it is a large
// regular file, read otherwise), and a small cursor over its bytes with the stream steps the
// readers are written in (next byte, step back, positions to return to, fgets-style line pieces,
// whitespace skipping, width-cut tokens).
#pragma once

#include <cstddef>
#include <string_view>

namespace msakit {

// Whitespace as the C locale classifies it: blank, tab, line feed, vertical tab, form feed,
// carriage return. Bytes above 127 are never whitespace.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Regular files of at least this size are mapped: below it one read costs less than setting up
// and tearing down a mapping.
inline constexpr size_t kMapFromBytes = size_t{1} << 20;

// A file's bytes in memory, NUL-terminated behind the last byte (data()[size()] == '\0'), so
// code that walks them as a C string stops at the end. Released when the object goes.
//
// A regular file of kMapFromBytes or more that is not gzip-compressed is mapped privately and
// writable rather than read: its pages come from the page cache, so loading costs no copy and
// no memory of its own, and a reader that rewrites the text in place gets a private copy of
// just the pages it writes. Smaller files, pipes, other descriptors and gzip-compressed files
// are read into a buffer. As with any mapped file, a file that another process cuts shorter
// while it is loaded can end the process with SIGBUS when a reader reaches its lost pages;
// files below kMapFromBytes never can.
class FileText {
public:
    FileText() = default;
    ~FileText();
    FileText(const FileText &) = delete;
    FileText &operator=(const FileText &) = delete;
    FileText(FileText &&other) noexcept;
    FileText &operator=(FileText &&other) noexcept;

    // Every load hands over the text a reader should see: a gzip-compressed file (one that
    // starts with the bytes 1f 8b; its name decides nothing) is unpacked in memory, all its
    // concatenated members one after the other, and a UTF-8 byte-order mark before the first
    // line is dropped. A compressed stream cut short or corrupt ends the process with its
    // report (ERROR121, ERROR122) naming the path.
    //
    // Loads the whole file at path (regular files, /proc/self/fd/N of a memfd, pipes). Returns
    // false when it cannot be opened or read, with errno telling why, so the reader can write
    // its own perror line and message. Ends the process with the ERROR59 report naming
    // `function` when the bytes do not fit in memory.
    bool load(const char *path, const char *function);
    // The same with a reader's own report for bytes that do not fit in memory (for instance
    // its numbered message naming its text buffer); the report must not return.
    using NoMemoryReport = void (*)();
    bool load(const char *path, NoMemoryReport report_no_memory);

    // The same from an open descriptor (standard input, a pipe), read from where it stands to
    // its end and left open; name stands for the path in the reports.
    bool load_fd(int fd, const char *name, const char *function);
    bool load_fd(int fd, const char *name, NoMemoryReport report_no_memory);
    // The same from bytes in memory, which are copied (the readers rewrite their text); the
    // report for memory running out is report_no_memory when given, else ERROR59 naming
    // `function`.
    void load_memory(const void *bytes, size_t size, const char *name, const char *function,
                     NoMemoryReport report_no_memory);

    // Only the first max_bytes bytes of the text (fewer when it is shorter): what format
    // detection looks at, without reading a large file twice; a compressed file is unpacked
    // only as far as they reach. Fails as load does.
    bool load_head(const char *path, size_t max_bytes, const char *function);

    // The bytes for readers that rewrite them in place (comment stripping, lower-casing). From
    // then on release_pages gives nothing back: a rewritten page of a mapping is the only copy
    // of what was written.
    char *edit_data() {
        edited_ = true;
        return data_;
    }
    // Keeps the first n bytes (n <= size()) and terminates them, after an in-place rewrite
    // that shortened the text.
    void truncate(size_t n);

    // Gives the pages of a mapped text that lie wholly inside the bytes [from, to) back to the
    // system: a reader calls it for bytes it has walked and will not need again, so that a
    // large file's pages do not stay resident beside the record built from them. A page read
    // again after all comes back from the file (the page cache), unchanged. Returns the offset
    // up to which pages are given back (to, or the start of the page holding it), where the
    // next release of the same walk goes on. Nothing is given back for text in a buffer, for
    // text handed out by edit_data(), nor the page that holds the terminator. Safe on several
    // threads at once over stretches that do not overlap.
    size_t release_pages(size_t from, size_t to) const;

    const char *data() const { return data_ != nullptr ? data_ : ""; }
    size_t size() const { return size_; }
    std::string_view view() const { return {data(), size_}; }
    // Whether the text is a mapping of its file (what the tests and benchmarks look at).
    bool mapped() const { return map_bytes_ != 0; }

private:
    bool load_reporting(const char *path, const char *function, NoMemoryReport report,
                        size_t max_bytes = static_cast<size_t>(-1));
    bool load_fd_reporting(int fd, const char *path, const char *function, NoMemoryReport report,
                           size_t max_bytes);
    // Takes over raw (size bytes from malloc, terminated; size + 1 bytes or more): unpacks gzip
    // (reading on from more_fd when it is not -1), drops a byte-order mark, keeps at most
    // max_bytes.
    void adopt(char *raw, size_t size, const char *path, int more_fd, const char *function,
               NoMemoryReport report, size_t max_bytes);

    // Maps the `size` bytes of the regular file fd from offset `at` on, NUL-terminated; false
    // (nothing changed) when the system does not map it, and the caller reads it instead.
    bool map(int fd, size_t at, size_t size);
    void release();

    // The allocation that holds the text: a malloc block, or a mapping of map_bytes_ bytes.
    // data_ lies inside it (behind a dropped byte-order mark, or the file offset's rest of a
    // page).
    char *block_ = nullptr;
    size_t map_bytes_ = 0;
    char *data_ = nullptr;
    size_t size_ = 0;
    bool edited_ = false;  // edit_data() or truncate() wrote into the text
};

// Bytes a walk moves past before it gives their pages back: one system call per step, and at
// most this much of a walk's stretch resident behind it.
inline constexpr size_t kReleaseStepBytes = size_t{1} << 20;

// One walk front to back over a stretch of a text that it reads once, giving the pages behind
// it back in steps of `step` bytes (see FileText::release_pages). Several walks over pieces of
// one text may run at once, each on its own stretch; each step then costs a TLB flush on the
// cores of the other walks, so they take longer steps.
class PagesBehind {
public:
    // The walk starts at `from`: no page that begins before it is given back.
    PagesBehind(const FileText &text, size_t from, size_t step = kReleaseStepBytes)
        : text_(text), released_to_(from), step_(step) {}
    // The walk will not look at any byte before pos again.
    void passed(size_t pos) {
        if (pos >= released_to_ + step_) released_to_ = text_.release_pages(released_to_, pos);
    }
    // The walk is done up to pos: what lies behind it goes back whatever its size.
    void finish(size_t pos) { released_to_ = text_.release_pages(released_to_, pos); }

private:
    const FileText &text_;
    size_t released_to_;
    size_t step_;
};

// The report for bytes that do not fit in memory: `report` when given, else ERROR59 naming
// function.
[[noreturn]] void report_no_memory_of(const char *function, FileText::NoMemoryReport report);

// A read position over bytes in memory, with the steps of a text stream. Every read stops at
// the end: nothing is read past the bytes it was given.
//
// Embedded NUL bytes: get() returns them as 0 like getc; a line piece moves past them like
// fgets does, but the piece it hands back ends at its first NUL, as every string function sees
// an fgets buffer.
class TextCursor {
public:
    TextCursor(const char *data, size_t size) : data_(data), size_(size) {}
    explicit TextCursor(const FileText &text) : TextCursor(text.data(), text.size()) {}

    // The next byte as an unsigned char value, or -1 at the end (getc).
    int get() { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_++]) : -1; }
    // The next byte without taking it, or -1 at the end.
    int peek() const { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_]) : -1; }
    // One byte back (ungetc of the byte just taken); nothing at the start.
    void unget() {
        if (pos_ > 0) --pos_;
    }
    bool at_end() const { return pos_ >= size_; }

    size_t tell() const { return pos_; }
    // Moves to pos, or to the end when pos lies past it.
    void seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }
    void rewind() { pos_ = 0; }

    // The next line piece, as fgets(buf, limit) takes it: at most limit - 1 bytes, ending with
    // and including the first line_end ('\n' unless asked otherwise) within them. Returns
    // false, and leaves *piece empty, when nothing is left. The piece handed back ends at its
    // first NUL byte. limit must be >= 2.
    bool next_piece(size_t limit, std::string_view *piece, char line_end = '\n');
    // The same piece copied into buf (limit bytes) and terminated: exactly fgets(buf, limit).
    bool read_piece(char *buf, size_t limit, char line_end = '\n');

    // Consumes whitespace and stops on the next other byte (or at the end).
    void skip_space() {
        while (pos_ < size_ && is_space(static_cast<unsigned char>(data_[pos_]))) ++pos_;
    }
    // Consumes whitespace and the first other byte after it, as the host's skipspace does.
    void skip_space_and_next() {
        skip_space();
        if (pos_ < size_) ++pos_;
    }

    // The bytes from the position to the end, without moving.
    std::string_view rest() const { return {data_ + pos_, size_ - pos_}; }
    // Moves n bytes forward (at most to the end).
    void advance(size_t n) { seek(pos_ + n); }

private:
    const char *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Tokens of a line as sscanf's "%s" and "%Ns" take them: leading whitespace passed over, then
// the bytes up to the next whitespace, at most `width` of them. A token cut by the width leaves
// its rest for the next call, exactly as "%30s %s" hands the rest of a long word to the second
// conversion. *pos moves behind what was taken; an empty view means there is no token left.
inline constexpr size_t kNoWidth = static_cast<size_t>(-1);
std::string_view next_token(std::string_view text, size_t *pos, size_t width = kNoWidth);
// The first token of text, cut to width.
inline std::string_view first_token(std::string_view text, size_t width = kNoWidth) {
    size_t pos = 0;
    return next_token(text, &pos, width);
}

// Copies a view into a buffer of `capacity` bytes and terminates it, cut to capacity - 1 bytes.
void copy_view(char *dst, size_t capacity, std::string_view text);

}  // namespace msakit
