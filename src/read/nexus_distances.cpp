// readnexd: the DISTANCES block of a NEXUS file, found by keyword search in any case in the text
// without comments, its layout taken from the block's "triangle" and "nodiagonal"
// declarations; its matrix is checked whole, then nexus_dist reads the rows, one name and the
// row's values each.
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
void read_checked_matrix(const char *path, const char *text, const char *end, int n, int format,
                         MSA *msa, const MirrorThreads *mirror_threads = nullptr,
                         const FileText *file = nullptr) {
    char scratch[kNexusNameCapacity + 2];
    TextCursor cursor(text, static_cast<size_t>(end - text));
    cursor.skip_space();
    const size_t text_offset = file != nullptr ? static_cast<size_t>(text - file->data()) : 0;
    std::optional<PagesBehind> behind;
    if (file != nullptr) behind.emplace(*file, text_offset + cursor.tell());
    DecimalLayout layout;  // of the last short value
    MirroredRows mirrored(msa, format);
    mirrored.run(mirror_threads, [&](MirroredRows &) {
        for (int j = 0; j < n; ++j) {
            if (behind) behind->passed(text_offset + cursor.tell());
            char *name = msa != nullptr ? msa->name[j] : scratch;
            read_folded_row_name(cursor, name);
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
                const int run = layout.read_run(
                    &p, end, row == nullptr ? nullptr : row + columns.first + k, expected - k);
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
        const char *statement_end = find_keyword(text, matrix_text, ";");
        const char *matrix_end = statement_end != nullptr ? statement_end + 1 : end;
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
        // The text holds no NUL (it ends at the first one outside comments): the matrix runs to
        // its end as found.
        const char *values_end = matrix_end;
        const auto taxa = static_cast<long long>(ntax);
        const long long storage =
            taxa * taxa * static_cast<long long>(sizeof(double)) +
            taxa * static_cast<long long>(kNexusNameCapacity + 2 + 2 * sizeof(char *));
        if (storage > (16ll << 20) + 16ll * matrix_length)
            read_checked_matrix(path, matrix_text, values_end, ntax, layout, nullptr);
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
        read_checked_matrix(path, matrix_text, values_end, ntax, layout, msa, &mirror_threads,
                            &text.text);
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
