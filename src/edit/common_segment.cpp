// MSAseqeq: the longest run of equal residues that a row of one alignment shares with a row of
// another, gaps inside the run free to differ. Found as a longest common substring of the rows
// with their gaps removed, through one suffix array over the gap-free rows of both alignments.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "edit/row_text.h"
#include "msakit.h"
#include "records/fatal.h"

namespace {

using msakit::kEditGap;

// A row as the search reads it: its characters up to the record's seqlen, or up to its
// terminator when the row is shorter (nothing after a row's terminator is ever read, and the
// terminator is where the row ends, not a residue).
struct RowView {
    const char *chars;
    int length;
};

// Rows in use; a negative count (a damaged record) reads as none.
int row_count(const MSA *msa) { return std::max(msa->seqnum, 0); }

RowView view_row(const MSA *msa, int row) {
    return {msa->seq[row], msakit::row_length(msa->seq[row], msa->seqlen)};
}

// Suffix array by induced sorting (SA-IS), linear time. `text` holds values 0 .. upper; Index
// is a signed type wide enough for the text's length.
template <class Index, class Symbol>
std::vector<Index> suffix_array(const std::vector<Symbol> &text, Index upper) {
    const Index n = static_cast<Index>(text.size());
    if (n == 0) return {};
    if (n == 1) return {0};
    if (n == 2) return text[0] < text[1] ? std::vector<Index>{0, 1} : std::vector<Index>{1, 0};

    // is_s[i]: suffix i is smaller than suffix i + 1 (S type); the last suffix is L type.
    std::vector<unsigned char> is_s(static_cast<size_t>(n), 0);
    for (Index i = n - 2; i >= 0; --i) {
        is_s[i] = text[i] == text[i + 1] ? is_s[i + 1] : text[i] < text[i + 1];
    }
    // Bucket bounds per value: L suffixes fill a bucket from its start, S suffixes from its end.
    std::vector<Index> l_start(static_cast<size_t>(upper) + 1, 0);
    std::vector<Index> s_start(static_cast<size_t>(upper) + 1, 0);
    for (Index i = 0; i < n; ++i) {
        if (!is_s[i]) {
            ++s_start[text[i]];
        } else {
            ++l_start[text[i] + 1];
        }
    }
    for (Index c = 0; c <= upper; ++c) {
        s_start[c] += l_start[c];
        if (c < upper) l_start[c + 1] += s_start[c];
    }

    std::vector<Index> sa(static_cast<size_t>(n));
    std::vector<Index> bucket(static_cast<size_t>(upper) + 1);
    auto induce = [&](const std::vector<Index> &lms) {
        std::fill(sa.begin(), sa.end(), Index{-1});
        std::copy(s_start.begin(), s_start.end(), bucket.begin());
        for (Index d : lms) {
            if (d != n) sa[bucket[text[d]]++] = d;
        }
        std::copy(l_start.begin(), l_start.end(), bucket.begin());
        sa[bucket[text[n - 1]]++] = n - 1;
        for (Index i = 0; i < n; ++i) {
            const Index v = sa[i];
            if (v >= 1 && !is_s[v - 1]) sa[bucket[text[v - 1]]++] = v - 1;
        }
        std::copy(l_start.begin(), l_start.end(), bucket.begin());
        for (Index i = n - 1; i >= 0; --i) {
            const Index v = sa[i];
            if (v >= 1 && is_s[v - 1]) sa[--bucket[text[v - 1] + 1]] = v - 1;
        }
    };

    // Leftmost S positions (LMS): sort them by induction, name their substrings, recurse when
    // names repeat, and induce the whole order from the sorted LMS suffixes.
    auto is_lms = [&](Index i) { return i > 0 && is_s[i] && !is_s[i - 1]; };
    std::vector<Index> lms;
    for (Index i = 1; i < n; ++i) {
        if (is_lms(i)) lms.push_back(i);
    }
    const Index m = static_cast<Index>(lms.size());
    induce(lms);
    if (m == 0) return sa;

    std::vector<Index> sorted_lms;
    sorted_lms.reserve(static_cast<size_t>(m));
    for (Index v : sa) {
        if (is_lms(v)) sorted_lms.push_back(v);
    }
    // Names go to sa[position / 2] (LMS positions lie at least two apart), so reading sa in
    // order gives them in text order without a position-to-number table.
    auto lms_end = [&](Index v) {
        Index j = v + 1;
        while (j < n && !is_lms(j)) ++j;
        return j;
    };
    std::fill(sa.begin(), sa.end(), Index{-1});
    Index names = 0;
    Index prev = sorted_lms[0];
    Index prev_end = lms_end(prev);
    sa[prev / 2] = 0;
    for (Index i = 1; i < m; ++i) {
        const Index cur = sorted_lms[i];
        const Index cur_end = lms_end(cur);
        bool same = prev_end - prev == cur_end - cur;
        if (same) {
            Index l = prev, r = cur;
            while (l < prev_end && text[l] == text[r]) {
                ++l;
                ++r;
            }
            // The last LMS substring runs into the end, which sorts before every character.
            if (l == n || r == n || text[l] != text[r]) same = false;
        }
        if (!same) ++names;
        sa[cur / 2] = names;
        prev = cur;
        prev_end = cur_end;
    }
    std::vector<Index> reduced;
    reduced.reserve(static_cast<size_t>(m));
    for (Index v : sa) {
        if (v != -1) reduced.push_back(v);
    }
    const std::vector<Index> reduced_sa = suffix_array<Index>(reduced, names);
    for (Index i = 0; i < m; ++i) sorted_lms[i] = lms[reduced_sa[i]];
    induce(sorted_lms);
    return sa;
}

// The column of residue number `residue` (counted from 0, gaps skipped) of a row.
int column_of_residue(const RowView &row, int64_t residue) {
    for (int column = 0; column < row.length; ++column) {
        if (row.chars[column] != kEditGap && residue-- == 0) return column;
    }
    return -1;
}

// The walk from one pair of start columns: matches advance both cursors, gaps after the start
// are passed (those of the first row first), anything else stops it. The end columns are where
// the cursors stopped, moved back over gaps and the row's end.
struct Walk {
    int matches = 0;
    int end1 = -1;
    int end2 = -1;
};

Walk walk_from(const RowView &row1, const RowView &row2, int start1, int start2) {
    Walk walk;
    int p = start1, q = start2;
    while (p < row1.length && q < row2.length) {
        const char a = row1.chars[p];
        const char b = row2.chars[q];
        if (a == b && a != kEditGap) {
            ++walk.matches;
            ++p;
            ++q;
        } else if (a == kEditGap && p != start1) {
            ++p;
        } else if (b == kEditGap && q != start2) {
            ++q;
        } else {
            break;
        }
    }
    while (p == row1.length || row1.chars[p] == kEditGap) --p;
    while (q == row2.length || row2.chars[q] == kEditGap) --q;
    walk.end1 = p;
    walk.end2 = q;
    return walk;
}

struct BestRun {
    int length = 0;
    int row1 = 0, row2 = 0;
    int64_t residue1 = 0, residue2 = 0;  // residue numbers of the run's start in each row
};

// The text of the suffix array: the gap-free rows of msa1, then those of msa2, each closed by
// the separator 0 (residue bytes are 1 .. 255, so the separator sorts first and matches
// nothing: common prefixes are cut at it). row_start[r] is where global row r begins, rows of
// msa2 numbered after those of msa1.
template <class Index>
BestRun search(const MSA *msa1, const MSA *msa2, size_t text_length) {
    std::vector<unsigned char> text;
    text.reserve(text_length);
    std::vector<Index> row_start;
    const int rows1 = row_count(msa1);
    const int rows2 = row_count(msa2);
    row_start.reserve(static_cast<size_t>(rows1) + static_cast<size_t>(rows2));
    for (const MSA *msa : {msa1, msa2}) {
        for (int i = 0; i < row_count(msa); ++i) {
            row_start.push_back(static_cast<Index>(text.size()));
            const RowView row = view_row(msa, i);
            for (int c = 0; c < row.length; ++c) {
                if (row.chars[c] != kEditGap)
                    text.push_back(static_cast<unsigned char>(row.chars[c]));
            }
            text.push_back(0);
        }
    }
    const Index n = static_cast<Index>(text.size());
    BestRun best;
    if (n == 0) return best;  // neither alignment has a row
    const Index second_begins = rows2 > 0 ? row_start[static_cast<size_t>(rows1)] : n;

    const std::vector<Index> sa = suffix_array<Index>(text, Index{255});

    // Longest common prefixes of each suffix and the one before it in the array (Kasai's
    // bound, in text order through the predecessor array), cut at separators. plcp first holds
    // each suffix's predecessor, then its common prefix length with it. The longest run is the
    // greatest common prefix of two neighbours from different alignments.
    auto in_first = [&](Index pos) { return pos < second_begins; };
    std::vector<Index> plcp(static_cast<size_t>(n));
    plcp[sa[0]] = -1;
    for (Index r = 1; r < n; ++r) plcp[sa[r]] = sa[r - 1];
    Index longest = 0;
    Index h = 0;
    for (Index i = 0; i < n; ++i) {
        const Index j = plcp[i];
        if (j < 0) {
            plcp[i] = h = 0;
            continue;
        }
        while (i + h < n && j + h < n && text[i + h] != 0 && text[i + h] == text[j + h]) ++h;
        plcp[i] = h;
        if (h > longest && in_first(i) != in_first(j)) longest = h;
        if (h > 0) --h;
    }
    if (longest == 0) return best;

    // Suffixes that begin with the same `longest` residues stand together in the array. Every
    // suffix of msa1 in such a group pairs with every suffix of msa2 in it, so a group's first
    // start in the order row1, row2, column1, column2 takes its earliest suffix of each
    // alignment (text order is row order, then column order). The winner is the group whose
    // first start comes first.
    auto row_of = [&](Index pos) {
        return static_cast<int>(std::upper_bound(row_start.begin(), row_start.end(), pos) -
                                row_start.begin() - 1);
    };
    // One bit per suffix, in text order, for "shares `longest` residues with the suffix before
    // it": small enough to stay in cache while the array is walked in suffix order.
    std::vector<bool> joins_group(static_cast<size_t>(n));
    for (Index i = 0; i < n; ++i) joins_group[i] = plcp[i] >= longest;
    bool found = false;
    int best_row1 = 0, best_row2 = 0;
    Index best_pos1 = 0, best_pos2 = 0;
    Index r = 0;
    while (r < n) {
        Index group_end = r + 1;
        while (group_end < n && joins_group[sa[group_end]]) ++group_end;
        Index pos1 = n, pos2 = n;
        for (Index g = r; g < group_end; ++g) {
            Index &earliest = in_first(sa[g]) ? pos1 : pos2;
            earliest = std::min(earliest, sa[g]);
        }
        if (pos1 < n && pos2 < n) {
            const int row1 = row_of(pos1);
            const int row2 = row_of(pos2);
            if (!found || std::tie(row1, row2, pos1, pos2) <
                              std::tie(best_row1, best_row2, best_pos1, best_pos2)) {
                found = true;
                best_row1 = row1;
                best_row2 = row2;
                best_pos1 = pos1;
                best_pos2 = pos2;
            }
        }
        r = group_end;
    }
    best.length = static_cast<int>(longest);
    best.row1 = best_row1;
    best.row2 = best_row2 - rows1;
    best.residue1 = static_cast<int64_t>(best_pos1 - row_start[static_cast<size_t>(best_row1)]);
    best.residue2 = static_cast<int64_t>(best_pos2 - row_start[static_cast<size_t>(best_row2)]);
    return best;
}

}  // namespace

