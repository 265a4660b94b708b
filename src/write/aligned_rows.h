// What the MSF, Stockholm and aligned FASTA writers share: the opening steps, names as one word
// (MSF and Stockholm end a name at the first blank) in a field as wide as the longest, a row's
// window padded to full length, and the groups of ten of MSF (and NEXUS) matrix lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The word with 1 added in every byte that holds '-': '.' is '-' + 1, and the addition never
// carries into the next byte.
inline std::uint64_t dashes_as_dots(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t t = word ^ (kOnes * '-');
    const std::uint64_t nonzero = ((t & kLowSeven) + kLowSeven) | t;
    return word + ((~nonzero & ~kLowSeven) >> 7);
}

// The columns of a group in NEXUS and MSF matrix lines.
inline constexpr size_t kGroupColumns = 10;

// Puts text[0, count) at p in groups of ten, a blank after every full group (count + count / 10
// bytes), with every '-' made '.' when dots is set; returns the end. A full group is copied as a
// word and two bytes, without a call.
template <bool dots>
char *put_groups(char *p, const char *text, size_t count) {
    size_t k = 0;
    for (; k + kGroupColumns <= count; k += kGroupColumns) {
        std::uint64_t word;
        std::uint64_t tail = 0;
        std::memcpy(&word, text + k, sizeof word);
        std::memcpy(&tail, text + k + sizeof word, kGroupColumns - sizeof word);
        if (dots) {
            word = dashes_as_dots(word);
            tail = dashes_as_dots(tail);  // its zero bytes stay zero
        }
        std::memcpy(p, &word, sizeof word);
        std::memcpy(p + sizeof word, &tail, kGroupColumns - sizeof word);
        p[kGroupColumns] = ' ';
        p += kGroupColumns + 1;
    }
    if (k < count) {
        if (dots) {
            copy_dashes_as_dots(p, text + k, count - k);
        } else {
            std::memcpy(p, text + k, count - k);
        }
        p += count - k;
    }
    return p;
}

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
