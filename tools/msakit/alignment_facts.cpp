// msakit info's facts in one walk over the rows: each worker takes a run of rows and, per row,
// counts byte classes, marks columns holding a residue, hashes the row and sums its GCG
// checksum (for plain DNA rows all in one pass); the results are combined in row order and the
// duplicates counted per hash share, so any number of workers gives one answer.
#include "alignment_facts.h"

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "records/threads.h"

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
    std::vector<std::size_t> members;        // live rows for each table of distinct rows
    std::vector<std::size_t> starts;         // where those rows stand in the shared row order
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
// instructions, from 1.55 G). The plain DNA scan feeds it 32 bytes at a time as it classes
// them, the other rows in a pass of their own; both give the same hash for the same bytes.
constexpr std::size_t kHashStep = 32;
class RowHasher {
public:
    explicit RowHasher(std::size_t length) : lane0_(length) {}
    // Written out lane by lane, so that the lanes stay in registers inside the DNA scan.
    void step(const unsigned char *words) {
        lane0_ = (lane0_ ^ word(words)) * kOdd;
        lane1_ = (lane1_ ^ word(words + 8)) * kOdd;
        lane2_ = (lane2_ ^ word(words + 16)) * kOdd;
        lane3_ = (lane3_ ^ word(words + 24)) * kOdd;
    }
    // The hash, once the last fewer than kHashStep bytes are fed, from a copy of them padded
    // with zero bytes to kHashStep.
    std::uint64_t finish(const unsigned char *padded, std::size_t count) {
        std::size_t k = 0;
        for (; k + 8 <= count; k += 8) lane0_ = (lane0_ ^ word(padded + k)) * kOdd;
        std::uint64_t h = (lane0_ ^ word(padded + k)) * kOdd;
        for (const std::uint64_t lane : {lane1_, lane2_, lane3_}) h = (h ^ (h >> 29) ^ lane) * kOdd;
        return h ^ (h >> 32);
    }

private:
    static constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    static std::uint64_t word(const unsigned char *at) {
        std::uint64_t value;
        std::memcpy(&value, at, 8);
        return value;
    }
    std::uint64_t lane0_, lane1_ = 1, lane2_ = 2, lane3_ = 3;
};

std::uint64_t row_hash(const unsigned char *row, std::size_t length) {
    RowHasher hasher(length);
    std::size_t k = 0;
    for (; k + kHashStep <= length; k += kHashStep) hasher.step(row + k);
    unsigned char last[kHashStep] = {};
    std::memcpy(last, row + k, length - k);
    return hasher.finish(last, length - k);
}

// What the one pass gives for a row besides the class counts.
struct RowScan {
    long dashes = 0;  // over the columns scanned
    int checksum = 0;
    std::uint64_t hash = 0;
};

// GCG's weight of column p is (p mod 57) + 1. The plain DNA scan weighs 16 columns at a time:
// the 16-column blocks of a row fall on 57 different offsets in the cycle, one after another
// (16 and 57 share no factor), so block b weighs its columns by row b mod 57 of this table.
constexpr int kGcgWeightCycle = 57;
constexpr int kBlock = 16;
struct BlockWeights {
    std::int16_t of[kGcgWeightCycle][kBlock];
    constexpr BlockWeights() : of() {
        for (int b = 0; b < kGcgWeightCycle; ++b) {
            for (int j = 0; j < kBlock; ++j)
                of[b][j] = static_cast<std::int16_t>((kBlock * b + j) % kGcgWeightCycle + 1);
        }
    }
};
constexpr BlockWeights kBlockWeights;

// 32 zero bytes, then 32 of 0xFF: a window of it marks the padding behind a row's last bytes.
struct Padding {
    unsigned char bytes[4 * kBlock];
    constexpr Padding() : bytes() {
        for (int k = 2 * kBlock; k < 4 * kBlock; ++k) bytes[k] = 0xFF;
    }
};
constexpr Padding kPadding;

