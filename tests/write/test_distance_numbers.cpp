// The numbers of the distance writers: FixedDecimalRow against printf over millions of values
// (ties and near-ties, every magnitude, negatives, infinities, NaNs) and against the exact
// path it replaced, and both distance writers giving the same file on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "msakit.h"
#include "write/fixed_decimal.h"
#include "write/output.h"
#include "write_support.h"

namespace {

struct Layout {
    const char *separator;
    int decimals;
    size_t width;
};

// Draws values of one of several kinds, each aimed at a way fixed notation goes wrong.
class ValueSource {
public:
    explicit ValueSource(std::uint32_t seed) : random_(seed) {}

    double next(int decimals) {
        const std::uint64_t bits = random_();
        const double scale = std::pow(10.0, decimals);
        const double sign = (bits >> 63) != 0 ? -1.0 : 1.0;
        const std::uint64_t draw = bits >> 8;
        switch (bits % 9) {
            case 0:  // any bit pattern: denormals, huge values, infinities, NaNs
                return std::bit_cast<double>(random_());
            case 1:  // every magnitude a distance writer may meet, and far beyond
                return sign * std::ldexp(static_cast<double>(draw % (1ULL << 53)) / 0x1p53,
                                         static_cast<int>(draw % 120) - 50);
            case 2:  // one more decimal than written, so one value in ten is a near-tie
                return sign * static_cast<double>(draw % 1000000000) / (scale * 10.0);
            case 3: {  // an exact or nearly exact tie, a few ulps either side
                const double tie = (static_cast<double>(draw % 100000000) + 0.5) / scale;
                return sign * nudged(tie, static_cast<int>(bits % 7) - 3);
            }
            case 4:  // distances as programs compute them
                return sign * std::uniform_real_distribution<double>(0.0, 3.0)(random_);
            case 5: {  // just below a power of ten, where the integer part gains a digit
                const double power = std::pow(10.0, static_cast<int>(draw % 12));
                return sign * nudged(power - 0.5 / scale, static_cast<int>(bits % 5) - 2);
            }
            case 6: {  // around 10^8 scaled, where the digits stop fitting one word
                const double edge = (1e8 + static_cast<double>(draw % 5) - 2.5) / scale;
                return sign * nudged(edge, static_cast<int>(bits % 5) - 2);
            }
            case 7:  // odd multiples of 2^-(decimals + 1): exact ties, which printf rounds to even
                return sign * static_cast<double>(draw % 100000 * 2 + 1) /
                       std::ldexp(1.0, decimals + 1);
            default:  // around 2^52 scaled, the end of the integer path
                return sign * nudged(std::ldexp(1.0, 52) / scale, static_cast<int>(bits % 9) - 4);
        }
    }

private:
    static double nudged(double value, int ulps) {
        for (; ulps > 0; --ulps) value = std::nextafter(value, HUGE_VAL);
        for (; ulps < 0; ++ulps) value = std::nextafter(value, -HUGE_VAL);
        return value;
    }

    std::mt19937_64 random_;
};

std::string printf_row(const std::string &head, const std::vector<double> &values,
                       const Layout &layout) {
    std::string text = head;
    char number[512];
    for (double value : values) {
        std::snprintf(number, sizeof number, "%s%*.*f", layout.separator,
                      static_cast<int>(layout.width), layout.decimals, value);
        text += number;
    }
    return text;
}

}  // namespace

