// readnexd: the DISTANCES block of a NEXUS file, found by keyword search in any case in the text
// without comments, its layout taken from the block's "triangle" and "nodiagonal"
// declarations; its matrix is checked whole, then nexus_dist reads the rows, one name and the
// row's values each. Runs of values of one layout are taken four at a time where the CPU has
// AVX-512 with byte permutes.
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "msakit.h"
#include "read/decimal.h"
#include "read/keywords.h"
#include "read/nexus_text.h"
#include "read/phylip_distances.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/records.h"
#include "records/threads.h"

namespace msakit {
namespace {

// The layout code for the triangle word as getvals takes it, up to whitespace ("lower;",
// "upper", "both"): the word up to a ';' must be one of the three, anything else is refused
// (read as no layout it would leave every distance 0).
int layout_of(const char *path, std::string_view word, bool diagonal) {
    const std::string_view value = word.substr(0, word.find(';'));
    if (value == "both") return MSA_DIST_SQUARE;
    if (value == "upper") return diagonal ? MSA_DIST_UPPER_DIAGONAL : MSA_DIST_UPPER;
    if (value == "lower") return diagonal ? MSA_DIST_LOWER_DIAGONAL : MSA_DIST_LOWER;
    constexpr size_t kShown = 40;
    fatal_report(nullptr,
                 "\n ERROR144: NEXUS file \"%s\": its DISTANCES block declares TRIANGLE=%s, "
                 "expected lower, upper or both \n\n",
                 path, printable(value.substr(0, kShown)).c_str());
}

// A row's name: a quoted name is the text inside its quotes, any other token the bytes up to
// whitespace or the ';' that ends the matrix; cut to the name storage (128 characters), the
// whole token consumed. Empty when no name is left.
void read_row_name(TextCursor &cursor, char *name) {
    size_t consumed = 0;
    const std::string_view token =
        take_nexus_name(cursor.rest(), name, kNexusNameCapacity + 1, &consumed);
    // A quoted name is already in place; an unquoted one is still a view of the text.
    if (token.data() != name) copy_view(name, kNexusNameCapacity + 1, token);
    cursor.advance(consumed);
}

// The count declared behind the "ntax" at `at`, as getvali reads it (the digits are read
// without measuring the rest of the text).
DeclaredCount count_after(const char *at, const char *end) {
    const char *value = value_after_keyword(at, std::strlen("ntax"), '=');
    return scan_declared_count(std::string_view(value, static_cast<size_t>(end - value)));
}

// readnexd's names are lower-cased, as the reader has always stored them; nexus_dist keeps
// its caller's text as it stands.
void read_folded_row_name(TextCursor &cursor, char *name) {
    read_row_name(cursor, name);
    copy_folded(name, name, std::strlen(name));
}

// Skips whitespace from p; *line_end tells whether a line end was among it.
const char *skip_space_over_lines(const char *p, const char *end, bool *line_end) {
    *line_end = false;
    // Values are padded with blanks: those are passed first, in a loop the branch predictor
    // follows (faster here than a 16-byte step, whose result the next step waits for).
    while (p < end && *p == ' ') ++p;
    for (; p < end && is_space(static_cast<unsigned char>(*p)); ++p)
        *line_end = *line_end || *p == '\n' || *p == '\r';
    return p;
}

// The end of the value token at p: whitespace or the ';' that ends the matrix.
const char *value_token_end(const char *p, const char *end) {
    while (p < end && !is_space(static_cast<unsigned char>(*p)) && *p != ';') ++p;
    return p;
}

std::string shown_token(const char *from, const char *to) {
    constexpr size_t kShown = 40;
    return printable(std::string_view(from, std::min(static_cast<size_t>(to - from), kShown)));
}

// The value token at p (up to whitespace or ';') as a decimal number, *token_end set behind
// it: most are plain decimals, converted as they are passed over; false when the token is no
// decimal number.
bool decimal_value(const char *p, const char *end, const char **token_end, double *value) {
    // The plain decimals of plain_decimal_prefix (an optional '-', at most 15 digits with an
    // optional point), taken in two digit loops without a count per digit: a number of more
    // digits wraps the integer, and is then refused by the count and read below.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *q = p;
    const bool negative = q < end && *q == '-';
    q += negative ? 1 : 0;
    uint64_t digits = 0;
    const char *integer = q;
    for (; q < end && static_cast<unsigned char>(*q - '0') < 10; ++q)
        digits = digits * 10 + static_cast<unsigned>(*q - '0');
    size_t count = static_cast<size_t>(q - integer);
    size_t fraction = 0;
    if (q < end && *q == '.') {
        const char *point = ++q;
        for (; q < end && static_cast<unsigned char>(*q - '0') < 10; ++q)
            digits = digits * 10 + static_cast<unsigned>(*q - '0');
        fraction = static_cast<size_t>(q - point);
        count += fraction;
    }
    if (count > 0 && count <= 15 &&
        (q == end || is_space(static_cast<unsigned char>(*q)) || *q == ';')) {
        // Exact: the digits and the power of ten are exact doubles, one division rounds.
        const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
        *value = negative ? -magnitude : magnitude;
        *token_end = q;
        return true;
    }
    *token_end = value_token_end(p, end);
    return decimal_token_value(std::string_view(p, static_cast<size_t>(*token_end - p)), value);
}

#if defined(__x86_64__)
#define MSAKIT_WIDE_RUNS "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"

// A run of tokens of one learned layout, four at a time: each token and its blanks (at most 16
// bytes) moved into a 16-byte lane, checked byte for byte as DecimalLayout checks them, its
// digits (at most fifteen) gathered right-aligned and combined into one exact integer per lane,
// then divided by the layout's power of ten, four at once. It takes a prefix of the tokens that
// DecimalLayout::read_run would take from the same place, with the same doubles; read_run
// takes the rest, and decides where the run ends.
class WideRun {
public:
    // Whether this CPU has the instructions (asked once), and the NEXUS scans' switch allows
    // them (the tests turn it off to read through the portable runs alone).
    static bool available() {
        static const bool cpu = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512vbmi");
        }();
        return cpu && have_nexus_avx512();
    }

