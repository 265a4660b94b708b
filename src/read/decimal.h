// The plain decimals that distance matrices are made of ("0.12345", "-3", "12.", IQ-TREE's
// "0.2058276"), recognised and taken apart eight bytes at a time into an exact integer and a
// power of ten; anything else is left to the caller's general path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "read/byte_scan.h"
#include "read/text.h"

namespace msakit {

// The exact powers of ten that scale at most eight digits.
inline constexpr double kDigitScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
// Those that scale the at most fifteen digits of a layout's token (every one exact in a double).
inline constexpr double kLongDigitScales[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
inline constexpr uint64_t kIntegerScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// A decimal of at most eight digits as numerator / kDigitScales[scale]. Both are exact in a
// double, and one division rounds correctly, so value() is the double strtod gives for the
// token. Callers that read many may store the numerators and divide later, a row at once:
// the division then costs its throughput instead of its latency.
struct ScaledDecimal {
    double numerator = 0.0;  // the digits as an integer, with the token's sign
    int scale = 0;           // the digits after the point
    double value() const { return numerator / kDigitScales[scale]; }
};

// Eight digits, one per byte (0..9, the first the lowest byte), as one integer: pairs, then
// fours, then all eight combined by multiplication.
inline uint32_t eight_digits(uint64_t digits) {
    digits = digits * 10 + (digits >> 8);
    digits = (((digits & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
              (((digits >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
             32;
    return static_cast<uint32_t>(digits);
}

// The token at p, when it is a plain decimal (an optional '-', digits with at most one '.', a
// digit at least) of one to eight bytes that whitespace ends: its length, its parts in *out.
// 0 for any other token, and when fewer than nine bytes remain before end, so that one word
// and the byte behind it are always readable. A token of more than eight bytes costs one word
// test before the caller's own path.
[[gnu::always_inline]] inline size_t short_plain_decimal(const char *p, const char *end,
                                                         ScaledDecimal *out) {
    constexpr uint64_t kHigh = 0x80 * kEveryByte;
    constexpr uint64_t kLow = 0x7f * kEveryByte;
    if (end - p < 9) return 0;
    uint64_t word = load_word(p);
    // The token ends at its first byte below 0x21 (the lowest flagged byte is exact).
    const uint64_t below = has_byte_below_0x21(word);
    const int length = below == 0 ? 8 : __builtin_ctzll(below) >> 3;
    if (length == 0 || !is_space(static_cast<unsigned char>(p[length]))) return 0;
    uint64_t keep = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
    word &= keep;
    const bool negative = (word & 0xff) == '-';
    if (negative) {
        word >>= 8;
        keep >>= 8;
    }
    const int bytes = length - static_cast<int>(negative);  // digits and the point
    // Each byte xor '0' is its digit (0..9) when it is one; the point is the only other byte
    // a plain decimal may hold, once.
    const uint64_t digits = word ^ (0x30 * kEveryByte);
    const uint64_t not_digit = (((digits & kLow) + 0x76 * kEveryByte) | digits) & kHigh & keep;
    const uint64_t point = zero_bytes(word ^ (0x2e * kEveryByte)) & kHigh & keep;
    if ((not_digit & ~point) != 0 || (point & (point - 1)) != 0) return 0;
    if (bytes - static_cast<int>(point != 0) < 1) return 0;  // no digit: "-", ".", "-."
    uint64_t number = digits & keep;
    int fraction = 0;
    if (point != 0) {
        // The point's byte taken out: the bytes before it move up one, a zero byte in front.
        const int at = __builtin_ctzll(point) >> 3;
        const uint64_t before = number & ((uint64_t{1} << (8 * at)) - 1);
        const uint64_t after = at == 7 ? 0 : number & (~uint64_t{0} << (8 * at + 8));
        number = (before << 8) | after;
        fraction = bytes - 1 - at;
    }
    // The first digit is the lowest byte: shifted so that the last one is the highest, the
    // bytes below the first are leading zeros.
    const double magnitude = static_cast<double>(eight_digits(number << (8 * (8 - bytes))));
    out->numerator = negative ? -magnitude : magnitude;
    out->scale = fraction;
    return static_cast<size_t>(length);
}

// The layout of a plain decimal token and of the blanks behind it: "0.12345 " is seven bytes
// with the point second, then one space; PHYLIP's "0.123456  " is eight bytes, then two;
// IQ-TREE's "0.2058276 " nine, then one. The values of a matrix row mostly share one layout, and a
// run of tokens of a known layout is checked and taken apart with a few word operations each, every
// token's end known before its digits are combined (so the scan of a row runs ahead of the
// conversions).
class DecimalLayout {
public:
    // The longest token a layout holds: with a blank behind it, two words; its digits (at most
    // fifteen) make an integer that a double holds exactly.
    static constexpr size_t kLongestToken = 15;

    // Learns the layout of the plain decimal token of `length` bytes at p (short_plain_decimal
    // took it, or the caller's general path took a plain_decimal_token) and of the run of
    // blanks (all spaces or all tabs) behind it, as far as 16 bytes reach. A token with a sign,
    // one longer than kLongestToken, or one that a byte other than a space or a tab ends,
    // keeps the layout learned before.
    void learn(const char *p, size_t length, const char *end) {
        if (length > kLongestToken || p + length >= end) return;
        const char behind = p[length];
        if (p[0] == '-' || (behind != ' ' && behind != '\t')) return;
        size_t unit = length + 1;
        while (unit < 16 && p + unit < end && p[unit] == behind) ++unit;
        const char *point = static_cast<const char *>(std::memchr(p, '.', length));
        const int at = point == nullptr ? -1 : static_cast<int>(point - p);
        const int bytes = static_cast<int>(length);
        // Per byte: the byte expected, 0x80 less the count of values its xor with it may take
        // (ten for a digit, one for the point and the blanks), and whether it is checked.
        for (int w = 0; w < 2; ++w) pattern_[w] = limit_[w] = checked_[w] = 0;
        for (int k = 0; k < static_cast<int>(unit); ++k) {
            const unsigned shift = 8 * static_cast<unsigned>(k % 8);
            const bool digit = k < bytes && k != at;
            const char expected = k == at ? '.' : k < bytes ? '0' : behind;
            pattern_[k / 8] |= uint64_t{static_cast<unsigned char>(expected)} << shift;
            limit_[k / 8] |= uint64_t{digit ? 0x76u : 0x7fu} << shift;
            checked_[k / 8] |= uint64_t{0x80} << shift;
        }
        const int fraction = at < 0 ? 0 : bytes - 1 - at;
        divisor_ = kLongDigitScales[fraction];
        unit_ = unit;
        long_ = bytes > 8;
        if (!long_) {
            const uint64_t digits = bytes_mask(bytes);
            before_point_ = at < 0 ? 0 : bytes_mask(at);
            after_point_ = at < 0 ? digits : digits & ~bytes_mask(at + 1);
            shift_ = 8 * (8 - static_cast<unsigned>(bytes));
            return;
        }
        // Two words: each loses the point if it holds it (the bytes before it move up one, a
        // zero in front), then the first word's digits are scaled by the count of the second's.
        const int second = bytes - 8;
        const uint64_t second_digits = bytes_mask(second);
        before_point_ = at < 0 || at >= 8 ? 0 : bytes_mask(at);
        after_point_ = at < 0 || at >= 8 ? ~uint64_t{0} : ~bytes_mask(at + 1);
        second_before_point_ = at < 8 ? 0 : bytes_mask(at - 8);
        second_after_point_ = at < 8 ? second_digits : second_digits & ~bytes_mask(at - 7);
        shift_ = 8 * (8 - static_cast<unsigned>(second));
        first_scale_ = kIntegerScales[second - static_cast<int>(at >= 8)];
    }

    // Reads the tokens of the learned layout, each with its blanks, from *p on, at most `most`
    // and while the word or two words they take remain before end; stores their values (the doubles
    // strtod gives) in values[0 ..] unless values is null, and returns how many. *p ends at the
    // first token that does not follow the layout, or at a blank when more blanks than the layout's
    // follow the last token taken.
    int read_run(const char **p, const char *end, double *values, int most) const {
        if (unit_ == 0) return 0;
        // A token and its blanks within one word (the common "0.12345 ") need one word test.
        if (unit_ <= 8) return run<1, false>(p, end, values, most);
        return long_ ? run<2, true>(p, end, values, most) : run<2, false>(p, end, values, most);
    }

    // What a run checks, for a wider build of the same run: per byte of the token and its
    // blanks (the first the lowest of pattern[0]), the byte expected, the limit added and the
    // bit checked as run() takes them; unit 0 when no layout is learned.
    struct Shape {
        uint64_t pattern[2];
        uint64_t limit[2];
        uint64_t checked[2];
        size_t unit;
        double divisor;
    };
    Shape shape() const {
        return {{pattern_[0], pattern_[1]},
                {limit_[0], limit_[1]},
                {checked_[0], checked_[1]},
                unit_,
                divisor_};
    }

private:
    // The low `bytes` bytes of a word (0 to 8).
    static uint64_t bytes_mask(int bytes) {
        return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
    }

    // kLong: the token runs into the second word (more than eight bytes).
    template <int kWords, bool kLong>
    int run(const char **p, const char *end, double *values, int most) const {
        constexpr uint64_t kLow = 0x7f * kEveryByte;
        const char *at = *p;
        const uint64_t pattern[2] = {pattern_[0], pattern_[1]};
        const uint64_t limit[2] = {limit_[0], limit_[1]};
        const uint64_t checked[2] = {checked_[0], checked_[1]};
        const uint64_t before_point = before_point_;
        const uint64_t after_point = after_point_;
        const unsigned shift = shift_;
        const uint64_t second_before_point = second_before_point_;
        const uint64_t second_after_point = second_after_point_;
        const uint64_t first_scale = first_scale_;
        const double divisor = divisor_;
        const size_t unit = unit_;
        int count = 0;
        for (; count < most && end - at >= 8 * kWords; ++count) {
            // Each byte xor its expected byte: 0..9 for a digit, 0 for the point and blanks.
            uint64_t off = 0;
            uint64_t first = 0;
            uint64_t second = 0;
            for (int w = 0; w < kWords; ++w) {
                const uint64_t bytes = load_word(at + 8 * w) ^ pattern[w];
                off |= (((bytes & kLow) + limit[w]) | bytes) & checked[w];
                if (w == 0) first = bytes;
                if (w == 1) second = bytes;
            }
            if (off != 0) break;
            const uint64_t number = ((first & before_point) << 8) | (first & after_point);
            double value = 0.0;
            if constexpr (kLong) {
                // At most fifteen digits: the integer, and so its double, are exact.
                const uint64_t low =
                    ((second & second_before_point) << 8) | (second & second_after_point);
                value = static_cast<double>(eight_digits(number) * first_scale +
                                            eight_digits(low << shift)) /
                        divisor;
            } else {
                value = static_cast<double>(eight_digits(number << shift)) / divisor;
            }
            if (values != nullptr) values[count] = value;
            at += unit;
        }
        *p = at;
        return count;
    }

    uint64_t pattern_[2] = {0, 0};
    uint64_t limit_[2] = {0, 0};
    uint64_t checked_[2] = {0, 0};
    uint64_t before_point_ = 0;
    uint64_t after_point_ = 0;
    uint64_t second_before_point_ = 0;  // the same for the second word of a long token
    uint64_t second_after_point_ = 0;
    uint64_t first_scale_ = 1;  // 10 to the count of digits in the second word
    unsigned shift_ = 0;
    double divisor_ = 1.0;
    size_t unit_ = 0;  // the token and its blanks; 0: no layout learned
    bool long_ = false;
};

// Whether the token [p, p + length) is one a layout may hold: digits with at most one point, a
// digit at least, no sign, at most DecimalLayout::kLongestToken bytes. The general path's
// callers ask it of the longer tokens that short_plain_decimal leaves to them.
inline bool is_layout_token(const char *p, size_t length) {
    if (length == 0 || length > DecimalLayout::kLongestToken) return false;
    size_t points = 0;
    for (size_t k = 0; k < length; ++k) {
        const auto c = static_cast<unsigned char>(p[k]);
        if (c == '.')
            ++points;
        else if (static_cast<unsigned>(c - '0') > 9u)
            return false;
    }
    return points <= 1 && points < length;
}

}  // namespace msakit
