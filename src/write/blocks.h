// The block loop that the CLUSTAL, PHYLIP and PSI-BLAST writers share: a window laid out in
// blocks of 60 columns, one line per written row, and what each format puts around a line; the
// name field, which MSF's matrix lines use too, and the cut of blocks into runs of rows for
// formatting apart, which MSF and NEXUS use too.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "msakit.h"
#include "write/output.h"
#include "write/parallel_lines.h"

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
//
// NEXUS matrix lines (NameWords::nexus) put each name as its NEXUS word (nexus_word: quoted
// where NEXUS needs it) right-aligned in the field, after the line end of the line before.
//
// Short heads of a record of few rows are kept padded, one per row, and copied whole (at most
// 2 MB of them); with more rows every line's head is made from the record's name as the line is
// written, so that the field costs no memory that grows with the rows. (A million rows to
// CLUSTAL on one thread, bench_write: 452M user cycles with a 32 MB table of heads, 358M made
// line by line.)
enum class NameWords { one_word, nexus };
class NameField {
public:
    NameField(const MSA *msa, const int *marks, size_t layout_width, const char *after_name = "",
              NameWords words = NameWords::one_word);
    size_t width() const { return width_; }
    // The bytes of a line before its residues: the field and the separator (and NEXUS's line
    // end before them).
    size_t line_head() const { return head_; }
    // Puts row's name, padded with blanks to the field's width, and the separator at p
    // (line_head() bytes); returns their end. Up to 15 bytes after the end may be written too
    // (the caller writes over them).
    char *put_head(char *p, int row) const {
        if (!heads_.empty()) {
            // A short head is copied whole from its padded copy, 16 bytes a step, no call.
            const char *from = heads_.data() + static_cast<size_t>(row) * stride_;
            for (size_t k = 0; k < stride_; k += kHeadStep) std::memcpy(p + k, from + k, kHeadStep);
            return p + line_head();
        }
        return make_head(p, row);
    }

private:
    static constexpr size_t kHeadStep = 16;
    // Heads up to this long are kept padded, one per row, while all of them take no more than
    // kHeadTableBytes.
    static constexpr size_t kPaddedHeadMost = 64;
    static constexpr size_t kHeadTableBytes = size_t{2} << 20;
    // The head made from the record's name.
    char *make_head(char *p, int row) const;
    const MSA *msa_;
    std::string heads_;  // per row: its head, padded with blanks to stride_ bytes (short heads)
    std::string blank_head_;  // a short head without its name, padded to stride_ bytes
    size_t stride_ = 0;
    std::string after_;
    size_t width_ = 0;
    NameWords words_;
    size_t before_;    // 1 for NEXUS's line end before the field
    size_t head_ = 0;  // before_ + width_ + after_.size()
    // Some written name is not written as it stands: it holds whitespace, to be written as '_',
    // or NEXUS quotes it.
    bool changed_names_ = false;
};

// The lines of a blocked writer's output cut for formatting apart, with nothing that holds a
// large block whole: a block of more than kWholeBlockMost bytes is cut into runs of rows, each
// holding about kPieceBytes of lines (the same runs in every block); a smaller block is one
// run. A part is one block's run of rows; the parts are numbered block by block, run by run.
inline constexpr size_t kWholeBlockMost = size_t{2} << 20;
class BlockParts {
public:
    // line_bytes: the most bytes a written row's line takes in a block.
    BlockParts(const MSA *msa, const int *marks, const std::vector<int> &lengths, int blocks,
               size_t line_bytes);
    int count() const { return blocks_ * runs_; }
    // Every block is one part (a part number is its block).
    bool whole_blocks() const { return runs_ == 1; }
    int block(int part) const { return part / runs_; }
    // A part's block, its rows first_row .. end_row-1, whether it starts or ends its block, and
    // the shortest written row before its rows (CLUSTAL's block ends at the first row that
    // ended before it; LLONG_MAX for a block's first run).
    struct Part {
        int block;
        int first_row;
        int end_row;
        bool starts_block;
        bool ends_block;
        long long shortest_before;
    };
    Part operator[](int part) const {
        const size_t run = static_cast<size_t>(part % runs_);
        return {part / runs_,
                row_starts_[run],
                row_starts_[run + 1],
                run == 0,
                run + 1 == shortest_before_.size(),
                shortest_before_[run]};
    }
    // The parts cut into pieces, block b's lines being about block_bytes(b) bytes.
    template <class BlockBytes>
    OutputPieces pieces(BlockBytes &&block_bytes) const {
        return cut_into_pieces(count(), [&](int part) {
            return block_bytes(block(part)) / static_cast<size_t>(runs_);
        });
    }

private:
    std::vector<int> row_starts_;  // the first row of every run, then the row count
    std::vector<long long> shortest_before_;
    int blocks_;
    int runs_ = 1;
};

// Writes the blocks of columns start .. start+len-1 (len already cut) for the rows that
// row_is_written(msa, row, marks) selects, each block followed by one "\n"; names go through
// NameField. lengths holds every row's length (row_lengths). Full blocks that every written
// row fills are built up to eight at a time, in one pass over the rows.
void write_blocks(OutputFile &out, const MSA *msa, int start, int len, const BlockLayout &layout,
                  const int *marks, const std::vector<int> &lengths);

}  // namespace msakit