    // Reads as DecimalLayout::read_run, four tokens a step while 64 bytes remain before end, for
    // the layout `layout` holds now (prepared again only when it changed).
    int read(const DecimalLayout &layout, const char **p, const char *end, double *values,
             int most) {
        const DecimalLayout::Shape shape = layout.shape();
        if (shape.unit == 0) return 0;
        if (std::memcmp(&shape, &shape_, sizeof shape) != 0) prepare(shape);
        return read_prepared(p, end, values, most);
    }

private:
    void prepare(const DecimalLayout::Shape &shape) {
        shape_ = shape;
        const auto byte_of = [](const uint64_t *words, size_t b) {
            return static_cast<unsigned char>(words[b / 8] >> (8 * (b % 8)));
        };
        unsigned char digits[16];
        size_t digit_count = 0;
        for (size_t b = 0; b < 16; ++b) {
            pattern_[b] = byte_of(shape.pattern, b);
            limit_[b] = byte_of(shape.limit, b);
            checked_[b] = byte_of(shape.checked, b);
            // A digit's byte may take ten values: its limit is 0x80 - 10.
            if (checked_[b] != 0 && limit_[b] == 0x76)
                digits[digit_count++] = static_cast<unsigned char>(b);
        }
        digit_bytes_ = 0;
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t start = lane * shape.unit;
            for (size_t b = 0; b < 16; ++b) {
                lane_index_[16 * lane + b] = static_cast<unsigned char>(start + b);
                digit_index_[16 * lane + b] = 0;
            }
            // The last digit in the lane's last byte, zeros before the first.
            for (size_t d = 0; d < digit_count; ++d) {
                const size_t at = 16 * lane + 16 - digit_count + d;
                digit_index_[at] = static_cast<unsigned char>(start + digits[d]);
                digit_bytes_ |= uint64_t{1} << at;
            }
        }
    }

// The intrinsics' undefined sources (_mm512_undefined_epi32) read as uninitialized once inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    __attribute__((target(MSAKIT_WIDE_RUNS))) int read_prepared(const char **p, const char *end,
                                                                double *values, int most) const {
        const __m512i lanes = _mm512_load_si512(lane_index_);
        const __m512i digit_index = _mm512_load_si512(digit_index_);
        // The layout's 16 bytes in every lane.
        const __m512i pattern =
            _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern_)));
        const __m512i limit =
            _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(limit_)));
        const __m512i checked =
            _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(checked_)));
        const __m512i low = _mm512_set1_epi8(0x7f);
        const __m512i zero_digit = _mm512_set1_epi8('0');
        // Each pair of digits as 10 a + b, each pair of pairs as 100 a + b, then 10^4 and 10^8.
        const __m512i tens = _mm512_set1_epi16(0x010a);
        const __m512i hundreds = _mm512_set1_epi32(0x00010064);
        const __m512i ten_thousand = _mm512_set1_epi64(10000);
        const __m512i hundred_million = _mm512_set1_epi64(100000000);
        const __m256d divisor = _mm256_set1_pd(shape_.divisor);
        const __mmask64 digit_bytes = digit_bytes_;
        const size_t step = 4 * shape_.unit;
        const char *at = *p;
        int count = 0;
        for (; most - count >= 4 && end - at >= 64; count += 4, at += step) {
            const __m512i bytes = _mm512_loadu_si512(at);
            const __m512i seen = _mm512_xor_si512(_mm512_permutexvar_epi8(lanes, bytes), pattern);
            const __m512i off = _mm512_and_si512(
                _mm512_or_si512(_mm512_add_epi8(_mm512_and_si512(seen, low), limit), seen),
                checked);
            if (_mm512_test_epi8_mask(off, off) != 0) break;
            if (values == nullptr) continue;
            const __m512i digits = _mm512_maskz_permutexvar_epi8(
                digit_bytes, digit_index, _mm512_sub_epi8(bytes, zero_digit));
            const __m512i pairs = _mm512_madd_epi16(_mm512_maddubs_epi16(digits, tens), hundreds);
            const __m512i eights = _mm512_add_epi64(_mm512_mul_epu32(pairs, ten_thousand),
                                                    _mm512_srli_epi64(pairs, 32));
            const __m512i whole = _mm512_add_epi64(_mm512_mul_epu32(eights, hundred_million),
                                                   _mm512_bsrli_epi128(eights, 8));
            // The low half of each lane holds its integer (below 10^15: exact in a double).
            const __m512d numbers = _mm512_maskz_compress_pd(0x55, _mm512_cvtepu64_pd(whole));
            _mm256_storeu_pd(values + count,
                             _mm256_div_pd(_mm512_castpd512_pd256(numbers), divisor));
        }
        *p = at;
        return count;
    }
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    alignas(64) unsigned char lane_index_[64] = {};  // lane l, byte b: l * unit + b
    alignas(64) unsigned char digit_index_[64] = {};
    unsigned char pattern_[16] = {};
    unsigned char limit_[16] = {};
    unsigned char checked_[16] = {};
    uint64_t digit_bytes_ = 0;  // the bytes of digit_index_ that hold a digit's place
    DecimalLayout::Shape shape_{};
};
#else
// Other CPUs read runs through DecimalLayout alone.
class WideRun {
public:
    static bool available() { return false; }
    int read(const DecimalLayout &, const char **, const char *, double *, int) { return 0; }
};
#endif

