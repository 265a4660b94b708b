// PHYLIP distance matrices (a count line, then one row per taxon: a name and the row's values)
// in the five layouts. readphylipd reads a whole file by the line rule below; the two steps a
// host may call on a text of its own keep their own rules: phylip_dist_format (the value counts
// of the first two rows) and phylip_dist (a ten-character name field, then the values).
#include "read/phylip_distances.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "read/byte_scan.h"
#include "read/decimal.h"
#include "read/keywords.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/records.h"
#include "records/threads.h"

namespace msakit {
namespace {

// The name field of a PHYLIP distance row, and the longest relaxed name a row may have.
constexpr int kPhylipNameField = 10;
constexpr int kPhylipDistNameMax = 8192;

// Faulting pages in without touching their bytes (Linux 5.14 on): MADV_POPULATE_WRITE brings
// a missing page of a row in as a first write would and leaves one already there alone;
// MADV_POPULATE_READ maps a file's cached pages as a first read would. Either may run while
// other threads read or write the same bytes.
#if defined(__linux__)
constexpr int kFaultInForWrite =
#ifdef MADV_POPULATE_WRITE
    MADV_POPULATE_WRITE;
#else
    23;
#endif
constexpr int kFaultInForRead =
#ifdef MADV_POPULATE_READ
    MADV_POPULATE_READ;
#else
    22;
#endif
#endif

// Whether this system faults pages in so: tried once on a page of this thread's stack.
bool system_faults_in_pages() {
#if defined(__linux__)
    static const bool works = [] {
        alignas(64) volatile char probe[64] = {};
        probe[0] = 1;
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t start = reinterpret_cast<uintptr_t>(&probe[0]) & ~(page - 1);
        return madvise(reinterpret_cast<void *>(start), page, kFaultInForWrite) == 0 &&
               madvise(reinterpret_cast<void *>(start), page, kFaultInForRead) == 0;
    }();
    return works;
#else
    return false;
#endif
}

// Faults in the pages that the bytes [start, end) lie on; a refusal only leaves them to the
// first access.
void fault_in_span(uintptr_t start, uintptr_t end, bool for_write) {
#if defined(__linux__)
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = start & ~(page - 1);
    const uintptr_t to = (end + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void *>(from), to - from,
            for_write ? kFaultInForWrite : kFaultInForRead);
#else
    (void)start;
    (void)end;
    (void)for_write;
#endif
}

// Faults in the pages of rows[first .. last), each `bytes` long, for writing: one call for
// each run of rows that follow one another in memory (the bytes between two such rows are the
// heap's own and mapped), so nothing outside the heap's rows is asked for.
void fault_in_rows(double *const *rows, size_t first, size_t last, size_t bytes) {
    constexpr uintptr_t kAdjacent = 64;  // at most a heap block's header between two rows
    size_t i = first;
    while (i < last) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(rows[i]);
        uintptr_t end = start + bytes;
        for (++i; i < last; ++i) {
            const uintptr_t next = reinterpret_cast<uintptr_t>(rows[i]);
            if (next < end || next - end > kAdjacent) break;
            end = next + bytes;
        }
        fault_in_span(start, end, true);
    }
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// What the layout detection passes over as one value: digits, '-', '.' and a lower-case 'e'.
bool is_value_char(int c) { return is_digit(c) || c == '-' || c == '.' || c == 'e'; }

void skip_while(TextCursor &cursor, bool (*keep)(int)) {
    while (!cursor.at_end() && keep(cursor.peek())) cursor.get();
}
bool is_not_space(int c) { return !is_space(c); }
bool is_space_or_digit(int c) { return is_space(c) || is_digit(c); }

// Counts the values of a row for the layout detection, at most n. A letter other than 'e'
// (the next row's name) ends the count. A pass that does not move (the end of the text, or a
// character that neither ends nor continues a value) still counts a value, and so does every
// later pass: the count then runs on to n.
int count_row_values(TextCursor &cursor, int n) {
    int count = 0;
    while (count < n) {
        if (is_letter(cursor.peek()) && cursor.peek() != 'e') break;
        const size_t before = cursor.tell();
        skip_while(cursor, is_value_char);
        cursor.skip_space();
        ++count;
        if (cursor.tell() == before) return n;
    }
    return count;
}

// The next whitespace-delimited token as a real number (0.0 when it is none), the whole token
// consumed; nothing past the text's length is read.
double read_value(TextCursor &cursor) {
    const std::string_view rest = cursor.rest();
    // Most values are plain decimals that whitespace ends: converted as they are passed over.
    double plain_value = 0.0;
    const size_t plain = plain_decimal_prefix(rest.data(), rest.data() + rest.size(), &plain_value);
    if (plain > 0 && (plain == rest.size() || is_space(static_cast<unsigned char>(rest[plain])))) {
        cursor.advance(plain);
        return plain_value;
    }
    size_t length = 0;
    while (length < rest.size() && !is_space(static_cast<unsigned char>(rest[length]))) ++length;
    cursor.advance(length);
    return token_to_double(rest.substr(0, length));
}

// A name field made a name, in place: cut behind its last character that is not whitespace
// (the field is `length` characters; a 0 byte counts as filled), with whitespace and '-'
// before that character turned into '_'.
void finish_name(char *field, int length) {
    int last = length - 1;
    while (last >= 0 && is_space(static_cast<unsigned char>(field[last]))) --last;
    field[last + 1] = '\0';
    for (int k = 0; k < last; ++k)
        if (is_space(static_cast<unsigned char>(field[k])) || field[k] == '-') field[k] = '_';
}

// The name of one row: the next ten characters verbatim (positions the text did not reach
// count as filled), made a name as above.
void read_name_field(TextCursor &cursor, char *name) {
    char field[kPhylipNameField + 1] = {};
    for (int k = 0; k < kPhylipNameField && !cursor.at_end(); ++k)
        field[k] = static_cast<char>(cursor.get());
    finish_name(field, kPhylipNameField);
    std::memcpy(name, field, std::strlen(field) + 1);
}

[[noreturn]] void report_unnamed_phylip_row(int row) {
    fatal_report(nullptr, "\n ERROR160: sequence %d in PHYLIP distance file has no name. \n\n",
                 row);
}

// ---------------------------------------------------------------------------------------------
// readphylipd's reading of a whole file.
//
// The first line holds the count n. Below it blank lines are passed over; a line that begins
// with a character other than whitespace begins a row, and the lines after it that begin with
// whitespace continue it (PHYLIP's programs indent the lines of a wrapped row by one or two
// blanks). A row's name is, by one of two name rules,
//   - strict: the line's first ten characters, as PHYLIP writes them: blanks inside ('Homo1
//     Homo'), or a name of ten characters running straight into the first value
//     ('catcatcatc0.0'); a line that ends sooner must hold one word there (a row without
//     values), never blanks before a last word ('a 0 1' would hide its values in the name); or
//   - relaxed: the line's first word (names not padded, tab-separated as scikit-bio writes
//     them);
// and its values are the whitespace-separated tokens behind the name on its line and on its
// continuation lines. A layout asks row j for a fixed number of values (row_columns). A reading
// (a name rule and a layout) fits when the text holds n rows, each with exactly the values its
// layout asks for, every value a number, and nothing behind the last row but blank lines or
// the count line of a next data set (PHYLIP's programs write the matrices of several data sets
// one after the other; the first is read). The readings are tried strict before relaxed, each
// in the order square, upper, upper with diagonal, lower, lower with diagonal; the first that
// fits is read. From two taxa on, the value counts of the first two rows differ between the
// layouts, so a name rule fits at most one layout; one taxon is a square matrix whose only
// value, the diagonal, may be left out. Two exceptions: a strict reading whose name fields look
// as if they took in a value (field_may_hold_a_value) gives way to a relaxed reading that fits;
// and when none fits, strict readings in which a row short of values also runs on over lines
// that are not indented come last (hand-wrapped files, read value by value as PHYLIP's programs
// read them). When no reading fits, the one that fitted the most rows (the earlier on a tie)
// tells what is wrong.

enum class NameRule { kStrict, kRelaxed };

struct Reading {
    NameRule names;
    int format;
    // The last resort, as PHYLIP's programs read: a row short of values continues on the next
    // line whether it is indented or not.
    bool unindented_wraps = false;
};

// Why a reading stopped, and where.
struct RowFailure {
    enum class Kind {
        kNone,
        kNoName,
        kMissingRows,
        kValueCount,
        kNotNumber,
        kLongName,
        kShortField,
        kExtraRows
    };
    Kind kind = Kind::kNone;
    int row = 0;                 // counted from 0
    const char *line = nullptr;  // the start of the row's line
    int seen = 0;                // values held (kValueCount), characters of the name (kLongName)
    int expected = 0;            // values asked for (kValueCount)
    int value = 0;               // the value's place in its row, from 0 (kNotNumber)
    std::string_view token;      // kNotNumber
    std::string name;            // the row's name as read
};

// Whitespace that stays within a line.
bool is_blank(unsigned char c) { return c != '\n' && is_space(c); }

// The start of the first line at or after p (a line start) that holds more than whitespace, or
// end when there is none.
const char *next_filled_line(const char *p, const char *end) {
    while (p < end) {
        const char *q = p;
        while (q < end && is_blank(static_cast<unsigned char>(*q))) ++q;
        if (q == end) return end;
        if (*q != '\n') return p;
        p = q + 1;
    }
    return end;
}

// True when the line at p holds one unsigned integer and nothing else: a data set's count line.
bool is_count_line(const char *p, const char *end) {
    while (p < end && is_blank(static_cast<unsigned char>(*p))) ++p;
    if (p == end || !is_digit(static_cast<unsigned char>(*p))) return false;
    while (p < end && is_digit(static_cast<unsigned char>(*p))) ++p;
    while (p < end && is_blank(static_cast<unsigned char>(*p))) ++p;
    return p == end || *p == '\n';
}

// True when whitespace stands before the last character of text that is not whitespace.
bool holds_inner_space(const char *text, int length) {
    int last = length - 1;
    while (last >= 0 && is_space(static_cast<unsigned char>(text[last]))) --last;
    for (int k = 0; k < last; ++k)
        if (is_space(static_cast<unsigned char>(text[k]))) return true;
    return false;
}

// True when a full ten-character name field at p looks as if it took in a value of a relaxed
// row: a tab inside (PHYLIP pads with blanks), a word cut by the field's end after a blank
// ('t10 0.1234|5'), or a number with a decimal point ending right at the field's end after a
// blank ('t1 0.12345'; names such as 'Isolate 12' end in whole numbers). PHYLIP's own names
// can look so too, so this only lets a relaxed reading that fits the whole file go first.
bool field_may_hold_a_value(const char *p, int length, const char *end) {
    if (std::memchr(p, '\t', static_cast<size_t>(length)) != nullptr) return true;
    if (length < kPhylipNameField || is_space(static_cast<unsigned char>(p[length - 1])))
        return false;
    int word = length;
    while (word > 0 && !is_space(static_cast<unsigned char>(p[word - 1]))) --word;
    if (word == 0) return false;  // one word filling the field ('catcatcatc0.0')
    const char *after = p + length;
    if (after < end && !is_space(static_cast<unsigned char>(*after))) return true;
    const std::string_view last_word(p + word, static_cast<size_t>(length - word));
    double value = 0.0;
    return last_word.find('.') != std::string_view::npos && decimal_token_value(last_word, &value);
}

// One reading of the rows text [begin, end) for n taxa into the record: names, and values
// stored as the layout places them. Without a record (a file that no reading can fit, read
// only for the report) the names go to a scratch buffer and the values nowhere.
class MatrixReading {
public:
    // file, when given, is the mapped text the rows lie in: its pages go back behind each row
    // read (a later reading reads them again from the page cache). A triangle's other half is
    // filled as its rows are read, on mirror_threads when given and not taken yet.
    MatrixReading(MSA *msa, int n, const char *begin, const char *end, Reading reading,
                  const FileText *file = nullptr, const MirrorThreads *mirror_threads = nullptr)
        : msa_(msa),
          n_(n),
          begin_(begin),
          end_(end),
          reading_(reading),
          file_(file),
          mirror_threads_(mirror_threads) {
        if (msa_ == nullptr) scratch_name_.resize(kPhylipDistNameMax + 2);
    }

