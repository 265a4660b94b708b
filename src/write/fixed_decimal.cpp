// Fixed notation for rows of values: each value scaled by 10^decimals and rounded once, its
// digits taken four at a time from a table into one word, every division by a constant of the
// row's layout.
// The values this does not settle (more than eight digits, more than seven decimals, a
// separator and width over 32 characters, infinities, NaNs) go through append_fixed_values
// (write/output.h), printf's exact twin. bench/bench_write.cpp on one thread, 4,200-taxon
// NEXUS matrix (8.8 million values): 559 M instructions (744 M with the digits split in lanes
// of one word) against 1,654 M through that path.
#include "write/fixed_decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "write/output.h"

namespace msakit {

namespace {

// Values of up to eight digits (with at most seven decimals) are written from one word of
// digits; longer ones go through the exact path.
constexpr int kFastDecimalsMax = 7;
constexpr std::uint64_t kFastRoundedEnd = 100000000;

constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};

constexpr size_t kFastBytes = FixedDecimalRow::kFastValueBytes;  // a sign, 8 digits, the point
// Each value may store a run of prefix and a word of digits past its end.
constexpr size_t kSlackBytes = FixedDecimalRow::kPrefixBytes + 8;

using Prefixes = FixedDecimalRow::Prefixes;

// The four ASCII digits of every number below 10^4, the first in the lowest byte: 40 KB, which
// stays in the cache over a matrix's millions of values.
constexpr auto kFourDigits = [] {
    std::array<std::uint32_t, 10000> table{};
    for (std::uint32_t k = 0; k < 10000; ++k) {
        table[k] = (0x30U + k / 1000) | (0x30U + k / 100 % 10) << 8 | (0x30U + k / 10 % 10) << 16 |
                   (0x30U + k % 10) << 24;
    }
    return table;
}();

// The eight decimal digits of x < 10^8 in ASCII, the first in the lowest byte: two halves of
// four digits, each from the table.
static_assert(std::endian::native == std::endian::little, "digit words are stored as bytes");
inline std::uint64_t eight_digits(std::uint64_t x) {
    return kFourDigits[x / 10000] | std::uint64_t{kFourDigits[x % 10000]} << 32;
}

inline void store_word(char *p, std::uint64_t word) { std::memcpy(p, &word, sizeof word); }

// Writes one value at p (room for prefixes.longest, kFastBytes and kSlackBytes) and returns its
// end, or nullptr when the value is left to the exact path.
// Inlined into each row loop (one per destination kind), where it is the whole of the work.
template <int Decimals>
[[gnu::always_inline]] inline char *put_value(char *p, double value, const Prefixes &prefixes) {
    constexpr std::uint64_t kScale = kPowersOfTen[Decimals];
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * static_cast<double>(kScale);
    if (!(scaled < static_cast<double>(kFastRoundedEnd) - 1)) return nullptr;  // larger, or NaN
    // printf rounds the exact product |value| * 10^Decimals to an integer, ties to even;
    // scaled is that product rounded to the nearest double. Below 2^52 every k + 1/2 is a
    // double, so the product cannot lie across one from scaled: a fraction other than one half
    // rounds as the product does. At one half (a value such as 0.123455 written with five
    // decimals) the product's exact remainder, which fma gives, settles it.
    const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    const double fraction = scaled - static_cast<double>(whole);  // exact
    std::uint64_t rounded = whole + (fraction > 0.5 ? 1U : 0U);
    if (fraction == 0.5) {
        const double remainder = std::fma(magnitude, static_cast<double>(kScale), -scaled);
        rounded += remainder > 0 || (remainder == 0 && whole % 2 == 1) ? 1U : 0U;
    }
    size_t digits = 1;  // of the integer part
    for (int k = Decimals + 1; k < 8; ++k) digits += rounded >= kPowersOfTen[k] ? 1 : 0;
    const size_t negative = std::signbit(value) ? 1 : 0;  // printf writes -0.00000 too
    const size_t length =
        negative + digits + (Decimals > 0 ? static_cast<size_t>(Decimals) + 1 : 0);

    std::memcpy(p, prefixes.text[length].data(), FixedDecimalRow::kPrefixBytes);
    p += prefixes.size[length];
    *p = '-';
    p += negative;
    // The integer digits are the word's bytes before its last Decimals, leading zeros left out;
    // the decimals its last Decimals bytes.
    const std::uint64_t all = eight_digits(rounded);
    store_word(p, all >> (8 * (8 - static_cast<size_t>(Decimals) - digits)));
    p += digits;
    if constexpr (Decimals > 0) {
        *p = '.';
        store_word(p + 1, all >> (8 * (8 - Decimals)));
        p += 1 + Decimals;
    }
    return p;
}

// Where a row's values go: room made at the end and handed back filled up to a point, and the
// values the fast path leaves, appended whole. A string zeroes its room; an output file (a
// piece, or the memory destination itself) hands it out as it stands.
struct StringRoom {
    std::string &text;
    char *room(size_t count) {
        const size_t at = text.size();
        text.resize(at + count);
        return text.data() + at;
    }
    void commit(const char *end) { text.resize(static_cast<size_t>(end - text.data())); }
    void exact(const double *value, std::string_view separator, int decimals, size_t width) {
        append_fixed_values(text, value, 1, separator, decimals, width);
    }
};

struct FileRoom {
    OutputFile &out;
    char *room(size_t count) { return out.room(count); }
    void commit(const char *end) { out.commit(end); }
    void exact(const double *value, std::string_view separator, int decimals, size_t width) {
        std::string text;
        append_fixed_values(text, value, 1, separator, decimals, width);
        out.write(text.data(), text.size());
    }
};

template <int Decimals, class Room>
void append_row(Room room, const double *values, size_t count, const Prefixes &prefixes,
                std::string_view separator, size_t width) {
    const size_t slot = prefixes.longest + kFastBytes;
    char *p = room.room(count * slot + kSlackBytes);
    for (size_t k = 0; k < count; ++k) {
        char *end = put_value<Decimals>(p, values[k], prefixes);
        if (end == nullptr) {
            // The room is made again behind the value, whose length has no small bound.
            room.commit(p);
            room.exact(values + k, separator, Decimals, width);
            p = room.room((count - k - 1) * slot + kSlackBytes);
            continue;
        }
        p = end;
    }
    room.commit(p);
}

template <class Room, int... Decimals>
constexpr auto row_appenders(std::integer_sequence<int, Decimals...>) {
    using Appender =
        void (*)(Room, const double *, size_t, const Prefixes &, std::string_view, size_t);
    return std::array<Appender, sizeof...(Decimals)>{&append_row<Decimals, Room>...};
}

template <class Room>
constexpr auto kRowAppenders =
    row_appenders<Room>(std::make_integer_sequence<int, kFastDecimalsMax + 1>());

}  // namespace

