// How the edits read a row: only '-' is a gap, and a row is read over seqlen columns or up to
// its terminator, whichever comes first.
#pragma once

#include <cstring>

namespace msakit {

// Only '-' is a gap for the edits; '.', '?' and blanks are residues here.
inline constexpr char kEditGap = '-';

// The characters of a row that an edit reads: seqlen, or fewer when the row ends before. A row
// shorter than seqlen is never read behind its end; its missing columns read as NUL (as the
// zero fill of a fresh row buffer would), which is a residue, not a gap.
inline int row_length(const char *row, int seqlen) {
    if (seqlen <= 0) return 0;
    const void *end = std::memchr(row, '\0', static_cast<size_t>(seqlen));
    return end == nullptr ? seqlen : static_cast<int>(static_cast<const char *>(end) - row);
}

}  // namespace msakit