    // True once a strict name field looked as if it took in a value (field_may_hold_a_value).
    bool doubtful() const { return doubtful_; }

    // The rows that fit; *failure says why the reading stops (Kind::kNone when it fits).
    int run(RowFailure *failure) {
        const int n = n_;
        const char *p = next_filled_line(begin_, end_);
        std::optional<PagesBehind> behind;
        if (file_ != nullptr) behind.emplace(*file_, static_cast<size_t>(p - file_->data()));
        int j = 0;
        bool stopped = false;
        MirroredRows mirrored(msa_, reading_.format);
        // Rows up to `last`; false once a row does not fit.
        const auto read_rows = [&](int last) {
            for (; j < last; ++j) {
                if (behind) behind->passed(static_cast<size_t>(p - file_->data()));
                if (p == end_) {
                    fail(failure, RowFailure::Kind::kMissingRows, j, p);
                    return false;
                }
                if (is_space(static_cast<unsigned char>(*p))) {  // a continuation line, no row
                    fail(failure, RowFailure::Kind::kNoName, j, p);
                    return false;
                }
                p = read_row(j, p, failure);
                if (p == nullptr) return false;
                mirrored.row_read(j);
            }
            return true;
        };
        // The first two rows' value counts tell the layouts apart: only a reading that fits
        // them takes the mirror threads, which serve one reading.
        stopped = !read_rows(std::min(n, 2));
        mirrored.run(stopped ? nullptr : mirror_threads_,
                     [&](MirroredRows &) { stopped = stopped || !read_rows(n); });
        if (stopped) return j;
        if (p != end_ && !is_count_line(p, end_))
            return fail(failure, RowFailure::Kind::kExtraRows, j, p);
        failure->kind = RowFailure::Kind::kNone;
        return n;
    }

private:
    int fail(RowFailure *failure, RowFailure::Kind kind, int row, const char *line) {
        failure->kind = kind;
        failure->row = row;
        failure->line = line;
        return row;
    }

