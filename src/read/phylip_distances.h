// The distance readers' shared step: the values of one matrix row for a layout code, read the
// same way from PHYLIP and NEXUS distance matrices.
#pragma once

#include <cstddef>
#include <memory>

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

// Threads for mirror_triangle on a large matrix (of at least kFreshPagesBytes), started before
// its rows are allocated for the reason Pieces gives; none for a smaller one or on one thread.
class MirrorThreads {
public:
    explicit MirrorThreads(size_t matrix_bytes);
    Pieces *pieces() const { return pieces_.get(); }

private:
    std::unique_ptr<Pieces> pieces_;
};

// A complete triangle's other half: dist[l][j] = dist[j][l] for every column the layout reads
// in row j, on the threads given (once only) or on this one. The same values for any threads.
void mirror_triangle(MSA *msa, int format, const MirrorThreads *threads = nullptr);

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
