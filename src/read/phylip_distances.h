// The distance readers' shared step: the values of one matrix row for a layout code, read the
// same way from PHYLIP and NEXUS distance matrices.
#pragma once

#include "msakit.h"
#include "read/text.h"

namespace msakit {

// Reads row j's values for `format` (MSA_DIST_*) at the cursor: each value after whitespace
// (line breaks included), a token that is no number reading as 0.0, the whole token consumed.
// Triangles fill both halves; layouts without a diagonal set it to 0; the full square is
// stored as read; other codes read nothing. Values missing at the end of the text stay 0.
void read_distance_row(MSA *msa, int j, TextCursor &cursor, int format);

// Reads every row of the matrix at the cursor: for row j = 0 .. seqnum - 1, its name with
// read_name (an empty name ends the process with ERROR7, j + 1), its values as above, then the
// whitespace behind them.
using DistanceNameReader = void (*)(TextCursor &cursor, char *name);
void read_distance_rows(MSA *msa, TextCursor &cursor, int format, DistanceNameReader read_name);

// The length of a caller's text as the distance parsers walk it: len bytes, or fewer when a NUL
// comes first; never negative.
size_t bounded_length(const char *text, int len);

}  // namespace msakit