#ifdef __SSE2__
// The facts of a row made only of a, c, g, t (either case) and '-', the common DNA row, in one
// pass of 16 bytes at a time: class counts added to `part`, and in `scan` the row's '-', its
// GCG checksum as MSF files declare it (letters upper-cased, '-' counted as '.') and its hash.
// False, and nothing added, when the row holds any other byte. Bytes are classed by a few
// compares and counted in byte lanes summed every 127 steps of two blocks; the checksum's
// products are summed by pmaddwd in 32-bit lanes, emptied into 64 bits at the same time. A row's
// last bytes are copied into a zero-padded block, so short rows take the same path. Against
// separate passes for the counts, the hash and the library's checksum, info's user
// instructions beyond the load fell from 539 M to 332 M on 100 MB of DNA (5,000 x 20,000) and
// from 1,196 M to 846 M on 10^6 x 100.
bool scan_plain_dna(const unsigned char *row, int length, Part &part, RowScan &scan) {
    constexpr int kStepsPerSum = 127;  // byte lanes count up to 255, two blocks a step
    const __m128i fold = _mm_set1_epi8(static_cast<char>(0xDF));  // 'a' ... 'z' to 'A' ... 'Z'
    const __m128i a = _mm_set1_epi8('A'), c = _mm_set1_epi8('C'), g = _mm_set1_epi8('G');
    const __m128i t = _mm_set1_epi8('T'), dash = _mm_set1_epi8('-');
    // '-' folds to 0x0D; this much more makes it '.'.
    const __m128i dash_to_dot = _mm_set1_epi8('.' - ('-' & 0xDF));
    const __m128i zero = _mm_setzero_si128();
    RowHasher hasher(static_cast<std::size_t>(length));
    std::uint64_t counted[2] = {};  // t, dashes; the other bytes are a, c or g
    std::int64_t sum = 0;
    int cycle_block = 0;  // the first block's row of kBlockWeights
    __m128i t_lanes, dash_lanes, products;
    // One block of 16 bytes, weighed by row `weights` of kBlockWeights: its counts and products
    // are added whatever it holds, and the lanes of the bytes of the plain kinds come back set,
    // to be checked once for two blocks (nothing counted leaves this function unless every
    // byte was plain).
    const auto block = [&](const unsigned char *at, int weights) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i upper = _mm_and_si128(v, fold);
        const __m128i is_t = _mm_cmpeq_epi8(upper, t);
        const __m128i is_dash = _mm_cmpeq_epi8(v, dash);
        const __m128i known =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(upper, a), _mm_cmpeq_epi8(upper, c)),
                         _mm_or_si128(_mm_cmpeq_epi8(upper, g), _mm_or_si128(is_t, is_dash)));
        t_lanes = _mm_sub_epi8(t_lanes, is_t);
        dash_lanes = _mm_sub_epi8(dash_lanes, is_dash);
        const __m128i value = _mm_add_epi8(upper, _mm_and_si128(is_dash, dash_to_dot));
        const __m128i *weight = reinterpret_cast<const __m128i *>(kBlockWeights.of[weights]);
        products = _mm_add_epi32(
            products, _mm_madd_epi16(_mm_unpacklo_epi8(value, zero), _mm_loadu_si128(weight)));
        products = _mm_add_epi32(
            products, _mm_madd_epi16(_mm_unpackhi_epi8(value, zero), _mm_loadu_si128(weight + 1)));
        return known;
    };
    const auto plain = [](__m128i first, __m128i second) {
        return _mm_movemask_epi8(_mm_and_si128(first, second)) == 0xFFFF;
    };
    const auto add_up = [&] {
        const __m128i lanes[2] = {t_lanes, dash_lanes};
        for (int i = 0; i < 2; ++i) {
            const __m128i sums = _mm_sad_epu8(lanes[i], zero);
            counted[i] += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                          static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
        }
        alignas(16) std::int32_t product_lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(product_lanes), products);
        sum +=
            std::int64_t{product_lanes[0]} + product_lanes[1] + product_lanes[2] + product_lanes[3];
    };
    const auto next_block = [](int weights) {
        return weights + 1 == kGcgWeightCycle ? 0 : weights + 1;
    };
    int k = 0;
    while (k + 2 * kBlock <= length) {
        t_lanes = dash_lanes = products = zero;
        for (int step = 0; step < kStepsPerSum && k + 2 * kBlock <= length;
             ++step, k += 2 * kBlock) {
            const int second = next_block(cycle_block);
            if (!plain(block(row + k, cycle_block), block(row + k + kBlock, second))) return false;
            cycle_block = next_block(second);
            hasher.step(row + k);
        }
        add_up();
    }
    // The last fewer than 32 bytes, as blocks padded with zero bytes.
    const int rest = length - k;
    alignas(16) unsigned char last[2 * kBlock] = {};
    std::memcpy(last, row + k, static_cast<std::size_t>(rest));
    t_lanes = dash_lanes = products = zero;
    // The padding's lanes set, from the window of kPadding starting 32 - rest bytes in.
    const auto padding = [rest](int offset) {
        return _mm_loadu_si128(
            reinterpret_cast<const __m128i *>(kPadding.bytes + 2 * kBlock - rest + offset));
    };
    if (!plain(_mm_or_si128(block(last, cycle_block), padding(0)),
               _mm_or_si128(block(last + kBlock, next_block(cycle_block)), padding(kBlock))))
        return false;
    add_up();
    part.counts[0][kAcg] += static_cast<std::uint64_t>(length) - counted[0] - counted[1];
    part.counts[0][kT] += counted[0];
    part.counts[0][kDash] += counted[1];
    scan.dashes = static_cast<long>(counted[1]);
    scan.checksum = static_cast<int>(sum % kGcgModulus);
    scan.hash = hasher.finish(last, static_cast<std::size_t>(rest));
    return true;
}
#else
bool scan_plain_dna(const unsigned char *, int, Part &, RowScan &) { return false; }
#endif

