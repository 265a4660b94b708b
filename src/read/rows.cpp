// The row-length report and the int count check shared by the alignment readers, and the row
// buffers and residue copies with which the MSF and Stockholm readers build rows for the record.
#include "read/rows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "read/text.h"
#include "records/fatal.h"
#include "records/kept_bytes.h"
#include "records/threads.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace msakit {

namespace {
int clamp_to_int(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }
}  // namespace

void report_row_length(const char *path, size_t row, size_t length, size_t expected) {
    fatal_report(nullptr,
                 "\n ERROR80: file \"%s\": sequence %d has %d characters, expected %d \n\n", path,
                 clamp_to_int(row), clamp_to_int(length), clamp_to_int(expected));
}

int count_to_int(size_t count, const char *function) {
    // Rows are sized with MSAalloc's int counts plus two bytes.
    if (count > static_cast<size_t>(INT_MAX) - 2) {
        errno = EFBIG;
        fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                     function);
    }
    return static_cast<int>(count);
}

// The residue copies store whole 16-byte words, gaps mapped to '-'. The MSF copy then drops the
// whitespace of each word with a byte shuffle per half word, from a table of the kept bytes'
// places for each of the 256 patterns of blanks, and moves on by the bytes it kept.
// (readmsf on 134 MB as writemsf writes it, groups of ten: the copies take 0.64 G instructions
// and 0.30 G cycles, against 0.72 G and 0.33 G with a store per run of residues; the whole load
// 1.04 G instructions, from 2.96 G with a test per byte.)
#if defined(__SSE2__)
namespace {

__m128i load16(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store16(char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// v with every byte equal to gap_a or gap_b made '-'.
__m128i gaps_as_dash(__m128i v, char gap_a, char gap_b) {
    const __m128i is_gap = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(gap_a)),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8(gap_b)));
    return _mm_or_si128(_mm_andnot_si128(is_gap, v), _mm_and_si128(is_gap, _mm_set1_epi8('-')));
}

// A bit per byte of v, set for whitespace.
unsigned whitespace_bits(__m128i v) {
    const __m128i control = _mm_sub_epi8(v, _mm_set1_epi8('\t'));  // '\t' ... '\r' to 0 ... 4
    const __m128i space =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control));
    return static_cast<unsigned>(_mm_movemask_epi8(space));
}

unsigned nul_bits(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

__attribute__((target("ssse3,popcnt"))) size_t copy_without_blanks_ssse3(const char *src, size_t n,
                                                                         const char *text_end,
                                                                         char *out, size_t *taken) {
    size_t kept = 0;
    size_t i = 0;
    for (; i < n && text_end - (src + i) >= 16; i += 16) {
        const __m128i v = load16(src + i);
        // Bytes past the n are passed over as blanks are.
        const unsigned inside = n - i < 16 ? (1u << (n - i)) - 1 : 0xffffu;
        if ((nul_bits(v) & inside) != 0) return kNulMet;
        const unsigned keep = ~whitespace_bits(v) & inside;
        const __m128i residues = gaps_as_dash(v, '.', '~');
        if (keep == 0xffffu) {
            store16(out + kept, residues);
            kept += 16;
            continue;
        }
        kept += store_kept_half(residues, keep & 0xffu, 0, out + kept);
        kept += store_kept_half(residues, keep >> 8, 8, out + kept);
    }
    *taken = i;
    return kept;
}

// Where AVX-512 with its byte compress is there, the MSF copy takes 64 bytes a step: masked
// loads and stores take a run's last bytes without a byte loop, read nothing past the run and
// write nothing past what is kept. (readmsf on 134 MB as writemsf writes it: 1.10 G -> 0.67 G
// instructions for the whole load; loaded 10 times in one process, 1,130 -> 1,220 MB/s. The
// same steps for the Stockholm copy, whose runs need no compress, were slower than 16 bytes.)
#define MSAKIT_ROWS_AVX512 "avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt"

std::atomic<bool> residue_compress_allowed{true};

__attribute__((target(MSAKIT_ROWS_AVX512))) inline __mmask64 first_bytes(size_t n) {
    return _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n));
}

__attribute__((target(MSAKIT_ROWS_AVX512))) inline __m512i gaps_as_dash_512(__m512i v, char gap_a,
                                                                            char gap_b) {
    const __mmask64 gaps = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(gap_a)) |
                           _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(gap_b));
    return _mm512_mask_mov_epi8(v, gaps, _mm512_set1_epi8('-'));
}

