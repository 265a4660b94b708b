// The shared block loop of the CLUSTAL, PHYLIP and PSI-BLAST writers, the name field of block
// and matrix lines, and the cut of large blocks into runs of rows. Rows that end before the
// window does are cut at their NUL; CLUSTAL's own handling of them is kept as its layout asks.
#include "write/blocks.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "read/text.h"
#include "write/nexus_names.h"
#include "write/parallel_lines.h"

namespace msakit {

NameField::NameField(const MSA *msa, const int *marks, size_t layout_width, const char *after_name,
                     NameWords words)
    : msa_(msa),
      after_(after_name),
      width_(layout_width),
      words_(words),
      before_(words == NameWords::nexus ? 1 : 0) {
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!row_is_written(msa, j, marks)) continue;
        const char *name = msa->name[j];
        const size_t length = std::strlen(name);
        const size_t written = words_ == NameWords::nexus ? nexus_word_size(name, length) : length;
        width_ = std::max(width_, written);
        if (!changed_names_) {
            changed_names_ = words_ == NameWords::nexus
                                 ? written != length
                                 : std::any_of(name, name + length, [](char c) {
                                       return is_space(static_cast<unsigned char>(c));
                                   });
        }
    }
    head_ = before_ + width_ + after_.size();
    const size_t head = line_head();
    if (head > kPaddedHeadMost) return;
    stride_ = (head + kHeadStep - 1) / kHeadStep * kHeadStep;
    blank_head_.assign(stride_, ' ');
    if (before_ > 0) blank_head_[0] = '\n';
    blank_head_.replace(before_ + width_, after_.size(), after_);
    const size_t rows = static_cast<size_t>(std::max(msa->seqnum, 0));
    if (rows == 0 || stride_ * rows > kHeadTableBytes) return;
    heads_.assign(stride_ * rows, ' ');
    for (int j = 0; j < msa->seqnum; ++j) {
        if (row_is_written(msa, j, marks))
            make_head(heads_.data() + static_cast<size_t>(j) * stride_, j);
    }
}

char *NameField::make_head(char *p, int row) const {
    const char *name = msa_->name[row];
    const size_t length = std::strlen(name);
    char *const end = p + line_head();
    if (!blank_head_.empty()) {
        // A short head: its blanks and separator copied whole, 16 bytes a step, then the name.
        for (size_t k = 0; k < stride_; k += kHeadStep)
            std::memcpy(p + k, blank_head_.data() + k, kHeadStep);
    } else {
        if (before_ > 0) *p = '\n';
        std::memset(p + before_, ' ', width_);
        std::memcpy(p + before_ + width_, after_.data(), after_.size());
    }
    p += before_;
    if (words_ == NameWords::nexus) {
        const size_t written = changed_names_ ? nexus_word_size(name, length) : length;
        if (written == length) {
            std::memcpy(p + width_ - length, name, length);
        } else {
            put_nexus_word(p + width_ - written, name, length);
        }
    } else {
        std::memcpy(p, name, length);
        if (changed_names_) {
            for (size_t k = 0; k < length; ++k)
                if (is_space(static_cast<unsigned char>(p[k]))) p[k] = '_';
        }
    }
    return end;
}

BlockParts::BlockParts(const MSA *msa, const int *marks, const std::vector<int> &lengths,
                       int blocks, size_t line_bytes)
    : blocks_(std::max(blocks, 0)) {
    size_t block_bytes = 0;
    for (int j = 0; j < msa->seqnum; ++j)
        if (row_is_written(msa, j, marks)) block_bytes += line_bytes;
    // A block of up to kWholeBlockMost stays whole: write_blocks builds such blocks in groups,
    // a row's stretch at a time (20,000 rows of 5,000 columns to CLUSTAL on one thread: 515M
    // user cycles cut into runs of rows, 435M whole).
    size_t run_bytes = block_bytes <= kWholeBlockMost ? block_bytes : kPieceBytes;
    // The runs are as large as the parts of all blocks can be numbered with an int.
    for (;;) {
        row_starts_.assign(1, 0);
        shortest_before_.assign(1, LLONG_MAX);
        long long shortest = LLONG_MAX;
        size_t in_run = 0;
        for (int j = 0; j < msa->seqnum; ++j) {
            if (!row_is_written(msa, j, marks)) continue;
            if (in_run > 0 && in_run + line_bytes > run_bytes) {
                row_starts_.push_back(j);
                shortest_before_.push_back(shortest);
                in_run = 0;
            }
            in_run += line_bytes;
            shortest = std::min<long long>(shortest, lengths[static_cast<size_t>(j)]);
        }
        row_starts_.push_back(std::max(msa->seqnum, 0));
        runs_ = static_cast<int>(shortest_before_.size());
        if (static_cast<long long>(blocks_) * runs_ <= INT_MAX) break;
        run_bytes *= 2;
    }
}

void prefetch_block_ahead(const MSA *msa, const std::vector<int> &lengths, int row, long long c0) {
    constexpr int kAhead = 8;
    const int ahead = row + kAhead;
    if (ahead < msa->seqnum && c0 + kBlockColumns <= lengths[static_cast<size_t>(ahead)]) {
        __builtin_prefetch(msa->seq[ahead] + c0);
        __builtin_prefetch(msa->seq[ahead] + c0 + kBlockColumns - 1);
    }
}