// The run of values of the layout learned at *p, at most `most`, into values (unless null):
// four at a time on the wide run when given, the rest as DecimalLayout reads them.
int read_layout_run(const DecimalLayout &layout, WideRun *wide, const char **p, const char *end,
                    double *values, int most) {
    int taken = 0;
    if (wide != nullptr && most >= 4 && end - *p >= 64)
        taken = wide->read(layout, p, end, values, most);
    return taken +
           layout.read_run(p, end, values == nullptr ? nullptr : values + taken, most - taken);
}

// readnexd's reading of the matrix [text, end), which nexus_dist would read without a check:
// for each of the n rows its name (ERROR7 when the matrix has no name left, as nexus_dist
// reports it), then exactly the values the layout asks of the row, each a decimal number, and
// after the last row the ';' that ends the matrix. Rows may run over several lines; a word that
// is no number at the start of a line, where a value is still wanted, is taken for the next
// row's name (the row is short), and a number behind a full row on its line is one value too
// many. Into the record (names and matrix allocated, the triangles' other half filled as the
// rows are read, on mirror_threads when given), or without one (msa null) to find the report
// before storage is sized for n taxa.
// file, when given, is the mapped text the matrix lies in: its pages go back behind each row.
// With `past_statement`, end lies past the ';' that ends the matrix statement: a quoted name
// that holds a ';' ends the reading with QuotedSemicolon.
struct QuotedSemicolon {};
void read_checked_matrix(const char *path, const char *text, const char *end, int n, int format,
                         bool past_statement, MSA *msa,
                         const MirrorThreads *mirror_threads = nullptr,
                         const FileText *file = nullptr) {
    char scratch[kNexusNameCapacity + 2];
    TextCursor cursor(text, static_cast<size_t>(end - text));
    cursor.skip_space();
    const size_t text_offset = file != nullptr ? static_cast<size_t>(text - file->data()) : 0;
    std::optional<PagesBehind> behind;
    if (file != nullptr) behind.emplace(*file, text_offset + cursor.tell());
    DecimalLayout layout;  // of the last short value
    WideRun wide_run;
    WideRun *wide = WideRun::available() ? &wide_run : nullptr;
    MirroredRows mirrored(msa, format);
    mirrored.run(mirror_threads, [&](MirroredRows &) {
        for (int j = 0; j < n; ++j) {
            if (behind) behind->passed(text_offset + cursor.tell());
            char *name = msa != nullptr ? msa->name[j] : scratch;
            const char *name_at = cursor.rest().data();
            read_folded_row_name(cursor, name);
            if (past_statement && cursor.rest().data() != name_at &&
                (*name_at == '\'' || *name_at == '"') &&
                std::memchr(name_at, ';', static_cast<size_t>(cursor.rest().data() - name_at)))
                throw QuotedSemicolon{};
            if (name[0] == '\0') report_unnamed_distance_row(j + 1);
            const RowColumns columns = row_columns(format, j, n);
            const int expected = columns.count();
            auto report_count = [&](int seen) {
                fatal_report(
                    nullptr,
                    "\n ERROR146: NEXUS file \"%s\": row %d (\"%s\") of its DISTANCES matrix "
                    "holds %d values, expected %d for a %s of %d taxa \n\n",
                    path, j + 1, name, seen, expected, layout_name(format), n);
            };
            const char *p = cursor.rest().data();
            double *row = msa != nullptr ? msa->dist[j] : nullptr;
            bool line_end = false;
            for (int k = 0; k < expected;) {
                p = skip_space_over_lines(p, end, &line_end);
                // Most values come in runs of one layout of short plain decimals, on one line.
                const int run = read_layout_run(layout, wide, &p, end,
                                                row == nullptr ? nullptr : row + columns.first + k,
                                                expected - k);
                if (run != 0) {
                    k += run;
                    continue;
                }
                ScaledDecimal number;
                const size_t length = short_plain_decimal(p, end, &number);
                const char *token_end = p + length;
                double value = number.value();
                if (length != 0) {
                    layout.learn(p, length, end);
                } else if (!decimal_value(p, end, &token_end, &value)) {
                    if (p == token_end || line_end) report_count(k);  // the row ends short
                    fatal_report(
                        nullptr,
                        "\n ERROR145: NEXUS file \"%s\": value %d of row %d (\"%s\") of its "
                        "DISTANCES matrix is \"%s\", expected a number \n\n",
                        path, k + 1, j + 1, name, shown_token(p, token_end).c_str());
                } else if (is_layout_token(p, static_cast<size_t>(token_end - p))) {
                    layout.learn(p, static_cast<size_t>(token_end - p), end);
                }
                if (row != nullptr) row[columns.first + k] = value;
                p = token_end;
                ++k;
            }
            if (row != nullptr && (format == MSA_DIST_UPPER || format == MSA_DIST_LOWER))
                row[j] = 0.0;
            // Numbers behind the full row on its last line are values too many.
            int surplus = 0;
            for (const char *q = skip_space_over_lines(p, end, &line_end); !line_end;
                 q = skip_space_over_lines(q, end, &line_end)) {
                const char *token_end = q;
                double value = 0.0;
                if (!decimal_value(q, end, &token_end, &value)) break;
                ++surplus;
                q = token_end;
            }
            if (surplus > 0) report_count(expected + surplus);
            cursor.advance(static_cast<size_t>(p - cursor.rest().data()));
            cursor.skip_space();
            mirrored.row_read(j);
        }
    });
    if (!cursor.at_end() && cursor.peek() != ';') {
        const char *p = cursor.rest().data();
        fatal_report(nullptr,
                     "\n ERROR147: NEXUS file \"%s\": its DISTANCES matrix holds more rows than "
                     "the %d that NTAX declares: \"%s\" follows the last one \n\n",
                     path, n, shown_token(p, value_token_end(p, end)).c_str());
    }
}

