// The three column removals (MSAmingap, MSAdelgap, MSAdelallgaps) and the one column filter
// under them: each builds a keep-mask of columns, and the filter applies it to every row in
// place, in one pass, without a second copy of the alignment.
#include <algorithm>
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
            // out <= run.begin always, so moving left within the row is safe in place.
            if (out != run.begin) std::memmove(row + out, row + run.begin, end - run.begin);
            out += end - run.begin;
        }
        row[out] = '\0';
    }
    msa->seqlen = kept;
}

int column_count(const MSA *msa) { return std::max(msa->seqlen, 0); }

// Marks the columns where some row that `looks` selects holds a residue.
template <class RowFilter>
std::vector<unsigned char> columns_with_residues(const MSA *msa, RowFilter looks) {
    const int columns = column_count(msa);
    std::vector<unsigned char> keep(columns, 0);
    int shortest = columns;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (!looks(r)) continue;
        const char *row = msa->seq[r];
        const int length = row_length(row, columns);
        shortest = std::min(shortest, length);
        for (int c = 0; c < length; ++c) keep[c] |= static_cast<unsigned char>(row[c] != kEditGap);
    }
    // Behind a short row's end its columns read as NUL, a residue.
    for (int c = shortest; c < columns; ++c) keep[c] = 1;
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
