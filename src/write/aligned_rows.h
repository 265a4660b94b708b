// What the MSF, Stockholm and aligned FASTA writers share: the opening steps, names as one word
// (MSF and Stockholm end a name at the first blank) in a field as wide as the longest, and a
// row's window padded to full length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "msakit.h"
#include "write/output.h"

namespace msakit {

// The open failure of these writers.
inline constexpr int kAlignedOpenError = 181;

// Checks start (ERROR102), opens base + extension on out (ERROR181), cuts len to the columns
// after start (never below 0), measures every row into lengths (row_lengths), marks the rows
// all-gap in the window, and returns the cut len.
int open_aligned_output(OutputFile &out, char *path, MSA *msa, int start, int len, const char *base,
                        const char *extension, const char *function, std::vector<int> &lengths);

// The longest name among the rows row_is_written selects.
size_t longest_written_name(const MSA *msa, const int *marks);

// The name with every blank (space, tab, any whitespace) written as '_', then blanks up to
// width; a longer name is written whole.
void put_one_word_name(OutputFile &out, const char *name, size_t width);
// The name with every blank written as '_', for a writer that writes it on many lines.
std::string one_word_name(const char *name);

// Copies from[0, count) to `to` with every '-' made GCG's gap '.', eight bytes at a time (read
// from the row, not from what was just written, so no load waits on the stores before it).
void copy_dashes_as_dots(char *to, const char *from, size_t count);

// Columns from .. to-1 of a row of `length` characters, every '-' written as `gap`; columns
// past the row's end (a row that ends early) are written as `gap`, so every row has the
// window's length. The _at form puts them at p (to - from bytes) and returns their end.
char *put_row_window_at(char *p, const char *text, long long length, long long from, long long to,
                        char gap);
inline void put_row_window(OutputFile &out, const char *text, long long length, long long from,
                           long long to, char gap) {
    if (to <= from) return;
    out.commit(
        put_row_window_at(out.room(static_cast<size_t>(to - from)), text, length, from, to, gap));
}

}  // namespace msakit