namespace {

// Blocks written together in one pass over the rows, and the most output such a pass builds.
constexpr int kTileBlocks = 8;
constexpr size_t kTileBytesMost = size_t{4} << 20;
constexpr int kGroupAhead = 4;

// Blocks b .. b+count-1, all full and unnamed or all named, of rows that all reach past them:
// every line of a block has the same shape, so each block's bytes are known before it is
// written, and one pass over the rows puts each row's 60 * count columns (one stretch of the
// row) into the blocks' lines. A block after another of its rows would read a different page
// of every row for each line; here a row's page serves the whole group.
void write_block_group(OutputFile &out, const MSA *msa, long long c0, int count, bool named,
                       const NameField &names, const int *marks, size_t block_bytes) {
    char *base = out.room(block_bytes * static_cast<size_t>(count));
    const size_t line = (named ? names.line_head() : 0) + kBlockColumns + 1;
    size_t at = 0;  // where the row's line starts in each block
    const size_t stretch = static_cast<size_t>(count) * kBlockColumns;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!row_is_written(msa, j, marks)) continue;
        const char *row = msa->seq[j] + c0;
        // The stretch of a row a few rows ahead, asked for early: the rows lie apart in memory.
        // bench_write, 100 MB on one thread: user cycles of CLUSTAL 247M to 187M, PHYLIP 262M
        // to 153M, PSI-BLAST 312M to 177M (the same batch; medians of 3).
        if (j + kGroupAhead < msa->seqnum) {
            const char *ahead = msa->seq[j + kGroupAhead] + c0;
            for (size_t k = 0; k < stretch; k += 64) __builtin_prefetch(ahead + k);
        }
        for (int t = 0; t < count; ++t) {
            char *p = base + static_cast<size_t>(t) * block_bytes + at;
            if (named) p = names.put_head(p, j);
            std::memcpy(p, row + static_cast<size_t>(t) * kBlockColumns, kBlockColumns);
            p[kBlockColumns] = '\n';
        }
        at += line;
    }
    for (int t = 0; t < count; ++t) base[static_cast<size_t>(t) * block_bytes + at] = '\n';
    out.commit(base + block_bytes * static_cast<size_t>(count));
}

}  // namespace

void write_blocks(OutputFile &out, const MSA *msa, int start, int len, const BlockLayout &layout,
                  const int *marks, const std::vector<int> &lengths) {
    const long long window_end =
        std::min<long long>(static_cast<long long>(start) + len, msa->seqlen);
    const int blocks = block_count(len);
    const NameField names(msa, marks, layout.name_width, layout.after_name);
    // A line: the name field and separator, at most a block of residues and two line ends.
    const size_t line_most = names.line_head() + kBlockColumns + 2;
    // Where every written row reaches, and the bytes of a full block, named or not.
    long long shortest = window_end;
    size_t written_rows = 0;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!row_is_written(msa, j, marks)) continue;
        shortest = std::min<long long>(shortest, lengths[static_cast<size_t>(j)]);
        ++written_rows;
    }
    const size_t unnamed_block = written_rows * (kBlockColumns + 1) + 1;
    const size_t named_block = unnamed_block + written_rows * names.line_head();
    const auto is_named = [&](int b) { return layout.name_in_every_block || b == 0; };
    // Each block needs only the names and the rows, so runs of blocks, or of a large block's
    // rows, are formatted apart.
    const BlockParts parts(msa, marks, lengths, blocks, line_most);
    const OutputPieces pieces =
        parts.pieces([&](int b) { return is_named(b) ? named_block : unnamed_block; });
    write_pieces_in_order(out, pieces, [&](int first, int last, OutputFile &sink) {
        for (int part = first; part < last;) {
            const BlockParts::Part rows = parts[part];
            const int b = rows.block;
            const long long c0 =
                static_cast<long long>(start) + static_cast<long long>(b) * kBlockColumns;
            const long long c1 = std::min(window_end, c0 + kBlockColumns);
            const bool named = is_named(b);
            // Full blocks that every row fills go in groups, as long as the next ones are named
            // the same way (PHYLIP's first block alone is named).
            if (parts.whole_blocks() && written_rows > 0) {
                const size_t block_bytes = named ? named_block : unnamed_block;
                int group = static_cast<int>(
                    std::min<long long>((shortest - c0) / kBlockColumns,
                                        static_cast<long long>(std::min<size_t>(
                                            kTileBlocks, kTileBytesMost / block_bytes))));
                if (!layout.name_in_every_block && b == 0) group = std::min(group, 1);
                group = std::min(group, last - part);
                if (group > 1) {
                    write_block_group(sink, msa, c0, group, named, names, marks, block_bytes);
                    part += group;
                    continue;
                }
            }
            // CLUSTAL: a row before this run ended before the block, which ended there.
            if (layout.stop_at_short_row && rows.shortest_before <= c0) {
                ++part;
                continue;
            }
            bool stopped = false;
            for (int j = rows.first_row; j < rows.end_row; ++j) {
                if (!row_is_written(msa, j, marks)) continue;
                prefetch_block_ahead(msa, lengths, j, c0);
                const long long row_end = lengths[static_cast<size_t>(j)];
                if (layout.stop_at_short_row && row_end <= c0) {
                    // The row ended before this block: one line end, and no further row here.
                    sink.put('\n');
                    stopped = true;
                    break;
                }
                char *p = sink.room(line_most);
                if (named) p = names.put_head(p, j);
                const long long stop = std::min(c1, row_end);
                if (stop == c0 + kBlockColumns) {
                    std::memcpy(p, msa->seq[j] + c0, kBlockColumns);  // a full block, no call
                    p += kBlockColumns;
                } else if (stop > c0) {
                    const size_t n = static_cast<size_t>(stop - c0);
                    std::memcpy(p, msa->seq[j] + c0, n);
                    p += n;
                }
                // CLUSTAL writes a line end where it meets the row's NUL inside the block.
                if (layout.stop_at_short_row && row_end < c1) *p++ = '\n';
                *p++ = '\n';
                sink.commit(p);
            }
            if (stopped || rows.ends_block) sink.put('\n');  // the block's end
            ++part;
        }
    });
}

}  // namespace msakit