    // Takes row j's name from the line at p into the record; returns where the values begin,
    // or null when the name does not fit: a relaxed name beyond the record's name storage, or
    // a line that ends inside the ten-character field with blanks before its last word (the
    // field would swallow values: 'a 0 1').
    const char *read_name(int j, const char *p, RowFailure *failure) {
        char *name = name_of(j);
        if (reading_.names == NameRule::kStrict) {
            int length = 0;
            while (length < kPhylipNameField && p + length < end_ && p[length] != '\n') {
                name[length] = p[length];
                ++length;
            }
            if (length < kPhylipNameField && holds_inner_space(name, length)) {
                fail(failure, RowFailure::Kind::kShortField, j, p);
                failure->token = std::string_view(p, static_cast<size_t>(length));
                return nullptr;
            }
            doubtful_ = doubtful_ || field_may_hold_a_value(p, length, end_);
            finish_name(name, length);
            return p + length;
        }
        const char *word = p;
        while (p < end_ && !is_space(static_cast<unsigned char>(*p))) ++p;
        const size_t length = static_cast<size_t>(p - word);
        if (length > static_cast<size_t>(kPhylipDistNameMax)) {
            fail(failure, RowFailure::Kind::kLongName, j, word);
            failure->seen = count_to_int(length, "readphylipd");
            return nullptr;
        }
        std::memcpy(name, word, length);
        finish_name(name, static_cast<int>(length));
        return p;
    }

    // Reads row j, whose line begins at p; returns the start of the next filled line (or end),
    // or null when the row does not fit.
    const char *read_row(int j, const char *p, RowFailure *failure) {
        const char *const line = p;
        p = read_name(j, p, failure);
        if (p == nullptr) return nullptr;
        const int n = n_;
        const int format = reading_.format;
        const RowColumns columns = row_columns(format, j, n);
        const int expected = columns.count();
        double *row = msa_ != nullptr ? msa_->dist[j] + columns.first : nullptr;
        // The rows may not be zeroed first (read_phylip_matrix): the diagonal of a layout
        // without one is set here, the other half by the mirroring.
        if (msa_ != nullptr && (format == MSA_DIST_UPPER || format == MSA_DIST_LOWER))
            msa_->dist[j][j] = 0.0;
        int count = 0;
        for (;;) {
            // The tokens up to the line's end.
            for (;;) {
                while (p < end_ && is_blank(static_cast<unsigned char>(*p))) ++p;
                if (p == end_ || *p == '\n') break;
                const char *token = p;
                if (count < expected) {
                    // Most values come in runs of one layout of short plain decimals.
                    const int run = layout_.read_run(
                        &p, end_, row == nullptr ? nullptr : row + count, expected - count);
                    if (run != 0) {
                        count += run;
                        continue;
                    }
                    ScaledDecimal number;
                    const size_t length = short_plain_decimal(p, end_, &number);
                    if (length != 0) layout_.learn(p, length, end_);
                    double value = 0.0;
                    if (length != 0) {
                        p += length;
                        value = number.value();
                    } else if (!read_long_value(&p, &value)) {
                        fail(failure, RowFailure::Kind::kNotNumber, j, line);
                        failure->value = count;
                        failure->token = std::string_view(token, static_cast<size_t>(p - token));
                        failure->name = name_of(j);
                        return nullptr;
                    } else if (is_layout_token(token, static_cast<size_t>(p - token))) {
                        // Longer plain values (IQ-TREE's "0.2058276") come in runs too.
                        layout_.learn(token, static_cast<size_t>(p - token), end_);
                    }
                    if (row != nullptr) row[count] = value;
                } else {
                    while (p < end_ && !is_space(static_cast<unsigned char>(*p))) ++p;
                }
                ++count;
            }
            if (p < end_) ++p;  // the line feed
            p = next_filled_line(p, end_);
            if (p == end_) break;
            const bool indented = is_space(static_cast<unsigned char>(*p));
            if (!indented && !(reading_.unindented_wraps && count < expected)) break;  // next row
            // A continuation line; behind a complete last row, a next data set's count line.
            if (j == n - 1 && count >= expected && is_count_line(p, end_)) break;
        }
        const bool fits = count == expected || (n == 1 && count == 0);
        if (!fits) {
            fail(failure, RowFailure::Kind::kValueCount, j, line);
            failure->seen = count;
            failure->expected = expected;
            failure->name = name_of(j);
            return nullptr;
        }
        return p;
    }

    // The token at *p by the general rule, *p moved behind it: false when it is no number.
    bool read_long_value(const char **p, double *value) const {
        const char *token = *p;
        const size_t plain = plain_decimal_prefix(token, end_, value);
        const char *stop = token + plain;
        const bool whole =
            plain > 0 && (stop == end_ || is_space(static_cast<unsigned char>(*stop)));
        *p = token_end(stop, end_);
        return whole ||
               decimal_token_value(std::string_view(token, static_cast<size_t>(*p - token)), value);
    }

