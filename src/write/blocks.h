// The block loop that the CLUSTAL, PHYLIP and PSI-BLAST writers share: a window laid out in
// blocks of 60 columns, one line per written row, and what each format puts around a line.
#pragma once

#include "msakit.h"
#include "write/output.h"

namespace msakit {

// Columns per block in the block writers and the NEXUS matrix.
inline constexpr int kBlockColumns = 60;

// The blocks of a window of len columns (after the cut): len / 60 + 1, truncated toward zero,
// so a multiple of 60 (0 included) ends with a block of no columns and len <= -60 gives none.
inline int block_count(int len) { return len / kBlockColumns + 1; }

// What differs between the three block layouts.
struct BlockLayout {
    size_t name_width;         // the name field, left-aligned and cut to this width
    const char *after_name;    // the blanks between the name field and the residues
    bool name_in_every_block;  // PHYLIP names its rows in the first block only
    bool stop_at_short_row;    // CLUSTAL: a row that ended before a block ends that block
};

// Each line of a block reads a different row buffer, which the hardware cannot guess: asks for
// the block's columns of the row a few lines ahead of `row` early. Only a hint; reads nothing.
void prefetch_block_ahead(const MSA *msa, const std::vector<int> &lengths, int row, long long c0);

// Writes the blocks of columns start .. start+len-1 (len already cut) for the rows that
// row_is_written(msa, row, marks) selects, each block followed by one "\n". lengths holds every
// row's length (row_lengths).
void write_blocks(OutputFile &out, const MSA *msa, int start, int len, const BlockLayout &layout,
                  const int *marks, const std::vector<int> &lengths);

}  // namespace msakit
