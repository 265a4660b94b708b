// MSAmerge: stacks the rows of every alignment of an array into one new record, then drops the
// columns that are gaps in every row and marks the rows that repeat a later row. The moving
// merge builds the same record from the array's own row and name buffers instead of copies, so
// that merging costs no second copy of the alignments.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/moved_buffers.h"
#include "msakit.h"
#include "records/checked.h"
#include "records/fatal.h"
#include "records/records.h"

namespace msakit {
namespace {

constexpr const char *kMerge = "MSAmerge";

// The row count of the merged record, after the checks every merge makes first: all
// alignments of the first one's length (ERROR99) and a total that fits one record (ERROR110).
int merged_rows(const MSAA *msaa, int count, int length) {
    long long total = 0;
    for (int a = 0; a < count; ++a) {
        const MSA *part = msaa->msa[a];
        if (part->seqlen != length) {
            fatal_report(nullptr,
                         "\n ERROR99: alignments are of different length \n"
                         " ERROR99: alignments cannot be merged        \n\n");
        }
        total += part->seqnum;
    }
    // The merged record must be sizeable: an int count of rows, and room for length + 1
    // residues per row (MSAalloc adds two bytes to that).
    if (total > INT_MAX || length < 0 || length > INT_MAX - 3) {
        fatal_report(nullptr,
                     "\n ERROR110: cannot merge %lld rows of %d columns into one record "
                     "\n\n",
                     total, length);
    }
    return static_cast<int>(total);
}

// What every merge does once the rows are stacked.
void finish_merge(MSA *merged, int rows, int length) {
    merged->seqlen = rows > 0 ? static_cast<int>(std::strlen(merged->seq[0])) : length;
    merged->seqnum = rows;
    MSAmingap(merged);
    MSAdeldups(merged);
}

// For each slot, whether a later slot holds the same record: its rows are then still needed
// there, and this slot takes copies of them.
std::vector<bool> held_again(const MSAA *msaa, int count) {
    std::vector<std::pair<const MSA *, int>> slots;
    slots.reserve(static_cast<size_t>(count));
    for (int a = 0; a < count; ++a) slots.emplace_back(msaa->msa[a], a);
    std::sort(slots.begin(), slots.end());
    std::vector<bool> again(static_cast<size_t>(count), false);
    for (size_t i = 0; i + 1 < slots.size(); ++i)
        if (slots[i].first == slots[i + 1].first)
            again[static_cast<size_t>(slots[i].second)] = true;
    return again;
}

MSA *merge_moving(MSAA *msaa) {
    const int count = msaa->msanum > 0 ? msaa->msanum : 0;
    const int length = count > 0 ? msaa->msa[0]->seqlen : 0;
    const int rows = merged_rows(msaa, count, length);
    // A distance record keeps its matrix, sized by its row count, and a record with damaged
    // counts cannot be emptied safely: then every row is copied and the array left as it is.
    for (int a = 0; a < count; ++a) {
        const MSA *part = msaa->msa[a];
        if (part->isdist == 1 || part->seqnum < 0 || part->maxseqnum < part->seqnum)
            return MSAmerge(msaa);
    }

    RecordGuard guard(MSAinit());
    MSA *merged = guard.get();
    const NamePlan names = copy_name_plan(msaa->msa, count);
    const size_t slots = static_cast<size_t>(rows) + 1;
    merged->seq = zeroed_array<char *>(slots, kMerge);
    merged->name = zeroed_array<char *>(slots, kMerge);
    merged->checksum = zeroed_array<int>(slots, kMerge);
    merged->deleted = zeroed_array<int>(slots, kMerge);
    merged->allgap = zeroed_array<int>(slots, kMerge);
    merged->maxseqnum = rows;
    merged->maxseqlen = length + 1;
    const size_t row_bytes = static_cast<size_t>(length) + 3;

    // Rows are placed in array order, each either moved (its buffer now the merged record's,
    // given the room a copy would have) or, for a record that a later slot holds again,
    // copied. A moved row is cut at the common length as a copy is; a moved name at the
    // longest a copy keeps.
    const std::vector<bool> held_later = held_again(msaa, count);
    // Each record is emptied at its last slot, also when memory runs out midway: no record is
    // left counting rows whose buffers moved.
    struct Emptied {
        MSAA *msaa;
        const std::vector<bool> &held_later;
        ~Emptied() {
            for (size_t a = 0; a < held_later.size(); ++a)
                if (!held_later[a]) leave_empty(msaa->msa[a]);
        }
    } emptied{msaa, held_later};
    int next = 0;
    for (int a = 0; a < count; ++a) {
        MSA *part = msaa->msa[a];
        const bool copy = held_later[static_cast<size_t>(a)];
        for (int r = 0; r < part->seqnum; ++r, ++next) {
            const size_t name_length = strnlen(part->name[r], kCopiedNameMax);
            const size_t name_bytes = copied_name_bytes(names, name_length);
            if (copy) {
                merged->seq[next] = zeroed_array<char>(row_bytes, kMerge);
                merged->name[next] = zeroed_array<char>(name_bytes, kMerge);
                copy_row(merged->seq[next], part->seq[r], part->seqlen);
                copy_name(merged->name[next], part->name[r]);
                continue;
            }
            const size_t row_length = strnlen(part->seq[r], static_cast<size_t>(length));
            merged->seq[next] = take_buffer(&part->seq[r], row_length, row_bytes, kMerge);
            merged->name[next] = take_buffer(&part->name[r], name_length, name_bytes, kMerge);
        }
    }
    finish_merge(merged, rows, length);
    return guard.release();
}

}  // namespace
}  // namespace msakit

extern "C" {

MSA *MSAmerge(MSAA *msaa) {
    // Alignments must all have the length of the first; an array without alignments merges to
    // an empty record (no rows, no columns), as do alignments that hold no row.
    const int count = msaa->msanum > 0 ? msaa->msanum : 0;
    const int length = count > 0 ? msaa->msa[0]->seqlen : 0;
    const int rows = msakit::merged_rows(msaa, count, length);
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
    msakit::finish_merge(merged, rows, length);
    return guard.release();
}

int msakit_merge_moving(MSAA *msaa, MSA **merged, msakit_error *err) {
    if (merged != nullptr) *merged = nullptr;
    MSA *made = nullptr;
    const int status =
        msakit::run_checked(err, "MSAmerge", "", [&] { made = msakit::merge_moving(msaa); });
    if (merged != nullptr)
        *merged = made;
    else
        MSAdestroy(&made);
    return status;
}

}  // extern "C"