// The bytes a record of ntax taxa (0 to 10^9) takes: its matrix and its names.
long long distance_storage(int ntax) {
    const auto taxa = static_cast<long long>(ntax);
    return taxa * taxa * static_cast<long long>(sizeof(double)) +
           taxa * static_cast<long long>(kNexusNameCapacity + 2 + 2 * sizeof(char *));
}

// How far the matrix at `from` is read: behind the ';' that ends its statement, or to the
// text's end when no ';' follows (exact); or to the text's end while that ';' lies further than
// the search went (not exact).
struct MatrixExtent {
    const char *end;
    bool exact;
};

// Finding that ';' would cross the whole matrix once more before it is read. The rows' reading
// passes no ';' but one inside a quoted name (every other token ends at one), so read up to the
// text's end it stops at the first ';' just as it does read up to that ';'; read_matrix takes
// the exact way after all should a quoted name hold one. The search therefore goes only as far
// as the checks before the reading need: NTAX names need NTAX bytes at least, and storage for
// NTAX taxa is sized without a check pass once the matrix is that long. A matrix longer than an
// int counts is searched whole (its length is refused). The text holds no NUL (it ends at the
// first one outside comments).
MatrixExtent matrix_extent(const NexusText &text, const char *from, int ntax) {
    const char *end = text.text.data() + text.text.size();
    const auto rest = static_cast<size_t>(end - from);
    size_t look = rest;
    // Past a count of 10^9 the storage would not fit in its count (nor a matrix this text).
    if (ntax >= 0 && ntax <= 1000000000 && rest <= static_cast<size_t>(INT_MAX)) {
        const long long beyond_small = distance_storage(ntax) - (16ll << 20);
        const auto enough = static_cast<size_t>(
            std::max<long long>(ntax, beyond_small > 0 ? beyond_small / 16 + 1 : 0));
        look = std::min(rest, enough + 1);
    }
    const char *statement_end = find_keyword(text, from, from + look, ";");
    if (statement_end != nullptr) return {statement_end + 1, true};
    return {end, look == rest};
}

}  // namespace
}  // namespace msakit

