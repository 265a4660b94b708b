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

// Name capacity of the records filled by store_named_rows: the longest name plus one, and never
// under this, so that the library's own name rewrites (PHYLIP names) always fit.
inline constexpr size_t kMinNameCapacity = 128;

// For readers that gather named rows first (MSF, Stockholm): ends with ERROR80 on the first row
// that does not hold `columns` characters, then sizes the record for the rows with name buffers
// that hold the longest name whole, and copies names and rows in. `function` names the reader
// in the ERROR59 report of counts past an int.
void store_named_rows(const char *path, MSA *msa, const std::vector<std::string_view> &names,
                      const std::vector<std::string> &rows, size_t columns, const char *function);

}  // namespace msakit
