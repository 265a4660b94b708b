// What every alignment reader checks before it hands rows over: the report of a row whose length
// differs from the alignment's, and counts that must fit the record's int fields; and the line
// stepping of the readers that build rows straight from large files.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
    // Room for n more residues at the end of row (and the two terminators behind them); the
    // caller writes up to n bytes there and hands the count to grow().
    char *room(size_t row, size_t n);
    void grow(size_t row, size_t n) { rows_[row].size += n; }
    // How many residues row takes before its buffer must grow.
    size_t spare(size_t row) const {
        const Row &r = rows_[row];
        return r.capacity < r.size + 2 ? 0 : r.capacity - r.size - 2;
    }
    // Appends n bytes to row.
    void append(size_t row, const char *bytes, size_t n);
    // Gives up row's buffer, cut to `columns` residues and two terminators (its length must be
    // `columns`), for the record to own.
    char *release(size_t row, size_t columns);

private:
    struct Row {
        char *data = nullptr;
        size_t size = 0;
        size_t capacity = 0;  // bytes of data, the two terminators' room included
    };
    void reallocate(Row &row, size_t capacity);
    const char *function_;
    std::vector<Row> rows_;
    size_t expected_ = 0;
};

// For readers that gather named rows first (MSF, Stockholm): ends with ERROR80 on the first row
// that does not hold `columns` characters, then sizes the record for the rows with name buffers
// that hold the longest name whole, copies the names in and hands it the row buffers. `function`
// names the reader in the ERROR59 report of counts past an int.
void store_named_rows(const char *path, MSA *msa, const std::vector<std::string_view> &names,
                      RowBuffers &rows, size_t columns, const char *function);

}  // namespace msakit