    char *name_of(int j) { return msa_ != nullptr ? msa_->name[j] : scratch_name_.data(); }

    MSA *msa_;
    int n_;
    std::vector<char> scratch_name_;
    const char *begin_;
    const char *end_;
    Reading reading_;
    const FileText *file_;
    const MirrorThreads *mirror_threads_;
    bool doubtful_ = false;
    DecimalLayout layout_;  // of the last short value
};

// Sets back to 0 what a reading that stopped in row `rows` may have stored: rows 0 .. rows
// whole, and columns 0 .. rows of every other row (the triangles store each value twice).
void clear_stored_values(MSA *msa, int rows) {
    const int n = msa->seqnum;
    const int last = rows < n - 1 ? rows : n - 1;
    for (int i = 0; i < n; ++i) {
        const int width = i <= last ? n : last + 1;
        std::memset(msa->dist[i], 0, sizeof(double) * static_cast<size_t>(width));
    }
}

// The values of row j under a name rule, counted on its line and continuation lines, whatever
// the layout; -1 when the text holds no row j. For the report of a file that fits no layout.
int values_in_row(const char *begin, const char *end, NameRule names, int j) {
    const char *p = next_filled_line(begin, end);
    for (int row = 0; p != end; ++row) {
        const char *after_name = p;
        if (names == NameRule::kStrict) {
            while (after_name < end && after_name - p < kPhylipNameField && *after_name != '\n')
                ++after_name;
        } else {
            while (after_name < end && !is_space(static_cast<unsigned char>(*after_name)))
                ++after_name;
        }
        int count = 0;
        p = after_name;
        do {
            std::string_view rest(p, static_cast<size_t>(end - p));
            const size_t line_end = std::min(rest.find('\n'), rest.size());
            size_t at = 0;
            while (!next_token(rest.substr(0, line_end), &at).empty()) ++count;
            p = next_filled_line(p + std::min(line_end + 1, rest.size()), end);
        } while (p != end && is_space(static_cast<unsigned char>(*p)));
        if (row == j) return count;
    }
    return -1;
}

// The line number of position p in the file whose text begins at text (the count line is 1).
int line_number(const char *text, const char *p) {
    int line = 1;
    for (const char *q = text; q < p; ++q) line += *q == '\n';
    return line;
}

void print_format(int format) {
    progress("\n*** format = %d\n", format);
    if (!reports_are_thrown()) std::fflush(nullptr);
}

// The rows text's count of rows (lines that begin one), for the report of a short file.
int rows_in_text(const char *begin, const char *end) {
    int rows = 0;
    for (const char *p = next_filled_line(begin, end); p != end;) {
        rows += !is_space(static_cast<unsigned char>(*p));
        const char *feed = static_cast<const char *>(std::memchr(p, '\n', end - p));
        p = feed == nullptr ? end : next_filled_line(feed + 1, end);
    }
    return rows;
}

// The NUL search's window: a line end's search is followed by a NUL search over at least this
// much, which the line searches that follow then find in cache.
constexpr size_t kNulWindowBytes = size_t{64} << 10;

// What the rows text holds, counted before any storage is sized from the count line: "count
// first, then size", so that a small file announcing many taxa is refused in memory of the
// order of its size. Every reading needs a line that begins with a name for each row, and at
// least max(n, n(n - 1) / 2) whitespace-separated tokens (each row a name or its values, which
// may run into the name; the smallest layouts hold n(n - 1) / 2 values).
struct RowsCensus {
    const char *rows = nullptr;  // behind the count line
    const char *end = nullptr;   // the text's end: its first NUL byte, or its size
    long long row_lines = 0;
    size_t longest_first_word = 0;  // the longest relaxed name, for the name buffers

    // The whole text's lines, the count line first, in the one pass that also finds its end:
    // each line end is searched for, then the bytes up to it checked for a NUL a window at a
    // time, the window still in cache (a strlen pass before it read the whole text from memory
    // once more, 5.6 % of a 100 MB triangle's load).
    RowsCensus(const char *text, size_t size) {
        const char *limit = text + size;  // moves to the first NUL once one is seen
        const char *checked = text;       // [text, checked) holds no NUL
        const auto check_to = [&](const char *to) {
            while (checked < to) {
                const size_t bytes =
                    std::min(std::max(static_cast<size_t>(to - checked), kNulWindowBytes),
                             static_cast<size_t>(limit - checked));
                const void *nul = std::memchr(checked, 0, bytes);
                if (nul != nullptr) {
                    limit = static_cast<const char *>(nul);
                    checked = limit;
                    return;
                }
                checked += bytes;
            }
        };
        for (const char *p = text; p < limit;) {
            const char *feed = static_cast<const char *>(std::memchr(p, '\n', limit - p));
            const char *line_end = feed == nullptr ? limit : feed;
            check_to(line_end);
            line_end = std::min(line_end, limit);
            if (rows == nullptr) {
                rows = line_end < limit ? line_end + 1 : limit;
            } else if (p < line_end && !is_space(static_cast<unsigned char>(*p))) {
                ++row_lines;
                const char *word = p;
                while (word < line_end && !is_space(static_cast<unsigned char>(*word))) ++word;
                longest_first_word = std::max(longest_first_word, static_cast<size_t>(word - p));
            }
            p = line_end + 1;
        }
        end = limit;
        if (rows == nullptr) rows = limit;
    }

