// Eight bytes at a time: the word tests the readers' scans use to pass over plain bytes (a word
// of no interest costs a few operations instead of eight tests), and the scans built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "read/text.h"

namespace msakit {

inline constexpr uint64_t kEveryByte = 0x0101010101010101u;

inline uint64_t load_word(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Per byte of v, the high bit set where the byte is zero, and nowhere else.
inline uint64_t zero_bytes(uint64_t v) {
    constexpr uint64_t kLow = 0x7f * kEveryByte;
    return ~(((v & kLow) + kLow) | v | kLow);
}

// Nonzero when some byte of v is below 0x21 (every whitespace byte is): exact as a yes or no.
inline uint64_t has_byte_below_0x21(uint64_t v) {
    return (v - 0x21 * kEveryByte) & ~v & (0x80 * kEveryByte);
}

// Where the token starting at p ends: the first whitespace byte in [p, end), or end.
inline const char *token_end(const char *p, const char *end) {
    while (end - p >= 8 && has_byte_below_0x21(load_word(p)) == 0) p += 8;
    while (p < end && !is_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The first byte in [p, end) that is no whitespace, or end.
inline const char *skip_spaces(const char *p, const char *end) {
    while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Every `from` byte of [p, p + n) made `to`; words without one are not written.
inline void replace_bytes(char *p, size_t n, char from, char to) {
    const uint64_t pattern = static_cast<unsigned char>(from) * kEveryByte;
    size_t at = 0;
    for (; at + 8 <= n; at += 8)
        if (zero_bytes(load_word(p + at) ^ pattern) != 0)
            for (size_t k = at; k < at + 8; ++k)
                if (p[k] == from) p[k] = to;
    for (; at < n; ++at)
        if (p[at] == from) p[at] = to;
}

}  // namespace msakit
