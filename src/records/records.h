// Internal helpers shared by every operation that builds a record from another: the name
// capacity rule, the bounded copies of names, rows and the file name (all through the host's
// mystrncpy).
#pragma once

#include <cstddef>

#include "msakit.h"

namespace msakit {

// The least name capacity of every record the library builds (readers and copies alike): the
// library's own name rewrites (PHYLIP names, MSAuniquenames up to width 127, the tool's
// renames) must always fit, whatever the names read.
inline constexpr size_t kMinNameCapacity = 128;
// Copies keep names of up to this many characters whole (the longest an A2M reader keeps) and
// cut longer ones, which only a host can have written.
inline constexpr size_t kCopiedNameMax = 8192;

// How a record's name buffers are sized. Normally every buffer takes the longest name + 1 (at
// least kMinNameCapacity), so that any name of the record fits any buffer. When that would
// cost far more than the names themselves (one very long name among very many rows: 20,000
// buffers of 100 KB for one 100 KB name), each buffer holds its own name + 1 instead, at least
// kMinNameCapacity: memory stays in proportion to what was read.
struct NamePlan {
    size_t capacity = kMinNameCapacity;  // the capacity to size the record with
    bool each = false;                   // buffers of longer names are then fitted one by one
};
// rows names, the longest of `longest` characters, and `beyond` characters in all past
// kMinNameCapacity - 1 in the names longer than that.
NamePlan plan_names(size_t rows, size_t longest, size_t beyond);
// The characters of a name past what a buffer of kMinNameCapacity holds.
inline size_t chars_beyond_least(size_t length) {
    return length >= kMinNameCapacity ? length + 1 - kMinNameCapacity : 0;
}
// Under a plan that sizes each name, gives row `row` a zeroed buffer for a name of `length`
// characters when its kMinNameCapacity buffer is too small; false when memory runs out (the
// old buffer is kept). Safe on several threads for different rows.
bool fit_name(const NamePlan &plan, MSA *msa, int row, size_t length);
// The plan over the names of rows 0..seqnum-1 of every record of sources (cut at
// kCopiedNameMax).
NamePlan copy_name_plan(const MSA *const *sources, int count);
// Copies a source's name into row `row` of a record sized with the plan, fitting its buffer
// first when the plan sizes each name; reports ERROR59 in `function` when memory runs out.
void put_copied_name(const NamePlan &plan, MSA *msa, int row, const char *name,
                     const char *function);

inline NamePlan copy_name_plan(const MSA *source) { return copy_name_plan(&source, 1); }
// Size of the filename buffer of every record.
inline constexpr int kFilenameBytes = 4096;

// Copies at most `columns` characters of src into dst and terminates it; dst must hold
// columns + 1 bytes.
void copy_row(char *dst, const char *src, int columns);
// Copies a name into a buffer the library sized with copy_name_plan over its source (and
// fitted by put_copied_name).
void copy_name(char *dst, const char *src);
// Copies a name into a buffer of unknown capacity (one the caller may have sized), cutting it
// to what the buffer holds.
void copy_name_to_fit(char *dst, const char *src);
// Copies src's file name into dst's filename buffer.
void copy_filename(MSA *dst, const MSA *src);
// MSAalloc, for readers that write every byte of each row right after (its residues and both
// terminators): row bytes are left unset there instead of zeroed first (kUnset), or no row
// buffers are made at all (kNone: seq[i] stays null for the reader to hand its own buffers of
// seqlen + 2 bytes from malloc). Names are zeroed.
enum class RowBytes { kZeroed, kUnset, kNone };
void size_record(MSA *msa, int nseq, int seqlen, int namelen, RowBytes rows_start);
// DISTalloc (an n x n matrix of seqnum rows, one allocation per row), for readers that have
// every row zeroed on several threads (FreshPages::zero) instead of by calloc on this one.
void size_distances(MSA *msa, RowBytes rows_start);
// A new record sized for rows x columns with the name plan of src's names and src's file
// name.
MSA *new_record_like(const MSA *src, int rows, int columns, const NamePlan &plan);

// A record being built: released with MSAdestroy unless handed out with release(), so a report
// that unwinds (inside a checked call) leaves nothing behind.
class RecordGuard {
public:
    explicit RecordGuard(MSA *msa) : msa_(msa) {}
    ~RecordGuard() { MSAdestroy(&msa_); }
    RecordGuard(const RecordGuard &) = delete;
    RecordGuard &operator=(const RecordGuard &) = delete;
    MSA *get() const { return msa_; }
    void reset(MSA *msa) {
        MSAdestroy(&msa_);
        msa_ = msa;
    }
    MSA *release() {
        MSA *msa = msa_;
        msa_ = nullptr;
        return msa;
    }

private:
    MSA *msa_;
};

}  // namespace msakit
