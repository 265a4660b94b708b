// The three column removals (MSAmingap, MSAdelgap, MSAdelallgaps) and the one column filter
// under them: each builds a keep-mask of columns, and the filter applies it to every row in
// place, in one pass, without a second copy of the alignment.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "edit/row_text.h"
#include "msakit.h"
#include "records/fatal.h"

namespace msakit {
namespace {

struct ColumnRun {
    int begin;
    int end;  // one past the last kept column
};

// Moves n bytes from src to dst < src within one row. Short runs (the usual case when many
// columns go) are moved with two overlapping loads taken before any store, which is safe
// when the ranges overlap, instead of a memmove call each.
inline void move_left(char *dst, const char *src, int n) {
    if (n >= 16) {
        std::memmove(dst, src, static_cast<size_t>(n));
    } else if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else {
        for (int i = 0; i < n; ++i) dst[i] = src[i];
    }
}

std::vector<ColumnRun> kept_runs(const std::vector<unsigned char> &keep) {
    std::vector<ColumnRun> runs;
    const int columns = static_cast<int>(keep.size());
    for (int c = 0; c < columns;) {
        if (keep[c] == 0) {
            ++c;
            continue;
        }
        const int begin = c;
        while (c < columns && keep[c] != 0) ++c;
        runs.push_back({begin, c});
    }
    return runs;
}

// Keeps the columns marked in `keep` (one entry per column of the record) in every row,
// deleted rows included, in order, and terminates each row right behind its last kept column.
// seqlen becomes the number of kept columns and every row's checksum 0; names, flags, the file
// name, multichecksum and the capacities stay. Rows from seqnum on are not touched.
void filter_columns(MSA *msa, const std::vector<unsigned char> &keep) {
    const std::vector<ColumnRun> runs = kept_runs(keep);
    int kept = 0;
    for (const ColumnRun &run : runs) kept += run.end - run.begin;
    for (int r = 0; r < msa->seqnum; ++r) {
        msa->checksum[r] = 0;
        char *row = msa->seq[r];
        const int length = row_length(row, static_cast<int>(keep.size()));
        int out = 0;
        for (const ColumnRun &run : runs) {
            if (run.begin >= length) break;
            const int end = std::min(run.end, length);
            if (out != run.begin) move_left(row + out, row + run.begin, end - run.begin);
            out += end - run.begin;
        }
        row[out] = '\0';
    }
    msa->seqlen = kept;
}

int column_count(const MSA *msa) { return std::max(msa->seqlen, 0); }

// Sets keep[c] for every column c < length where the row holds a residue, eight columns at a
// time: a byte of w ^ "--------" is non-zero exactly where the row is not '-'.
void mark_residues(const char *row, int length, unsigned char *keep) {
    constexpr std::uint64_t kGaps = 0x0101010101010101ull * static_cast<unsigned char>(kEditGap);
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    int c = 0;
    for (; c + 8 <= length; c += 8) {
        std::uint64_t w, k;
        std::memcpy(&w, row + c, 8);
        std::memcpy(&k, keep + c, 8);
        const std::uint64_t x = w ^ kGaps;
        k |= (((x & kLow7) + kLow7) | x) & kHigh;  // 0x80 in every non-zero byte of x
        std::memcpy(keep + c, &k, 8);
    }
    for (; c < length; ++c) keep[c] |= static_cast<unsigned char>(row[c] != kEditGap);
}

// Marks the columns where some row that `looks` selects holds a residue. Most columns of real
// alignments show a residue within the first rows, so once few columns are still open only
// those are read in the remaining rows, and the walk stops when none is left.
template <class RowFilter>
std::vector<unsigned char> columns_with_residues(const MSA *msa, RowFilter looks) {
    constexpr int kRowsBetweenCounts = 16;
    const int columns = column_count(msa);
    std::vector<unsigned char> keep(columns, 0);
    std::vector<int> open;  // columns without a residue so far, once the walk has gone sparse
    bool sparse = false;
    int looked = 0;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (!looks(r)) continue;
        const char *row = msa->seq[r];
        const int length = row_length(row, columns);
        // Behind a short row's end its columns read as NUL, a residue.
        if (length < columns) std::memset(keep.data() + length, 1, columns - length);
        if (!sparse) {
            mark_residues(row, length, keep.data());
            if (++looked % kRowsBetweenCounts != 0) continue;
            for (int c = 0; c < columns; ++c) {
                if (keep[c] == 0) open.push_back(c);
            }
            if (open.empty()) break;
            if (open.size() * 8 >= static_cast<size_t>(columns)) {
                open.clear();
                continue;
            }
            sparse = true;
            continue;
        }
        size_t still = 0;
        for (int c : open) {
            if (keep[c] == 0 && c < length && row[c] == kEditGap)
                open[still++] = c;
            else
                keep[c] = 1;
        }
        open.resize(still);
        if (open.empty()) break;
    }
    return keep;
}

}  // namespace
}  // namespace msakit

extern "C" {

MSA *MSAmingap(MSA *msa) {
    return msakit::without_exceptions("MSAmingap", [&] {
        msakit::filter_columns(msa, msakit::columns_with_residues(msa, [](int) { return true; }));
        return msa;
    });
}

MSA *MSAdelgap(MSA *msa) {
    return msakit::without_exceptions("MSAdelgap", [&] {
        // Deleted rows are not looked at; when every row is deleted no column stays.
        const auto live = [msa](int r) { return msa->deleted[r] == 0; };
        msakit::filter_columns(msa, msakit::columns_with_residues(msa, live));
        return msa;
    });
}

MSA *MSAdelallgaps(MSA *msa, int startcol, int endcol, int startseq, int endseq, double gapfrac) {
    return msakit::without_exceptions("MSAdelallgaps", [&] {
        const int columns = msakit::column_count(msa);
        // Both windows count from 1 and include their ends; out-of-range ends are pulled in.
        if (startcol <= 0) startcol = 1;
        if (endcol > columns) endcol = columns;
        if (startseq <= 0) startseq = 1;
        if (endseq > msa->seqnum) endseq = msa->seqnum;
        // Every column outside the column window stays, once and in its place: a window that
        // begins behind its end is empty and drops nothing.
        std::vector<unsigned char> keep(columns, 1);
        if (startcol > endcol) {
            msakit::filter_columns(msa, keep);
            return msa;
        }
        const int first = startcol - 1;
        const int width = endcol - first;
        std::vector<int> gaps(width, 0);
        for (int r = startseq - 1; r < endseq; ++r) {
            const char *row = msa->seq[r];
            const int length = msakit::row_length(row, endcol);
            for (int c = first; c < length; ++c) gaps[c - first] += (row[c] == msakit::kEditGap);
        }
        // An empty row window holds no gaps: its columns' gap fraction is 0.
        const int rows = endseq - startseq + 1;
        for (int c = 0; c < width; ++c) {
            const double fraction = rows > 0 ? static_cast<double>(gaps[c]) / rows : 0.0;
            keep[first + c] = gapfrac >= fraction;
        }
        msakit::filter_columns(msa, keep);
        return msa;
    });
}

}  // extern "C"
