// The checked forms of the record and copy functions: the same work, the failure handed back.
#include "msakit.h"
#include "records/checked.h"
#include "records/records.h"

extern "C" {

int msakit_new(int nseq, int seqlen, int namelen, MSA **msa, msakit_error *err) {
    if (msa != nullptr) *msa = nullptr;
    MSA *made = nullptr;
    // made is set only after MSAalloc returns, so a thrown report leaves it null and the caller
    // receives null beside the status.
    const int status = msakit::run_checked(err, "MSAalloc", "", [&] {
        msakit::RecordGuard guard(MSAinit());
        MSAalloc(guard.get(), nseq, seqlen, namelen);
        made = guard.release();
    });
    // With no place to hand the record to, nobody would own it, so it is destroyed here.
    if (msa != nullptr)
        *msa = made;
    else
        MSAdestroy(&made);
    return status;
}

int msakit_alloc_distances(MSA *msa, msakit_error *err) {
    return msakit::run_checked(err, "DISTalloc", "", [&] { DISTalloc(msa); });
}

int msakit_array_new(int n, MSAA **msaa, msakit_error *err) {
    MSAA *made = nullptr;
    const int status = msakit::run_checked(err, "MSAAalloc", "", [&] { made = MSAAalloc(n); });
    // Assigned on success and failure alike; an old pointer in *msaa is overwritten, not released.
    if (msaa != nullptr)
        *msaa = made;
    else
        MSAAdestroy(&made);
    return status;
}

int msakit_copy(MSA *dst, MSA *src, msakit_error *err) {
    // A dst with too few rows or columns for src raises ERROR43 before anything is written, which
    // comes back as MSAKIT_E_ARGUMENT.
    return msakit::run_checked(err, "MSAcpy", "", [&] { MSAcpy(dst, src); });
}

// On success MSAmult has destroyed msa, even when result is null, so the caller must drop its
// pointer; on failure msa keeps its rows and remains the caller's.
int msakit_mult(MSA *msa, int factor, MSA **result, msakit_error *err) {
    if (result != nullptr) *result = nullptr;
    MSA *made = nullptr;
    const int status =
        msakit::run_checked(err, "MSAmult", "", [&] { made = MSAmult(msa, factor); });
    if (result != nullptr)
        *result = made;
    else
        MSAdestroy(&made);
    return status;
}

}  // extern "C"

namespace {

// The three duplicates share their shape: a new record from msa, or the failure.
int duplicate_checked(MSA *(*duplicate)(MSA *), const char *function, MSA *msa, MSA **copy,
                      msakit_error *err) {
    if (copy != nullptr) *copy = nullptr;
    MSA *made = nullptr;
    const int status = msakit::run_checked(err, function, "", [&] { made = duplicate(msa); });
    if (copy != nullptr)
        *copy = made;
    else
        MSAdestroy(&made);
    return status;
}

}  // namespace

extern "C" {

int msakit_duplicate(MSA *msa, MSA **copy, msakit_error *err) {
    return duplicate_checked(MSAduplicate, "MSAduplicate", msa, copy, err);
}

// Rows flagged deleted or allgap are left out: of 5 rows with one of each, 3 remain, renumbered
// from 0.
int msakit_duplicate_noflags(MSA *msa, MSA **copy, msakit_error *err) {
    return duplicate_checked(MSAduplicate_noflags, "MSAduplicate_noflags", msa, copy, err);
}

// Names, flags and the row count are copied, but no row text.
int msakit_duplicate_empty(MSA *msa, MSA **copy, msakit_error *err) {
    return duplicate_checked(MSAduplicate_empty, "MSAduplicate_empty", msa, copy, err);
}

}  // extern "C"
