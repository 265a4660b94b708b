// readphylipd: a PHYLIP distance matrix (count line, then one row per taxon: a ten-character
// name field and the row's values) in any of the five layouts, which phylip_dist_format tells
// apart from the value counts of the first two rows; phylip_dist reads names and values.
#include "read/phylip_distances.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "read/keywords.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {
namespace {

// The name field of a PHYLIP distance row, and the name capacity of the record it fills.
constexpr int kPhylipNameField = 10;
constexpr int kPhylipDistNameCapacity = 8192;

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
    size_t length = 0;
    while (length < rest.size() && !is_space(static_cast<unsigned char>(rest[length]))) ++length;
    cursor.advance(length);
    return token_to_double(rest.substr(0, length));
}

// The name of one row: the next ten characters verbatim, cut behind the last one that is not
// whitespace (positions the text did not reach count as filled), with whitespace and '-'
// before that position turned into '_'.
void read_name_field(TextCursor &cursor, char *name) {
    char field[kPhylipNameField + 1] = {};
    for (int k = 0; k < kPhylipNameField && !cursor.at_end(); ++k)
        field[k] = static_cast<char>(cursor.get());
    int last = kPhylipNameField - 1;
    while (last >= 0 && is_space(static_cast<unsigned char>(field[last]))) --last;
    field[last + 1] = '\0';
    for (int k = 0; k < last; ++k)
        if (is_space(static_cast<unsigned char>(field[k])) || field[k] == '-') field[k] = '_';
    std::memcpy(name, field, std::strlen(field) + 1);
}

// The count on the first line, read as "%d" reads it: whitespace, an optional sign, digits.
// False when there is none; counts beyond an int are clamped for the report that refuses them.
bool scan_count(const char *line, long long *count) {
    const char *p = line;
    while (is_space(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!is_digit(static_cast<unsigned char>(*p))) return false;
    long long value = 0;
    for (; is_digit(static_cast<unsigned char>(*p)); ++p)
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
    *count = negative ? -value : value;
    return true;
}

int clamp_to_int(long long value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

size_t bounded_length(const char *text, int len) {
    return len <= 0 ? 0 : strnlen(text, static_cast<size_t>(len));
}

void read_distance_row(MSA *msa, int j, TextCursor &cursor, int format) {
    const int n = msa->seqnum;
    int first = 0;
    int last = -1;  // columns first .. last
    switch (format) {
        case MSA_DIST_SQUARE:
            last = n - 1;
            break;
        case MSA_DIST_UPPER:
            first = j + 1;
            last = n - 1;
            break;
        case MSA_DIST_UPPER_DIAGONAL:
            first = j;
            last = n - 1;
            break;
        case MSA_DIST_LOWER:
            last = j - 1;
            break;
        case MSA_DIST_LOWER_DIAGONAL:
            last = j;
            break;
        default:
            return;
    }
    double **dist = msa->dist;
    for (int l = first; l <= last; ++l) {
        cursor.skip_space();
        if (cursor.at_end()) break;
        const double value = read_value(cursor);
        dist[j][l] = value;
        if (format != MSA_DIST_SQUARE) dist[l][j] = value;
    }
    if (format == MSA_DIST_UPPER || format == MSA_DIST_LOWER) dist[j][j] = 0.0;
}

void read_distance_rows(MSA *msa, TextCursor &cursor, int format, DistanceNameReader read_name) {
    for (int j = 0; j < msa->seqnum; ++j) {
        read_name(cursor, msa->name[j]);
        if (msa->name[j][0] == '\0')
            fatal_report(nullptr, "\n ERROR7: sequence %d in a2m file has no name. \n\n", j + 1);
        read_distance_row(msa, j, cursor, format);
        cursor.skip_space();
    }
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
    read_distance_rows(msa, cursor, format, read_name_field);
}

void readphylipd(const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readphylipd", [&] {
        FileText file;
        if (!file.load(path, "readphylipd"))
            fatal_report(kPerror, "\n ERROR69: cannot open file \"%s\" \n", path);
        TextCursor lines(file);
        char first_line[256];
        lines.read_piece(first_line, 255);
        long long count = msa->seqnum;  // kept when the first line holds no number
        scan_count(first_line, &count);
        // The whole file is the text, first line included; a NUL byte ends it.
        char *text = file.edit_data();
        const int len = count_to_int(std::strlen(file.data()), "readphylipd");
        // Refused before any storage is made: a negative count, or more taxa than the text
        // has characters (every row needs one for its name at least).
        if (count < 0 || count > len) {
            fatal_report(nullptr,
                         "\n ERROR88: phylip distance file \"%s\" announces %d taxa, expected 0 "
                         "to %d for a text of that length \n\n",
                         path, clamp_to_int(count), len);
        }
        const int n = static_cast<int>(count);
        msa->maxseqnum = n;
        msa->maxseqlen = 0;
        msa->isdist = 1;
        MSAalloc(msa, n, 0, kPhylipDistNameCapacity);
        msa->seqlen = msa->maxseqlen;
        DISTalloc(msa);
        const int format = phylip_dist_format(msa, text, len);
        std::printf("\n*** format = %d\n", format);
        std::fflush(nullptr);
        if (format == MSA_DIST_UNRECOGNISED)
            fatal_report(nullptr, "\n ERROR72: phylip distance file \"%s\" is in unknown format \n",
                         path);
        phylip_dist(msa, text, len, format);
    });
}

}  // extern "C"
