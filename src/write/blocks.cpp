// The shared block loop of the CLUSTAL, PHYLIP and PSI-BLAST writers. Rows that end before the
// window does are cut at their NUL; CLUSTAL's own handling of them is kept as its layout asks.
#include "write/blocks.h"

#include <algorithm>
#include <cstring>

#include "read/text.h"

namespace msakit {

NameField::NameField(const MSA *msa, const int *marks, size_t layout_width)
    : offset_(static_cast<size_t>(msa->seqnum) + 1, 0), width_(layout_width) {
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

void NameField::write(OutputFile &out, int row) const {
    const size_t from = offset_[static_cast<size_t>(row)];
    const size_t length = offset_[static_cast<size_t>(row) + 1] - from;
    out.write(names_.data() + from, length);
    out.blanks(width_ - length);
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
    const NameField names(msa, marks, layout.name_width);
    for (int b = 0; b < blocks; ++b) {
        const long long c0 =
            static_cast<long long>(start) + static_cast<long long>(b) * kBlockColumns;
        const long long c1 = std::min(window_end, c0 + kBlockColumns);
        for (int j = 0; j < msa->seqnum; ++j) {
            if (!row_is_written(msa, j, marks)) continue;
            prefetch_block_ahead(msa, lengths, j, c0);
            const long long row_end = lengths[static_cast<size_t>(j)];
            if (layout.stop_at_short_row && row_end <= c0) {
                // The row ended before this block: one line end, and no further row here.
                out.put('\n');
                break;
            }
            if (layout.name_in_every_block || b == 0) {
                names.write(out, j);
                out.text(layout.after_name);
            }
            const long long stop = std::min(c1, row_end);
            if (stop > c0) out.write(msa->seq[j] + c0, static_cast<size_t>(stop - c0));
            // CLUSTAL writes a line end where it meets the row's NUL inside the block.
            if (layout.stop_at_short_row && row_end < c1) out.put('\n');
            out.put('\n');
        }
        out.put('\n');
    }
}

}  // namespace msakit
