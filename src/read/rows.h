// What every alignment reader checks before it hands rows over: the report of a row whose length
// differs from the alignment's, and counts that must fit the record's int fields; the line
// stepping of the readers that build rows straight from large files; and the row buffers and
// residue copies of the readers that gather named rows (MSF, Stockholm).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "msakit.h"
#include "read/text.h"
#include "records/records.h"

namespace msakit {

// Ends the process with ERROR80: row `row` (counted from 1) of the file at path holds `length`
// characters where `expected` were due (the declared length, or the first row's).
[[noreturn]] void report_row_length(const char *path, size_t row, size_t length, size_t expected);

// count as an int for the record's fields; a count beyond what an int holds (a file of more
// than 2 GiB in one row) ends the process with the ERROR59 report of `function`, perror first.
int count_to_int(size_t count, const char *function);

// The next line of the text at cursor, its line end included, for readers that walk large
// files line by line: one memchr per line. A line ends at its first NUL byte, as a C string
// read line by line would; has_nul says whether the text holds one at all (`text_has_nul`), so
// that files without any are spared the second scan of every line. False at the end.
inline bool take_line(TextCursor &cursor, bool has_nul, std::string_view *line) {
    if (cursor.at_end()) return false;
    const std::string_view rest = cursor.rest();
    const void *line_end = std::memchr(rest.data(), '\n', rest.size());
    const size_t length =
        line_end != nullptr
            ? static_cast<size_t>(static_cast<const char *>(line_end) - rest.data()) + 1
            : rest.size();
    cursor.advance(length);
    *line = rest.substr(0, length);
    if (has_nul) {
        const void *nul = std::memchr(line->data(), '\0', length);
        if (nul != nullptr)
            *line =
                line->substr(0, static_cast<size_t>(static_cast<const char *>(nul) - line->data()));
    }
    return true;
}
inline bool text_has_nul(std::string_view text) {
    return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

// Where the run of bytes at p ends: the first byte in [p, end) that is ' ' or below (every
// whitespace byte, the control bytes and NUL), or end. 16 bytes at a time.
inline const char *first_low_byte(const char *p, const char *end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned low = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v)));
        if (low != 0) return p + __builtin_ctz(low);
        p += 16;
    }
#endif
    while (p<end &&static_cast<unsigned char>(*p)> ' ') ++p;
    return p;
}

