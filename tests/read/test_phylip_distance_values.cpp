// The values of readphylipd's matrices: the word-at-a-time conversion of short plain decimals
// and of tokens of a learned layout against strtod and against the general path, on seeded
// random tokens of every form (signs, points, leading zeros, exponents, many digits,
// subnormals, bytes that make no number), and whole random matrices read back value by value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "msakit.h"
#include "read/decimal.h"
#include "read/keywords.h"
#include "read_fixture.h"
#include "support.h"

namespace {

using msakit::DecimalLayout;
using msakit::ScaledDecimal;
using msakit::short_plain_decimal;

uint64_t bits_of(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double strtod_of(const std::string &token) { return std::strtod(token.c_str(), nullptr); }

// The value the reader took before the word-at-a-time path: a plain decimal prefix that
// whitespace ends, else the decimal check and token_to_double; false for no number.
bool general_value(const std::string &token, double *value) {
    const char *begin = token.data();
    const char *end = begin + token.size();
    const size_t plain = msakit::plain_decimal_prefix(begin, end, value);
    if (plain == token.size() && plain > 0) return true;
    return msakit::decimal_token_value(token, value);
}

// Whether a token is a plain decimal: an optional '-', digits with at most one '.', a digit at
// least.
bool is_plain(const std::string &token) {
    size_t at = token.size() > 0 && token[0] == '-' ? 1 : 0;
    int digits = 0;
    int points = 0;
    for (; at < token.size(); ++at) {
        if (token[at] >= '0' && token[at] <= '9')
            ++digits;
        else if (token[at] == '.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

// Seeded random tokens of every form a value may take, and some that are none.
class TokenDraw {
public:
    explicit TokenDraw(uint32_t seed) : random_(seed) {}

    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::string digits(int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += static_cast<char>('0' + draw(0, 9));
        return text;
    }

    // A number of any form: sign, leading zeros, point, digits up to 25, exponent.
    std::string number() {
        std::string token;
        const int sign = draw(0, 5);
        if (sign == 0) token += '-';
        if (sign == 1) token += '+';
        if (draw(0, 4) == 0) token += std::string(static_cast<size_t>(draw(1, 4)), '0');
        const int form = draw(0, 3);
        const int before = form == 3 ? 0 : draw(form == 0 ? 1 : 0, draw(0, 3) == 0 ? 20 : 3);
        token += digits(before);
        if (form != 0) {
            token += '.';
            token += digits(before == 0 ? draw(1, 8) : draw(0, draw(0, 3) == 0 ? 25 : 7));
        }
        if (draw(0, 5) == 0) {
            token += draw(0, 1) == 0 ? 'e' : 'E';
            const int exponent_sign = draw(0, 2);
            if (exponent_sign == 1) token += '-';
            if (exponent_sign == 2) token += '+';
            token += std::to_string(draw(0, 3) == 0 ? draw(300, 330) : draw(0, 40));
        }
        return token;
    }

    // A short plain decimal: the common case the fast paths take.
    std::string short_plain() {
        const int length = draw(1, 8);
        std::string token = draw(0, 5) == 0 ? "-" : "";
        const int digit_bytes = length - static_cast<int>(token.size());
        if (digit_bytes <= 0) return "0";
        const int point = draw(0, 2) == 0 ? -1 : draw(0, digit_bytes - 1);
        for (int k = 0; k < digit_bytes; ++k)
            token += k == point ? '.' : static_cast<char>('0' + draw(0, 9));
        return is_plain(token) ? token : "7";
    }

    // A token that is no number, or a number run into other bytes.
    std::string broken() {
        static const std::string kBytes = "0123456789.-+eExa,;_/:\x80\xff\x01\x7f\xb0\xb9";
        std::string token;
        const int length = draw(1, 10);
        for (int k = 0; k < length; ++k)
            token += kBytes[static_cast<size_t>(draw(0, static_cast<int>(kBytes.size()) - 1))];
        return token;
    }

    // A longer plain decimal of nine to sixteen bytes, as IQ-TREE writes them ("0.2058276"):
    // the longest fifteen digits (of 16) that layouts of two words take, now and then a sign.
    std::string long_plain() {
        const int length = draw(9, 16);
        std::string token = draw(0, 7) == 0 ? "-" : "";
        const int digit_bytes = length - static_cast<int>(token.size());
        const int point = draw(0, 4) == 0 ? -1 : draw(0, digit_bytes - 1);
        for (int k = 0; k < digit_bytes; ++k)
            token += k == point ? '.' : static_cast<char>('0' + draw(0, 9));
        return token;
    }

    std::string any() {
        const int roll = draw(0, 11);
        if (roll >= 10) return long_plain();
        if (roll < 5) return short_plain();
        if (roll < 8) return number();
        return broken();
    }

    char separator() {
        static const char kSeparators[] = {' ', ' ', ' ', '\t', '\n', '\r', '\v', '\f'};
        return kSeparators[draw(0, 7)];
    }

    // Well-known hard cases: the subnormal range, the largest and smallest doubles, halfway
    // cases between doubles, values beyond the range.
    std::string hard() {
        static const char *const kHard[] = {"4.9e-324",
                                            "2.4703282292062327e-324",
                                            "2.4703282292062328e-324",
                                            "2.2250738585072011e-308",
                                            "2.2250738585072014e-308",
                                            "1.7976931348623157e308",
                                            "1.7976931348623159e308",
                                            "1e400",
                                            "-1e400",
                                            "1e-400",
                                            "9007199254740993",
                                            "9007199254740992.5",
                                            "0.1",
                                            "0.30000000000000004",
                                            "123456789012345678901234567890",
                                            "0.000000000000000000000000000001",
                                            "00000000.00000001",
                                            "-0",
                                            "-0.0",
                                            "+0.5",
                                            "5.",
                                            ".5",
                                            "-.5",
                                            "0.99999999999999999999"};
        return kHard[draw(0, static_cast<int>(sizeof kHard / sizeof kHard[0]) - 1)];
    }

private:
    std::mt19937 random_;
};

// A token placed in a buffer as a file holds it: the separator behind, then bytes up to slack
// (none, or enough for a word and more).
struct Placed {
    std::string text;
    const char *begin() const { return text.data(); }
    const char *end() const { return text.data() + text.size(); }
};

Placed place(const std::string &token, char separator, int slack) {
    Placed placed{token};
    placed.text += separator;
    for (int k = 0; k < slack; ++k) placed.text += "9 ."[k % 3];
    return placed;
}

TEST(PhylipDistanceValues, ShortPlainDecimalsAreStrtodsDoubles) {
    const uint32_t seed = msakit_test::random_seed("PhylipDistanceValues.ShortPlainDecimals");
    TokenDraw draw(seed);
    int taken = 0;
    for (int round = 0; round < 400000; ++round) {
        const int kind = draw.draw(0, 19);
        const std::string token = kind == 0   ? draw.hard()
                                  : kind < 10 ? draw.short_plain()
                                              : draw.any();
        const char separator = draw.separator();
        const int slack = draw.draw(0, 10);
        const Placed placed = place(token, separator, slack);
        ScaledDecimal number;
        const size_t length = short_plain_decimal(placed.begin(), placed.end(), &number);
        // Taken exactly when the token is a plain decimal of at most eight bytes that nine
        // readable bytes hold with its separator.
        const bool expected = is_plain(token) && token.size() <= 8 && placed.text.size() >= 9;
        ASSERT_EQ(length != 0, expected) << "token \"" << token << "\", seed " << seed;
        if (length == 0) continue;
        ++taken;
        ASSERT_EQ(length, token.size()) << token;
        double general = 0.0;
        ASSERT_TRUE(general_value(token, &general)) << token;
        ASSERT_EQ(bits_of(number.value()), bits_of(strtod_of(token))) << token;
        ASSERT_EQ(bits_of(number.value()), bits_of(general)) << token;
    }
    EXPECT_GT(taken, 100000);
}

// The layout of a token that the runs take (no sign, blanks or tabs behind) and of the blanks
// behind it, as far as 16 bytes reach, modelled apart from the word operations.
struct Layout {
    size_t length = 0;
    size_t point = std::string::npos;
    char behind = ' ';
    size_t blanks = 0;
    bool operator==(const Layout &) const = default;
};

bool layout_of(const std::string &token, const std::string &blanks, Layout *layout) {
    if (!is_plain(token) || token.size() > 15 || token[0] == '-' || blanks.empty()) return false;
    const char behind = blanks[0];
    if (behind != ' ' && behind != '\t') return false;
    size_t count = 0;
    while (count < blanks.size() && blanks[count] == behind) ++count;
    *layout = {token.size(), token.find('.'), behind, std::min(count, 16 - token.size())};
    return true;
}

// A run of blanks of a random length and kind, sometimes with another blank or a line feed in.
std::string blanks_of(TokenDraw &draw) {
    const char kinds[] = {' ', '\t', '\n'};
    const char kind = kinds[draw.draw(0, 2) == 0 ? draw.draw(1, 2) : 0];
    std::string blanks(static_cast<size_t>(draw.draw(1, draw.draw(0, 3) == 0 ? 12 : 3)), kind);
    if (draw.draw(0, 5) == 0)
        blanks[static_cast<size_t>(draw.draw(0, static_cast<int>(blanks.size()) - 1))] =
            "\t \n"[draw.draw(0, 2)];
    return blanks;
}

TEST(PhylipDistanceValues, LearnedLayoutsTakeTheirTokensOnly) {
    const uint32_t seed = msakit_test::random_seed("PhylipDistanceValues.LearnedLayouts");
    TokenDraw draw(seed);
    int taken = 0;
    for (int round = 0; round < 200000; ++round) {
        // A layout learned from one plain token (short, as short_plain_decimal takes it, or
        // longer, as the general path hands it over) and the blanks behind it...
        const std::string first = draw.draw(0, 2) == 0 ? draw.long_plain() : draw.short_plain();
        const std::string first_blanks = blanks_of(draw);
        const std::string learned_from = first + first_blanks + "9" + std::string(16, '5');
        ScaledDecimal number;
        ASSERT_EQ(short_plain_decimal(learned_from.data(),
                                      learned_from.data() + learned_from.size(), &number),
                  first.size() <= 8 ? first.size() : 0);
        ASSERT_EQ(msakit::is_layout_token(first.data(), first.size()),
                  is_plain(first) && first[0] != '-' && first.size() <= 15)
            << first;
        DecimalLayout layout;
        layout.learn(learned_from.data(), first.size(), learned_from.data() + learned_from.size());
        // ...then asked about a token of the same shape with other digits, or any token, with
        // the same blanks or others behind it.
        std::string token = draw.draw(0, 1) == 0 ? first : draw.any();
        // Digits changed, and now and then a byte changed to one next to a digit or a point.
        static const std::string kNear = "/:-.+\xb0\xb9";
        for (char &c : token) {
            if (c >= '0' && c <= '9' && draw.draw(0, 1) == 0)
                c = static_cast<char>('0' + draw.draw(0, 9));
            if (draw.draw(0, 30) == 0)
                c = kNear[static_cast<size_t>(draw.draw(0, static_cast<int>(kNear.size()) - 1))];
        }
        const std::string blanks = draw.draw(0, 2) == 0 ? blanks_of(draw) : first_blanks;
        const std::string text =
            token + blanks + "7" + std::string(static_cast<size_t>(draw.draw(0, 16)), '3');
        const char *p = text.data();
        double value = 0.0;
        const int run = layout.read_run(&p, text.data() + text.size(), &value, 1);
        Layout learned;
        Layout seen;
        const bool expected = layout_of(first, first_blanks, &learned) &&
                              layout_of(token, blanks, &seen) && seen.length == learned.length &&
                              seen.point == learned.point && seen.behind == learned.behind &&
                              seen.blanks >= learned.blanks &&
                              text.size() >= (learned.length + learned.blanks <= 8 ? 8u : 16u);
        ASSERT_EQ(run == 1, expected)
            << "learned \"" << first << "\" + " << first_blanks.size() << " blanks, read \""
            << token << "\" + " << blanks.size() << " blanks, seed " << seed;
        if (run == 0) {
            ASSERT_EQ(p, text.data());
            continue;
        }
        ++taken;
        ASSERT_EQ(static_cast<size_t>(p - text.data()), token.size() + learned.blanks);
        ASSERT_EQ(bits_of(value), bits_of(strtod_of(token))) << token;
    }
    EXPECT_GT(taken, 20000);
}

// A run stops at its limit, at a token of another layout and where fewer bytes remain than the
// word or two words a token and its blanks take.
TEST(PhylipDistanceValues, RunsStopWhereTheLayoutEnds) {
    const std::string text = "0.25 0.50 0.75 1.2 0.5000 0.125 0.375 0.625 0.875";
    const char *end = text.data() + text.size();
    DecimalLayout layout;
    layout.learn(text.data(), 4, end);
    double values[8] = {};
    const char *p = text.data();
    EXPECT_EQ(layout.read_run(&p, end, values, 2), 2);
    EXPECT_EQ(p - text.data(), 10);
    EXPECT_EQ(layout.read_run(&p, end, values + 2, 8), 1);  // "1.2" breaks the layout
    EXPECT_EQ(std::string(p, 3), "1.2");
    EXPECT_EQ(values[0], 0.25);
    EXPECT_EQ(values[1], 0.5);
    EXPECT_EQ(values[2], 0.75);
    p = text.data() + text.find("0.125");
    EXPECT_EQ(layout.read_run(&p, end, nullptr, 8), 0);  // another number of digits
    layout.learn(p, 5, end);
    EXPECT_EQ(layout.read_run(&p, end, values, 8), 3);  // "0.875" lies within the last word
    EXPECT_EQ(std::string(p), "0.875");
    // IQ-TREE's nine-byte values and one blank take two words, and so do fifteen digits with
    // the point in the second word.
    const std::string iqtree = "0.2058276 0.1715359 12.34567 0.2795065";
    const char *iqtree_end = iqtree.data() + iqtree.size();
    layout.learn(iqtree.data(), 9, iqtree_end);
    p = iqtree.data();
    EXPECT_EQ(layout.read_run(&p, iqtree_end, values, 8), 2);
    EXPECT_EQ(std::string(p, 8), "12.34567");
    EXPECT_EQ(values[0], 0.2058276);
    EXPECT_EQ(values[1], 0.1715359);
    const std::string wide = "123456789012.34 987654321098.76 0.5";
    const char *wide_end = wide.data() + wide.size();
    layout.learn(wide.data(), 15, wide_end);
    p = wide.data();
    EXPECT_EQ(layout.read_run(&p, wide_end, values, 8), 2);
    EXPECT_EQ(values[0], 123456789012.34);
    EXPECT_EQ(values[1], 987654321098.76);
    layout.learn(wide.data(), 16, wide_end);  // sixteen bytes keep the layout learned before
    p = wide.data();
    EXPECT_EQ(layout.read_run(&p, wide_end, values, 1), 1);
    // PHYLIP's eight-byte values and two blanks take two words.
    const std::string phylip = "0.123456  0.234567  0.345678";
    const char *phylip_end = phylip.data() + phylip.size();
    layout.learn(phylip.data(), 8, phylip_end);
    p = phylip.data();
    EXPECT_EQ(layout.read_run(&p, phylip_end, values, 8), 2);
    EXPECT_EQ(std::string(p), "0.345678");
    EXPECT_EQ(values[1], 0.234567);
}

// Random square matrices of tokens of every form the reader accepts, blanks and tabs between
// them, rows wrapped onto indented lines, the file ending with or without a line feed: each
// value is the double strtod gives for its token.
TEST(PhylipDistanceValues, EveryAcceptedTokenReadsAsStrtod) {
    const uint32_t seed = msakit_test::random_seed("PhylipDistanceValues.EveryAcceptedToken");
    TokenDraw draw(seed);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        const int n = draw.draw(1, 12);
        std::vector<std::vector<std::string>> tokens(static_cast<size_t>(n));
        std::string text = std::to_string(n) + "\n";
        // Mostly one layout (short values, or a long one of nine to fifteen bytes), or every
        // form.
        const int row_style = draw.draw(0, 3);
        const int long_length = draw.draw(9, 15);
        const int long_point = draw.draw(-1, long_length - 1);
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%-10s", ("t" + std::to_string(i)).c_str());
            text += name;
            for (int j = 0; j < n; ++j) {
                std::string token;
                do {
                    const int roll = draw.draw(0, 9);
                    token.clear();
                    for (int k = 0; row_style == 3 && k < long_length; ++k)
                        token += k == long_point ? '.' : static_cast<char>('0' + draw.draw(0, 9));
                    if (row_style != 3)
                        token = row_style == 0 ? draw.short_plain()
                                : roll == 0    ? draw.hard()
                                : roll < 4     ? draw.number()
                                               : draw.short_plain();
                } while (!msakit::is_decimal_number(token));
                tokens[static_cast<size_t>(i)].push_back(token);
                const int gap = draw.draw(0, 9);
                text += gap == 0 ? "\t" : gap == 1 ? "  " : gap == 2 && j > 0 ? "\n  " : " ";
                text += token;
            }
            if (i + 1 < n || draw.draw(0, 1) == 0) text += "\n";
        }
        msakit_test::ReadResult read(readphylipd, text);
        ASSERT_EQ(read->seqnum, n) << text;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const std::string &token = tokens[static_cast<size_t>(i)][static_cast<size_t>(j)];
                ASSERT_EQ(bits_of(read->dist[i][j]), bits_of(strtod_of(token)))
                    << "row " << i << " column " << j << " token \"" << token << "\"\n"
                    << text;
            }
    }
}

}  // namespace
