// Internal helpers shared by every operation that builds a record from another: the bounded
// copies of names, rows and the file name, all through the host's mystrncpy.
#pragma once

#include "msakit.h"

namespace msakit {

// Name capacity of every record the library builds from another record.
inline constexpr int kCopyNameCapacity = 8192;
// Size of the filename buffer of every record.
inline constexpr int kFilenameBytes = 4096;

// Copies at most `columns` characters of src into dst and terminates it; dst must hold
// columns + 1 bytes.
void copy_row(char *dst, const char *src, int columns);
// Copies a name into a buffer the library sized with kCopyNameCapacity.
void copy_name(char *dst, const char *src);
// Copies a name into a buffer of unknown capacity (one the caller may have sized), cutting it
// to what the buffer holds.
void copy_name_to_fit(char *dst, const char *src);
// Copies src's file name into dst's filename buffer.
void copy_filename(MSA *dst, const MSA *src);
// MSAalloc, for readers that write every byte of each row right after (its residues and both
// terminators): row bytes are left unset there instead of zeroed first. Names are zeroed.
enum class RowBytes { kZeroed, kUnset };
void size_record(MSA *msa, int nseq, int seqlen, int namelen, RowBytes rows_start);
// A new record sized for rows x columns with the copy name capacity and src's file name.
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
