// Keyword value scanning over text in memory (getvali, getvald, getvals, getvalc), the
// locale-independent number conversion that the distance readers share with it, and the checked
// reading of the counts that headers declare.
#pragma once

#include <cstddef>
#include <string_view>

namespace msakit {

// strtod in the C locale whatever locale the host set, so "0.25" never reads as 0 in a host
// whose decimal separator is a comma. Same contract as strtod: *end (when end is not null) is
// set past the number, or to text when none was converted.
double to_double(const char *text, char **end);

// The plain decimal ("0.12345", "-3", "12.") of at most 15 digits that [text, end) begins
// with: its length, its value in *value; 0 when the text begins with none, or with one of more
// digits. Exact: the digits as an integer are exact in a double, so are the powers of ten up
// to 1e15, and one division rounds correctly, so the value is the one strtod gives. A caller
// that needs a whole token checks what follows. Inline: the distance readers call it per value.
inline size_t plain_decimal_prefix(const char *text, const char *end, double *value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = text;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    long long digits = 0;
    int count = 0;
    // The digits before the point, then those after it: two tight loops, no state per digit.
    auto take_digits = [&]() {
        for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
            if (++count > 15) return false;
            digits = digits * 10 + (*p - '0');
        }
        return true;
    };
    if (!take_digits()) return 0;
    int fraction = 0;  // digits after the point
    if (p < end && *p == '.') {
        const char *point = ++p;
        if (!take_digits()) return 0;
        fraction = static_cast<int>(p - point);
    }
    if (count == 0) return 0;
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
    *value = negative ? -magnitude : magnitude;
    return static_cast<size_t>(p - text);
}

// Whether a whole token is a decimal number: an optional sign, digits with an optional point
// (at least one digit before or after it), an optional exponent ('e' or 'E', an optional sign,
// digits). The other forms strtod takes (hexadecimal, inf, nan) are no distances a tool writes.
bool is_decimal_number(std::string_view token);

// A whole number as strtol and "%d" read it at the start of text: whitespace, an optional sign,
// digits. `digits` is the number as written (its sign included); `fits` tells whether its
// value is one an int holds, never wrapped (leading zeros count for nothing).
struct DeclaredCount {
    bool found = false;  // a digit follows the whitespace and the sign
    bool fits = false;
    int value = 0;  // when it fits
    std::string_view digits;
};
DeclaredCount scan_declared_count(std::string_view text);
// The count after the first occurrence of key in a NUL-terminated text, found as getvali finds
// its value (separators and whitespace skipped); not found when the key or the digits are
// missing.
DeclaredCount declared_count_after(const char *text, const char *key, char sep);

// The whitespace-separated words of [begin, end), counted up to limit at most (a reader checks
// that a text holds what a declared count needs before sizing storage from the count).
long long count_words(const char *begin, const char *end, long long limit);

// Ends the process for a declared count that does not fit in an int: the format's name, the
// path, where the count stands ("NTAX in the DIMENSIONS statement") and the count as written.
[[noreturn]] void report_count_too_large(const char *format, const char *path, const char *place,
                                         std::string_view digits);

// The real number at the start of a token (no whitespace in it), as to_double reads it, 0.0
// when it holds none; nothing past the token is read.
double token_to_double(std::string_view token);
// The token as a distance value: false when it is no decimal number (is_decimal_number), else
// its value as token_to_double reads it.
inline bool decimal_token_value(std::string_view token, double *value) {
    if (!is_decimal_number(token)) return false;
    *value = token_to_double(token);
    return true;
}

}  // namespace msakit
