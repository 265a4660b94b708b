// Records made from other records: the copy into an existing record, the three duplicates and
// the widening that repeats every column. All rows and names go through the same bounded copies,
// into name buffers sized for the longest name the source holds.
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace msakit {

namespace {
// Name buffers of one capacity may take this much more than buffers fitted one by one (plus
// four times those) before the names are fitted one by one.
constexpr size_t kUniformNamesSlack = size_t{64} << 20;
}  // namespace

NamePlan plan_names(size_t rows, size_t longest, size_t beyond) {
    NamePlan plan;
    const size_t uniform = std::max(longest + 1, kMinNameCapacity);
    const double uniform_bytes = static_cast<double>(rows) * static_cast<double>(uniform + 2);
    const double each_bytes =
        static_cast<double>(rows) * static_cast<double>(kMinNameCapacity + 2) +
        static_cast<double>(beyond);
    plan.each = uniform_bytes > static_cast<double>(kUniformNamesSlack) + 4 * each_bytes;
    plan.capacity = plan.each ? kMinNameCapacity : uniform;
    return plan;
}

bool fit_name(const NamePlan &plan, MSA *msa, int row, size_t length) {
    if (!plan.each || length + 1 <= kMinNameCapacity) return true;
    // The buffer being replaced came from the library's own calloc and was never handed out.
    char *fitted = static_cast<char *>(std::calloc(length + 3, 1));
    if (fitted == nullptr) return false;
    std::free(msa->name[row]);
    msa->name[row] = fitted;
    return true;
}

NamePlan copy_name_plan(const MSA *const *sources, int count) {
    size_t rows = 0;
    size_t longest = 0;
    size_t beyond = 0;
    for (int s = 0; s < count; ++s) {
        const MSA *source = sources[s];
        rows += static_cast<size_t>(std::max(source->maxseqnum, source->seqnum));
        for (int i = 0; i < source->seqnum; ++i) {
            const size_t length = strnlen(source->name[i], kCopiedNameMax);
            longest = std::max(longest, length);
            beyond += chars_beyond_least(length);
        }
    }
    return plan_names(rows, longest, beyond);
}

void put_copied_name(const NamePlan &plan, MSA *msa, int row, const char *name,
                     const char *function) {
    if (!fit_name(plan, msa, row, strnlen(name, kCopiedNameMax)))
        fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                     function);
    copy_name(msa->name[row], name);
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

MSA *new_record_like(const MSA *src, int rows, int columns, const NamePlan &plan) {
    RecordGuard msa(MSAinit());
    MSAalloc(msa.get(), rows, columns, static_cast<int>(plan.capacity));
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
    const msakit::NamePlan plan = msakit::copy_name_plan(msa);
    msakit::RecordGuard guard(msakit::new_record_like(msa, msa->maxseqnum, msa->maxseqlen, plan));
    MSA *copy = guard.get();
    copy->seqnum = msa->seqnum;
    copy->seqlen = msa->seqlen;
    for (int i = 0; i < msa->seqnum; ++i) {
        copy->deleted[i] = msa->deleted[i];
        copy->allgap[i] = msa->allgap[i];
        copy_row(copy->seq[i], msa->seq[i], msa->seqlen);
        msakit::put_copied_name(plan, copy, i, msa->name[i], "MSAduplicate");
    }
    return guard.release();
}

MSA *MSAduplicate_noflags(MSA *msa) {
    int kept = 0;
    for (int i = 0; i < msa->seqnum; ++i) kept += (msa->deleted[i] == 0 && msa->allgap[i] == 0);
    const msakit::NamePlan plan = msakit::copy_name_plan(msa);
    msakit::RecordGuard guard(msakit::new_record_like(msa, kept, msa->maxseqlen, plan));
    MSA *copy = guard.get();
    copy->seqnum = kept;
    copy->seqlen = msa->seqlen;
    int next = 0;
    for (int i = 0; i < msa->seqnum; ++i) {
        if (msa->deleted[i] != 0 || msa->allgap[i] != 0) continue;
        copy_row(copy->seq[next], msa->seq[i], msa->seqlen);
        msakit::put_copied_name(plan, copy, next, msa->name[i], "MSAduplicate_noflags");
        ++next;
    }
    return guard.release();
}

MSA *MSAduplicate_empty(MSA *msa) {
    msakit::RecordGuard guard(MSAinit());
    MSA *copy = guard.get();
    std::fflush(nullptr);
    const msakit::NamePlan plan = msakit::copy_name_plan(msa);
    MSAalloc(copy, msa->maxseqnum, msa->maxseqlen, static_cast<int>(plan.capacity));
    msakit::copy_filename(copy, msa);
    copy->seqnum = msa->seqnum;
    const bool has_rows = msa->seq != nullptr && msa->maxseqnum > 0 && msa->seq[0] != nullptr;
    copy->seqlen = has_rows ? static_cast<int>(std::strlen(msa->seq[0])) : 0;
    for (int i = 0; i < msa->seqnum; ++i) {
        copy->deleted[i] = msa->deleted[i];
        copy->allgap[i] = msa->allgap[i];
        msakit::put_copied_name(plan, copy, i, msa->name[i], "MSAduplicate_empty");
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
    const msakit::NamePlan plan = msakit::copy_name_plan(msa);
    msakit::RecordGuard guard(MSAinit());
    MSA *wide = guard.get();
    msakit::size_record(wide, msa->maxseqnum, msa->maxseqlen * factor,
                        static_cast<int>(plan.capacity), msakit::RowBytes::kNone);
    msakit::copy_filename(wide, msa);
    wide->seqnum = msa->seqnum;
    wide->seqlen = msa->seqlen * factor;
    for (int i = 0; i < msa->seqnum; ++i) {
        wide->deleted[i] = msa->deleted[i];
        wide->allgap[i] = msa->allgap[i];
        msakit::put_copied_name(plan, wide, i, msa->name[i], "MSAmult");
    }
    // The rows are made one at a time and each source row is released once its widened twin
    // stands, so widening holds the result and about one row of the source, not both whole.
    // Should memory run out midway, the rows already widened are narrowed back in place into
    // the source, which is left as it was. A row that cannot be told back from its twin (longer
    // than seqlen, or widened by 0) is kept until the end.
    const size_t row_bytes = static_cast<size_t>(wide->maxseqlen) + 2;
    std::vector<int> released;
    released.reserve(static_cast<size_t>(std::max(msa->seqnum, 0)));
    auto restore = [&] {
        for (const int i : released) {
            char *row = wide->seq[i];
            const size_t length = std::strlen(row) / static_cast<size_t>(factor);
            for (size_t j = 0; j < length; ++j) row[j] = row[j * static_cast<size_t>(factor)];
            row[length] = '\0';
            msa->seq[i] = row;
            wide->seq[i] = nullptr;
        }
        msakit::fatal_report(msakit::kPerror,
                             "\n ERROR59: could not allocate memory in function %s(). \n\n",
                             "MSAalloc");
    };
    const size_t kept = static_cast<size_t>(std::max(msa->seqlen, 0));
    for (int i = 0; i < wide->maxseqnum; ++i) {
        wide->seq[i] = static_cast<char *>(std::calloc(row_bytes, 1));
        if (wide->seq[i] == nullptr) restore();
        if (i >= msa->seqnum) continue;
        const char *from = msa->seq[i];
        char *to = wide->seq[i];
        // Every source column stands `factor` times in a row; a source row that ends before
        // seqlen ends the widened row there too (the buffer's zero fill terminates it).
        for (int j = 0; j < wide->seqlen && from[j / factor] != '\0'; ++j) to[j] = from[j / factor];
        if (factor > 0 && strnlen(from, kept + 1) <= kept) {
            MyFree(msa->seq[i]);
            msa->seq[i] = nullptr;
            released.push_back(i);
        }
    }
    MSAdestroy(&msa);
    return guard.release();
}

}  // extern "C"
