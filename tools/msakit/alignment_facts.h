// What msakit info reports about an alignment, computed from the record itself in one walk over
// its rows (split among threads): no copy of the alignment, no file written.
#pragma once

#include <string>
#include <vector>

#include "msakit.h"

namespace msakit_tool {

// One row: characters up to its terminator, those other than '-', and its GCG checksum with
// '-' counted as '.' (as MSF files declare it).
struct RowFacts {
    long length = 0;
    long residues = 0;
    int checksum = 0;
};

struct AlignmentFacts {
    double gap_share = 0.0;      // '-' among seqnum * seqlen cells
    int all_gap_columns = 0;     // the columns MSAmingap would remove
    int duplicate_rows = 0;      // the rows MSAdeldups would mark
    int checksum = 0;            // GCGmsfmultichecksum
    std::string datatype;        // what the NEXUS writer declares for the record
    std::vector<RowFacts> rows;  // filled only when asked for
};

// The facts of an alignment record (not a distance matrix), with `threads` workers at most; the
// answer does not depend on their number. `with_rows` fills AlignmentFacts::rows.
AlignmentFacts alignment_facts(MSA *msa, int threads, bool with_rows);

}  // namespace msakit_tool
