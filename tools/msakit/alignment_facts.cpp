// msakit info's facts in one walk over the rows: each worker takes a run of rows and, per row,
// counts byte classes, marks columns holding a residue, hashes the row and sums its GCG
// checksum; the results are combined in row order, so any number of workers gives one answer.
#include "alignment_facts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

namespace msakit_tool {
namespace {

// How a byte counts. The NEXUS writer's data type guess sees '-', '?' and '.' as gaps, a protein
// letter (e f i l p q z, either case) or a digit as the end of its scan, and counts the other
// bytes as residues in the classes below; info counts only '-' as a gap, so '-' has its own
// class.
enum ByteClass : unsigned char {
    kDash,
    kOtherGap,  // '?' and '.'
    kOtherResidue,
    kAcg,
    kT,
    kU,
    kN,
    kAmbiguity,  // r y k m s w b d h v
    kProtein,
    kDigit,
    kClasses,
};

struct ClassTable {
    ByteClass of[256];
    constexpr ClassTable() : of() {
        for (int c = 0; c < 256; ++c) of[c] = kOtherResidue;
        of[static_cast<unsigned char>('-')] = kDash;
        of[static_cast<unsigned char>('?')] = kOtherGap;
        of[static_cast<unsigned char>('.')] = kOtherGap;
        const auto letters = [this](const char *lower, ByteClass cls) {
            for (; *lower != 0; ++lower) {
                const unsigned char c = static_cast<unsigned char>(*lower);
                of[c] = of[c - 'a' + 'A'] = cls;
            }
        };
        letters("acg", kAcg);
        letters("t", kT);
        letters("u", kU);
        letters("n", kN);
        letters("rykmswbdhv", kAmbiguity);
        letters("efilpqz", kProtein);
        for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
    }
};
constexpr ClassTable kClassTable;

// Rows a worker takes at the least, so that a small record is not split among idle threads.
constexpr int kRowsPerWorker = 256;
// GCG's checksum of a row: the sum of its characters, each upper-cased and weighed by its
// column mod 57, plus one; MSF files count '-' as GCG's gap '.'. Bytes of 128 and more count as
// their value minus 256 and the remainder keeps the sign of the sum, as in the library.
constexpr int kGcgWeightCycle = 57;
constexpr int kGcgModulus = 10000;

// One weight cycle padded to 64 with zeros, so that a cycle is a fixed loop the compiler turns
// into vector code; the padded bytes lie inside the row while 64 columns remain. Values and
// weights are 16-bit (a product is at most 128 * 57), so the products are summed in pairs by
// one multiply-add instruction: 3 x fewer instructions than 32-bit products on this machine.
constexpr int kPaddedCycle = 64;
struct CycleWeights {
    std::int16_t w[kPaddedCycle];
    constexpr CycleWeights() : w() {
        for (int p = 0; p < kGcgWeightCycle; ++p) w[p] = static_cast<std::int16_t>(p + 1);
    }
};
constexpr CycleWeights kCycleWeights;

inline std::int16_t msf_value(unsigned char byte) {
    const int v = static_cast<signed char>(byte);
    const int upper = v - (static_cast<int>(static_cast<unsigned>(v - 'a') < 26u) << 5);
    return static_cast<std::int16_t>(upper + static_cast<int>(byte == '-'));
}

int msf_checksum(const unsigned char *row, int length) {
    std::int64_t sum = 0;
    int start = 0;
    for (; start + kPaddedCycle <= length; start += kGcgWeightCycle) {
        int part = 0;  // at most 57 * 57 * 128 in magnitude
        for (int p = 0; p < kPaddedCycle; ++p)
            part += msf_value(row[start + p]) * kCycleWeights.w[p];
        sum += part;
    }
    for (int p = start; p < length; ++p)
        sum += msf_value(row[p]) * ((p - start) % kGcgWeightCycle + 1);
    return static_cast<int>(sum % kGcgModulus);
}
// Rows between the checks whether every column already shows a residue.
constexpr int kRowsBetweenColumnChecks = 16;

// What one worker finds in its run of rows [begin, end).
struct Part {
    int begin = 0;
    int end = 0;
    // Class counts over the rows as the data type guess reads them. Four interleaved tables, so
    // that a run of equal bytes does not wait on one counter.
    std::uint64_t counts[4][kClasses] = {};
    long long dashes = 0;  // '-' over each row's whole length
    std::int64_t checksums = 0;
    int first_stop_row = -1;  // the first row holding a protein letter or a digit
    ByteClass first_stop = kProtein;
    std::vector<unsigned char> has_residue;  // per column
};

std::uint64_t class_total(const Part &part, ByteClass cls) {
    return part.counts[0][cls] + part.counts[1][cls] + part.counts[2][cls] + part.counts[3][cls];
}

// The class of the first protein letter or digit of a row known to hold one.
ByteClass first_stop_in(const unsigned char *row, int scanned) {
    for (int k = 0; k < scanned; ++k) {
        const ByteClass c = kClassTable.of[row[k]];
        if (c == kProtein || c == kDigit) return c;
    }
    return kProtein;
}

void scan_rows(MSA *msa, Part &part, std::vector<std::size_t> &hashes,
               std::vector<RowFacts> *rows) {
    const int columns = std::max(msa->seqlen, 0);
    part.has_residue.assign(static_cast<std::size_t>(columns), 0);
    bool columns_open = columns > 0;
    for (int r = part.begin; r < part.end; ++r) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(msa->seq[r]);
        const long length = static_cast<long>(std::strlen(msa->seq[r]));
        // The edits, the checksums and the data type read a row over seqlen columns or up to its
        // terminator; info's lengths and gap counts read it whole.
        const int scanned = static_cast<int>(std::min<long>(length, columns));
        const std::uint64_t dashes_before = class_total(part, kDash);
        const std::uint64_t stops_before = class_total(part, kProtein) + class_total(part, kDigit);
        int k = 0;
        for (; k + 4 <= scanned; k += 4) {
            ++part.counts[0][kClassTable.of[row[k]]];
            ++part.counts[1][kClassTable.of[row[k + 1]]];
            ++part.counts[2][kClassTable.of[row[k + 2]]];
            ++part.counts[3][kClassTable.of[row[k + 3]]];
        }
        for (; k < scanned; ++k) ++part.counts[0][kClassTable.of[row[k]]];
        long dashes = static_cast<long>(class_total(part, kDash) - dashes_before);
        for (long tail = scanned; tail < length; ++tail) dashes += row[tail] == '-';
        part.dashes += dashes;
        if (part.first_stop_row < 0 &&
            class_total(part, kProtein) + class_total(part, kDigit) != stops_before) {
            part.first_stop_row = r;
            part.first_stop = first_stop_in(row, scanned);
        }
        // A column keeps a residue when some row holds anything but '-' there; behind a short
        // row's end its columns read as NUL, a residue.
        if (columns_open) {
            unsigned char *marks = part.has_residue.data();
            for (int c = 0; c < scanned; ++c) marks[c] |= static_cast<unsigned char>(row[c] != '-');
            if (scanned < columns) std::memset(marks + scanned, 1, columns - scanned);
            if ((r - part.begin) % kRowsBetweenColumnChecks == 0)
                columns_open = std::memchr(marks, 0, static_cast<std::size_t>(columns)) != nullptr;
        }
        hashes[static_cast<std::size_t>(r)] = std::hash<std::string_view>{}(
            std::string_view(msa->seq[r], static_cast<std::size_t>(scanned)));
        const int checksum = msf_checksum(row, scanned);
        if (msa->deleted[r] == 0) part.checksums += checksum;
        if (rows != nullptr)
            (*rows)[static_cast<std::size_t>(r)] = {length, length - dashes, checksum};
    }
}

// The rows MSAdeldups marks: every live row whose text (over seqlen columns) repeats another
// live row's. An open-addressing table of row numbers, compared by hash first.
int count_duplicates(const MSA *msa, const std::vector<std::size_t> &hashes) {
    const int columns = std::max(msa->seqlen, 0);
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(msa->seqnum)) slots *= 2;
    std::vector<int> table(slots, -1);
    const auto text = [&](int r) {
        const char *row = msa->seq[r];
        const void *end = std::memchr(row, '\0', static_cast<std::size_t>(columns));
        return std::string_view(
            row, end == nullptr ? static_cast<std::size_t>(columns)
                                : static_cast<std::size_t>(static_cast<const char *>(end) - row));
    };
    // Rows marked before count as marked, as they stay marked.
    int duplicates = 0;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (msa->deleted[r] != 0) {
            ++duplicates;
            continue;
        }
        const std::size_t hash = hashes[static_cast<std::size_t>(r)];
        for (std::size_t slot = hash & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            const int seen = table[slot];
            if (seen < 0) {
                table[slot] = r;
                break;
            }
            if (hashes[static_cast<std::size_t>(seen)] == hash && text(seen) == text(r)) {
                ++duplicates;
                break;
            }
        }
    }
    return duplicates;
}

