// What every writer shares: the output path (base name plus extension), the checks of the
// window and the row, the window cut, the all-gap marking, row selection, the one-row form and
// the buffered output file whose every write and whose close are checked, written to the file
// named by base name plus extension or to the thread's destination (write/destination.h).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"

namespace msakit {

// Every output path (base name plus extension plus NUL) is built in a buffer of this size.
inline constexpr size_t kOutputPathBytes = 256;

// The characters that make a row empty in a window: '-', '?' and '.'. Letters, '*' and blanks
// are residues here.
inline bool is_output_gap(unsigned char c) { return c == '-' || c == '?' || c == '.'; }

// Copies base into path (kOutputPathBytes bytes) and appends extension. A base name that does
// not leave room for the extension is refused with ERROR100 before anything is copied.
void build_output_path(char *path, const char *base, const char *extension, const char *function);

// The 256-byte path buffer of the writers that take it from the heap, released through MyFree.
// When malloc fails: "ERROR<number>: Could not allocate memory for outfile_name in function
// <function>()" (each writer keeps its number and the function its message has always named).
class HeapPath {
public:
    HeapPath(int error_number, const char *function);
    ~HeapPath();
    HeapPath(const HeapPath &) = delete;
    HeapPath &operator=(const HeapPath &) = delete;
    char *get() const { return path_; }

private:
    char *path_;
};

class OutputFile;

// Builds path from base and extension and opens out on it (or on the thread's destination); a
// file that cannot be opened ends with "ERROR<open_error>: file \"<name>\" not found." after
// the system's reason, name being out.name().
void open_output(OutputFile &out, char *path, const char *base, const char *extension,
                 const char *function, int open_error);

// Ends with ERROR102 unless 0 <= start <= seqlen: a start outside the rows would make the
// marking read outside the row buffers.
void check_window_start(const MSA *msa, int start, const char *function);

// The window cut of the block and NEXUS writers: len shrinks to seqlen - start when larger.
inline int cut_window(const MSA *msa, int start, int len) {
    return msa->seqlen - start < len ? msa->seqlen - start : len;
}

// Sets marks[i] to 1 for every row i whose columns start .. start+len-1 hold only gap
// characters, to 0 otherwise; rows marked deleted included. The scan stops at the row's NUL, so
// a window past the end of a row does not make it all-gap. marks is msa->allgap, or
// msa->deleted for writepsib. lengths, when given, holds row_length(msa, i, limit) for every
// row with a limit no smaller than start + len (row_lengths), so no row is measured twice.
void mark_all_gap_rows(MSA *msa, int start, int len, int *marks);
void mark_all_gap_rows(MSA *msa, int start, int len, int *marks, const std::vector<int> &lengths);

// True when text[0, count) holds only gap characters; eight bytes at a time.
bool only_gaps(const char *text, size_t count);

// Adds to counts[c] (256 entries) the number of times each byte c occurs in text[0, count):
// the writers that classify residues count bytes once and classify the 256 values.
void count_bytes(const char *text, size_t count, long long *counts);

// The bytes of a nucleotide text, 16 at a time: a, c, g, t, u and n in either case, the gap
// characters '-', '?' and '.', and every other byte. The writers that guess a data type count
// so, and count the bytes one by one (count_bytes) only where `other` is not 0.
struct NucleotideCounts {
    long long a = 0, c = 0, g = 0, t = 0, u = 0, n = 0, gaps = 0, other = 0;
};
void count_nucleotide_text(const char *text, size_t count, NucleotideCounts &counts);

// A row is written when neither its all-gap mark nor its deleted flag is 1.
inline bool row_is_written(const MSA *msa, int row, const int *marks) {
    return marks[row] != 1 && msa->deleted[row] != 1;
}

// The number of characters of `row` before its NUL, looking at no more than limit (and never
// past the maxseqlen + 1 characters a row buffer holds).
long long row_length(const MSA *msa, int row, long long limit);

// ">name\n", the name whole: the name line of A2M and FASTA.
inline void put_name_line(OutputFile &out, const char *name);

// The rows a writer's blocks will hold.
int count_written_rows(const MSA *msa, const int *marks);

// The length of every row, never more than seqlen (or limit): a host may hand over rows that
// end early, and no writer reads past a row's NUL or writes one.
std::vector<int> row_lengths(const MSA *msa);
std::vector<int> row_lengths(const MSA *msa, long long limit);

// Ends with ERROR102 ("the record holds no distance matrix in function <function>()") when a
// record with rows has no distance matrix to write.
void check_distance_record(const MSA *msa, const char *function);

// The one-row form: marks every row but `row` deleted, writes the whole record with
// write(msa, 0, seqlen), then clears every deleted flag (earlier flags are not restored).
// ERROR102 for a row outside the record, naming `function`.
void keep_only_row(MSA *msa, int row, const char *function);
void clear_deleted_flags(MSA *msa);
template <class Write>
void write_one_row(MSA *msa, int row, const char *function, Write &&write) {
    keep_only_row(msa, row, function);
    write(msa, 0, msa->seqlen);
    clear_deleted_flags(msa);
}
inline void write_one_row(MSA *msa, int row, const char *base,
                          void (*writer)(MSA *, int, int, const char *), const char *function) {
    write_one_row(msa, row, function,
                  [&](MSA *record, int start, int len) { writer(record, start, len, base); });
}

struct OutputDestination;

// An output file written through a 1 MB buffer in large blocks. Every write and the close are
// checked; a failure ends with ERROR101 naming the file and the writer. Inside an msakit_write_
// call the file is the call's destination: an exact path, written under a temporary name that
// close() renames into place and that is removed when the writer fails before; the caller's
// descriptor, left open; or the call's memory buffer, which is then the buffer itself: the
// writer builds its lines in the caller's memory, and nothing is copied after.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates or replaces path for writing (path inside the destination's folder for a folder
    // destination, the destination itself for the others); false, with errno set, when it
    // cannot be opened. path must stay valid until close().
    bool open(const char *path, const char *function);
    // What messages call the file: the path opened, or the destination's path or name.
    const char *name() const { return name_; }