__attribute__((target(MSAKIT_ROWS_AVX512))) size_t copy_without_blanks_avx512(const char *src,
                                                                              size_t n, char *out) {
    size_t kept = 0;
    for (size_t i = 0; i < n; i += 64) {
        const __mmask64 inside = first_bytes(std::min<size_t>(n - i, 64));
        const __m512i v = _mm512_maskz_loadu_epi8(inside, src + i);
        if (_mm512_mask_cmpeq_epi8_mask(inside, v, _mm512_setzero_si512()) != 0) return kNulMet;
        // '\t' ... '\r' and ' ' are the blanks.
        const __mmask64 blanks = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('\t')),
                                                        _mm512_set1_epi8('\r' - '\t')) |
                                 _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
        const __mmask64 keep = inside & ~blanks;
        const __m512i residues = _mm512_maskz_compress_epi8(keep, gaps_as_dash_512(v, '.', '~'));
        const size_t count = static_cast<size_t>(_mm_popcnt_u64(keep));
        _mm512_mask_storeu_epi8(out + kept, first_bytes(count), residues);
        kept += count;
    }
    return kept;
}

}  // namespace

bool have_residue_compress() {
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    }();
    return avx512 && residue_compress_allowed.load(std::memory_order_relaxed);
}
#else
bool have_residue_compress() { return false; }
#endif

void allow_residue_compress(bool allowed) {
#if defined(__SSE2__)
    residue_compress_allowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

void copy_dots_as_dashes(const char *src, size_t n, const char *text_end, char *out) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i < n && text_end - (src + i) >= 16; i += 16)
        store16(out + i, gaps_as_dash(load16(src + i), '.', '.'));
#else
    (void)text_end;
#endif
    for (; i < n; ++i) out[i] = src[i] == '.' ? '-' : src[i];
}

size_t copy_residues_without_blanks(const char *src, size_t n, const char *text_end, char *out) {
    size_t kept = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (have_residue_compress()) return copy_without_blanks_avx512(src, n, out);
    if (have_byte_shuffles()) {
        kept = copy_without_blanks_ssse3(src, n, text_end, out, &i);
        if (kept == kNulMet) return kNulMet;
    }
#else
    (void)text_end;
#endif
    // The bytes near the text's end, and every byte where the shuffles are missing.
    for (; i < n; ++i) {
        const char c = src[i];
        if (c == '\0') return kNulMet;
        out[kept] = (c == '.' || c == '~') ? '-' : c;
        kept += !is_space(static_cast<unsigned char>(c));
    }
    return kept;
}

RowBuffers::~RowBuffers() {
    for (Row &row : rows_) std::free(row.data);
}

void RowBuffers::reallocate(Row &row, size_t capacity) {
    void *grown = std::realloc(row.data, capacity);
    if (grown == nullptr)
        fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                     function_);
    row.data = static_cast<char *>(grown);
    row.capacity = capacity;
}

void RowBuffers::make_room(Row &row, size_t n) {
    const size_t needed = row.size + n + kCopySlack;
    // Rows of a known length are allocated once; others grow by half, so that a row of
    // many short lines is copied a few times only.
    size_t capacity = std::max(needed, row.capacity + row.capacity / 2);
    if (expected_ + kCopySlack >= needed) capacity = expected_ + kCopySlack;
    reallocate(row, capacity);
}

void RowBuffers::take_expected_room() {
    const size_t capacity = expected_ + kCopySlack;
    size_t fresh = capacity;
    for (const Row &row : rows_) fresh = std::min(fresh, capacity - std::min(row.size, capacity));
    // The threads start, and the list of where the rows' fresh bytes start is taken, before the
    // rows grow: both lie below them on the heap.
    FreshPages pages(fresh * rows_.size());
    std::vector<char *> fresh_start(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row &row = rows_[i];
        if (row.capacity < capacity) reallocate(row, capacity);
        fresh_start[i] = row.data + row.size;
    }
    pages.touch(fresh_start.data(), fresh_start.size(), fresh);
}

char *RowBuffers::release(size_t index, size_t columns) {
    Row &row = rows_[index];
    // Every row gives back its spare room and the copies' slack (a shrink in place).
    if (row.capacity != columns + 2) reallocate(row, columns + 2);
    row.data[columns] = '\0';
    row.data[columns + 1] = '\0';
    char *data = row.data;
    row = Row{};
    return data;
}

void store_named_rows(const char *path, MSA *msa, const std::vector<std::string_view> &names,
                      RowBuffers &rows, size_t columns, const char *function) {
    size_t longest_name = 0;
    size_t beyond = 0;
    for (size_t i = 0; i < rows.count(); ++i) {
        if (rows.length(i) != columns) report_row_length(path, i + 1, rows.length(i), columns);
        longest_name = std::max(longest_name, names[i].size());
        beyond += chars_beyond_least(names[i].size());
    }
    const NamePlan plan = plan_names(rows.count(), longest_name, beyond);
    size_record(msa, count_to_int(rows.count(), function), count_to_int(columns, function),
                count_to_int(plan.capacity, function), RowBytes::kNone);
    for (size_t i = 0; i < rows.count(); ++i) {
        if (!fit_name(plan, msa, static_cast<int>(i), names[i].size()))
            fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                         function);
        copy_view(msa->name[i], names[i].size() + 1, names[i]);
        msa->seq[i] = rows.release(i, columns);
    }
}

}  // namespace msakit