    // True when the text holds the tokens n taxa need, counted only until there are enough.
    static bool holds_tokens(const char *begin, const char *end, long long n) {
        const long long needed = std::max(n, n * (n - 1) / 2);
        return count_words(begin, end, needed) >= needed;
    }
};

// The census's walk is the first look at a mapped text's pages, which would come in one fault
// at a time on this thread: for a large text, helpers fault them in ahead of the walk, a step
// at a time in order, and stop when it ends. Two or three helpers keep well ahead; more only
// add cores that the release of the text's pages after the census must interrupt.
constexpr int kCensusThreads = 4;
constexpr size_t kCensusStepBytes = size_t{1} << 20;

RowsCensus take_census(const FileText &file) {
    const char *text = file.data();
    const size_t size = file.size();
    if (!file.mapped() || size < kFreshPagesBytes || !system_faults_in_pages())
        return RowsCensus(text, size);
    Pieces pieces(std::min(work_threads(), kCensusThreads));
    if (pieces.count() < 2) return RowsCensus(text, size);
    std::optional<RowsCensus> census;
    std::atomic<size_t> next_step{0};
    std::atomic<bool> walked{false};
    pieces.read(pieces.count(), [&](size_t piece, size_t, size_t) {
        if (piece == 0) {
            census.emplace(text, size);
            walked.store(true, std::memory_order_relaxed);
            return;
        }
        for (;;) {
            const size_t from = next_step.fetch_add(kCensusStepBytes, std::memory_order_relaxed);
            if (from >= size || walked.load(std::memory_order_relaxed)) return;
            const auto start = reinterpret_cast<uintptr_t>(text + from);
            fault_in_span(start, start + std::min(kCensusStepBytes, size - from), false);
        }
    });
    return *census;
}

// Ends the process for a file that no reading fits: the progress line with the layout that
// the best reading established (0 when its first two rows fit none), then the report.
[[noreturn]] void report_unfitting_matrix(const char *path, const char *text, const char *begin,
                                          const char *end, int n, Reading best, int best_rows,
                                          const RowFailure &failure) {
    using Kind = RowFailure::Kind;
    const bool established = n == 1 || best_rows >= 2;
    const int rows = rows_in_text(begin, end);
    if (!established && failure.kind == Kind::kValueCount && rows < 2) {
        print_format(MSA_DIST_UNRECOGNISED);
        fatal_report(nullptr,
                     "\n ERROR161: PHYLIP distance file \"%s\" holds %d rows, expected %d (the "
                     "count on its first line) \n\n",
                     path, rows, n);
    }
    print_format(established ? best.format : MSA_DIST_UNRECOGNISED);
    const int row = failure.row + 1;
    const int line = failure.line == nullptr ? 0 : line_number(text, failure.line);
    switch (failure.kind) {
        case Kind::kNoName:
            fatal_report(nullptr,
                         "\n ERROR160: sequence %d in PHYLIP distance file \"%s\" has no name. "
                         "\n\n",
                         row, path);
        case Kind::kMissingRows:
            fatal_report(nullptr,
                         "\n ERROR161: PHYLIP distance file \"%s\" holds %d rows, expected %d "
                         "(the count on its first line) \n\n",
                         path, failure.row, n);
        case Kind::kNotNumber:
            fatal_report_at_line(
                line, nullptr,
                "\n ERROR163: PHYLIP distance file \"%s\": value %d of row %d (\"%s\", "
                "line %d) is \"%.*s\", expected a number \n\n",
                path, failure.value + 1, row, failure.name.c_str(), line,
                static_cast<int>(std::min<size_t>(failure.token.size(), 40)), failure.token.data());
        case Kind::kLongName:
            fatal_report_at_line(
                line, nullptr,
                "\n ERROR165: PHYLIP distance file \"%s\": the name of row %d (line %d) "
                "has %d characters, expected at most %d \n\n",
                path, row, line, failure.seen, kPhylipDistNameMax);
        case Kind::kShortField:
            fatal_report_at_line(
                line, nullptr,
                "\n ERROR167: PHYLIP distance file \"%s\": row %d (line %d) ends inside "
                "its ten-character name field, after \"%.*s\": expected the name padded "
                "to ten characters, then the values \n\n",
                path, row, line, static_cast<int>(failure.token.size()), failure.token.data());
        case Kind::kExtraRows:
            fatal_report_at_line(
                line, nullptr,
                "\n ERROR164: PHYLIP distance file \"%s\" holds more rows than the %d its "
                "first line announces: line %d begins row %d \n\n",
                path, n, line, row);
        case Kind::kValueCount:
        case Kind::kNone:
            break;
    }
    if (established) {
        fatal_report_at_line(
            line, nullptr,
            "\n ERROR162: PHYLIP distance file \"%s\": row %d (\"%s\", line %d) holds %d "
            "values, expected %d for a %s of %d taxa \n\n",
            path, row, failure.name.c_str(), line, failure.seen, failure.expected,
            layout_name(best.format), n);
    }
    fatal_report(nullptr,
                 "\n ERROR72: phylip distance file \"%s\" is in unknown format \n"
                 "\n ERROR166: its first two rows hold %d and %d values behind a ten-character "
                 "name, %d and %d behind a first-word name; %d taxa need %d and %d (square), %d "
                 "and %d (upper triangle), %d and %d (upper with diagonal), 0 and 1 (lower "
                 "triangle) or 1 and 2 (lower with diagonal) \n\n",
                 path, values_in_row(begin, end, NameRule::kStrict, 0),
                 values_in_row(begin, end, NameRule::kStrict, 1),
                 values_in_row(begin, end, NameRule::kRelaxed, 0),
                 values_in_row(begin, end, NameRule::kRelaxed, 1), n, n, n, n - 1, n - 2, n, n - 1);
}

// Zeroes the whole matrix.
void zero_matrix(MSA *msa) {
    for (int i = 0; i < msa->seqnum; ++i)
        std::memset(msa->dist[i], 0, sizeof(double) * static_cast<size_t>(msa->seqnum));
}

void read_first_fitting_matrix(const char *path, const char *text, const char *begin,
                               const char *end, int n, MSA *msa,
                               const MirrorThreads *mirror_threads, const FileText *file,
                               bool rows_unset);

// Reads the rows text [begin, end) of the file at path into the record (n rows, names and
// matrix allocated) by the first reading that fits, and prints its layout code. Without a
// record the text is known to fit no reading (RowsCensus): the readings only find the report.
// The matrix's rows are zeroed, or, with rows_unset, hold any bytes: a reading that fits
// writes every value (each row's half and diagonal, the other half by the mirroring), and
// every other way out (a report) zeroes the matrix first, so the record holds what it would
// with zeroed rows.
void read_phylip_matrix(const char *path, const char *text, const char *begin, const char *end,
                        int n, MSA *msa, const MirrorThreads *mirror_threads = nullptr,
                        const FileText *file = nullptr, bool rows_unset = false) {
    if (!rows_unset || msa == nullptr) {
        read_first_fitting_matrix(path, text, begin, end, n, msa, mirror_threads, file, false);
        return;
    }
    try {
        read_first_fitting_matrix(path, text, begin, end, n, msa, mirror_threads, file, true);
    } catch (...) {
        zero_matrix(msa);
        throw;
    }
}

void read_first_fitting_matrix(const char *path, const char *text, const char *begin,
                               const char *end, int n, MSA *msa,
                               const MirrorThreads *mirror_threads, const FileText *file,
                               bool rows_unset) {
    if (n == 0) {  // nothing behind the count line is read
        print_format(MSA_DIST_SQUARE);
        return;
    }
    static constexpr int kLayouts[] = {MSA_DIST_SQUARE, MSA_DIST_UPPER, MSA_DIST_UPPER_DIAGONAL,
                                       MSA_DIST_LOWER, MSA_DIST_LOWER_DIAGONAL};
    const int layouts = n == 1 ? 1 : 5;
    Reading best{NameRule::kStrict, MSA_DIST_SQUARE};
    RowFailure best_failure;
    int best_rows = -1;
    bool doubtful_fit = false;  // a strict reading fits, but its names may hold values
    Reading strict_fit = best;
    struct Pass {
        NameRule names;
        bool unindented_wraps;
    };
    static constexpr Pass kPasses[] = {
        {NameRule::kStrict, false}, {NameRule::kRelaxed, false}, {NameRule::kStrict, true}};
    for (const Pass &pass : kPasses) {
        if (doubtful_fit && pass.unindented_wraps) break;  // no relaxed reading fits
        for (int k = 0; k < layouts; ++k) {
            const Reading reading{pass.names, kLayouts[k], pass.unindented_wraps};
            RowFailure failure;
            MatrixReading attempt(msa, n, begin, end, reading, file, mirror_threads);
            const int rows = attempt.run(&failure);
            if (failure.kind == RowFailure::Kind::kNone && !attempt.doubtful()) {
                print_format(reading.format);
                return;
            }
            if (msa != nullptr) clear_stored_values(msa, rows);
            if (failure.kind == RowFailure::Kind::kNone) {  // doubtful: try the relaxed names
                doubtful_fit = true;
                strict_fit = reading;
                break;
            }
            if (rows > best_rows) {
                best = reading;
                best_rows = rows;
                best_failure = std::move(failure);
            }
        }
    }
    if (doubtful_fit) {
        RowFailure failure;
        MatrixReading(msa, n, begin, end, strict_fit, nullptr, mirror_threads).run(&failure);
        print_format(strict_fit.format);
        return;
    }
    if (rows_unset) zero_matrix(msa);
    report_unfitting_matrix(path, text, begin, end, n, best, best_rows, best_failure);
}

}  // namespace

size_t bounded_length(const char *text, int len) {
    return len <= 0 ? 0 : strnlen(text, static_cast<size_t>(len));
}

const char *layout_name(int format) {
    switch (format) {
        case MSA_DIST_UPPER:
            return "upper triangle without diagonal";
        case MSA_DIST_UPPER_DIAGONAL:
            return "upper triangle with diagonal";
        case MSA_DIST_LOWER:
            return "lower triangle without diagonal";
        case MSA_DIST_LOWER_DIAGONAL:
            return "lower triangle with diagonal";
        default:
            return "square matrix";
    }
}

RowColumns row_columns(int format, int j, int n) {
    switch (format) {
        case MSA_DIST_SQUARE:
            return {0, n - 1};
        case MSA_DIST_UPPER:
            return {j + 1, n - 1};
        case MSA_DIST_UPPER_DIAGONAL:
            return {j, n - 1};
        case MSA_DIST_LOWER:
            return {0, j - 1};
        case MSA_DIST_LOWER_DIAGONAL:
            return {0, j};
        default:
            return {};
    }
}

namespace {

// Reads row j's values into dist[j] alone and returns the last column read (first - 1 when
// none was).
int read_row_values(MSA *msa, int j, TextCursor &cursor, const RowColumns &columns) {
    double *row = msa->dist[j];
    int l = columns.first;
    for (; l <= columns.last; ++l) {
        cursor.skip_space();
        if (cursor.at_end()) break;
        row[l] = read_value(cursor);
    }
    return l - 1;
}

// Triangles are mirrored in square tiles of kMirrorTile x kMirrorTile values: a tile's rows of
// the half that was read and its columns of the other half stay in the first-level cache
// together, so each cache line of the other half is fetched once rather than once per value.
// 4,950 taxa, lower triangle, one thread: 34 ms with tiles of 32 or 64, 44 ms with 16; 9 ms on
// 8 threads.
constexpr int kMirrorTile = 32;
// Threads that mirror bands while the rows are read: one mirrors faster than a row is read
// (34 ms against about 90 for the 4,950 taxa); a second takes up a slow one's slack. More
// would only add cores that each release of the file's pages must interrupt.
constexpr long long kMirrorHelpers = 2;

// Mirrors rows j0 .. j1 - 1 (row j holds the layout's columns up to last_read(j)) into the
// other half, tile by tile; the diagonal stays as it is.
template <class LastRead>
void mirror_band(double **dist, int format, int n, int j0, int j1, const LastRead &last_read) {
    const bool lower = format == MSA_DIST_LOWER || format == MSA_DIST_LOWER_DIAGONAL;
    // The band's values lie left of column j1 in a lower triangle, from column j0 on in an
    // upper one.
    const int from_column = lower ? 0 : j0;
    const int to_column = lower ? j1 : n;
    for (int l0 = from_column; l0 < to_column; l0 += kMirrorTile) {
        const int l1 = std::min(to_column, l0 + kMirrorTile);
        for (int j = j0; j < j1; ++j) {
            const RowColumns columns = row_columns(format, j, n);
            int first = std::max(l0, columns.first);
            int last = std::min(l1 - 1, last_read(j));
            if (lower)
                last = std::min(last, j - 1);
            else
                first = std::max(first, j + 1);
            const double *row = dist[j];
            for (int l = first; l <= last; ++l) dist[l][j] = row[l];
        }
    }
}

// The other half of the values first .. last_read[j] read in each row j < rows (a matrix whose
// reading stopped), on this thread, band by band.
void mirror_read_values(MSA *msa, int format, int rows, const std::vector<int> &last_read) {
    const auto last_of = [&](int j) { return last_read[static_cast<size_t>(j)]; };
    for (int band = 0; band < rows; band += kMirrorTile)
        mirror_band(msa->dist, format, msa->seqnum, band, std::min(rows, band + kMirrorTile),
                    last_of);
}

}  // namespace

void read_distance_row(MSA *msa, int j, TextCursor &cursor, int format) {
    const RowColumns columns = row_columns(format, j, msa->seqnum);
    const int last = read_row_values(msa, j, cursor, columns);
    if (format != MSA_DIST_SQUARE)
        for (int l = columns.first; l <= last; ++l) msa->dist[l][j] = msa->dist[j][l];
    if (format == MSA_DIST_UPPER || format == MSA_DIST_LOWER) msa->dist[j][j] = 0.0;
}

MirrorThreads::MirrorThreads(size_t matrix_bytes) {
    const int threads = matrix_bytes < kFreshPagesBytes ? 1 : work_threads();
    if (threads > 1) pieces_ = std::make_unique<Pieces>(threads);
    unused_ = pieces_.get();
    fault_in_ = pieces_ != nullptr && pieces_->count() > 1 && system_faults_in_pages();
}

namespace {

// What MirroredRows publishes to its helpers: the rows read whole, and whether the reading
// has ended (and how).
constexpr long long kRowsMask = (1ll << 40) - 1;
constexpr long long kReadingDone = 1ll << 40;
constexpr long long kReadingFailed = 1ll << 41;

bool is_triangle(int format) {
    return format == MSA_DIST_UPPER || format == MSA_DIST_UPPER_DIAGONAL ||
           format == MSA_DIST_LOWER || format == MSA_DIST_LOWER_DIAGONAL;
}

}  // namespace

void MirroredRows::mirror(int j0, int j1) const {
    if (j0 >= j1) return;
    const int n = msa_->seqnum;
    const int format = format_;
    mirror_band(msa_->dist, format, n, j0, j1,
                [&](int j) { return row_columns(format, j, n).last; });
}

void MirroredRows::row_read(int j) {
    rows_read_ = j + 1;
    if (rows_read_ % kMirrorTile != 0) return;
    if (on_threads_) {
        published_.store(rows_read_, std::memory_order_release);
        published_.notify_all();
    } else if (msa_ != nullptr && is_triangle(format_)) {
        mirror(mirrored_to_, rows_read_);
        mirrored_to_ = rows_read_;
    }
}

long long MirroredRows::wait_for(int rows) const {
    long long seen = published_.load(std::memory_order_acquire);
    while ((seen & kReadingDone) == 0 && (seen & kRowsMask) < rows) {
        published_.wait(seen, std::memory_order_acquire);
        seen = published_.load(std::memory_order_acquire);
    }
    return seen;
}

void MirroredRows::run_erased(const MirrorThreads *threads, ReadCall read, const void *context) {
    const bool faults_in = threads != nullptr && threads->fault_in_rows_ != nullptr;
    if (msa_ == nullptr || (!is_triangle(format_) && !faults_in)) {
        read(context, *this);
        return;
    }
    Pieces *pieces = threads == nullptr ? nullptr : threads->take();
    if (pieces != nullptr && pieces->count() > 1) {
        run_on(*pieces, *threads, read, context);
        return;
    }
    read(context, *this);
    if (!is_triangle(format_)) return;
    mirror(mirrored_to_, rows_read_);
    mirrored_to_ = rows_read_;
}

// This thread reads while the helpers mirror the bands in order as they are read, each band
// taken by one thread (a counter hands them out); once the reading ends this thread takes the
// bands left too, rather than waiting for a helper that a busy machine holds up (the last
// bands of a lower triangle are its longest). Bands write disjoint columns of the other half,
// away from the rows' own halves that the reading writes, so nothing is written twice or read
// before it is final. Rows to fault in are first taken a band at a time by every helper, in
// order, ahead of the reading: a fresh page then comes in on a helper, several at once, rather
// than at the reading's first write.
void MirroredRows::run_on(Pieces &pieces, const MirrorThreads &threads, ReadCall read,
                          const void *context) {
    const size_t count = std::min<size_t>(pieces.count(), kWorkThreadsMax);
    const long long helpers =
        std::min<long long>(static_cast<long long>(count) - 1, kMirrorHelpers);
    const long long n = msa_->seqnum;
    const bool triangle = is_triangle(format_);
    on_threads_ = true;
    std::exception_ptr failure;
    std::atomic<long long> next_band{0};
    std::atomic<size_t> next_fault_in{0};
    // Faults in the bands of rows this thread takes until none is left or the reading ends.
    const auto fault_in_bands = [&] {
        const size_t rows = threads.fault_in_count_;
        for (;;) {
            const size_t first = next_fault_in.fetch_add(kMirrorTile, std::memory_order_relaxed);
            if (first >= rows) return;
            if ((published_.load(std::memory_order_relaxed) & kReadingDone) != 0) return;
            fault_in_rows(threads.fault_in_rows_, first, std::min(rows, first + kMirrorTile),
                          threads.fault_in_bytes_);
        }
    };
    // Mirrors the bands this thread takes until none is left or the rows read end in one.
    const auto mirror_bands = [&] {
        for (;;) {
            const long long j0 = next_band.fetch_add(1, std::memory_order_relaxed) * kMirrorTile;
            if (j0 >= n) return;
            const int j1 = static_cast<int>(std::min(n, j0 + kMirrorTile));
            const long long seen = wait_for(j1);
            if ((seen & kReadingFailed) != 0) return;
            const int rows = static_cast<int>(std::min<long long>(j1, seen & kRowsMask));
            if (rows <= j0) return;
            mirror(static_cast<int>(j0), rows);
            if (rows < j1) return;
        }
    };
    pieces.read(count, [&](size_t piece, size_t, size_t) {
        if (piece == 0) {
            long long end = kReadingDone;
            try {
                read(context, *this);
                end |= rows_read_;
            } catch (...) {
                failure = std::current_exception();
                end |= kReadingFailed;
            }
            published_.store(end, std::memory_order_release);
            published_.notify_all();
            if (!failure && triangle) mirror_bands();
            return;
        }
        if (threads.fault_in_rows_ != nullptr) fault_in_bands();
        if (triangle && static_cast<long long>(piece) <= helpers) mirror_bands();
    });
    if (failure) std::rethrow_exception(failure);
}

void report_unnamed_distance_row(int row) {
    fatal_report(nullptr, "\n ERROR7: sequence %d in a2m file has no name. \n\n", row);
}

void read_distance_rows(MSA *msa, TextCursor &cursor, int format, DistanceNameReader read_name,
                        DistanceNoNameReport report_no_name) {
    // Each row is read into its own half first; the triangles' other half follows at the end
    // (also before a report of a row without a name, so the record holds what was read).
    const bool triangle = format != MSA_DIST_SQUARE;
    std::vector<int> last_read;
    if (triangle) last_read.reserve(static_cast<size_t>(std::max(msa->seqnum, 0)));
    for (int j = 0; j < msa->seqnum; ++j) {
        read_name(cursor, msa->name[j]);
        if (msa->name[j][0] == '\0') {
            if (triangle) mirror_read_values(msa, format, j, last_read);
            report_no_name(j + 1);
        }
        const RowColumns columns = row_columns(format, j, msa->seqnum);
        const int last = read_row_values(msa, j, cursor, columns);
        if (triangle) last_read.push_back(last);
        if (format == MSA_DIST_UPPER || format == MSA_DIST_LOWER) msa->dist[j][j] = 0.0;
        cursor.skip_space();
    }
    if (triangle) mirror_read_values(msa, format, msa->seqnum, last_read);
}

}  // namespace msakit