// The distance writers' two layouts get most of the values; every decimal count, wide fields,
// long separators, and layouts left wholly to the exact path (more than seven decimals, more
// than 32 characters of separator and field) get the rest. Rows are appended behind text, as lines
// are.
TEST(DistanceNumbers, RowsArePrintfsOverMillionsOfValues) {
    const std::uint32_t seed = msakit_test::random_seed("DistanceNumbers");
    ValueSource source(seed);
    std::vector<Layout> layouts = {{" ", 5, 10}, {"  ", 6, 0}};
    for (int decimals = 0; decimals <= 12; ++decimals) {
        layouts.push_back({"", decimals, 0});
        layouts.push_back({"\t", decimals, 25});
        layouts.push_back({"12345678", decimals, 4});
        layouts.push_back({"123456789", decimals, 40});
        layouts.push_back({"abc", decimals, 29});  // 32 characters before the longest value
        layouts.push_back({"abc", decimals, 30});  // 33: the exact path throughout
    }
    constexpr int kRowValues = 100;
    long long checked = 0;
    for (size_t l = 0; l < layouts.size(); ++l) {
        const Layout &layout = layouts[l];
        SCOPED_TRACE(std::string("separator '") + layout.separator + "' decimals " +
                     std::to_string(layout.decimals) + " width " + std::to_string(layout.width));
        const msakit::FixedDecimalRow row(layout.separator, layout.decimals, layout.width);
        // 2.5 million values for each of the writers' layouts, 20,000 for each other one.
        const int rows = l < 2 ? 50000 : 400;
        std::vector<double> values(kRowValues);
        for (int r = 0; r < rows; ++r) {
            values.resize(static_cast<size_t>(r % kRowValues) + 1);
            for (double &value : values) value = source.next(layout.decimals);
            const std::string head(static_cast<size_t>(r % 3), 'h');
            std::string got = head;
            row.append(got, values.data(), values.size());
            const std::string expected = printf_row(head, values, layout);
            if (got != expected) {
                // Find the value for the message.
                for (double value : values) {
                    std::string one;
                    row.append(one, &value, 1);
                    ASSERT_EQ(one, printf_row("", {value}, layout))
                        << "value " << std::hexfloat << value << " seed " << seed;
                }
                FAIL() << "row " << r << " seed " << seed;
            }
            // The exact path the writers used before gives the same bytes.
            if (r % 16 == 0) {
                std::string before = head;
                msakit::append_fixed_values(before, values.data(), values.size(), layout.separator,
                                            layout.decimals, layout.width);
                ASSERT_EQ(got, before) << "row " << r << " seed " << seed;
            }
            checked += static_cast<long long>(values.size());
        }
    }
    EXPECT_GT(checked, 5000000);
}

// Values whose bytes are known, so a fault shows without printf: the point, negative zero,
// rounding up into a new digit, exact ties to even, and a row of none.
TEST(DistanceNumbers, KnownSpellings) {
    struct Case {
        double value;
        const char *nexus;   // " %10.5f"
        const char *phylip;  // "  %.6f"
    };
    const Case cases[] = {
        {0.0, "    0.00000", "  0.000000"},
        {-0.0, "   -0.00000", "  -0.000000"},
        {0.25, "    0.25000", "  0.250000"},
        {-0.5, "   -0.50000", "  -0.500000"},
        {9.999996, "   10.00000", "  9.999996"},
        {99999.999999, " 100000.00000", "  99999.999999"},
        {0.000005, "    0.00001", "  0.000005"},   // 5e-6 lies above the tie
        {0.0000125, "    0.00001", "  0.000013"},  // below the tie at five decimals
        {1.0000005, "    1.00000", "  1.000001"},  // above the tie at six
        {0.125, "    0.12500", "  0.125000"},
        {12345678.9, " 12345678.90000", "  12345678.900000"},
        {-3.0e-7, "   -0.00000", "  -0.000000"},
        {0.123455, "    0.12345", "  0.123455"},   // the product is a hair below the tie
        {0.015625, "    0.01562", "  0.015625"},   // 1/64: an exact tie at five, to even
        {0.046875, "    0.04688", "  0.046875"},   // 3/64: the tie rounds up to even
        {0.0078125, "    0.00781", "  0.007812"},  // 1/128: an exact tie at six, to even
    };
    const msakit::FixedDecimalRow nexus(" ", 5, 10);
    const msakit::FixedDecimalRow phylip("  ", 6, 0);
    for (const Case &c : cases) {
        std::string text;
        nexus.append(text, &c.value, 1);
        EXPECT_EQ(text, c.nexus) << c.value;
        EXPECT_EQ(text, printf_row("", {c.value}, {" ", 5, 10}));
        text.clear();
        phylip.append(text, &c.value, 1);
        EXPECT_EQ(text, c.phylip) << c.value;
        EXPECT_EQ(text, printf_row("", {c.value}, {"  ", 6, 0}));
    }
    std::string text = "line";
    nexus.append(text, nullptr, 0);
    EXPECT_EQ(text, "line");
}

