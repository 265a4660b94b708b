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

// The name capacity of a record that receives the names of rows 0..seqnum-1 of every record
// of sources: the longest of them (up to kCopiedNameMax) plus one, never under
// kMinNameCapacity. Sized from what the sources hold, so that a copy of a million short rows
// costs no more than the record it copies.
int copy_name_capacity(const MSA *const *sources, int count);
inline int copy_name_capacity(const MSA *source) { return copy_name_capacity(&source, 1); }
// Size of the filename buffer of every record.
inline constexpr int kFilenameBytes = 4096;

// Copies at most `columns` characters of src into dst and terminates it; dst must hold
// columns + 1 bytes.
void copy_row(char *dst, const char *src, int columns);
// Copies a name into a buffer the library sized with copy_name_capacity over its source.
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
// A new record sized for rows x columns with the name capacity of src's names and src's file
// name.
MSA *new_record_like(const MSA *src, int rows, int columns);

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