// Any other row: the class counts through the byte table, then its hash and the library's
// checksum in passes of their own.
void scan_by_table(MSA *msa, int r, const unsigned char *row, int length, Part &part,
                   RowScan &scan) {
    const std::uint64_t dashes_before = class_total(part, kDash);
    int k = 0;
    for (; k + 4 <= length; k += 4) {
        ++part.counts[0][kClassTable.of[row[k]]];
        ++part.counts[1][kClassTable.of[row[k + 1]]];
        ++part.counts[2][kClassTable.of[row[k + 2]]];
        ++part.counts[3][kClassTable.of[row[k + 3]]];
    }
    for (; k < length; ++k) ++part.counts[0][kClassTable.of[row[k]]];
    scan.dashes = static_cast<long>(class_total(part, kDash) - dashes_before);
    scan.hash = row_hash(row, static_cast<std::size_t>(length));
    // GCG's checksum as MSF files declare it ('-' counted as '.').
    scan.checksum = GCGmsfchecksum(msa, r);
}

// Which of `partitions` tables of distinct rows a row's hash goes to: its top bits, scaled.
std::size_t partition_of(std::uint64_t hash, std::size_t partitions) {
    return static_cast<std::size_t>((hash >> 32) * partitions >> 32);
}

void scan_rows(MSA *msa, Part &part, std::vector<std::uint64_t> &hashes,
               std::vector<RowFacts> *rows) {
    const int columns = std::max(msa->seqlen, 0);
    bool columns_open = columns > 0;
    for (int r = part.begin; r < part.end; ++r) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(msa->seq[r]);
        const long length = static_cast<long>(std::strlen(msa->seq[r]));
        // The edits, the checksums and the data type read a row over seqlen columns or up to its
        // terminator; info's lengths and gap counts read it whole.
        const int scanned = static_cast<int>(std::min<long>(length, columns));
        const std::uint64_t stops_before = class_total(part, kProtein) + class_total(part, kDigit);
        RowScan scan;
        if (!scan_plain_dna(row, scanned, part, scan))
            scan_by_table(msa, r, row, scanned, part, scan);
        long dashes = scan.dashes;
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
        hashes[static_cast<std::size_t>(r)] = scan.hash;
        if (msa->deleted[r] == 0) {
            part.checksums += scan.checksum;
            ++part.members[partition_of(scan.hash, part.members.size())];
        }
        if (rows != nullptr)
            (*rows)[static_cast<std::size_t>(r)] = {length, length - dashes, scan.checksum};
    }
}

// The rows MSAdeldups marks: the rows marked before (they stay marked) and every live row whose
// text (over seqlen columns) repeats an earlier live row's, so as many as there are live rows
// beyond their distinct texts. Rows are split among tables by their hash, so that each table
// is counted by one thread and equal rows meet in one table; the count is the same for any
// split. Each worker first groups its own rows by table, so that a table's thread reads only
// its rows (reading every row's hash on every thread cost 10^6 x 100 about 90 M instructions). A
// table is open-addressing, its slots holding a row number and the top half of its hash, so that a
// probe reads one slot and no other row's hash; the slot of a row a few members ahead is fetched
// early, as a table for many rows lies beyond the caches (10^6 x 100: 38 M user cycles fewer per
// count than a table of row numbers).
constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
constexpr int kSlotsAhead = 8;

struct DistinctTable {
    std::uint64_t *slots = nullptr;
    std::size_t mask = 0;
    int distinct = 0;
};

// The slots of a table for `members` rows: a power of two, at least twice as many. All tables
// together take at most 4 x rows + 16 x tables slots.
std::size_t table_slots(std::size_t members) {
    std::size_t slots = 16;
    while (slots < 2 * members) slots *= 2;
    return slots;
}

// Puts the part's live rows into its own stretch of `order` ([begin, end)), grouped by table
// in row order, and notes where each group starts (part.starts[p] to part.starts[p + 1]).
void group_by_table(const MSA *msa, const std::vector<std::uint64_t> &hashes, Part &part,
                    std::uint32_t *order) {
    const std::size_t partitions = part.members.size();
    part.starts[0] = static_cast<std::size_t>(part.begin);
    for (std::size_t p = 0; p < partitions; ++p)
        part.starts[p + 1] = part.starts[p] + part.members[p];
    // The group ends, used as cursors while they fill, then put back.
    for (int r = part.begin; r < part.end; ++r) {
        if (msa->deleted[r] != 0) continue;
        const std::size_t p = partition_of(hashes[static_cast<std::size_t>(r)], partitions);
        order[part.starts[p + 1] - part.members[p]] = static_cast<std::uint32_t>(r);
        --part.members[p];
    }
    for (std::size_t p = 0; p < partitions; ++p)
        part.members[p] = part.starts[p + 1] - part.starts[p];
}

