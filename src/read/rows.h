// What every alignment reader checks before it hands rows over: the report of a row whose length
// differs from the alignment's, and counts that must fit the record's int fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"

namespace msakit {

// Ends the process with ERROR80: row `row` (counted from 1) of the file at path holds `length`
// characters where `expected` were due (the declared length, or the first row's).
[[noreturn]] void report_row_length(const char *path, size_t row, size_t length, size_t expected);

// count as an int for the record's fields; a count beyond what an int holds (a file of more
// than 2 GiB in one row) ends the process with the ERROR59 report of `function`, perror first.
int count_to_int(size_t count, const char *function);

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
