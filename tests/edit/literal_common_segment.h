// The longest common segment search written literally, step by step: every row pair, every pair
// of start columns, one walk each. Slow on purpose; the reference the fast MSAseqeq is held to.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>

#include "msakit.h"

namespace msakit_test {

struct SegmentResult {
    int length = 0;
    int seq1 = -7, start1 = -1, end1 = -1;  // seq1/seq2 keep what the caller put there
    int seq2 = -7, start2 = -1, end2 = -1;
    bool operator==(const SegmentResult &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const SegmentResult &r) {
    return os << "{length " << r.length << ", seq1 " << r.seq1 << " [" << r.start1 << ", " << r.end1
              << "], seq2 " << r.seq2 << " [" << r.start2 << ", " << r.end2 << "]}";
}

// A row is read up to the record's seqlen or its terminator, whichever comes first; the walk
// treats the position where it ends as the row's terminating NUL.
inline int literal_row_length(const MSA *msa, int row) {
    return static_cast<int>(strnlen(msa->seq[row], static_cast<size_t>(std::max(msa->seqlen, 0))));
}

inline SegmentResult literal_common_segment(const MSA *msa1, const MSA *msa2) {
    SegmentResult best;
    for (int i = 0; i < msa1->seqnum; ++i) {
        const char *a = msa1->seq[i];
        const int len1 = literal_row_length(msa1, i);
        for (int j = 0; j < msa2->seqnum; ++j) {
            const char *b = msa2->seq[j];
            const int len2 = literal_row_length(msa2, j);
            for (int k = 0; k < len1; ++k) {
                for (int l = 0; l < len2; ++l) {
                    int p = k, q = l, m = 0;
                    while (p < len1 && q < len2) {
                        if (a[p] == b[q] && a[p] != '-') {
                            ++m;
                            ++p;
                            ++q;
                        } else if (a[p] == '-' && p != k) {
                            ++p;
                        } else if (b[q] == '-' && q != l) {
                            ++q;
                        } else {
                            break;
                        }
                    }
                    if (m > best.length) {
                        best.length = m;
                        best.seq1 = i;
                        best.seq2 = j;
                        best.start1 = k;
                        best.start2 = l;
                        while (p == len1 || a[p] == '-') --p;
                        while (q == len2 || b[q] == '-') --q;
                        best.end1 = p;
                        best.end2 = q;
                    }
                }
            }
        }
    }
    return best;
}

// MSAseqeq's outputs in the same shape, with -7 in seq1/seq2 beforehand to see them untouched.
inline SegmentResult fast_common_segment(MSA *msa1, MSA *msa2) {
    SegmentResult r;
    r.length = MSAseqeq(msa1, msa2, &r.seq1, &r.start1, &r.end1, &r.seq2, &r.start2, &r.end2);
    return r;
}

}  // namespace msakit_test