// Blanks inside a line: whitespace other than its line feed. The first byte in [p, end) that is
// none, or end.
inline const char *skip_blanks(const char *p, const char *end) {
    while (p < end && *p != '\n' && is_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Whether a row line names the row its block order predicts: names of 8 to 16 bytes (nearly
// all) are compared as two words, without a call.
inline bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() < 8 || a.size() > 16) return a == b;
    uint64_t a_head, b_head, a_tail, b_tail;
    std::memcpy(&a_head, a.data(), 8);
    std::memcpy(&b_head, b.data(), 8);
    std::memcpy(&a_tail, a.data() + a.size() - 8, 8);
    std::memcpy(&b_tail, b.data() + b.size() - 8, 8);
    return ((a_head ^ b_head) | (a_tail ^ b_tail)) == 0;
}

// The residue copies write whole 16-byte words: behind the n bytes they keep they may write up
// to this many more (which are not kept), and they read on past their n source bytes up to the
// text's end (bytes that are looked at but not kept).
inline constexpr size_t kCopySlack = 16;

// Whether the MSF residue copy below takes 64 bytes a step (AVX-512 with its byte compress,
// asked of the CPU once); allow_residue_compress(false) keeps it to the 16-byte or byte loops,
// so that tests run those on any CPU.
bool have_residue_compress();
void allow_residue_compress(bool allowed);

// Stockholm residues: the n bytes of src copied to out, every '.' as '-'. Reads before
// text_end only; out must hold n + kCopySlack bytes.
void copy_dots_as_dashes(const char *src, size_t n, const char *text_end, char *out);

// MSF residues: the bytes of [src, src + n) that are no whitespace copied to out, every '.' and
// '~' as '-'; returns how many, or kNulMet when a NUL byte lies among the n bytes (the caller
// then takes the line cut at its NUL, as every line is read). Reads before text_end only; out
// must hold n + kCopySlack bytes.
inline constexpr size_t kNulMet = static_cast<size_t>(-1);
size_t copy_residues_without_blanks(const char *src, size_t n, const char *text_end, char *out);

// Rows gathered while a file is read (MSF, Stockholm), each in a buffer from malloc that goes
// to the record as it stands: the alignment is never held twice. Buffers not handed over are
// released with the object, so a report that unwinds leaves nothing behind.
class RowBuffers {
public:
    // `function` names the reader in the ERROR59 report when memory runs out.
    explicit RowBuffers(const char *function) : function_(function) {}
    ~RowBuffers();
    RowBuffers(const RowBuffers &) = delete;
    RowBuffers &operator=(const RowBuffers &) = delete;

    size_t count() const { return rows_.size(); }
    void resize(size_t count) { rows_.resize(count); }
    void add_row() { rows_.emplace_back(); }
    size_t length(size_t row) const { return rows_[row].size; }
    // The length rows are expected to reach: a row that must grow is given room for this many
    // residues at once (or half again its size, when it is already past it).
    void expect_length(size_t length) { expected_ = length; }
    // Gives every row its room for the expected length now, the fresh pages behind the
    // residues it holds handed out on several threads (FreshPages). Only for rows that the
    // text left can fill: the pages are made resident.
    void take_expected_room();
    // Room for n more residues at the end of row, and kCopySlack bytes behind them for the
    // residue copies; the caller writes up to n residues there and hands the count to grow().
    char *room(size_t row, size_t n) {
        Row &r = rows_[row];
        if (r.size + n + kCopySlack > r.capacity) make_room(r, n);
        return r.data + r.size;
    }
    void grow(size_t row, size_t n) { rows_[row].size += n; }
    // How many residues row takes before its buffer must grow.
    size_t spare(size_t row) const {
        const Row &r = rows_[row];
        return r.capacity < r.size + kCopySlack ? 0 : r.capacity - r.size - kCopySlack;
    }
    // Appends n bytes to row.
    void append(size_t row, const char *bytes, size_t n) {
        std::memcpy(room(row, n), bytes, n);
        grow(row, n);
    }
    // Asks for the bytes the next residues of row go to (the rows of a block lie far apart in
    // memory, each write a cache and TLB miss).
    void prefetch_end(size_t row) const {
        const Row &r = rows_[row];
        if (r.data == nullptr) return;
        __builtin_prefetch(r.data + r.size, 1);
        __builtin_prefetch(r.data + r.size + 64, 1);
    }
    // Gives up row's buffer, cut to `columns` residues and two terminators (its length must be
    // `columns`), for the record to own.
    char *release(size_t row, size_t columns);

private:
    struct Row {
        char *data = nullptr;
        size_t size = 0;
        size_t capacity = 0;  // bytes of data, the slack behind the residues included
    };
    void make_room(Row &row, size_t n);
    void reallocate(Row &row, size_t capacity);
    const char *function_;
    std::vector<Row> rows_;
    size_t expected_ = 0;
};

// The residue runs of the row lines read lately, copied to their rows together. A batch of 32
// runs is copied in the order it was added, every row asked for before any is written: the
// copies to rows far apart in memory then wait for their cache and TLB misses at once.
// (readstockholm on 123 MB in blocks of 60 columns, heap pages reused: about a tenth fewer
// cycles than asking for each row eight lines ahead.) From `many_rows` rows on, a copy in block
// order writes to a page of its own on every line, and the rows' ends soon outnumber what the
// TLB and the caches hold; runs of up to kBlocks whole blocks that list every row in order (as
// nearly every file does) are then copied row by row, each row's runs to its buffer one after
// another, the runs of the rows just ahead asked for first, at the price of reading their text
// again. Each reader passes where that pays (see kMsfRowByRowFrom, kStockholmRowByRowFrom).
template <class Append>
class PendingRuns {
public:
    static constexpr size_t kLines = 32;
    static constexpr size_t kBlocks = 8;
    // Rows ahead whose runs are asked for while a row is copied.
    static constexpr size_t kAhead = 2;
    // At most this many runs wait for a copy row by row (24 bytes each).
    static constexpr size_t kMostRuns = size_t{1} << 19;
    // append(row, run) copies a run to its row; runs of many_rows rows or more are copied row
    // by row (at least 2).
    PendingRuns(RowBuffers &rows, Append append, size_t many_rows)
        : rows_(rows), append_(append), many_rows_(std::max<size_t>(many_rows, 2)) {}
    void add(size_t row, std::string_view run) {
        if (count_ == 0 && blocks_.empty()) start(row);
        // A row named since the start waits for no whole blocks: its runs go in block order.
        if (!by_rows_ || row >= rows_now_) return batch({row, run});
        in_block_order_ = in_block_order_ && row == next_row_;
        next_row_ = next_row_ + 1 < rows_now_ ? next_row_ + 1 : 0;
        blocks_.push_back({row, run});
        if (blocks_.size() == most_) copy();
    }
    // No run waits for its copy: the text behind the next line is no longer needed.
    bool empty() const { return count_ == 0 && blocks_.empty(); }
    // Copies every run added since the last copy; a row's runs in the order they were added.
    void copy() {
        if (in_block_order_) {
            copy_row_by_row();
        } else {
            for (const Run &run : blocks_) batch(run);
        }
        blocks_.clear();
        copy_batch();
    }

private:
    struct Run {
        size_t row;
        std::string_view run;
    };
    void start(size_t row) {
        rows_now_ = rows_.count();
        // Runs that start at the newest row most likely belong to rows still being named
        // (Stockholm's first block, or a file of one line a row): they go in block order, so
        // that their text is not held while whole blocks gather.
        by_rows_ = rows_now_ >= many_rows_ && kMostRuns / rows_now_ >= 2 && row + 1 < rows_now_;
        // Whole blocks, so that the next copy starts where this one ends in the block.
        if (by_rows_) {
            most_ = rows_now_ * std::min(kBlocks, kMostRuns / rows_now_);
            blocks_.reserve(most_);
        }
        in_block_order_ = true;
        next_row_ = row;
    }
    // Run k belongs to the row of the runs rows_now_ before and after it. The runs of a row lie
    // a block apart in the text, each on a page of its own: the runs and the end of the row
    // kAhead rows on are asked for while this row's are copied. (Kept out of line: the lines'
    // path through add() stays small.)
    [[gnu::noinline]] void copy_row_by_row() {
        const size_t count = blocks_.size();
        const size_t rows = std::min(count, rows_now_);
        for (size_t first = 0; first < rows; ++first) {
            if (first + kAhead < rows) {
                for (size_t k = first + kAhead; k < count; k += rows_now_) {
                    __builtin_prefetch(blocks_[k].run.data());
                    __builtin_prefetch(blocks_[k].run.data() + blocks_[k].run.size());
                }
                rows_.prefetch_end(blocks_[first + kAhead].row);
            }
            for (size_t k = first; k < count; k += rows_now_)
                append_(blocks_[k].row, blocks_[k].run);
        }
    }
    // The runs go to their rows in batches of kLines, through this one call of append_.
    void batch(const Run &run) {
        pending_[count_++] = run;
        if (count_ == kLines) copy_batch();
    }
    void copy_batch() {
        for (size_t k = 0; k < count_; ++k) rows_.prefetch_end(pending_[k].row);
        for (size_t k = 0; k < count_; ++k) append_(pending_[k].row, pending_[k].run);
        count_ = 0;
    }
    RowBuffers &rows_;
    Append append_;
    size_t many_rows_;
    Run pending_[kLines];
    size_t count_ = 0;
    // Runs of whole blocks waiting for a copy row by row, when there are many rows.
    std::vector<Run> blocks_;
    size_t rows_now_ = 0;  // the row count when the first of them was added
    size_t most_ = 0;
    bool by_rows_ = false;
    bool in_block_order_ = true;
    size_t next_row_ = 0;  // the row the next of them belongs to, in block order
};

// For readers that gather named rows first (MSF, Stockholm): ends with ERROR80 on the first row
// that does not hold `columns` characters, then sizes the record for the rows with name buffers
// that hold the longest name whole, copies the names in and hands it the row buffers.
// `function` names the reader in the ERROR59 report of counts past an int.
void store_named_rows(const char *path, MSA *msa, const std::vector<std::string_view> &names,
                      RowBuffers &rows, size_t columns, const char *function);

}  // namespace msakit
