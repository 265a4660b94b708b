// MSAmerge: stacks the rows of every alignment of an array into one new record, then drops the
// columns that are gaps in every row and marks the rows that repeat a later row.
#include <climits>
#include <cstring>

#include "msakit.h"
#include "records/fatal.h"
#include "records/records.h"

extern "C" {

MSA *MSAmerge(MSAA *msaa) {
    // Alignments must all have the length of the first; an array without alignments merges to
    // an empty record (no rows, no columns), as do alignments that hold no row.
    const int count = msaa->msanum > 0 ? msaa->msanum : 0;
    const int length = count > 0 ? msaa->msa[0]->seqlen : 0;
    long long total = 0;
    for (int a = 0; a < count; ++a) {
        const MSA *part = msaa->msa[a];
        if (part->seqlen != length) {
            msakit::fatal_report(nullptr,
                                 "\n ERROR99: alignments are of different length \n"
                                 " ERROR99: alignments cannot be merged        \n\n");
        }
        total += part->seqnum;
    }
    // The merged record must be sizeable: an int count of rows, and room for length + 1
    // residues per row (MSAalloc adds two bytes to that).
    if (total > INT_MAX || length < 0 || length > INT_MAX - 3) {
        msakit::fatal_report(nullptr,
                             "\n ERROR110: cannot merge %lld rows of %d columns into one record "
                             "\n\n",
                             total, length);
    }
    const int rows = static_cast<int>(total);
    msakit::RecordGuard guard(MSAinit());
    MSA *merged = guard.get();
    const msakit::NamePlan names = msakit::copy_name_plan(msaa->msa, count);
    MSAalloc(merged, rows, length + 1, static_cast<int>(names.capacity));
    int next = 0;
    for (int a = 0; a < count; ++a) {
        const MSA *part = msaa->msa[a];
        for (int r = 0; r < part->seqnum; ++r, ++next) {
            msakit::put_copied_name(names, merged, next, part->name[r], "MSAmerge");
            msakit::copy_row(merged->seq[next], part->seq[r], part->seqlen);
        }
    }
    merged->seqlen = rows > 0 ? static_cast<int>(std::strlen(merged->seq[0])) : length;
    merged->seqnum = rows;
    MSAmingap(merged);
    MSAdeldups(merged);
    return guard.release();
}

}  // extern "C"