FixedDecimalRow::FixedDecimalRow(std::string_view separator, int decimals, size_t width)
    : separator_(separator),
      decimals_(decimals),
      width_(width),
      fast_(decimals >= 0 && decimals <= kFastDecimalsMax &&
            separator.size() + width <= kPrefixBytes) {
    if (!fast_) return;
    for (size_t length = 1; length <= kFastValueBytes; ++length) {
        const size_t blanks = width > length ? width - length : 0;
        std::array<char, kPrefixBytes> &text = prefixes_.text[length];
        text.fill(' ');
        std::memcpy(text.data(), separator.data(), separator.size());
        prefixes_.size[length] = static_cast<unsigned char>(separator.size() + blanks);
        prefixes_.longest = std::max(prefixes_.longest, separator.size() + blanks);
    }
}

void FixedDecimalRow::append(std::string &text, const double *values, size_t count) const {
    if (!fast_) {
        append_fixed_values(text, values, count, separator_, decimals_, width_);
        return;
    }
    kRowAppenders<StringRoom>[static_cast<size_t>(decimals_)](StringRoom{text}, values, count,
                                                              prefixes_, separator_, width_);
}

void FixedDecimalRow::append(OutputFile &out, const double *values, size_t count) const {
    if (!fast_) {
        std::string text;
        append_fixed_values(text, values, count, separator_, decimals_, width_);
        out.write(text.data(), text.size());
        return;
    }
    kRowAppenders<FileRoom>[static_cast<size_t>(decimals_)](FileRoom{out}, values, count, prefixes_,
                                                            separator_, width_);
}

}  // namespace msakit