// The NEXUS writer's guess from the combined counts: the first protein letter or digit in row
// order decides; otherwise nucleotides when they are more than 80 % of the residues and the
// ambiguity codes fewer than the plain bases, RNA when u occurs and t does not.
const char *datatype(const std::vector<Part> &parts) {
    for (const Part &part : parts) {
        if (part.first_stop_row >= 0) return part.first_stop == kDigit ? "standard" : "protein";
    }
    std::uint64_t count[kClasses] = {};
    for (const Part &part : parts) {
        for (int c = 0; c < kClasses; ++c) count[c] += class_total(part, static_cast<ByteClass>(c));
    }
    const std::uint64_t bases = count[kAcg] + count[kT] + count[kU];
    const std::uint64_t nucleotides = bases + count[kN] + count[kAmbiguity];
    const std::uint64_t residues = nucleotides + count[kOtherResidue];
    if (residues > 0 && static_cast<double>(nucleotides) / static_cast<double>(residues) > 0.8 &&
        count[kAmbiguity] < bases) {
        return count[kU] > 0 && count[kT] == 0 ? "rna" : "dna";
    }
    return "protein";
}

}  // namespace

AlignmentFacts alignment_facts(MSA *msa, int threads, bool with_rows) {
    AlignmentFacts facts;
    const int rows = std::max(msa->seqnum, 0);
    if (with_rows) facts.rows.resize(static_cast<std::size_t>(rows));
    std::vector<std::size_t> hashes(static_cast<std::size_t>(rows));
    const int workers = std::clamp(rows / kRowsPerWorker, 1, std::max(threads, 1));
    std::vector<Part> parts(static_cast<std::size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        parts[w].begin = static_cast<int>(static_cast<long long>(rows) * w / workers);
        parts[w].end = static_cast<int>(static_cast<long long>(rows) * (w + 1) / workers);
    }
    std::vector<RowFacts> *row_facts = with_rows ? &facts.rows : nullptr;
    {
        std::vector<std::jthread> pool;
        for (int w = 1; w < workers; ++w)
            pool.emplace_back([&, w] { scan_rows(msa, parts[w], hashes, row_facts); });
        scan_rows(msa, parts[0], hashes, row_facts);
    }
    long long dashes = 0;
    std::int64_t checksums = 0;
    for (const Part &part : parts) {
        dashes += part.dashes;
        checksums += part.checksums;
    }
    const double cells = static_cast<double>(msa->seqnum) * msa->seqlen;
    facts.gap_share = cells > 0 ? static_cast<double>(dashes) / cells : 0.0;
    if (rows > 0) {
        const int columns = std::max(msa->seqlen, 0);
        int kept = 0;
        for (int c = 0; c < columns; ++c) {
            for (const Part &part : parts) {
                if (part.has_residue[static_cast<std::size_t>(c)] != 0) {
                    ++kept;
                    break;
                }
            }
        }
        facts.all_gap_columns = msa->seqlen - kept;
        facts.duplicate_rows = count_duplicates(msa, hashes);
    }
    facts.checksum = static_cast<int>(checksums % kGcgModulus);
    facts.datatype = datatype(parts);
    return facts;
}

}  // namespace msakit_tool