extern "C" {

int phylip_dist_format(MSA *msa, char *text, int len) {
    using namespace msakit;
    const int n = msa->seqnum;
    TextCursor cursor(text, bounded_length(text, len));
    skip_while(cursor, is_space_or_digit);  // the count line, and digits opening the first name
    skip_while(cursor, is_not_space);       // the first row's name
    cursor.skip_space();
    const int c1 = count_row_values(cursor, n);
    skip_while(cursor, is_not_space);  // the second row's name
    cursor.skip_space();
    const int c2 = count_row_values(cursor, n);
    if (c1 == n && c2 == n) return MSA_DIST_SQUARE;
    if (c1 == n - 1 && c2 == n - 2) return MSA_DIST_UPPER;
    if (c1 == n && c2 == n - 1) return MSA_DIST_UPPER_DIAGONAL;
    if (c1 == 0 && c2 == 1) return MSA_DIST_LOWER;
    if (c1 == 1 && c2 == 2) return MSA_DIST_LOWER_DIAGONAL;
    return MSA_DIST_UNRECOGNISED;
}

void phylip_dist(MSA *msa, char *text, int len, int format) {
    using namespace msakit;
    TextCursor cursor(text, bounded_length(text, len));
    while (!cursor.at_end() && cursor.get() != '\n') {
    }
    read_distance_rows(msa, cursor, format, read_name_field, report_unnamed_phylip_row);
}

}  // extern "C"

