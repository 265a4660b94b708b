// The four keyword scanners: the integer, real number, word or character that follows the first
// occurrence of a key in a text, past any mix of whitespace and separator characters. They only
// read the text and never end the process (except when getvals runs out of memory).
#include "read/keywords.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msakit.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {
namespace {

// Graphic characters of the C locale (printable, not the blank), whatever the host's locale;
// bytes above 127 are not graphic.
bool is_graphic(unsigned char c) { return c > ' ' && c < 0x7f; }

// The position of the value that follows the first occurrence of key, or null when the key does
// not occur. Separators and whitespace are skipped in any mix and number; the position never
// passes the text's terminator.
const char *value_start(const char *text, const char *key, char sep) {
    const char *p = std::strstr(text, key);
    if (p == nullptr) return nullptr;
    p += std::strlen(key);
    while (*p != '\0' && (is_space(static_cast<unsigned char>(*p)) || *p == sep)) ++p;
    return p;
}

locale_t c_locale() {
    // Made once and never changed: a read-only value shared by every call.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

// Reports a conversion: the caller's end pointer goes past the number, or back to the text when
// nothing was read.
void set_end(char **end, char *text, const char *number_start, char *number_end) {
    if (end == nullptr) return;
    *end = (number_start == nullptr || number_end == number_start) ? text : number_end;
}

}  // namespace

double to_double(const char *text, char **end) {
    const locale_t c = c_locale();
    if (c == locale_t{}) return std::strtod(text, end);  // no C locale object: the host's own
    return strtod_l(text, end, c);
}

bool is_decimal_number(std::string_view token) {
    size_t at = 0;
    auto digits = [&] {
        const size_t from = at;
        while (at < token.size() && static_cast<unsigned char>(token[at] - '0') < 10) ++at;
        return at - from;
    };
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    size_t mantissa = digits();
    if (at < token.size() && token[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
        if (digits() == 0) return false;
    }
    return at == token.size();
}

DeclaredCount scan_declared_count(std::string_view text) {
    DeclaredCount count;
    size_t at = 0;
    while (at < text.size() && is_space(static_cast<unsigned char>(text[at]))) ++at;
    const size_t start = at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    long long magnitude = 0;
    const size_t first_digit = at;
    for (; at < text.size() && static_cast<unsigned char>(text[at] - '0') < 10; ++at)
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (text[at] - '0');
    if (at == first_digit) return count;
    count.found = true;
    count.digits = text.substr(start, at - start);
    count.fits = magnitude <= INT_MAX;
    if (count.fits) count.value = static_cast<int>(negative ? -magnitude : magnitude);
    return count;
}

DeclaredCount declared_count_after(const char *text, const char *key, char sep) {
    const char *p = value_start(text, key, sep);
    return p == nullptr ? DeclaredCount{} : scan_declared_count(std::string_view(p));
}

long long count_words(const char *begin, const char *end, long long limit) {
    long long words = 0;
    bool in_word = false;
    for (const char *p = begin; p < end && words < limit; ++p) {
        const bool space = is_space(static_cast<unsigned char>(*p));
        words += !space && !in_word;
        in_word = !space;
    }
    return words;
}

void report_count_too_large(const char *format, const char *path, const char *place,
                            std::string_view digits) {
    constexpr size_t kShown = 40;  // a report shows this many characters of the count at most
    const std::string shown(digits.substr(0, kShown));
    fatal_report(nullptr,
                 "\n ERROR141: %s file \"%s\": %s is %s%s, expected a whole number from 0 to "
                 "%d \n\n",
                 format, path, place, shown.c_str(), digits.size() > kShown ? "..." : "", INT_MAX);
}

double token_to_double(std::string_view token) {
    double value = 0.0;
    const char *first = token.data();
    if (!token.empty() && plain_decimal_prefix(first, first + token.size(), &value) == token.size())
        return value;
    // from_chars reads the plain forms (digits, '.', an exponent, inf, nan) correctly rounded,
    // as strtod does, and far faster; a token it does not take whole ('+1', hexadecimal, a
    // number with text behind it, out of range) goes to strtod from a terminated copy.
    const char *last = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), last, value);
    if (error == std::errc() && stop == last) return value;
    char small[64];
    std::string large;
    const char *text = small;
    if (token.size() < sizeof small) {
        std::memcpy(small, token.data(), token.size());
        small[token.size()] = '\0';
    } else {
        large.assign(token);
        text = large.c_str();
    }
    return to_double(text, nullptr);
}

}  // namespace msakit

extern "C" {

int getvali(char *text, const char *key, char sep, char **end) {
    const char *p = msakit::value_start(text, key, sep);
    char *stop = nullptr;
    // Converted as a long and narrowed to int without a range check, as callers expect.
    const long value = p == nullptr ? 0 : std::strtol(p, &stop, 10);
    msakit::set_end(end, text, p, stop);
    return (p == nullptr || stop == p) ? 0 : static_cast<int>(value);
}

double getvald(char *text, const char *key, char sep, char **end) {
    const char *p = msakit::value_start(text, key, sep);
    char *stop = nullptr;
    const double value = p == nullptr ? 0.0 : msakit::to_double(p, &stop);
    msakit::set_end(end, text, p, stop);
    return (p == nullptr || stop == p) ? 0.0 : value;
}

char *getvals(char *text, const char *key, char sep, char ** /*unused*/) {
    const char *p = msakit::value_start(text, key, sep);
    if (p == nullptr) return text;
    size_t length = 0;
    while (p[length] != '\0' && !msakit::is_space(static_cast<unsigned char>(p[length]))) ++length;
    // An empty word hands out no buffer: the caller gets its own text back and frees nothing.
    if (length == 0) return text;
    char *word = static_cast<char *>(std::malloc(length + 1));
    if (word == nullptr) {
        msakit::fatal_report(msakit::kPerror,
                             "\n ERROR59: could not allocate memory in function getvals(). \n\n");
    }
    std::memcpy(word, p, length);
    word[length] = '\0';
    return word;
}

char getvalc(char *text, const char *key, char sep, char ** /*unused*/) {
    const char *p = msakit::value_start(text, key, sep);
    if (p == nullptr || !msakit::is_graphic(static_cast<unsigned char>(*p))) return 0;
    return *p;
}

}  // extern "C"
