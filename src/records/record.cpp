// Creating, sizing and releasing alignment records and arrays of records, and the distance
// matrix storage. Every release goes through the host's MyFree.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "msakit.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace {

// Being noreturn, this lets callers use a pointer right after their null check without handling a
// failure path of their own.
[[noreturn]] void out_of_memory(const char *function) {
    msakit::fatal_report(msakit::kPerror,
                         "\n ERROR59: could not allocate memory in function %s(). \n\n", function);
}

template <class T>
T *zeroed(size_t count, const char *function) {
    // calloc(0, ...) may legitimately return null; ask for one entry so null means failure.
    void *p = std::calloc(count == 0 ? 1 : count, sizeof(T));
    if (p == nullptr) out_of_memory(function);
    return static_cast<T *>(p);
}

// Releases the first `count` buffers of a pointer array, then the array itself.
template <class T>
void release_array(T **&array, int count) {
    // Takes the array by reference and nulls it at the end, so a second call on the same field
    // returns here.
    if (array == nullptr) return;
    for (int i = 0; i < count; ++i) {
        MyFree(array[i]);
        array[i] = nullptr;
    }
    MyFree(array);
    array = nullptr;
}

}  // namespace

// Overwrites the array pointers without releasing them, so it expects a record that has not been
// sized yet, such as a fresh one from MSAinit.
void msakit::size_record(MSA *msa, int nseq, int seqlen, int namelen, RowBytes rows_start) {
    // Negative sizes must be stopped before the casts below: as size_t, a seqlen of -10 would
    // become a huge byte count.
    if (nseq < 0 || seqlen < 0 || namelen < 0) {
        msakit::fatal_report(nullptr,
                             "\n ERROR45: cannot size an alignment of %d rows of %d columns with "
                             "names of %d characters. \n\n",
                             nseq, seqlen, namelen);
    }
    // One entry more than the rows, so zero rows still make a request of nonzero size and a null
    // result can only mean failure. The spare entry stays zero.
    const size_t rows = static_cast<size_t>(nseq) + 1;
    msa->seq = static_cast<char **>(std::calloc(rows, sizeof(char *)));
    msa->name = static_cast<char **>(std::calloc(rows, sizeof(char *)));
    msa->checksum = static_cast<int *>(std::calloc(rows, sizeof(int)));
    msa->deleted = static_cast<int *>(std::calloc(rows, sizeof(int)));
    msa->allgap = static_cast<int *>(std::calloc(rows, sizeof(int)));
    if (!msa->seq || !msa->name || !msa->checksum || !msa->deleted || !msa->allgap) {
        out_of_memory("MSAalloc");
    }
    // Set the capacities before the row buffers so that a record left behind by a failure
    // here is still released whole by MSAdestroy.
    msa->maxseqnum = msa->seqnum = nseq;
    msa->maxseqlen = msa->seqlen = seqlen;
    // Room for the residues and two terminators: a seqlen of 10 gives rows of 12 bytes.
    const size_t row_bytes = static_cast<size_t>(seqlen) + 2;
    const size_t name_bytes = static_cast<size_t>(namelen) + 2;
    for (int i = 0; i < nseq; ++i) {
        if (rows_start != RowBytes::kNone) {
            msa->seq[i] =
                static_cast<char *>(rows_start == RowBytes::kZeroed ? std::calloc(row_bytes, 1)
                                                                    : std::malloc(row_bytes));
            if (msa->seq[i] == nullptr) out_of_memory("MSAalloc");
        }
        msa->name[i] = static_cast<char *>(std::calloc(name_bytes, 1));
        if (msa->name[i] == nullptr) out_of_memory("MSAalloc");
    }
}

