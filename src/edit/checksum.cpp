// GCG checksums: GCGchecksum for one row, GCGmultichecksum for the rows not marked deleted, and
// GCGmsfchecksum / GCGmsfmultichecksum, which count '-' as GCG's gap '.' as MSF files declare
// them. The sums run in 64 bits, so rows and alignments of any size give the exact sum mod 10000.
#include <cstdint>
#include <cstring>

#include "edit/checksum.h"
#include "edit/row_text.h"
#include "msakit.h"
#include "records/fatal.h"

namespace msakit {
namespace {

// Column p weighs (p mod 57) + 1: the weights run 1 … 57 and start again.
constexpr int kGcgWeightCycle = 57;
constexpr int kGcgModulus = 10000;

// The weighted sum of a row, from column sums: lane p of `lanes` adds up the values of every
// cycle at position p, so the inner loop is a fixed 64 additions of bytes that the compiler
// turns into vector code, and the weights multiply once per lane at the end. The lanes run
// past the cycle's 57 columns to 64: lanes 57 .. 63 collect bytes of the next cycle (inside the
// row while a full 64 columns remain) and weigh nothing. A value is at most 128 in magnitude,
// so 16-bit lanes hold 255 cycles before they are added up in 64 bits.
constexpr int kPaddedCycle = 64;
constexpr int kCyclesPerRun = 255;

// A column's value: the character as a signed byte (bytes of 128 and more count as their value
// minus 256), upper-cased as toupper does in the C locale (only 'a' … 'z' change); with
// dash_as_dot, '-' counts as '.', one more. Every step stays within a byte, so the vector code
// works on 16 columns at a time instead of 4.
template <bool dash_as_dot>
inline std::int8_t column_value(char c) {
    const auto u = static_cast<unsigned char>(c);
    auto adjusted =
        static_cast<unsigned char>(u - (static_cast<unsigned char>(u - 'a') < 26 ? 'a' - 'A' : 0) +
                                   (dash_as_dot && u == '-' ? 1 : 0));
    return static_cast<std::int8_t>(adjusted);
}

// The weights of the 64 lanes: in a cycle's lanes, p + 1 for the cycle's 57 columns and nothing
// for the 7 behind them; in the rest of a row (fewer than 64 columns, the first weighing 1),
// (p mod 57) + 1.
struct LaneWeights {
    std::int16_t cycle[kPaddedCycle];
    std::int16_t rest[kPaddedCycle];
    constexpr LaneWeights() : cycle(), rest() {
        for (int p = 0; p < kPaddedCycle; ++p) {
            cycle[p] = static_cast<std::int16_t>(p < kGcgWeightCycle ? p + 1 : 0);
            rest[p] = static_cast<std::int16_t>(p % kGcgWeightCycle + 1);
        }
    }
};
constexpr LaneWeights kLaneWeights;

// The sum of lanes times weights over 64 fixed lanes, which the compiler turns into vector
// multiply-adds. A lane holds at most 255 x 128 in magnitude and a weight at most 57, so the
// 64 products add up within 32 bits.
inline std::int64_t weighed(const std::int16_t *lanes, const std::int16_t *weights) {
    std::int32_t sum = 0;
    for (int p = 0; p < kPaddedCycle; ++p) sum += std::int32_t{lanes[p]} * weights[p];
    return sum;
}

template <bool dash_as_dot>
std::int64_t weighted_sum(const char *row, int length) {
    std::int64_t sum = 0;
    int start = 0;
    while (start + kPaddedCycle <= length) {
        std::int16_t lanes[kPaddedCycle] = {};
        for (int cycle = 0; cycle < kCyclesPerRun && start + kPaddedCycle <= length;
             ++cycle, start += kGcgWeightCycle) {
            for (int p = 0; p < kPaddedCycle; ++p) {
                lanes[p] =
                    static_cast<std::int16_t>(lanes[p] + column_value<dash_as_dot>(row[start + p]));
            }
        }
        sum += weighed(lanes, kLaneWeights.cycle);
    }
    // The rest is copied into a zero-filled block and weighed over 64 lanes like a cycle (a zero
    // byte counts nothing). A row of 100 columns has 43 of them: weighed a column at a time they
    // made info's facts on 10^6 x 100 cost 2.26 G user instructions, 1.35 G this way (1.81 G
    // with a loop of products over the rest alone).
    char rest[kPaddedCycle] = {};
    if (length > start) std::memcpy(rest, row + start, static_cast<size_t>(length - start));
    std::int16_t values[kPaddedCycle];
    for (int p = 0; p < kPaddedCycle; ++p) values[p] = column_value<dash_as_dot>(rest[p]);
    return sum + weighed(values, kLaneWeights.rest);
}

std::int64_t gcg_sum(const char *row, int length) { return weighted_sum<false>(row, length); }

// The row's sum with every '-' counted as '.' (one more), in the same pass.
std::int64_t gcg_msf_sum(const char *row, int length) { return weighted_sum<true>(row, length); }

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
