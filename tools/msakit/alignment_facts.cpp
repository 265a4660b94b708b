// msakit info's facts in one walk over the rows: each worker takes a run of rows and, per row,
// counts byte classes, marks columns holding a residue, hashes the row and sums its GCG
// checksum; the results are combined in row order, so any number of workers gives one answer.
#include "alignment_facts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// The alignment's GCG checksum is the sum of the rows' checksums mod 10000.
constexpr int kGcgModulus = 10000;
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

// A hash of a row for grouping equal rows: four lanes of 64-bit words, each step a xor and a
// multiply by an odd constant (both invertible, so rows differing in one word always differ in
// their lane), mixed at the end; cheaper than std::hash (info on 100 MB of DNA: 1.52 G
// instructions, from 1.55 G).
std::uint64_t row_hash(const unsigned char *row, std::size_t length) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    std::uint64_t lane[4] = {length, 1, 2, 3};
    std::size_t k = 0;
    for (; k + 32 <= length; k += 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, row + k + 8 * i, 8);
            lane[i] = (lane[i] ^ word) * kOdd;
        }
    }
    std::uint64_t tail = 0;
    for (int shift = 0; k < length; ++k, shift = (shift + 8) % 64) {
        tail ^= static_cast<std::uint64_t>(row[k]) << shift;
        if (shift == 56) {
            lane[0] = (lane[0] ^ tail) * kOdd;
            tail = 0;
        }
    }
    std::uint64_t h = (lane[0] ^ tail) * kOdd;
    for (int i = 1; i < 4; ++i) h = (h ^ (h >> 29) ^ lane[i]) * kOdd;
    return h ^ (h >> 32);
}

#ifdef __SSE2__
// The class counts of a row made only of a, c, g, t (either case) and '-', the common DNA row,
// added to `part`; false, and nothing added, when the row holds any other byte. Sixteen bytes
// are classed by a few compares, counted in byte lanes and summed every 255 steps (info on
// 100 MB of DNA: 1.55 G instructions, from 1.74 G with the table walk alone).
bool count_plain_dna(const unsigned char *row, int length, Part &part) {
    constexpr int kLanes = 16;
    constexpr int kStepsPerSum = 255;                             // byte lanes count up to 255
    const __m128i fold = _mm_set1_epi8(static_cast<char>(0xDF));  // 'a' ... 'z' to 'A' ... 'Z'
    const __m128i a = _mm_set1_epi8('A'), c = _mm_set1_epi8('C'), g = _mm_set1_epi8('G');
    const __m128i t = _mm_set1_epi8('T'), dash = _mm_set1_epi8('-'), zero = _mm_setzero_si128();
    std::uint64_t counted[3] = {};  // acg, t, dashes
    int k = 0;
    while (k + kLanes <= length) {
        __m128i acg_lanes = zero, t_lanes = zero, dash_lanes = zero;
        for (int step = 0; step < kStepsPerSum && k + kLanes <= length; ++step, k += kLanes) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + k));
            const __m128i upper = _mm_and_si128(v, fold);
            const __m128i is_acg =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(upper, a), _mm_cmpeq_epi8(upper, c)),
                             _mm_cmpeq_epi8(upper, g));
            const __m128i is_t = _mm_cmpeq_epi8(upper, t);
            const __m128i is_dash = _mm_cmpeq_epi8(v, dash);
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is_acg, is_t), is_dash)) != 0xFFFF)
                return false;
            acg_lanes = _mm_sub_epi8(acg_lanes, is_acg);
            t_lanes = _mm_sub_epi8(t_lanes, is_t);
            dash_lanes = _mm_sub_epi8(dash_lanes, is_dash);
        }
        const __m128i lanes[3] = {acg_lanes, t_lanes, dash_lanes};
        for (int i = 0; i < 3; ++i) {
            const __m128i sums = _mm_sad_epu8(lanes[i], zero);
            counted[i] += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                          static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
        }
    }
    for (; k < length; ++k) {
        const ByteClass cls = kClassTable.of[row[k]];
        if (cls != kAcg && cls != kT && cls != kDash) return false;
        ++counted[cls == kAcg ? 0 : cls == kT ? 1 : 2];
    }
    part.counts[0][kAcg] += counted[0];
    part.counts[0][kT] += counted[1];
    part.counts[0][kDash] += counted[2];
    return true;
}
#else
bool count_plain_dna(const unsigned char *, int, Part &) { return false; }
#endif

void scan_rows(MSA *msa, Part &part, std::vector<std::uint64_t> &hashes,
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
        if (!count_plain_dna(row, scanned, part)) {
            int k = 0;
            for (; k + 4 <= scanned; k += 4) {
                ++part.counts[0][kClassTable.of[row[k]]];
                ++part.counts[1][kClassTable.of[row[k + 1]]];
                ++part.counts[2][kClassTable.of[row[k + 2]]];
                ++part.counts[3][kClassTable.of[row[k + 3]]];
            }
            for (; k < scanned; ++k) ++part.counts[0][kClassTable.of[row[k]]];
        }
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
        hashes[static_cast<std::size_t>(r)] = row_hash(row, static_cast<std::size_t>(scanned));
        // GCG's checksum as MSF files declare it ('-' counted as '.'), from the library.
        const int checksum = GCGmsfchecksum(msa, r);
        if (msa->deleted[r] == 0) part.checksums += checksum;
        if (rows != nullptr)
            (*rows)[static_cast<std::size_t>(r)] = {length, length - dashes, checksum};
    }
}

// The rows MSAdeldups marks: every live row whose text (over seqlen columns) repeats another
// live row's. An open-addressing table whose slots hold a row number and the top half of its
// hash, so that a probe reads one slot and no other row's hash; the slot of a row a few rows
// ahead is fetched early, as a table for many rows lies beyond the caches (10^6 x 100: 38 M
// user cycles fewer per count than a table of row numbers).
constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
constexpr int kSlotsAhead = 8;

int count_duplicates(const MSA *msa, const std::vector<std::uint64_t> &hashes) {
    const int columns = std::max(msa->seqlen, 0);
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(msa->seqnum)) slots *= 2;
    std::vector<std::uint64_t> table(slots, kEmptySlot);
    const auto text = [&](int r) {
        const char *row = msa->seq[r];
        const void *end = std::memchr(row, '\0', static_cast<std::size_t>(columns));
        return std::string_view(
            row, end == nullptr ? static_cast<std::size_t>(columns)
                                : static_cast<std::size_t>(static_cast<const char *>(end) - row));
    };
    const auto tag = [](std::uint64_t hash) { return hash >> 32 << 32; };
    // Rows marked before count as marked, as they stay marked.
    int duplicates = 0;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (r + kSlotsAhead < msa->seqnum) {
            const std::uint64_t ahead = hashes[static_cast<std::size_t>(r + kSlotsAhead)];
            __builtin_prefetch(&table[ahead & (slots - 1)]);
        }
        if (msa->deleted[r] != 0) {
            ++duplicates;
            continue;
        }
        const std::uint64_t hash = hashes[static_cast<std::size_t>(r)];
        for (std::size_t slot = hash & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
            const std::uint64_t entry = table[slot];
            if (entry == kEmptySlot) {
                table[slot] = tag(hash) | static_cast<std::uint32_t>(r);
                break;
            }
            const int seen = static_cast<int>(static_cast<std::uint32_t>(entry));
            if (tag(entry) == tag(hash) && hashes[static_cast<std::size_t>(seen)] == hash &&
                text(seen) == text(r)) {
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
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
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