void msakit::size_distances(MSA *msa, RowBytes rows_start) {
    // Set before the matrix exists, so that MSAdestroy releases whatever part was allocated if a
    // later row fails; the zeroed pointer array leaves the missing rows null.
    msa->isdist = 1;
    // The matrix takes its size from seqnum, so the record has to be sized first; a negative count
    // is treated as zero rows.
    const int n = msa->seqnum < 0 ? 0 : msa->seqnum;
    msa->dist = zeroed<double *>(static_cast<size_t>(n), "DISTalloc");
    for (int i = 0; i < n; ++i) {
        if (rows_start == RowBytes::kZeroed) {
            msa->dist[i] = zeroed<double>(static_cast<size_t>(n), "DISTalloc");
        } else if (rows_start == RowBytes::kUnset) {
            // At least one double is requested, because malloc(0) may return null without having
            // failed.
            msa->dist[i] = static_cast<double *>(
                std::malloc(std::max<size_t>(static_cast<size_t>(n), 1) * sizeof(double)));
            if (msa->dist[i] == nullptr) out_of_memory("DISTalloc");
        }
    }
}

extern "C" {

MSA *MSAinit(void) {
    // The zeroed record has no rows and isdist 0, so MSAdestroy can release it even if MSAalloc
    // was never called.
    MSA *msa = zeroed<MSA>(1, "MSAinit");
    msa->filename = zeroed<char>(static_cast<size_t>(msakit::kFilenameBytes), "MSAinit");
    return msa;
}

void MSAalloc(MSA *msa, int nseq, int seqlen, int namelen) {
    msakit::size_record(msa, nseq, seqlen, namelen, msakit::RowBytes::kZeroed);
}

// Returns the record it was given, not a new one, with its matrix attached.
MSA *DISTalloc(MSA *msa) {
    msakit::size_distances(msa, msakit::RowBytes::kZeroed);
    return msa;
}

// Frees seqnum rows, the count size_distances allocated, so seqnum must not change while the
// matrix exists.
void DISTfree(MSA *msa) { release_array(msa->dist, msa->seqnum); }

// Clears the caller's pointer as well, so destroying the same variable twice does nothing the
// second time.
void MSAdestroy(MSA **msa) {
    if (msa == nullptr || *msa == nullptr) return;
    MSA *m = *msa;
    MyFree(m->filename);
    m->filename = nullptr;
    // Has to run while the record is still allocated, since it reads dist and seqnum from it.
    if (m->isdist == 1) DISTfree(m);
    // Rows and names are counted by maxseqnum, the allocated capacity, so buffers beyond a lowered
    // seqnum are released too.
    release_array(m->seq, m->maxseqnum);
    release_array(m->name, m->maxseqnum);
    MyFree(m->checksum);
    MyFree(m->deleted);
    MyFree(m->allgap);
    m->checksum = m->deleted = m->allgap = nullptr;
    MyFree(m);
    *msa = nullptr;
}

MSAA *MSAAalloc(int n) {
    // A negative n leaves both arrays null below, so it ends in the same ERROR79 report as a
    // failed allocation, with errno already saying why.
    if (n < 0) errno = EINVAL;
    MSAA *msaa = static_cast<MSAA *>(std::calloc(1, sizeof(MSAA)));
    const size_t slots = n < 0 ? 0 : static_cast<size_t>(n);
    MSA **records = n < 0 ? nullptr : static_cast<MSA **>(std::calloc(slots + 1, sizeof(MSA *)));
    int *flags = n < 0 ? nullptr : static_cast<int *>(std::calloc(slots + 1, sizeof(int)));
    if (msaa == nullptr || records == nullptr || flags == nullptr) {
        msakit::fatal_report(msakit::kPerror,
                             "\n ERROR79: could not allocate memory in function "
                             "MSAalloc_array(). \n\n");
    }
    msaa->msa = records;
    msaa->msaflag = flags;
    // Each slot gets an initialised but unsized record; its rows still have to be allocated with
    // MSAalloc.
    for (int i = 0; i < n; ++i) msaa->msa[i] = MSAinit();
    msaa->msanum = n;
    return msaa;
}

void MSAAdestroy(MSAA **msaa) {
    if (msaa == nullptr || *msaa == nullptr) return;
    MSAA *a = *msaa;
    if (a->msa != nullptr) {
        // Passing the slot's address lets MSAdestroy null it, and a slot that is already null is
        // skipped.
        for (int i = 0; i < a->msanum; ++i) MSAdestroy(&a->msa[i]);
        MyFree(a->msa);
        a->msa = nullptr;
    }
    MyFree(a->msaflag);
    a->msaflag = nullptr;
    MyFree(a);
    *msaa = nullptr;
}

}  // extern "C"