void msakit::read_phylip_distances_text(FileText &file, const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readphylipd", [&] {
        TextCursor lines(file);
        char first_line[256];
        lines.read_piece(first_line, 255);
        long long count = msa->seqnum;  // kept when the first line holds no number
        const DeclaredCount declared = scan_declared_count(first_line);
        if (declared.found && !declared.fits)
            report_count_too_large("PHYLIP distance", path, "the taxon count on line 1",
                                   declared.digits);
        if (declared.found) count = declared.value;
        // The whole file is the text, first line included; a NUL byte ends it.
        const char *text = file.data();
        const RowsCensus census = take_census(file);
        const int len = count_to_int(static_cast<size_t>(census.end - text), "readphylipd");
        // Refused before any storage is made: a negative count, or more taxa than the text
        // has characters (every row needs one for its name at least).
        if (count < 0 || count > len) {
            fatal_report(nullptr,
                         "\n ERROR88: phylip distance file \"%s\" announces %d taxa, expected 0 "
                         "to %d for a text of that length \n\n",
                         path, static_cast<int>(count), len);
        }
        const int n = static_cast<int>(count);
        const char *end = census.end;
        const char *rows = census.rows;
        // Name buffers hold the longest name a reading can take (a strict name is ten
        // characters), at least kMinNameCapacity; a longer relaxed name is refused (ERROR165).
        const size_t longest = std::min(census.longest_first_word, size_t{kPhylipDistNameMax});
        const size_t name_capacity = std::max(longest + 1, kMinNameCapacity);
        // The matrix and names are sized only once the text can hold them. The token count is
        // needed only when they would take more than a file of this size ever fills: a real
        // matrix takes at most about 8 bytes per byte of text ("0 " per value, 8 bytes each).
        const auto rows_n = static_cast<long long>(n);
        const long long storage =
            rows_n * rows_n * static_cast<long long>(sizeof(double)) +
            rows_n * static_cast<long long>(name_capacity + sizeof(double *) + sizeof(char *));
        const long long kDirectBudget = (16ll << 20) + 16ll * len;
        const bool fits = census.row_lines >= rows_n &&
                          (storage <= kDirectBudget || RowsCensus::holds_tokens(rows, end, n));
        // A text that cannot fit is read without storage for the report, which ends the call.
        if (!fits) read_phylip_matrix(path, text, rows, end, n, nullptr);
        msa->maxseqnum = n;
        msa->maxseqlen = 0;
        msa->isdist = 1;
        // A matrix that fits holds what fills the storage, or the storage is small beside the
        // text: its rows may be zeroed on several threads (which take their fresh pages from
        // the system in parallel) rather than by calloc on this one.
        const size_t taxa = static_cast<size_t>(n);
        const size_t row_bytes = taxa * sizeof(double);
        // Where the mirror threads can fault the rows' pages in while the rows are read, the
        // rows are not zeroed at all (read_phylip_matrix writes or zeroes every value): their
        // fresh pages then come in beside the reading rather than before it, and a matrix
        // whose pages the heap kept from an earlier one is not written twice.
        MirrorThreads mirror_threads(row_bytes * taxa);
        const bool rows_unset = mirror_threads.can_fault_in();
        FreshPages pages(rows_unset ? 0 : row_bytes * taxa);
        // The census brought the whole mapped text in: it goes back before the matrix takes its
        // pages, and each reading gives back what it passes.
        file.release_pages(0, file.size());
        MSAalloc(msa, n, 0, count_to_int(name_capacity, "readphylipd"));
        msa->seqlen = msa->maxseqlen;
        size_distances(msa, RowBytes::kUnset);
        if (rows_unset)
            mirror_threads.fault_in(msa->dist, taxa, row_bytes);
        else
            pages.zero(msa->dist, taxa, row_bytes);
        read_phylip_matrix(path, text, rows, end, n, msa, &mirror_threads, &file, rows_unset);
    });
}

extern "C" void readphylipd(const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readphylipd", [&] {
        load_and_read(path, msa, kPhylipDistancesLoading, OpenFailure::kCannotOpen69,
                      read_phylip_distances_text);
    });
}