// Counts into `table` the distinct texts among the rows of group `partition` of every part.
void count_distinct(const MSA *msa, const std::vector<std::uint64_t> &hashes,
                    const std::vector<Part> &parts, const std::uint32_t *order,
                    std::size_t partition, DistinctTable &table) {
    const int columns = std::max(msa->seqlen, 0);
    std::fill(table.slots, table.slots + table.mask + 1, kEmptySlot);
    const auto text = [&](int r) {
        const char *row = msa->seq[r];
        const void *end = std::memchr(row, '\0', static_cast<std::size_t>(columns));
        return std::string_view(
            row, end == nullptr ? static_cast<std::size_t>(columns)
                                : static_cast<std::size_t>(static_cast<const char *>(end) - row));
    };
    const auto tag = [](std::uint64_t hash) { return hash >> 32 << 32; };
    for (const Part &part : parts) {
        const std::size_t first = part.starts[partition], last = part.starts[partition + 1];
        for (std::size_t i = first; i < last; ++i) {
            if (i + kSlotsAhead < last) {
                const std::uint64_t ahead = hashes[order[i + kSlotsAhead]];
                __builtin_prefetch(&table.slots[ahead & table.mask]);
            }
            const int r = static_cast<int>(order[i]);
            const std::uint64_t hash = hashes[static_cast<std::size_t>(r)];
            for (std::size_t slot = hash & table.mask;; slot = (slot + 1) & table.mask) {
                const std::uint64_t entry = table.slots[slot];
                if (entry == kEmptySlot) {
                    table.slots[slot] = tag(hash) | static_cast<std::uint32_t>(r);
                    ++table.distinct;
                    break;
                }
                const int seen = static_cast<int>(static_cast<std::uint32_t>(entry));
                if (tag(entry) == tag(hash) && hashes[static_cast<std::size_t>(seen)] == hash &&
                    text(seen) == text(r))
                    break;
            }
        }
    }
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
    const int columns = std::max(msa->seqlen, 0);
    if (with_rows) facts.rows.resize(static_cast<std::size_t>(rows));
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
    std::vector<RowFacts> *row_facts = with_rows ? &facts.rows : nullptr;
    // Each worker scans its run of rows and groups them by table, waits for the others, then
    // counts the distinct rows of its share of the hashes in a table of its own (no second set of
    // threads to wake: on a busy machine that cost 4 ms and more). Everything a worker needs is
    // allocated before it starts: work on the threads must not throw.
    std::vector<Part> parts;
    std::vector<DistinctTable> tables;
    {
        msakit::Pieces pieces(std::clamp(rows / kRowsPerWorker, 1, std::max(threads, 1)));
        const std::size_t partitions = pieces.count();
        parts.resize(partitions);
        tables.resize(partitions);
        for (Part &part : parts) {
            part.has_residue.assign(static_cast<std::size_t>(columns), 0);
            part.members.assign(partitions, 0);
            part.starts.assign(partitions + 1, 0);
        }
        const auto order =
            std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(rows));
        const auto slab = std::make_unique_for_overwrite<std::uint64_t[]>(
            4 * static_cast<std::size_t>(rows) + 16 * partitions);
        std::barrier scanned(static_cast<std::ptrdiff_t>(partitions));
        const auto members = [&](std::size_t partition) {
            std::size_t count = 0;
            for (const Part &part : parts) count += part.members[partition];
            return count;
        };
        pieces.read(static_cast<std::size_t>(rows),
                    [&](std::size_t piece, std::size_t first, std::size_t last) {
                        Part &part = parts[piece];
                        part.begin = static_cast<int>(first);
                        part.end = static_cast<int>(last);
                        scan_rows(msa, part, hashes, row_facts);
                        group_by_table(msa, hashes, part, order.get());
                        scanned.arrive_and_wait();
                        // This table's slots follow those of the tables before it.
                        std::size_t offset = 0;
                        for (std::size_t p = 0; p < piece; ++p) offset += table_slots(members(p));
                        tables[piece].slots = slab.get() + offset;
                        tables[piece].mask = table_slots(members(piece)) - 1;
                        count_distinct(msa, hashes, parts, order.get(), piece, tables[piece]);
                    });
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
        int distinct = 0;
        for (const DistinctTable &table : tables) distinct += table.distinct;
        // The marked rows and the live repeats: every row but one of each distinct live text.
        facts.duplicate_rows = rows - distinct;
    }
    facts.checksum = static_cast<int>(checksums % kGcgModulus);
    facts.datatype = datatype(parts);
    return facts;
}

}  // namespace msakit_tool
