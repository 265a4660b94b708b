// Records made from other records: the copy into an existing record, the three duplicates and
// the widening that repeats every column. All rows and names go through the same bounded copies,
// into name buffers sized for the longest name the source holds.
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "msakit.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace msakit {

int copy_name_capacity(const MSA *const *sources, int count) {
    size_t longest = 0;
    for (int s = 0; s < count; ++s) {
        const MSA *source = sources[s];
        for (int i = 0; i < source->seqnum; ++i)
            longest = std::max(longest, strnlen(source->name[i], kCopiedNameMax));
    }
    return static_cast<int>(std::max(longest + 1, kMinNameCapacity));
}

void copy_row(char *dst, const char *src, int columns) {
    mystrncpy(dst, src, static_cast<size_t>(columns) + 1);
}

void copy_name(char *dst, const char *src) { mystrncpy(dst, src, kCopiedNameMax + 1); }

void copy_name_to_fit(char *dst, const char *src) {
    // The record does not store its name capacity, so ask the allocator what the buffer holds:
    // every name buffer comes from malloc/calloc, and the usable size is never less than asked.
    const size_t room = malloc_usable_size(dst);
    mystrncpy(dst, src, std::min(room, kCopiedNameMax + 1));
}

void copy_filename(MSA *dst, const MSA *src) {
    mystrncpy(dst->filename, src->filename, static_cast<size_t>(kFilenameBytes));
}

MSA *new_record_like(const MSA *src, int rows, int columns) {
    RecordGuard msa(MSAinit());
    MSAalloc(msa.get(), rows, columns, copy_name_capacity(src));
    copy_filename(msa.get(), src);
    return msa.release();
}

}  // namespace msakit

using msakit::copy_name;
using msakit::copy_row;

extern "C" {

MSA *MSAcpy(MSA *dst, MSA *src) {
    if (dst->maxseqlen < src->seqlen || dst->maxseqnum < src->seqnum) {
        msakit::fatal_report(nullptr,
                             "\n ERROR43: MSA1 is smaller than MSA2  \n"
                             " ERROR43: alignment cannot be copied \n\n");
    }
    msakit::copy_filename(dst, src);
    dst->seqnum = src->seqnum;
    dst->seqlen = src->seqlen;
    for (int i = 0; i < src->seqnum; ++i) {
        dst->deleted[i] = src->deleted[i];
        dst->allgap[i] = src->allgap[i];
        dst->checksum[i] = src->checksum[i];
        copy_row(dst->seq[i], src->seq[i], src->seqlen);
        msakit::copy_name_to_fit(dst->name[i], src->name[i]);
    }
    return dst;
}

MSA *MSAduplicate(MSA *msa) {
    MSA *copy = msakit::new_record_like(msa, msa->maxseqnum, msa->maxseqlen);
    copy->seqnum = msa->seqnum;
    copy->seqlen = msa->seqlen;
    for (int i = 0; i < msa->seqnum; ++i) {
        copy->deleted[i] = msa->deleted[i];
        copy->allgap[i] = msa->allgap[i];
        copy_row(copy->seq[i], msa->seq[i], msa->seqlen);
        copy_name(copy->name[i], msa->name[i]);
    }
    return copy;
}

MSA *MSAduplicate_noflags(MSA *msa) {
    int kept = 0;
    for (int i = 0; i < msa->seqnum; ++i) kept += (msa->deleted[i] == 0 && msa->allgap[i] == 0);
    MSA *copy = msakit::new_record_like(msa, kept, msa->maxseqlen);
    copy->seqnum = kept;
    copy->seqlen = msa->seqlen;
    int next = 0;
    for (int i = 0; i < msa->seqnum; ++i) {
        if (msa->deleted[i] != 0 || msa->allgap[i] != 0) continue;
        copy_row(copy->seq[next], msa->seq[i], msa->seqlen);
        copy_name(copy->name[next], msa->name[i]);
        ++next;
    }
    return copy;
}

MSA *MSAduplicate_empty(MSA *msa) {
    msakit::RecordGuard guard(MSAinit());
    MSA *copy = guard.get();
    std::fflush(nullptr);
    MSAalloc(copy, msa->maxseqnum, msa->maxseqlen, msakit::copy_name_capacity(msa));
    msakit::copy_filename(copy, msa);
    copy->seqnum = msa->seqnum;
    const bool has_rows = msa->seq != nullptr && msa->maxseqnum > 0 && msa->seq[0] != nullptr;
    copy->seqlen = has_rows ? static_cast<int>(std::strlen(msa->seq[0])) : 0;
    for (int i = 0; i < msa->seqnum; ++i) {
        copy->deleted[i] = msa->deleted[i];
        copy->allgap[i] = msa->allgap[i];
        copy_name(copy->name[i], msa->name[i]);
    }
    return guard.release();
}

MSA *MSAmult(MSA *msa, int factor) {
    // Both counts are widened, so both must stay within an int (and leave room for the two
    // bytes every row buffer adds).
    const int columns = std::max(msa->maxseqlen, msa->seqlen);
    const long long widened = static_cast<long long>(columns) * factor;
    if (factor < 0 || widened > INT_MAX - 2) {
        msakit::fatal_report(nullptr, "\n ERROR44: cannot widen %d columns by a factor of %d. \n\n",
                             columns, factor);
    }
    MSA *wide = msakit::new_record_like(msa, msa->maxseqnum, msa->maxseqlen * factor);
    wide->seqnum = msa->seqnum;
    wide->seqlen = msa->seqlen * factor;
    for (int i = 0; i < msa->seqnum; ++i) {
        wide->deleted[i] = msa->deleted[i];
        wide->allgap[i] = msa->allgap[i];
        copy_name(wide->name[i], msa->name[i]);
        const char *from = msa->seq[i];
        char *to = wide->seq[i];
        // Every source column stands `factor` times in a row; a source row that ends before
        // seqlen ends the widened row there too (the buffer's zero fill terminates it).
        for (int j = 0; j < wide->seqlen && from[j / factor] != '\0'; ++j) to[j] = from[j / factor];
    }
    MSAdestroy(&msa);
    return wide;
}

}  // extern "C"
