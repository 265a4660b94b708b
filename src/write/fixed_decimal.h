// Rows of numbers in fixed notation, byte for byte as printf's "<separator>%*.*f" writes them,
// for the distance writers' millions of values: one layout prepared once, then each row
// formatted in place with a few multiplications per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msakit {

class FixedDecimalRow {
public:
    // The layout of every value: separator (eight bytes at most), then the value with
    // `decimals` decimals (from 0 up) right-aligned in `width` characters, wider when it needs
    // more. The separator's text must outlive the object.
    FixedDecimalRow(std::string_view separator, int decimals, size_t width);

    // Appends each of values[0, count) to text in the layout.
    void append(std::string &text, const double *values, size_t count) const;

private:
    std::string_view separator_;
    std::uint64_t separator_bytes_ = 0;  // the separator as one word, for a fixed-size store
    int decimals_;
    size_t width_;
};

}  // namespace msakit
