// MSAcombine2: joins two alignments of one array that share a sequence into one record, placing
// their columns so that the residues of the shared sequence's two copies fall into the same
// columns. The reference rows are walked once into a column plan, then every row is spread by it,
// either into a new record (MSAcombine2) or in its own buffer, which the result then takes over
// (the moving combine, which costs no second copy of the alignments).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "edit/moved_buffers.h"
#include "edit/row_text.h"
#include "msakit.h"
#include "records/checked.h"
#include "records/fatal.h"
#include "records/records.h"

namespace {

using msakit::kEditGap;
constexpr int kNoColumn = -1;  // the combined column is a gap in that alignment's rows

// Where one source's columns go: runs of combined columns that take consecutive columns of the
// source, or gaps (in == kNoColumn).
struct Run {
    int out, in, length;
};

struct SourceRuns {
    std::vector<Run> runs;
    void add(int out, int in) {
        if (!runs.empty()) {
            Run &last = runs.back();
            const bool both_gaps = in == kNoColumn && last.in == kNoColumn;
            const bool both_next =
                in != kNoColumn && last.in != kNoColumn && last.in + last.length == in;
            if (last.out + last.length == out && (both_gaps || both_next)) {
                ++last.length;
                return;
            }
        }
        runs.push_back({out, in, 1});
    }
};

// For every column of the combined record, the column of A and the column of B it takes.
struct ColumnPlan {
    SourceRuns a, b;
    int columns = 0;
    void add(int from_a, int from_b) {
        a.add(columns, from_a);
        b.add(columns, from_b);
        ++columns;
    }
};

MSA *source_slot(const MSAA *msaa, int slot) {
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

// Spreads a source row into a row of the combined record (columns + 1 bytes).
void spread_row(char *out, const char *in, const SourceRuns &source, int columns) {
    for (const Run &run : source.runs) {
        if (run.in == kNoColumn)
            std::memset(out + run.out, kEditGap, static_cast<size_t>(run.length));
        else
            std::memcpy(out + run.out, in + run.in, static_cast<size_t>(run.length));
    }
    out[columns] = '\0';
}

// The same within the row's own buffer (columns + 2 bytes). A column never moves left (its
// combined column is its own plus the other alignment's insertions before it), so the runs are
// moved from the last one back, each over ground that no earlier run still has to read.
void spread_row_in_place(char *row, const SourceRuns &source, int columns) {
    for (auto run = source.runs.rbegin(); run != source.runs.rend(); ++run) {
        if (run->in == kNoColumn)
            std::memset(row + run->out, kEditGap, static_cast<size_t>(run->length));
        else
            std::memmove(row + run->out, row + run->in, static_cast<size_t>(run->length));
    }
    row[columns] = '\0';
    row[columns + 1] = '\0';
}

// Writes the rows of one source into the combined record from row `first` on, spread by the
// plan's columns of that source.
void spread_rows(MSA *combined, int first, const MSA *source, const SourceRuns &runs, int columns,
                 const msakit::NamePlan &names) {
    for (int i = 0; i < source->seqnum; ++i) {
        spread_row(combined->seq[first + i], source->seq[i], runs, columns);
        msakit::put_copied_name(names, combined, first + i, source->name[i], "MSAcombine2");
    }
}

// What both combines check before they touch a record, and the column plan.
struct Sources {
    MSA *a, *b;
    ColumnPlan plan;
};

Sources checked_sources(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest) {
    MSA *a = source_slot(msaa, idx1);
    MSA *b = source_slot(msaa, idx2);
    if (dest < 0 || dest >= msaa->msanum) {
        msakit::fatal_report(nullptr,
                             "\n ERROR118: slot %d is outside the array of %d alignments \n\n",
                             dest, msaa->msanum);
    }
    // The destination's old record is released before the result is placed, so it cannot be
    // one of the sources, nor hold one of them again.
    const MSA *old = msaa->msa[dest];
    if (dest == idx1 || dest == idx2 || old == a || old == b) {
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
    return msakit::without_exceptions("MSAcombine2", [&] {
        return Sources{a, b, plan_columns(a, idx1, ref1, b, idx2, ref2)};
    });
}

// Every row and name of the sources goes to the combined record, moved: each row spread in its
// own buffer (grown to the combined length where it is shorter), each name in its own buffer
// given the room a copy would have. The sources are left with no rows, also when memory runs
// out midway (the rows moved so far are released with the unfinished record).
void combine_moving(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest) {
    Sources sources = checked_sources(msaa, idx1, idx2, ref1, ref2, dest);
    MSA *a = sources.a;
    MSA *b = sources.b;
    // A record in both slots is read twice, a distance record keeps a matrix sized by its row
    // count, and damaged counts cannot be emptied safely: those are combined by copying.
    const auto damaged = [](const MSA *m) {
        return m->isdist == 1 || m->seqnum < 0 || m->maxseqnum < m->seqnum;
    };
    if (a == b || damaged(a) || damaged(b)) {
        MSAcombine2(msaa, idx1, idx2, ref1, ref2, dest);
        return;
    }
    struct Emptied {
        MSA *a, *b;
        ~Emptied() {
            msakit::leave_empty(a);
            msakit::leave_empty(b);
        }
    } emptied{a, b};

    constexpr const char *kCombine = "MSAcombine2";
    const int columns = sources.plan.columns;
    const int rows = a->seqnum + b->seqnum;
    const msakit::NamePlan names = [&] {
        const MSA *const both[] = {a, b};
        return msakit::without_exceptions(kCombine,
                                          [&] { return msakit::copy_name_plan(both, 2); });
    }();
    MSAdestroy(&msaa->msa[dest]);
    msakit::RecordGuard guard(MSAinit());
    MSA *combined = guard.get();
    const size_t slots = static_cast<size_t>(rows) + 1;
    combined->seq = msakit::zeroed_array<char *>(slots, kCombine);
    combined->name = msakit::zeroed_array<char *>(slots, kCombine);
    combined->checksum = msakit::zeroed_array<int>(slots, kCombine);
    combined->deleted = msakit::zeroed_array<int>(slots, kCombine);
    combined->allgap = msakit::zeroed_array<int>(slots, kCombine);
    combined->maxseqnum = rows;
    combined->maxseqlen = columns;
    combined->seqlen = columns;
    int next = 0;
    for (const auto &[source, runs] : {std::pair{a, &sources.plan.a}, {b, &sources.plan.b}}) {
        for (int r = 0; r < source->seqnum; ++r, ++next) {
            char *row =
                msakit::grown_buffer(&source->seq[r], static_cast<size_t>(columns) + 2, kCombine);
            combined->seq[next] = row;
            spread_row_in_place(row, *runs, columns);
            const size_t name_length = strnlen(source->name[r], msakit::kCopiedNameMax);
            combined->name[next] =
                msakit::take_buffer(&source->name[r], name_length,
                                    msakit::copied_name_bytes(names, name_length), kCombine);
        }
    }
    combined->seqnum = rows;
    // B's copy of the shared sequence repeats A's.
    combined->deleted[a->seqnum + ref2] = 1;
    msaa->msa[dest] = guard.release();
}

}  // namespace

extern "C" {

void MSAcombine2(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest) {
    const Sources sources = checked_sources(msaa, idx1, idx2, ref1, ref2, dest);
    const MSA *a = sources.a;
    const MSA *b = sources.b;
    const int columns = sources.plan.columns;
    msakit::without_exceptions("MSAcombine2", [&] {
        MSAdestroy(&msaa->msa[dest]);
        msakit::RecordGuard guard(MSAinit());
        MSA *combined = guard.get();
        const MSA *const both[] = {a, b};
        const msakit::NamePlan names = msakit::copy_name_plan(both, 2);
        MSAalloc(combined, a->seqnum + b->seqnum, a->seqlen + b->seqlen,
                 static_cast<int>(names.capacity));
        spread_rows(combined, 0, a, sources.plan.a, columns, names);
        spread_rows(combined, a->seqnum, b, sources.plan.b, columns, names);
        combined->seqlen = columns;
        // B's copy of the shared sequence repeats A's.
        combined->deleted[a->seqnum + ref2] = 1;
        msaa->msa[dest] = guard.release();
    });
}

int msakit_combine_moving(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest,
                          msakit_error *err) {
    return msakit::run_checked(err, "MSAcombine2", "",
                               [&] { combine_moving(msaa, idx1, idx2, ref1, ref2, dest); });
}

}  // extern "C"
