// Literal versions of the column removals, MSAdeldups and MSAfixnamesphy, written step by step
// from their descriptions (every pair compared, the filter built in a duplicate and copied back
// with MSAcpy), for the random comparisons with the fast library code. Slow on purpose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "msakit.h"

namespace msakit_test::literal {

// Walks the columns, copies those that stay into a full duplicate, terminates its rows, clears
// its checksums and copies it back into the record.
inline void column_filter(MSA *msa, const std::function<bool(int)> &stays) {
    MSA *dup = MSAduplicate(msa);
    int k = 0;
    for (int c = 0; c < msa->seqlen; ++c) {
        if (!stays(c)) continue;
        for (int r = 0; r < msa->seqnum; ++r) dup->seq[r][k] = msa->seq[r][c];
        ++k;
    }
    for (int r = 0; r < msa->seqnum; ++r) dup->seq[r][k] = '\0';
    dup->seqlen = k;
    for (int r = 0; r < msa->seqnum; ++r) dup->checksum[r] = 0;
    MSAcpy(msa, dup);
    MSAdestroy(&dup);
}

inline void mingap(MSA *msa) {
    column_filter(msa, [msa](int c) {
        for (int r = 0; r < msa->seqnum; ++r) {
            if (msa->seq[r][c] != '-') return true;
        }
        return false;
    });
}

inline void delgap(MSA *msa) {
    column_filter(msa, [msa](int c) {
        for (int r = 0; r < msa->seqnum; ++r) {
            if (msa->deleted[r] == 0 && msa->seq[r][c] != '-') return true;
        }
        return false;
    });
}

// Windows count from 1 and include both ends. Columns outside the column window stay; a row
// window left empty after the adjustments counts no gaps (fraction 0), the library's choice.
inline void delallgaps(MSA *msa, int startcol, int endcol, int startseq, int endseq,
                       double gapfrac) {
    if (startcol <= 0) startcol = 1;
    if (endcol > msa->seqlen) endcol = msa->seqlen;
    if (startseq <= 0) startseq = 1;
    if (endseq > msa->seqnum) endseq = msa->seqnum;
    column_filter(msa, [&](int c) {
        const int column = c + 1;
        if (column < startcol || column > endcol) return true;
        const int rows = endseq - startseq + 1;
        if (rows <= 0) return gapfrac >= 0.0;
        int g = 0;
        for (int r = startseq; r <= endseq; ++r) g += msa->seq[r - 1][c] == '-';
        return gapfrac >= static_cast<double>(g) / static_cast<double>(rows);
    });
}

inline void deldups(MSA *msa) {
    for (int i = 0; i < msa->seqnum; ++i) {
        if (msa->deleted[i] != 0) continue;
        for (int j = 0; j < i; ++j) {
            if (msa->deleted[j] != 0) continue;
            bool equal = true;
            for (int c = 0; c < msa->seqlen && equal; ++c) equal = msa->seq[i][c] == msa->seq[j][c];
            if (equal) msa->deleted[j] = 1;
        }
    }
}

// With the library's mend: a duplicate name shorter than the counter's position is extended
// with '_' up to it before the positions are read.
inline void fixnamesphy(MSA *msa) {
    for (int r = 0; r < msa->seqnum; ++r) {
        char *name = msa->name[r];
        if (std::strlen(name) > 10) name[10] = '\0';
        for (int p = 0; p < 10 && name[p] != '\0'; ++p) {
            const char ch = name[p];
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r' ||
                ch == '|' || ch == '*' || ch == '-' || ch == '.') {
                name[p] = '_';
            }
        }
    }
    for (int i = 0; i < msa->seqnum; ++i) {
        int counter = 0;
        for (int j = i + 1; j < msa->seqnum; ++j) {
            if (std::strncmp(msa->name[i], msa->name[j], 10) != 0) continue;
            char *name = msa->name[j];
            char digits[16];
            int d = std::snprintf(digits, sizeof digits, "%-d", counter);
            while (static_cast<int>(std::strlen(name)) < 10 - d) std::strcat(name, "_");
            if (std::strtol(name + 10 - d, nullptr, 10) == counter) {
                ++counter;
                d = std::snprintf(digits, sizeof digits, "%-d", counter);
            }
            std::memcpy(name + 10 - d, digits, static_cast<size_t>(d));
            name[10] = '\0';
            ++counter;
        }
    }
}

}  // namespace msakit_test::literal