extern "C" {

void nexus_dist(MSA *msa, char *text, int len, int format) {
    using namespace msakit;
    TextCursor cursor(text, bounded_length(text, len));
    cursor.skip_space();
    read_distance_rows(msa, cursor, format, read_row_name);
}

}  // extern "C"

void msakit::read_nexus_distances_text(FileText &loaded, const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readnexd", [&] {
        NexusText text;
        take_nexus_text(loaded, &text);
        const char *all = text.text.data();
        const char *end = all + text.text.size();
        // ntax may stand anywhere before, normally in the TAXA block.
        const char *ntax_at = find_keyword(text, all, "ntax");
        const DeclaredCount declared =
            ntax_at != nullptr ? count_after(ntax_at, end) : DeclaredCount{};
        if (!declared.found)
            fatal_report(nullptr, "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n");
        if (!declared.fits) report_count_too_large("NEXUS", path, "NTAX", declared.digits);
        const int ntax = declared.value;
        const char *block = find_keyword(text, all, "begin distances");
        if (block == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR333: NEXUS file does not contain a valid distances block: "
                         "\n           no 'begin distances;'' \n\n"
                         " ERROR151: NEXUS file \"%s\" holds %s \n\n",
                         path, list_blocks(text).c_str());
        }
        // The block's declarations stand before its "matrix": "format", "triangle" and
        // "nodiagonal" are looked for there only, so that a later block's declarations never
        // decide how this block's matrix is read.
        const char *matrix = find_keyword(text, block, "matrix");
        const char *declarations_end = matrix != nullptr ? matrix : end;
        const char *format = find_keyword(text, block, declarations_end, "format");
        if (format == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR334: NEXUS file does not contain a valid 'format' declaration "
                         "\n\n");
        }
        const char *format_text = format + std::strlen("format");
        // Without a TRIANGLE declaration the matrix is lower-triangular, the NEXUS default.
        const char *triangle = find_keyword(text, format_text, declarations_end, "triangle");
        const bool diagonal =
            find_keyword(text, format_text, declarations_end, "nodiagonal") == nullptr;
        if (matrix == nullptr)
            fatal_report(nullptr, "\n ERROR337: NEXUS file has no \"matrix\" data \n\n");
        // The matrix text runs to the ';' that ends the matrix statement, that ';' included (it
        // may stand right behind the last value). Names and values are never taken from what
        // follows, so a row missing from the matrix is reported instead of being named "end".
        char *matrix_text = const_cast<char *>(matrix) + std::strlen("matrix");
        const MatrixExtent extent = matrix_extent(text, matrix_text, ntax);
        const char *matrix_end = extent.end;
        const int matrix_length =
            count_to_int(static_cast<size_t>(matrix_end - matrix_text), "readnexd");
        // Refused before any storage is made: every taxon needs a name in the matrix.
        if (ntax < 0 || ntax > matrix_length) {
            fatal_report(nullptr,
                         "\n ERROR87: NEXUS file \"%s\" declares NTAX=%d, expected 0 to %d for a "
                         "distance matrix of that length \n\n",
                         path, ntax, matrix_length);
        }
        int layout = layout_of(path, "lower", diagonal);
        if (triangle != nullptr) {
            // The word behind "triangle", up to whitespace, as getvals takes it.
            const char *word = value_after_keyword(triangle, std::strlen("triangle"), '=');
            const char *word_end = word;
            while (*word_end != '\0' && !is_space(static_cast<unsigned char>(*word_end)))
                ++word_end;
            layout = layout_of(path,
                               folded(std::string_view(word, static_cast<size_t>(word_end - word))),
                               diagonal);
        }
        // Storage is sized for NTAX taxa only once the matrix can hold them: where it would
        // take more than a matrix of this length ever needs (a real one takes at most about 8
        // bytes per byte of text, "0 " per value), the matrix is read without storage first, so
        // that a short matrix is refused in memory of the order of its length.
        const long long storage = distance_storage(ntax);
        // The matrix read within its extent, or up to the ';' searched for the whole way where
        // a quoted name held a ';' that the extent passed.
        const auto read_matrix = [&](MSA *into, const MirrorThreads *threads,
                                     const FileText *file) {
            const char *values_end = matrix_end;
            if (!extent.exact) {
                try {
                    read_checked_matrix(path, matrix_text, values_end, ntax, layout, true, into,
                                        threads, file);
                    return;
                } catch (const QuotedSemicolon &) {
                }
                const char *statement_end = find_keyword(text, matrix_text, ";");
                if (statement_end != nullptr) values_end = statement_end + 1;
            }
            read_checked_matrix(path, matrix_text, values_end, ntax, layout, false, into, threads,
                                file);
        };
        if (storage > (16ll << 20) + 16ll * matrix_length) read_matrix(nullptr, nullptr, nullptr);
        msa->maxseqnum = ntax;
        msa->maxseqlen = 0;
        msa->isdist = 1;
        // Past the check above the matrix holds what fills the storage, or the storage is small
        // beside the text: its rows may be zeroed on several threads (which take their fresh
        // pages from the system in parallel) rather than by calloc on this one.
        const size_t row_bytes = static_cast<size_t>(ntax) * sizeof(double);
        const MirrorThreads mirror_threads(row_bytes * static_cast<size_t>(ntax));
        FreshPages pages(row_bytes * static_cast<size_t>(ntax));
        // The keyword searches brought the text up to the matrix's end in: it goes back before
        // the matrix takes its pages, and the reading gives back what it passes.
        text.text.release_pages(0, text.text.size());
        MSAalloc(msa, ntax, 0, kNexusNameCapacity);
        size_distances(msa, RowBytes::kUnset);
        pages.zero(msa->dist, static_cast<size_t>(ntax), row_bytes);
        read_matrix(msa, &mirror_threads, &text.text);
        msa->seqnum = msa->maxseqnum;
        msa->seqlen = msa->maxseqlen;
    });
}

extern "C" void readnexd(const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readnexd", [&] {
        load_and_read(path, msa, kNexusDistancesLoading, OpenFailure::kNotFound15,
                      read_nexus_distances_text);
    });
}
