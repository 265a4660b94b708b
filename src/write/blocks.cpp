// The shared block loop of the CLUSTAL, PHYLIP and PSI-BLAST writers. Rows that end before the
// window does are cut at their NUL; CLUSTAL's own handling of them is kept as its layout asks.
#include "write/blocks.h"

#include <algorithm>
#include <cstring>

#include "read/text.h"

namespace msakit {

NameField::NameField(const MSA *msa, const int *marks, size_t layout_width, const char *after_name)
    : offset_(static_cast<size_t>(std::max(msa->seqnum, 0)) + 1, 0),
      after_(after_name),
      width_(layout_width) {
    for (int j = 0; j < msa->seqnum; ++j) {
        offset_[static_cast<size_t>(j)] = names_.size();
        if (!row_is_written(msa, j, marks)) continue;
        const size_t length = std::strlen(msa->name[j]);
        width_ = std::max(width_, length);
        const size_t at = names_.size();
        names_.append(msa->name[j], length);
        for (size_t p = at; p < names_.size(); ++p) {
            if (is_space(static_cast<unsigned char>(names_[p]))) names_[p] = '_';
        }
    }
    offset_.back() = names_.size();
}

void prefetch_block_ahead(const MSA *msa, const std::vector<int> &lengths, int row, long long c0) {
    constexpr int kAhead = 8;
    const int ahead = row + kAhead;
    if (ahead < msa->seqnum && c0 + kBlockColumns <= lengths[static_cast<size_t>(ahead)]) {
        __builtin_prefetch(msa->seq[ahead] + c0);
        __builtin_prefetch(msa->seq[ahead] + c0 + kBlockColumns - 1);
    }
}

void write_blocks(OutputFile &out, const MSA *msa, int start, int len, const BlockLayout &layout,
                  const int *marks, const std::vector<int> &lengths) {
    const long long window_end =
        std::min<long long>(static_cast<long long>(start) + len, msa->seqlen);
    const int blocks = block_count(len);
    const NameField names(msa, marks, layout.name_width, layout.after_name);
    // A line: the name field and separator, at most a block of residues and two line ends.
    const size_t line_most = names.line_head() + kBlockColumns + 2;
    for (int b = 0; b < blocks; ++b) {
        const long long c0 =
            static_cast<long long>(start) + static_cast<long long>(b) * kBlockColumns;
        const long long c1 = std::min(window_end, c0 + kBlockColumns);
        const bool named = layout.name_in_every_block || b == 0;
        for (int j = 0; j < msa->seqnum; ++j) {
            if (!row_is_written(msa, j, marks)) continue;
            prefetch_block_ahead(msa, lengths, j, c0);
            const long long row_end = lengths[static_cast<size_t>(j)];
            if (layout.stop_at_short_row && row_end <= c0) {
                // The row ended before this block: one line end, and no further row here.
                out.put('\n');
                break;
            }
            char *p = out.room(line_most);
            if (named) p = names.put_head(p, j);
            const long long stop = std::min(c1, row_end);
            if (stop > c0) {
                const size_t n = static_cast<size_t>(stop - c0);
                std::memcpy(p, msa->seq[j] + c0, n);
                p += n;
            }
            // CLUSTAL writes a line end where it meets the row's NUL inside the block.
            if (layout.stop_at_short_row && row_end < c1) *p++ = '\n';
            *p++ = '\n';
            out.commit(p);
        }
        out.put('\n');
    }
}

}  // namespace msakit
