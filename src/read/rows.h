// What every alignment reader checks before it hands rows over: the report of a row whose length
// differs from the alignment's, and counts that must fit the record's int fields.
#pragma once

#include <cstddef>

namespace msakit {

// Ends the process with ERROR80: row `row` (counted from 1) of the file at path holds `length`
// characters where `expected` were due (the declared length, or the first row's).
[[noreturn]] void report_row_length(const char *path, size_t row, size_t length, size_t expected);

// count as an int for the record's fields; a count beyond what an int holds (a file of more
// than 2 GiB in one row) ends the process with the ERROR59 report of `function`, perror first.
int count_to_int(size_t count, const char *function);

}  // namespace msakit
