// Rows of numbers in fixed notation, byte for byte as printf's "<separator>%*.*f" writes them,
// for the distance writers' millions of values: one layout prepared once, then each row
// formatted in place with a few multiplications per value.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace msakit {

class OutputFile;

class FixedDecimalRow {
public:
    // The layout of every value: separator, then the value with `decimals` decimals (from 0
    // up) right-aligned in `width` characters, wider when it needs more. The separator's text
    // must outlive the object.
    FixedDecimalRow(std::string_view separator, int decimals, size_t width);

    // Appends each of values[0, count) to text, or to out, in the layout.
    void append(std::string &text, const double *values, size_t count) const;
    void append(OutputFile &out, const double *values, size_t count) const;

    // What stands before a value of each length up to the longest the fast path writes: the
    // separator and the blanks that right-align it, copied as one run of kPrefixBytes.
    static constexpr size_t kFastValueBytes = 10;
    static constexpr size_t kPrefixBytes = 32;
    struct Prefixes {
        std::array<std::array<char, kPrefixBytes>, kFastValueBytes + 1> text{};
        std::array<unsigned char, kFastValueBytes + 1> size{};
        size_t longest = 0;
    };

private:
    std::string_view separator_;
    int decimals_;
    size_t width_;
    bool fast_;  // the decimals and the prefixes fit the fast path
    Prefixes prefixes_;
};

}  // namespace msakit