namespace {

// A random matrix whose values are mostly distances, with ties, negatives, huge values and
// non-numbers among them, so that lines of every length and every path of the formatter meet
// the cuts between the threads' pieces.
MSA *random_matrix(int taxa, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    ValueSource source(seed);
    std::vector<std::string> names;
    std::vector<double> lower;
    for (int i = 0; i < taxa; ++i) {
        names.push_back("t" + std::to_string(i) + std::string(random() % 3, 'x'));
        for (int j = 0; j <= i; ++j) {
            const std::uint64_t kind = random() % 100;
            if (j == i) {
                lower.push_back(0.0);
            } else if (kind < 90) {
                lower.push_back(static_cast<double>(random() % 3000000) / 1e6);
            } else {
                lower.push_back(source.next(kind % 2 == 0 ? 5 : 6));
            }
        }
    }
    return msakit_test::distance_record(names, lower);
}

// The whole file as printf writes it, line by line.
std::string printf_file(const MSA *msa, bool nexus) {
    std::string text;
    char piece[512];
    const int n = msa->seqnum;
    if (nexus) {
        text = "#NEXUS\n\nbegin taxa;\n    dimensions ntax=" + std::to_string(n) +
               ";\n    taxlabels\n";
        for (int i = 0; i < n; ++i) text += std::string("        ") + msa->name[i] + "\n";
        text +=
            "    ;\nend;\n\nbegin distances;\n    format\n        triangle=lower;\n    matrix\n";
    } else {
        std::snprintf(piece, sizeof piece, "%5d\n", n);
        text = piece;
    }
    for (int i = 0; i < n; ++i) {
        std::snprintf(piece, sizeof piece, nexus ? "        %-16s" : "%-10.10s", msa->name[i]);
        text += piece;
        for (int j = 0; j < (nexus ? i + 1 : n); ++j) {
            std::snprintf(piece, sizeof piece, nexus ? " %10.5f" : "  %.6f", msa->dist[i][j]);
            text += piece;
        }
        text += '\n';
    }
    if (nexus) text += "    ;\nend;\n\n";
    return text;
}

}  // namespace

// Matrices of over 4 MB of output, so that the lines are formatted on several threads: the
// file is printf's whatever MSAKIT_THREADS says.
TEST(DistanceNumbers, WritersGiveTheSameBytesOnAnyNumberOfThreads) {
    const std::uint32_t seed = msakit_test::random_seed("DistanceThreads");
    for (const int taxa : {900, 1300}) {
        MSA *msa = random_matrix(taxa, seed + static_cast<std::uint32_t>(taxa));
        for (const bool nexus : {true, false}) {
            const std::string expected = printf_file(msa, nexus);
            ASSERT_GT(expected.size(), size_t{4} << 20);
            for (const char *threads : {"1", "2", "3", "8"}) {
                SCOPED_TRACE(std::string(nexus ? "nexus" : "phylip") + ", " + std::to_string(taxa) +
                             " taxa on " + threads + " threads, seed " + std::to_string(seed));
                const msakit_test::ThreadSetting setting(threads);
                char *data = nullptr;
                size_t size = 0;
                ASSERT_EQ(msakit_write_memory(msa, nexus ? "nexus-distances" : "phylip-distances",
                                              nullptr, &data, &size, nullptr),
                          MSAKIT_OK);
                const std::string file(data, size);
                MyFree(data);
                EXPECT_TRUE(file == expected)
                    << "first difference at byte "
                    << std::mismatch(file.begin(), file.end(), expected.begin(), expected.end())
                               .first -
                           file.begin();
            }
        }
        MSAdestroy(&msa);
    }
}
