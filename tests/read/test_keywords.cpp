// The keyword scanners: value after the first occurrence of a key, skipping separators and
// whitespace, and what a missing key or value gives (0, the text itself, an end at the text).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msakit.h"
#include "read/keywords.h"
#include "support.h"

namespace {

struct IntCase {
    const char *text;
    const char *key;
    int value;
    int end_offset;  // where the end position lands, counted from the text; 0 means the text
};

TEST(Keywords, IntegerAfterKey) {
    const IntCase cases[] = {
        {"dimensions ntax=5 nchar=120;", "ntax", 5, 17},
        {"dimensions ntax=5 nchar=120;", "nchar", 120, 27},
        {"ntax = 5", "ntax", 5, 8},
        {"ntax==5", "ntax", 5, 7},
        {"ntax 5", "ntax", 5, 6},
        {"ntax\n=\t= 5", "ntax", 5, 10},
        {"ntax=-3", "ntax", -3, 7},
        {"ntax=+4;", "ntax", 4, 7},
        {"ntax=7;", "ntax", 7, 6},
        {"maxntax=3", "ntax", 3, 9},         // the key matches inside a longer word
        {"ntax=3 ntax=4", "ntax", 3, 6},     // the first occurrence wins
        {"NTAX=3 ntax=4", "ntax", 4, 13},    // letter case counts
        {"ntax=4294967297", "ntax", 1, 15},  // narrowed to int without a range check
        {"ntax=;", "ntax", 0, 0},
        {"ntax=x", "ntax", 0, 0},
        {"ntax=", "ntax", 0, 0},
        {"ntax=-", "ntax", 0, 0},
        {"nchar=5", "ntax", 0, 0},
        {"", "ntax", 0, 0},
    };
    for (const IntCase &c : cases) {
        std::string text = c.text;
        char *end = reinterpret_cast<char *>(1);
        EXPECT_EQ(getvali(text.data(), c.key, '=', &end), c.value) << c.text;
        EXPECT_EQ(end, text.data() + c.end_offset) << c.text;
        EXPECT_EQ(getvali(text.data(), c.key, '=', nullptr), c.value) << c.text;
        EXPECT_EQ(text, c.text);  // the scanners only read
    }
}

TEST(Keywords, SeparatorIsTheCallersChoice) {
    std::string text = "ntax::: 9 x";
    EXPECT_EQ(getvali(text.data(), "ntax", ':', nullptr), 9);
    EXPECT_EQ(getvali(text.data(), "ntax", '=', nullptr), 0);  // ':' is neither space nor '='
}

TEST(Keywords, RealAfterKey) {
    struct Case {
        const char *text;
        double value;
        int end_offset;
    };
    const Case cases[] = {
        {"dist=1.5e-3", 0.0015, 11}, {"dist = -2.25;", -2.25, 12}, {"dist=7", 7.0, 6},
        {"dist=.5x", 0.5, 7},        {"dist=;", 0.0, 0},           {"dist=", 0.0, 0},
        {"nothing here", 0.0, 0},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        char *end = nullptr;
        EXPECT_DOUBLE_EQ(getvald(text.data(), "dist", '=', &end), c.value) << c.text;
        EXPECT_EQ(end, text.data() + c.end_offset) << c.text;
    }
}

// A host that switched to a locale with a decimal comma still reads "0.25" as 0.25. The
// locale is compiled into a scratch folder with localedef (from the locales package) when the
// system has none; without localedef the test is skipped.
bool make_comma_locale(const std::string &folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        const std::string target = folder + "/de_DE.UTF-8";
        execlp("localedef", "localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // localedef may end with status 1 for warnings and still write the locale.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

TEST(Keywords, RealIgnoresTheHostLocale) {
    msakit_test::ScratchDir dir;
    const bool made = make_comma_locale(dir.path());
    const auto r = msakit_test::run_in_child([&] {
        if (made) setenv("LOCPATH", dir.path().c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr ||
            std::string(std::localeconv()->decimal_point) != ",")
            std::exit(2);
        std::string text = "dist=0.25";
        std::exit(getvald(text.data(), "dist", '=', nullptr) == 0.25 &&
                          msakit::token_to_double("1.5") == 1.5
                      ? 0
                      : 1);
    });
    if (r.exit_code == 2) GTEST_SKIP() << "no locale with a decimal comma can be made";
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Keywords, WordAfterKey) {
    struct Case {
        const char *text;
        const char *word;  // null: the text itself comes back
    };
    const Case cases[] = {
        {"triangle = upper ;", "upper"},
        {"triangle=lower;", "lower;"},  // punctuation belongs to the word
        {"triangle=both", "both"},
        {"format triangle=\n\tlower nodiagonal", "lower"},
        {"triangle=", nullptr},
        {"triangle=  \n", nullptr},
        {"no key", nullptr},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        char *word = getvals(text.data(), "triangle", '=', nullptr);
        if (c.word == nullptr) {
            EXPECT_EQ(word, text.data()) << c.text;
        } else {
            ASSERT_NE(word, text.data()) << c.text;
            EXPECT_STREQ(word, c.word) << c.text;
            std::free(word);
        }
    }
    // An empty key stands at the text's start, so the word can be the whole text.
    std::string whole = "abc";
    char *word = getvals(whole.data(), "", '=', nullptr);
    EXPECT_STREQ(word, "abc");
    std::free(word);
}

TEST(Keywords, CharacterAfterKey) {
    struct Case {
        const char *text;
        char value;
    };
    const Case cases[] = {
        {"gap=-", '-'}, {"gap = ?", '?'}, {"gap=;", ';'}, {"gap=", 0},
        {"gap= ", 0},   {"gap=\xe9", 0},  {"missing", 0}, {"datatype=dna gap=n", 'n'},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(getvalc(text.data(), "gap", '=', nullptr), c.value) << c.text;
    }
}

// A word that cannot be copied ends the process with the memory report instead of coming back
// as a missing value.
TEST(Keywords, WordWithoutMemoryIsReported) {
    if (msakit_test::built_with_asan())
        GTEST_SKIP() << "address-space limits need a build without ASan";
    const auto r = msakit_test::run_in_child([] {
        static std::string text(std::size_t{96} << 20, 'w');  // a 96 MB word
        text.replace(0, 4, "key=");
        const rlimit limit{std::size_t{160} << 20, std::size_t{160} << 20};
        setrlimit(RLIMIT_AS, &limit);
        getvals(text.data(), "key", '=', nullptr);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR: Cannot allocate memory\n"
              "\n ERROR59: could not allocate memory in function getvals(). \n\n");
}

TEST(Keywords, SharedRealConversion) {
    char *end = nullptr;
    const char text[] = " 1e2,";
    EXPECT_DOUBLE_EQ(msakit::to_double(text, &end), 100.0);
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(msakit::to_double("x", &end), 0.0);

    // The token conversion agrees with strtod, also where its fast path does not apply.
    const std::string digits = "0." + std::string(100, '1') + "e2";
    const char *tokens[] = {"0.25",  "-1e-3",  "+1.5", "0x1p3", "1.5abc",      "inf",
                            "1e999", "1e-400", "abc",  "",      digits.c_str()};
    for (const char *token : tokens)
        EXPECT_EQ(msakit::token_to_double(token), std::strtod(token, nullptr)) << token;
    EXPECT_EQ(msakit::token_to_double(std::string_view("12345", 3)), 123.0);

    // Plain decimals of every length around the 15-digit fast path, random digits from a
    // printed seed, agree bit for bit with strtod.
    const unsigned seed = msakit_test::random_seed("Keywords");
    unsigned state = seed;
    for (int i = 0; i < 20000; ++i) {
        std::string token = (i % 3 == 0) ? "-" : "";
        const int length = 1 + i % 19;
        const int point = i % (length + 1);
        for (int d = 0; d < length; ++d) {
            if (d == point) token += '.';
            state = state * 1103515245u + 12345u;
            token += static_cast<char>('0' + (state >> 16) % 10);
        }
        const double expected = std::strtod(token.c_str(), nullptr);
        const double got = msakit::token_to_double(token);
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << token << " seed " << seed;
        // With text behind it the prefix stops where strtod stops (no exponent follows here).
        const std::string followed = token + " .x;"[i % 4] + "1";
        double value = 0.0;
        const size_t taken = msakit::plain_decimal_prefix(
            followed.data(), followed.data() + followed.size(), &value);
        if (taken == 0) continue;  // more than 15 digits: the caller converts the token itself
        char *stop = nullptr;
        const double prefix = std::strtod(followed.c_str(), &stop);
        ASSERT_EQ(taken, static_cast<size_t>(stop - followed.c_str()))
            << followed << " seed " << seed;
        ASSERT_EQ(std::memcmp(&value, &prefix, sizeof value), 0) << followed << " seed " << seed;
    }
    for (const char *token :
         {"-0", "-0.0", ".5", "5.", "-.5", ".", "-", "1.2.3", "0.0000000000000000000001"})
        EXPECT_EQ(msakit::token_to_double(token), std::strtod(token, nullptr)) << token;
}

}  // namespace

namespace {

// The decimal numbers the distance readers take: a sign, digits with an optional point, an
// optional exponent; not the other forms strtod converts.
TEST(Keywords, DecimalNumbers) {
    for (const char *number : {"0", "-3", "+1.5", "12.", ".5", "1e5", "1E-2", "2.5e+10", "007"})
        EXPECT_TRUE(msakit::is_decimal_number(number)) << number;
    for (const char *other : {"", ".", "-", "+", "e5", "1e", "1e+", "1.2.3", "--1", "0x10", "0x1p3",
                              "inf", "-infinity", "nan", "1,5", "1.5;", "?"})
        EXPECT_FALSE(msakit::is_decimal_number(other)) << other;
}

// Declared counts are read as strtol reads them, and never wrapped: a count past an int is
// found but does not fit.
TEST(Keywords, DeclaredCounts) {
    struct Case {
        const char *text;
        bool found;
        bool fits;
        int value;
        const char *digits;
    };
    const Case cases[] = {
        {" 12 nchar", true, true, 12, "12"},
        {"+7;", true, true, 7, "+7"},
        {"-3", true, true, -3, "-3"},
        {"0002147483647", true, true, 2147483647, "0002147483647"},
        {"2147483648", true, false, 0, "2147483648"},
        {"4294967298", true, false, 0, "4294967298"},
        {"-99999999999999999999999", true, false, 0, "-99999999999999999999999"},
        {"x3", false, false, 0, ""},
        {"-", false, false, 0, ""},
    };
    for (const Case &c : cases) {
        const msakit::DeclaredCount count = msakit::scan_declared_count(c.text);
        EXPECT_EQ(count.found, c.found) << c.text;
        EXPECT_EQ(count.fits, c.fits) << c.text;
        EXPECT_EQ(count.value, c.value) << c.text;
        EXPECT_EQ(count.digits, c.digits) << c.text;
    }
    const msakit::DeclaredCount after =
        msakit::declared_count_after("dimensions ntax = 5;", "ntax", '=');
    EXPECT_TRUE(after.found && after.fits && after.value == 5);
    EXPECT_FALSE(msakit::declared_count_after("dimensions nchar=5;", "ntax", '=').found);
    EXPECT_EQ(msakit::count_words("  a bb\n c ", "  a bb\n c " + 10, 99), 3);
    EXPECT_EQ(msakit::count_words("a b c d", "a b c d" + 7, 2), 2);
}

}  // namespace
