// MSAcombine2: joins two alignments of one array that share a sequence into one record, placing
// their columns so that the residues of the shared sequence's two copies fall into the same
// columns. The reference rows are walked once into a column plan, then every row is spread by it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "edit/row_text.h"
#include "msakit.h"
#include "records/fatal.h"
#include "records/records.h"

namespace {

using msakit::kEditGap;
constexpr int kNoColumn = -1;  // the combined column is a gap in that alignment's rows

// For every column of the combined record, the column of A and the column of B it takes.
struct ColumnPlan {
    std::vector<int> from_a;
    std::vector<int> from_b;
    void add(int a, int b) {
        from_a.push_back(a);
        from_b.push_back(b);
    }
};

const MSA *source_slot(const MSAA *msaa, int slot) {
    if (slot < 0 || slot >= msaa->msanum) {
        msakit::fatal_report(nullptr,
                             "\n ERROR118: slot %d is outside the array of %d alignments \n\n",
                             slot, msaa->msanum);
    }
    if (msaa->msa[slot] == nullptr) {
        msakit::fatal_report(nullptr, "\n ERROR118: slot %d holds no alignment \n\n", slot);
    }
    return msaa->msa[slot];
}

// The walk spreads every column by its record's seqlen, so each row must hold exactly that many
// characters: a shorter row would put its terminator and whatever lies behind it in the result,
// a longer one would lose its last characters without a word.
void check_rows(const MSA *msa, int slot, int ref) {
    if (ref < 0 || ref >= msa->seqnum) {
        msakit::fatal_report(
            nullptr, "\n ERROR118: reference row %d is outside alignment %d of %d rows \n\n", ref,
            slot, msa->seqnum);
    }
    // Measured within the row buffer (maxseqlen + 2 bytes), so a longer row is reported with
    // its real length.
    const size_t buffer = static_cast<size_t>(std::max(msa->maxseqlen, 0)) + 2;
    for (int i = 0; i < msa->seqnum; ++i) {
        const size_t length = strnlen(msa->seq[i], buffer);
        if (msa->seqlen < 0 || length != static_cast<size_t>(msa->seqlen)) {
            msakit::fatal_report(nullptr,
                                 "\n ERROR117: row %d of alignment %d has %zu characters, "
                                 "expected %d \n\n",
                                 i, slot, length, msa->seqlen);
        }
    }
}

// What a reference cursor stands on, for the report of two references that differ.
void describe(char *out, size_t size, const char *row, int column, int length) {
    if (column < length) {
        std::snprintf(out, size, "'%c' at column %d", row[column], column);
    } else {
        std::snprintf(out, size, "the row's end at column %d", column);
    }
}

// The column walk over the two reference rows. Both gaps: A's insertion column, then B's. The
// same residue: one shared column. A gap on one side only: that alignment's insertion column.
// Anything else means the two references do not hold the same sequence.
ColumnPlan plan_columns(const MSA *a, int idx1, int ref1, const MSA *b, int idx2, int ref2) {
    const char *ra = a->seq[ref1];
    const char *rb = b->seq[ref2];
    const int la = a->seqlen;
    const int lb = b->seqlen;
    ColumnPlan plan;
    plan.from_a.reserve(static_cast<size_t>(la) + static_cast<size_t>(lb));
    plan.from_b.reserve(static_cast<size_t>(la) + static_cast<size_t>(lb));
    int p = 0, q = 0;
    while (p < la || q < lb) {
        const char ca = p < la ? ra[p] : '\0';
        const char cb = q < lb ? rb[q] : '\0';
        if (ca == kEditGap && cb == kEditGap) {
            plan.add(p++, kNoColumn);
            plan.add(kNoColumn, q++);
        } else if (ca == cb) {
            plan.add(p++, q++);
        } else if (ca == kEditGap) {
            plan.add(p++, kNoColumn);
        } else if (cb == kEditGap) {
            plan.add(kNoColumn, q++);
        } else {
            char seen_a[64], seen_b[64];
            describe(seen_a, sizeof seen_a, ra, p, la);
            describe(seen_b, sizeof seen_b, rb, q, lb);
            msakit::fatal_report(nullptr,
                                 "\n ERROR115: the shared sequence differs between row %d of "
                                 "alignment %d and row %d of alignment %d: %s against %s \n\n",
                                 ref1, idx1, ref2, idx2, seen_a, seen_b);
        }
    }
    return plan;
}

// Writes the rows of one source into the combined record from row `first` on, spread by the
// plan's columns of that source.
void spread_rows(MSA *combined, int first, const MSA *source, const std::vector<int> &from,
                 const msakit::NamePlan &names) {
    const size_t columns = from.size();
    for (int i = 0; i < source->seqnum; ++i) {
        const char *in = source->seq[i];
        char *out = combined->seq[first + i];
        for (size_t c = 0; c < columns; ++c) out[c] = from[c] == kNoColumn ? kEditGap : in[from[c]];
        out[columns] = '\0';
        msakit::put_copied_name(names, combined, first + i, source->name[i], "MSAcombine2");
    }
}

}  // namespace

extern "C" {

void MSAcombine2(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest) {
    const MSA *a = source_slot(msaa, idx1);
    const MSA *b = source_slot(msaa, idx2);
    if (dest < 0 || dest >= msaa->msanum) {
        msakit::fatal_report(nullptr,
                             "\n ERROR118: slot %d is outside the array of %d alignments \n\n",
                             dest, msaa->msanum);
    }
    // The destination's old record is released before the result is placed, so it cannot be
    // one of the sources.
    if (dest == idx1 || dest == idx2) {
        msakit::fatal_report(nullptr,
                             "\n ERROR116: cannot combine alignments %d and %d into slot %d: the "
                             "destination must differ from both \n\n",
                             idx1, idx2, dest);
    }
    check_rows(a, idx1, ref1);
    check_rows(b, idx2, ref2);
    const long long rows = static_cast<long long>(a->seqnum) + b->seqnum;
    const long long columns = static_cast<long long>(a->seqlen) + b->seqlen;
    if (rows > INT_MAX || columns > INT_MAX - 2) {
        msakit::fatal_report(nullptr,
                             "\n ERROR119: the combined alignment of %lld rows by %lld columns is "
                             "too large \n\n",
                             rows, columns);
    }

    msakit::without_exceptions("MSAcombine2", [&] {
        const ColumnPlan plan = plan_columns(a, idx1, ref1, b, idx2, ref2);
        MSAdestroy(&msaa->msa[dest]);
        msakit::RecordGuard guard(MSAinit());
        MSA *combined = guard.get();
        const MSA *const sources[] = {a, b};
        const msakit::NamePlan names = msakit::copy_name_plan(sources, 2);
        MSAalloc(combined, static_cast<int>(rows), static_cast<int>(columns),
                 static_cast<int>(names.capacity));
        spread_rows(combined, 0, a, plan.from_a, names);
        spread_rows(combined, a->seqnum, b, plan.from_b, names);
        combined->seqlen = static_cast<int>(plan.from_a.size());
        // B's copy of the shared sequence repeats A's.
        combined->deleted[a->seqnum + ref2] = 1;
        msaa->msa[dest] = guard.release();
    });
}

}  // extern "C"
