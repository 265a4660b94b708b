// The distance readers' shared step: the values of one matrix row for a layout code, read the
// same way from PHYLIP and NEXUS distance matrices.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "msakit.h"
#include "read/text.h"
#include "records/threads.h"

namespace msakit {

// The columns first .. last of row j of an n-taxon matrix that a layout code (MSA_DIST_*)
// holds; last < first when it holds none (a code that is no layout holds none in every row).
struct RowColumns {
    int first = 0;
    int last = -1;
    int count() const { return last - first + 1; }
};
RowColumns row_columns(int format, int j, int n);
// The layout a code stands for, as reports name it ("lower triangle with diagonal").
const char *layout_name(int format);

// Reads row j's values for `format` (MSA_DIST_*) at the cursor: each value after whitespace
// (line breaks included), a token that is no number reading as 0.0, the whole token consumed.
// Triangles fill both halves; layouts without a diagonal set it to 0; the full square is
// stored as read; other codes read nothing. Values missing at the end of the text stay 0.
void read_distance_row(MSA *msa, int j, TextCursor &cursor, int format);

// Threads for filling a triangle's other half on a large matrix (of at least
// kFreshPagesBytes), started before its rows are allocated for the reason Pieces gives; none
// for a smaller one or on one thread. They serve one mirroring only: take() hands them out
// once, then null.
class MirrorThreads {
public:
    explicit MirrorThreads(size_t matrix_bytes);
    Pieces *take() const { return std::exchange(unused_, nullptr); }

    // Whether the threads can also give the rows their fresh pages while the rows are read:
    // there are threads, and the system faults pages in on request without writing them, so
    // that this may run beside the reading's own writes.
    bool can_fault_in() const { return fault_in_; }
    // Asks the reading that takes the threads (a square matrix's too) to have them fault in
    // the pages of rows[0 .. count), each `bytes` long, ahead of the rows read, before they
    // mirror anything. The rows' bytes stay as they are: a caller that skips zeroing them must
    // write or zero each itself.
    void fault_in(double *const *rows, size_t count, size_t bytes) {
        fault_in_rows_ = rows;
        fault_in_count_ = count;
        fault_in_bytes_ = bytes;
    }

private:
    friend class MirroredRows;
    std::unique_ptr<Pieces> pieces_;
    mutable Pieces *unused_ = nullptr;
    bool fault_in_ = false;
    double *const *fault_in_rows_ = nullptr;
    size_t fault_in_count_ = 0;
    size_t fault_in_bytes_ = 0;
};

// The other half of a triangle filled while its rows are read, band by band: a band of rows is
// mirrored as soon as its last row is read, on this thread while the band is still in cache,
// or on the mirror threads (if not taken yet) while this thread reads on. run(read) calls
// read(*this), which reads rows 0, 1, ... in order and calls row_read(j) behind each row j
// that it read whole; when run returns, every row so read is mirrored (and nothing of a row
// read in part). A square matrix, or no record, mirrors nothing (the threads may still fault
// in a square matrix's rows, MirrorThreads::fault_in). Each value is copied once
// from its final place, so the matrix is the same for any threads. read may report (throw):
// the threads stop first.
class MirroredRows {
public:
    MirroredRows(MSA *msa, int format) : msa_(msa), format_(format) {}
    MirroredRows(const MirroredRows &) = delete;
    MirroredRows &operator=(const MirroredRows &) = delete;

    template <class Read>
    void run(const MirrorThreads *threads, const Read &read) {
        run_erased(
            threads,
            [](const void *context, MirroredRows &rows) {
                (*static_cast<const Read *>(context))(rows);
            },
            &read);
    }
    void row_read(int j);

private:
    using ReadCall = void (*)(const void *context, MirroredRows &rows);
    void run_erased(const MirrorThreads *threads, ReadCall read, const void *context);
    void run_on(Pieces &pieces, const MirrorThreads &threads, ReadCall read, const void *context);
    void mirror(int j0, int j1) const;
    // The rows read whole (and, on threads, the reading's end) as the helpers see them.
    long long wait_for(int rows) const;

    MSA *msa_;
    int format_;
    int rows_read_ = 0;    // on the reading thread
    int mirrored_to_ = 0;  // on this thread: the rows mirrored so far
    bool on_threads_ = false;
    std::atomic<long long> published_{0};
};

// Ends the process for row `row` (counted from 1) whose name is empty; the NEXUS distance
// reader's report (ERROR7) is the default.
using DistanceNoNameReport = void (*)(int row);
[[noreturn]] void report_unnamed_distance_row(int row);

// Reads every row of the matrix at the cursor: for row j = 0 .. seqnum - 1, its name with
// read_name (an empty name ends the process through report_no_name, with j + 1), its values as
// above, then the whitespace behind them.
using DistanceNameReader = void (*)(TextCursor &cursor, char *name);
void read_distance_rows(MSA *msa, TextCursor &cursor, int format, DistanceNameReader read_name,
                        DistanceNoNameReport report_no_name = report_unnamed_distance_row);

// The length of a caller's text as the distance parsers walk it: len bytes, or fewer when a NUL
// comes first; never negative.
size_t bounded_length(const char *text, int len);

}  // namespace msakit