    // Makes this a piece of output held in memory of its own, never written anywhere: another
    // thread formats a piece into it while the writing thread writes earlier pieces, and then
    // takes data()[0, size()). Growing it can only throw std::bad_alloc; it reports nothing.
    void collect(size_t capacity);
    const char *data() const { return buffer_; }
    size_t size() const { return used_; }
    void clear() { used_ = 0; }
    // About `count` more bytes will follow: a memory destination makes room for them at once,
    // instead of doubling on the way, their pages handed out on several threads when they are
    // many. Nothing for files.
    void expect(size_t count) {
        if (sink_ == Sink::memory) expect_memory(count);
    }

    // Room for count bytes at the end of the buffer, flushing (or growing the buffer, for a
    // count larger than it) first when needed. The caller fills up to count bytes from the
    // pointer returned and hands back the end of what it wrote to commit(). Lines whose size is
    // known before they are written (a block's row, a matrix line) are built in place so.
    char *room(size_t count) {
        if (count > capacity_ - used_) make_room(count);
        return buffer_ + used_;
    }
    void commit(const char *end) { used_ = static_cast<size_t>(end - buffer_); }

    void put(char c) {
        if (used_ == capacity_) make_room(1);
        buffer_[used_++] = c;
    }
    void write(const char *text, size_t count) {
        if (count <= capacity_ - used_) {
            std::memcpy(buffer_ + used_, text, count);
            used_ += count;
        } else {
            write_large(text, count);
        }
    }
    // Writes text[0, count) after what is buffered, for a file or descriptor straight from text
    // (no copy through the buffer): a piece formatted elsewhere, whole.
    void write_unbuffered(const char *text, size_t count);
    // Writes text[from, to) in pieces of `piece` characters, each full piece followed by `sep`
    // (A2M's lines of 59, NEXUS's groups of ten, FASTA's lines).
    void pieces(const char *text, long long from, long long to, long long piece, char sep);
    void text(const char *text);
    void blanks(size_t count);
    void format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // Writes what is buffered and closes the file; ERROR101 when either fails. An exact path is
    // then renamed into place (ERROR136 when that fails, ERROR133 when it exists and the
    // destination keeps existing files).
    void close();

private:
    static constexpr size_t kBufferBytes = size_t{1} << 20;
    void flush();
    void make_room(size_t count);
    void grow_memory(size_t count);
    void expect_memory(size_t count);
    void grow_piece(size_t count);
    void write_large(const char *text, size_t count);
    void write_through(const char *data, size_t count);
    [[noreturn]] void failed(const char *what) const;
    [[noreturn]] void memory_failed() const;
    void put_in_place();

    enum class Sink { owned_file, borrowed_descriptor, memory, piece };

    int fd_ = -1;
    Sink sink_ = Sink::owned_file;
    OutputDestination *destination_ = nullptr;
    std::string temporary_;  // the exact path's temporary name until it is renamed into place
    std::string shown_;      // a file in a destination folder, as messages name it
    const char *name_ = "";
    const char *function_ = "";
    std::unique_ptr<char[]> storage_;  // the buffer of a file or descriptor, from open() on
    char *buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// Writes value in fixed notation with `decimals` decimals into out (room for at least
// kFixedNotationBytes) and returns the end: the digits printf's "%.*f" gives, without padding.
// Values whose rounding a double product settles exactly are written from integers; the rest
// (ties, large magnitudes, more than nine decimals) go through to_chars, which rounds as
// printf does. Infinities and NaNs are left to the caller (nullptr).
inline constexpr size_t kFixedNotationBytes = 400;
char *fixed_notation(char *out, double value, int decimals);

// Appends each of values[0, count) as separator followed by the value in fixed notation with
// `decimals` decimals, right-aligned in `width` characters: exactly printf's "<separator>%*.*f",
// infinities and NaNs spelled as printf spells them.
void append_fixed_values(std::string &text, const double *values, size_t count,
                         std::string_view separator, int decimals, size_t width);

inline void put_name_line(OutputFile &out, const char *name) {
    const size_t length = std::strlen(name);
    char *p = out.room(length + 2);
    *p = '>';
    std::memcpy(p + 1, name, length);
    p[length + 1] = '\n';
    out.commit(p + length + 2);
}

}  // namespace msakit
