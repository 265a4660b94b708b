// The block loop that the CLUSTAL, PHYLIP and PSI-BLAST writers share: a window laid out in
// blocks of 60 columns, one line per written row, and what each format puts around a line; the
// name field, which MSF's matrix lines use too.
#pragma once

#include <cstring>
#include <string>
#include <vector>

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
    size_t name_width;         // the name field, left-aligned, widened by longer names
    const char *after_name;    // the blanks between the name field and the residues
    bool name_in_every_block;  // PHYLIP names its rows in the first block only
    bool stop_at_short_row;    // CLUSTAL: a row that ended before a block ends that block
};

// Each line of a block reads a different row buffer, which the hardware cannot guess: asks for
// the block's columns of the row a few lines ahead of `row` early. Only a hint; reads nothing.
void prefetch_block_ahead(const MSA *msa, const std::vector<int> &lengths, int row, long long c0);

// The names of the written rows as they go into the name field, and the field's width. Names
// are written whole: the field is the layout's width, or the longest written name when that is
// longer, for every row, so the residues of a block stay in one column and the separator after
// the field always parts a name from its residues. A whitespace character inside a name is
// written as '_', so that the file reads back as one name per row. Names without whitespace
// that fit the layout's width come out exactly as the fixed field writes them.
class NameField {
public:
    NameField(const MSA *msa, const int *marks, size_t layout_width, const char *after_name = "");
    size_t width() const { return width_; }
    // The bytes of a line before its residues: the field and the separator.
    size_t line_head() const { return width_ + after_.size(); }
    // Puts row's name, padded with blanks to the field's width, and the separator at p
    // (line_head() bytes); returns their end. Up to 15 bytes after the end may be written too
    // (the caller writes over them).
    char *put_head(char *p, int row) const {
        if (!heads_.empty()) {
            // A short head is copied whole from its padded copy, 16 bytes a step, no call.
            const char *from = heads_.data() + static_cast<size_t>(row) * stride_;
            for (size_t k = 0; k < stride_; k += kHeadStep) std::memcpy(p + k, from + k, kHeadStep);
            return p + width_ + after_.size();
        }
        const size_t from = offset_[static_cast<size_t>(row)];
        const size_t length = offset_[static_cast<size_t>(row) + 1] - from;
        std::memcpy(p, names_.data() + from, length);
        std::memset(p + length, ' ', width_ - length);
        std::memcpy(p + width_, after_.data(), after_.size());
        return p + width_ + after_.size();
    }

private:
    static constexpr size_t kHeadStep = 16;
    // Heads up to this long are kept padded, one per row.
    static constexpr size_t kPaddedHeadMost = 64;
    std::string heads_;  // per row: its head, padded with blanks to stride_ bytes (short heads)
    size_t stride_ = 0;
    std::string names_;           // the written names, cleaned, one after another
    std::vector<size_t> offset_;  // per row: where its name starts in names_ (rows + 1 entries)
    std::string after_;
    size_t width_ = 0;
};

// Writes the blocks of columns start .. start+len-1 (len already cut) for the rows that
// row_is_written(msa, row, marks) selects, each block followed by one "\n"; names go through
// NameField. lengths holds every row's length (row_lengths). Full blocks that every written
// row fills are built up to eight at a time, in one pass over the rows.
void write_blocks(OutputFile &out, const MSA *msa, int start, int len, const BlockLayout &layout,
                  const int *marks, const std::vector<int> &lengths);

}  // namespace msakit
