// GCG checksums: GCGchecksum for one row, GCGmultichecksum for the rows not marked deleted, and
// GCGmsfchecksum / GCGmsfmultichecksum, which count '-' as GCG's gap '.' as MSF files declare
// them. The sums run in 64 bits, so rows and alignments of any size give the exact sum mod 10000.
#include <cstdint>

#include "edit/checksum.h"
#include "edit/row_text.h"
#include "msakit.h"
#include "records/fatal.h"

namespace msakit {
namespace {

// Column p weighs (p mod 57) + 1: the weights run 1 … 57 and start again.
constexpr int kGcgWeightCycle = 57;
constexpr int kGcgModulus = 10000;

// The character as a signed byte, upper-cased as toupper does in the C locale: bytes of 128 and
// more count as their value minus 256, and only 'a' … 'z' change.
inline int gcg_value(char c) {
    const int v = static_cast<signed char>(c);
    return v - (static_cast<int>(static_cast<unsigned>(v - 'a') < 26u) << 5);
}

// The weights of one cycle padded to 64 with zeros, so a cycle is summed by a loop of a fixed
// 64 steps that the compiler turns into vector code; the seven padded bytes are read (they lie
// inside the row while a full 64 columns remain) but weigh nothing.
constexpr int kPaddedCycle = 64;
struct CycleWeights {
    int w[kPaddedCycle];
    constexpr CycleWeights() : w() {
        for (int p = 0; p < kGcgWeightCycle; ++p) w[p] = p + 1;
    }
};
constexpr CycleWeights kWeights;

// The weighted sum of a row, one weight cycle at a time. One cycle adds at most
// 57 * 57 * 128 in magnitude, so it fits an int; the cycles add up in 64 bits.
std::int64_t gcg_sum(const char *row, int length) {
    std::int64_t sum = 0;
    int start = 0;
    for (; start + kPaddedCycle <= length; start += kGcgWeightCycle) {
        int part = 0;
        for (int p = 0; p < kPaddedCycle; ++p) part += gcg_value(row[start + p]) * kWeights.w[p];
        sum += part;
    }
    for (int p = start; p < length; ++p)
        sum += gcg_value(row[p]) * ((p - start) % kGcgWeightCycle + 1);
    return sum;
}

// The row's sum with every '-' counted as '.': '.' is one more than '-', so each '-' adds its
// column's weight to the plain sum.
std::int64_t gcg_msf_sum(const char *row, int length) {
    std::int64_t sum = gcg_sum(row, length);
    for (int p = 0; p < length; ++p) {
        if (row[p] == '-') sum += p % kGcgWeightCycle + 1;
    }
    return sum;
}

void check_row(const MSA *msa, int row, const char *function) {
    if (row < 0 || row >= msa->seqnum) {
        fatal_report(nullptr, "\n ERROR111: %s: row %d is not one of rows 0 to %d \n\n", function,
                     row, msa->seqnum - 1);
    }
}

}  // namespace

int gcg_msf_checksum(const char *text, int length) {
    return static_cast<int>(gcg_msf_sum(text, length) % kGcgModulus);
}

}  // namespace msakit

extern "C" {

int GCGchecksum(MSA *msa, int row) {
    msakit::check_row(msa, row, "GCGchecksum");
    // The remainder keeps the sign of the sum, as int division gives it (bytes of 128 and more
    // can make a sum negative). For a row whose sum fits 32 bits this is the classic int result.
    const char *text = msa->seq[row];
    const std::int64_t sum = msakit::gcg_sum(text, msakit::row_length(text, msa->seqlen));
    const int checksum = static_cast<int>(sum % msakit::kGcgModulus);
    msa->checksum[row] = checksum;
    return checksum;
}

int GCGmultichecksum(MSA *msa) {
    // A stored non-zero checksum is trusted; 0 means not computed. The total runs in 64 bits: an
    // int would overflow from about 215,000 rows on.
    std::int64_t total = 0;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (msa->deleted[r] != 0) continue;
        total += msa->checksum[r] != 0 ? msa->checksum[r] : GCGchecksum(msa, r);
    }
    msa->multichecksum = static_cast<int>(total % msakit::kGcgModulus);
    return msa->multichecksum;
}

int GCGmsfchecksum(MSA *msa, int row) {
    msakit::check_row(msa, row, "GCGmsfchecksum");
    const char *text = msa->seq[row];
    return msakit::gcg_msf_checksum(text, msakit::row_length(text, msa->seqlen));
}

int GCGmsfmultichecksum(MSA *msa) {
    // Every row not marked deleted is computed afresh: nothing is stored, so the entries that
    // GCGchecksum keeps are neither trusted nor changed.
    std::int64_t total = 0;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (msa->deleted[r] == 0) total += GCGmsfchecksum(msa, r);
    }
    return static_cast<int>(total % msakit::kGcgModulus);
}

}  // extern "C"
