// Keyword value scanning over text in memory (getvali, getvald, getvals, getvalc) and the
// locale-independent number conversion that the distance readers share with it.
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

// The real number at the start of a token (no whitespace in it), as to_double reads it, 0.0
// when it holds none; nothing past the token is read.
double token_to_double(std::string_view token);

}  // namespace msakit
