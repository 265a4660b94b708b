// The checked forms of the edits and comparisons: the same work, the failure handed back.
#include "msakit.h"
#include "records/checked.h"

using msakit::run_checked;

namespace {

// A checksum call: *sum receives the value only when the call succeeds.
template <class Compute>
int checked_sum(msakit_error *err, const char *function, int *sum, Compute compute) {
    // Filled inside the callable and copied out afterwards, so a failed call leaves the caller's
    // *sum as it was.
    int value = 0;
    const int status = run_checked(err, function, "", [&] { value = compute(); });
    if (status == MSAKIT_OK && sum != nullptr) *sum = value;
    return status;
}

}  // namespace

extern "C" {

int msakit_deldups(MSA *msa, msakit_error *err) {
    return run_checked(err, "MSAdeldups", "", [&] { MSAdeldups(msa); });
}

// Both windows count from 1, ends included. A column goes when its gap fraction exceeds gapfrac: 3
// gaps in 4 rows give 0.75, kept at gapfrac 0.75 and dropped at 0.7.
int msakit_delallgaps(MSA *msa, int startcol, int endcol, int startseq, int endseq, double gapfrac,
                      msakit_error *err) {
    return run_checked(err, "MSAdelallgaps", "",
                       [&] { MSAdelallgaps(msa, startcol, endcol, startseq, endseq, gapfrac); });
}

// Rows marked deleted have no say in which columns stay, unlike in msakit_mingap, yet they are cut
// too.
int msakit_delgap(MSA *msa, msakit_error *err) {
    return run_checked(err, "MSAdelgap", "", [&] { MSAdelgap(msa); });
}

int msakit_mingap(MSA *msa, msakit_error *err) {
    return run_checked(err, "MSAmingap", "", [&] { MSAmingap(msa); });
}

int msakit_merge(MSAA *msaa, MSA **merged, msakit_error *err) {
    if (merged != nullptr) *merged = nullptr;
    MSA *made = nullptr;
    const int status = run_checked(err, "MSAmerge", "", [&] { made = MSAmerge(msaa); });
    // The caller owns the merged record; without a place to put it, it is released here instead of
    // leaking.
    if (merged != nullptr)
        *merged = made;
    else
        MSAdestroy(&made);
    return status;
}

int msakit_fixnamesphy(MSA *msa, msakit_error *err) {
    return run_checked(err, "MSAfixnamesphy", "", [&] { MSAfixnamesphy(msa); });
}

int msakit_uniquenames(MSA *msa, int width, msakit_error *err) {
    return run_checked(err, "MSAuniquenames", "", [&] { MSAuniquenames(msa, width); });
}

int msakit_seqeq(MSA *msa1, MSA *msa2, msakit_segment *segment, msakit_error *err) {
    // When no residue is shared, MSAseqeq returns 0 without writing the row numbers, so these -1
    // values reach the caller.
    msakit_segment found{0, -1, -1, -1, -1, -1, -1};
    const int status = run_checked(err, "MSAseqeq", "", [&] {
        found.length = MSAseqeq(msa1, msa2, &found.seq1, &found.start1, &found.end1, &found.seq2,
                                &found.start2, &found.end2);
    });
    // Finding no common run is still a success, told by length 0; on failure *segment keeps its
    // old content.
    if (status == MSAKIT_OK && segment != nullptr) *segment = found;
    return status;
}

// The slot dest must differ from both sources; its old record is released only after the checks
// pass.
int msakit_combine2(MSAA *msaa, int idx1, int idx2, int ref1, int ref2, int dest,
                    msakit_error *err) {
    return run_checked(err, "MSAcombine2", "",
                       [&] { MSAcombine2(msaa, idx1, idx2, ref1, ref2, dest); });
}

int msakit_checksum(MSA *msa, int row, int *sum, msakit_error *err) {
    return checked_sum(err, "GCGchecksum", sum, [&] { return GCGchecksum(msa, row); });
}

// Reuses non-zero checksums stored by msakit_checksum, even if the row has changed since.
int msakit_multichecksum(MSA *msa, int *sum, msakit_error *err) {
    return checked_sum(err, "GCGmultichecksum", sum, [&] { return GCGmultichecksum(msa); });
}

// Stores nothing in the record. "A-" gives 65 + 2 x 46 = 157 here, but 155 from msakit_checksum.
int msakit_msfchecksum(MSA *msa, int row, int *sum, msakit_error *err) {
    return checked_sum(err, "GCGmsfchecksum", sum, [&] { return GCGmsfchecksum(msa, row); });
}

int msakit_msfmultichecksum(MSA *msa, int *sum, msakit_error *err) {
    return checked_sum(err, "GCGmsfmultichecksum", sum, [&] { return GCGmsfmultichecksum(msa); });
}

}  // extern "C"