extern "C" {

int MSAseqeq(MSA *msa1, MSA *msa2, int *seq1, int *start1, int *end1, int *seq2, int *start2,
             int *end2) {
    *start1 = *start2 = *end1 = *end2 = -1;
    return msakit::without_exceptions("MSAseqeq", [&] {
        size_t text_length = 0;
        for (const MSA *msa : {msa1, msa2}) {
            for (int i = 0; i < row_count(msa); ++i) {
                text_length += static_cast<size_t>(view_row(msa, i).length) + 1;
            }
        }
        const BestRun best = text_length <= static_cast<size_t>(std::numeric_limits<int32_t>::max())
                                 ? search<int32_t>(msa1, msa2, text_length)
                                 : search<int64_t>(msa1, msa2, text_length);
        if (best.length == 0) return 0;

        // The end columns come from walking the winning run once, exactly as the search
        // defines it; the walk's count equals the run's length.
        const RowView row1 = view_row(msa1, best.row1);
        const RowView row2 = view_row(msa2, best.row2);
        const int column1 = column_of_residue(row1, best.residue1);
        const int column2 = column_of_residue(row2, best.residue2);
        const Walk walk = walk_from(row1, row2, column1, column2);
        *seq1 = best.row1;
        *seq2 = best.row2;
        *start1 = column1;
        *start2 = column2;
        *end1 = walk.end1;
        *end2 = walk.end2;
        return best.length;
    });
}

}  // extern "C"
