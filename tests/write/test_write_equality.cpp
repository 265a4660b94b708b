// The writers that build their lines in place, against plain character-by-character writers kept
// here: random records of odd shapes (rows ending early or holding only gaps, deleted rows,
// names of every width with blanks, windows across block edges, empty records). Also the fast
// fixed notation against printf and the word-at-a-time gap test against a byte loop. Every
// random case prints its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "edit/checksum.h"
#include "msakit.h"
#include "write/aligned_rows.h"
#include "write/output.h"
#include "write_support.h"

namespace {

bool is_gap(char c) { return c == '-' || c == '?' || c == '.'; }

// The marking, row selection and whole-name field of every windowed writer, one byte at a time.
struct Plain {
    MSA *msa;
    std::vector<int> marks;
    std::vector<long long> lengths;  // measured once: the large records have long rows

    Plain(MSA *record, int start, long long end) : msa(record) {
        for (int i = 0; i < msa->seqnum; ++i) {
            long long l = start;
            while (l < end && msa->seq[i][l] != '\0' && is_gap(msa->seq[i][l])) ++l;
            marks.push_back(l >= end ? 1 : 0);
            lengths.push_back(static_cast<long long>(std::strlen(msa->seq[i])));
        }
    }
    bool written(int j, bool deleted_counts = true) const {
        return marks[static_cast<size_t>(j)] != 1 && (!deleted_counts || msa->deleted[j] != 1);
    }
    long long length(int j) const { return lengths[static_cast<size_t>(j)]; }
};

std::string name_line(const MSA *msa, int j) { return ">" + std::string(msa->name[j]) + "\n"; }

// Cutting the window as the block and aligned writers do: to the columns after start, and for
// the aligned writers never below 0.
int cut(const MSA *msa, int start, int len, bool at_least_zero) {
    if (msa->seqlen - start < len) len = msa->seqlen - start;
    return at_least_zero && len < 0 ? 0 : len;
}

std::string plain_a2m(MSA *msa, int start, int len) {
    const Plain plain(msa, start, static_cast<long long>(start) + len);
    std::string out;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!plain.written(j)) continue;
        out += name_line(msa, j);
        int counter = 0;
        for (long long l = start;
             l < static_cast<long long>(start) + len && l < msa->seqlen && msa->seq[j][l] != '\0';
             ++l) {
            out += msa->seq[j][l];
            if (++counter == 59) {
                out += '\n';
                counter = 0;
            }
        }
        out += '\n';
    }
    return out + '\n';
}

struct PlainLayout {
    size_t width;
    std::string after;
    bool every_block;
    bool clustal;
    bool psib;
};

std::string plain_blocks(MSA *msa, int start, int len, const PlainLayout &layout) {
    len = cut(msa, start, len, false);
    Plain plain(msa, start, static_cast<long long>(start) + len);
    std::string out = layout.clustal ? "CLUSTAL W (1.83) multiple sequence alignment\n\n\n" : "";
    size_t width = layout.width;
    int rows = 0;
    for (int j = 0; j < msa->seqnum; ++j) {
        const bool written =
            layout.psib ? plain.marks[static_cast<size_t>(j)] != 1 : plain.written(j);
        if (!written) plain.marks[static_cast<size_t>(j)] = 1;
        if (!written) continue;
        ++rows;
        width = std::max(width, std::strlen(msa->name[j]));
    }
    if (!layout.clustal && !layout.psib)
        out += std::to_string(rows) + " " + std::to_string(len) + "\n";
    for (int b = 0; b < len / 60 + 1; ++b) {
        const long long c0 = start + 60LL * b;
        for (int j = 0; j < msa->seqnum; ++j) {
            if (plain.marks[static_cast<size_t>(j)] == 1) continue;
            const long long row_end = plain.length(j);
            if (layout.clustal && row_end <= c0) {
                out += '\n';
                break;
            }
            if (layout.every_block || b == 0) {
                std::string name = msa->name[j];
                for (char &c : name) c = std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
                out += name + std::string(width - name.size(), ' ') + layout.after;
            }
            long long c = c0;
            for (; c < c0 + 60 && c < static_cast<long long>(start) + len && c < row_end; ++c)
                out += msa->seq[j][c];
            if (layout.clustal && c < c0 + 60 && c < static_cast<long long>(start) + len)
                out += '\n';
            out += '\n';
        }
        out += '\n';
    }
    if (!layout.psib) out += '\n';
    return out;
}

std::string plain_fasta(MSA *msa, int start, int len, int width) {
    len = cut(msa, start, len, true);
    const Plain plain(msa, start, static_cast<long long>(start) + len);
    std::string out;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!plain.written(j)) continue;
        out += name_line(msa, j);
        for (int k = 0; k < len; ++k) {
            out += start + k < plain.length(j) ? msa->seq[j][start + k] : '-';
            if (width > 0 && (k + 1) % width == 0) out += '\n';
        }
        if (width == 0 ? len > 0 : len % width != 0) out += '\n';
    }
    return out;
}

std::string plain_stockholm(MSA *msa, int start, int len) {
    len = cut(msa, start, len, true);
    const Plain plain(msa, start, static_cast<long long>(start) + len);
    size_t width = 0;
    for (int j = 0; j < msa->seqnum; ++j)
        if (plain.written(j)) width = std::max(width, std::strlen(msa->name[j]));
    std::string out = "# STOCKHOLM 1.0\n\n";
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!plain.written(j)) continue;
        std::string name = msa->name[j];
        for (char &c : name) c = std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
        out += name + std::string(width + 1 - name.size(), ' ');
        for (int k = start; k < start + len; ++k) out += k < plain.length(j) ? msa->seq[j][k] : '-';
        out += '\n';
    }
    return out + "//\n";
}

// MSF one byte at a time: the window padded with '.' for the checksums, gaps as '.', names as
// one word in a field as wide as the longest, blocks of 50 in groups of ten under their column
// numbers. The header names the memory buffer as msakit_write_memory's default name.
std::string plain_msf(MSA *msa, int start, int len) {
    len = cut(msa, start, len, true);
    const Plain plain(msa, start, static_cast<long long>(start) + len);
    std::vector<std::string> windows(static_cast<size_t>(msa->seqnum));
    long long total = 0, letters = 0, nucleotides = 0;
    std::vector<int> checks(static_cast<size_t>(msa->seqnum));
    size_t width = 0;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!plain.written(j)) continue;
        std::string &window = windows[static_cast<size_t>(j)];
        for (int k = start; k < start + len; ++k)
            window += k < plain.length(j) ? msa->seq[j][k] : '.';
        checks[static_cast<size_t>(j)] =
            msakit::gcg_msf_checksum(window.data(), static_cast<int>(window.size()));
        total += checks[static_cast<size_t>(j)];
        for (char c : window) {
            if (!std::isalpha(static_cast<unsigned char>(c))) continue;
            ++letters;
            nucleotides +=
                std::strchr("ACGTUN", std::toupper(static_cast<unsigned char>(c))) != nullptr;
        }
        for (char &c : window) c = c == '-' ? '.' : c;
        width = std::max(width, std::strlen(msa->name[j]));
    }
    const bool nucleotide = letters > 0 && nucleotides * 5 >= letters * 4;
    std::string out =
        nucleotide ? "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n" : "!!AA_MULTIPLE_ALIGNMENT 1.0\n\n";
    out += " <memory> MSF: " + std::to_string(len) + " Type: " + (nucleotide ? "N" : "P") +
           " Check: " + std::to_string(total % 10000) + " ..\n\n";
    const auto field = [&](int j) {
        std::string name = msa->name[j];
        for (char &c : name) c = std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
        return name + std::string(width > name.size() ? width - name.size() : 0, ' ');
    };
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!plain.written(j)) continue;
        out += " Name: " + field(j) + " Len: " + std::to_string(len) +
               " Check: " + std::to_string(checks[static_cast<size_t>(j)]) + " Weight: 1.00\n";
    }
    out += "\n//\n";
    for (int block = 0; block < len; block += 50) {
        const int n = std::min(50, len - block);
        const std::string left = std::to_string(block + 1);
        out += "\n" + std::string(width + 2, ' ') + left;
        if (n > 1) {
            const std::string right = std::to_string(block + n);
            const long long room =
                n + (n - 1) / 10 - static_cast<long long>(left.size() + right.size());
            out += std::string(static_cast<size_t>(std::max(room, 1LL)), ' ') + right;
        }
        out += '\n';
        for (int j = 0; j < msa->seqnum; ++j) {
            if (!plain.written(j)) continue;
            out += field(j) + "  ";
            for (int k = block; k < block + n; ++k) {
                if (k != block && (k - block) % 10 == 0) out += ' ';
                out += windows[static_cast<size_t>(j)][static_cast<size_t>(k)];
            }
            out += '\n';
        }
    }
    return out;
}

// How often a row of an odd record ends early, holds only gaps, is deleted: one in so many
// (0: never, and no random number is drawn for it).
struct OddRows {
    int ends_early;
    int gaps_only;
    int deleted;
};

// Fills every row of msa (allocated with its seqlen columns and names of 48) from random: names
// of 0 to 40 characters with blanks, and rows of `alphabet` shaped as `odd` says.
void fill_odd_rows(MSA *msa, std::mt19937 &random, const std::string &alphabet, OddRows odd) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int columns = msa->seqlen;
    for (int i = 0; i < msa->seqnum; ++i) {
        const int name_length = pick(5) == 0 ? pick(41) : pick(22);
        for (int k = 0; k < name_length; ++k) msa->name[i][k] = "ab_c|x9 Z\t"[pick(10)];
        msa->name[i][name_length] = '\0';
        const int length =
            odd.ends_early != 0 && pick(odd.ends_early) == 0 ? pick(columns + 1) : columns;
        const bool gaps_only = pick(odd.gaps_only) == 0;
        for (int c = 0; c < length; ++c)
            msa->seq[i][c] =
                gaps_only ? '-'
                          : alphabet[static_cast<size_t>(pick(static_cast<int>(alphabet.size())))];
        msa->seq[i][length] = '\0';
        msa->deleted[i] = pick(odd.deleted) == 0 ? 1 : 0;
    }
}

// A record of odd shape: 0 to 11 rows, names of 0 to 40 characters with blanks, rows that end
// early, rows of gaps only, some rows deleted.
// wide: up to 1,200 columns and every row full length, so that windows of many full blocks
// that every row fills (written a group of blocks at a time) come up often.
MSA *odd_record(std::mt19937 &random, bool wide = false) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int rows = pick(12);
    const int columns = wide ? pick(1200) : pick(3) == 0 ? pick(130) : pick(400);
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 48);
    static const char *const kAlphabets[] = {"ACGT-", "ACGTN-?.", "acdefghiklmnpqrstvwy-.",
                                             "--?.A"};
    const std::string alphabet = kAlphabets[pick(4)];
    fill_odd_rows(msa, random, alphabet, {wide ? 0 : 4, 5, 6});
    return msa;
}

// A record too large for one thread: 150 to 180 rows of 40,000 to 50,000 columns (5 to 9 MB of
// any writer's output), with the odd rows of odd_record: rows that end early, rows of gaps
// only, deleted rows, names with blanks.
MSA *large_odd_record(std::mt19937 &random) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int rows = 150 + pick(31);
    const int columns = 40000 + pick(10001);
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 48);
    const std::string alphabet = pick(2) == 0 ? "ACGT-" : "acdefghiklmnpqrstvwy-.";
    fill_odd_rows(msa, random, alphabet, {8, 12, 10});
    return msa;
}

// A record of many short rows: 50,000 to 60,000 rows of 150 to 250 columns, whose blocks (about
// 4 MB of CLUSTAL each) are cut into runs of rows and whose name fields are made line by line;
// rows that end early are rare, so that CLUSTAL's block ends at a row deep inside the block.
// Without blanks_in_names, every blank of a name is made 'q'.
MSA *many_rows_record(std::mt19937 &random, bool blanks_in_names) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int rows = 50000 + pick(10001);
    const int columns = 150 + pick(101);
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 48);
    fill_odd_rows(msa, random, "ACGT-", {20000, 12, 10});
    for (int i = 0; !blanks_in_names && i < rows; ++i)
        for (char *c = msa->name[i]; *c != '\0'; ++c)
            if (std::isspace(static_cast<unsigned char>(*c))) *c = 'q';
    return msa;
}

// What each writer wrote of msa's window, and what the plain writers write of it.
struct Outputs {
    std::vector<std::string> of_writers;
};

const char *const kPlainWriters[] = {"writea2m",   "writealn", "writephylip", "writestockholm",
                                     "writefasta", "writemsf", "writepsib"};

Outputs written_outputs(MSA *msa, int start, int len, int width) {
    const std::vector<int> deleted = msakit_test::flags(msa->deleted, msa->seqnum);
    Outputs out;
    out.of_writers.push_back(msakit_test::written(writea2m, ".a2m", msa, start, len));
    out.of_writers.push_back(msakit_test::written(writealn, ".aln", msa, start, len));
    out.of_writers.push_back(msakit_test::written(writephylip, ".phy", msa, start, len));
    out.of_writers.push_back(msakit_test::written(writestockholm, ".sto", msa, start, len));
    {
        msakit_test::ScratchDir dir;
        const std::string base = dir.file("out");
        writefasta(msa, start, len, width, base.c_str());
        out.of_writers.push_back(msakit_test::read_file(base + ".fasta"));
    }
    {
        msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
        options.start = start;
        options.len = len;
        char *data = nullptr;
        size_t size = 0;
        EXPECT_EQ(msakit_write_memory(msa, "msf", &options, &data, &size, nullptr), MSAKIT_OK);
        out.of_writers.emplace_back(data == nullptr ? "" : std::string(data, size));
        MyFree(data);
    }
    out.of_writers.push_back(msakit_test::written(writepsib, ".psib", msa, start, len));
    // writepsib leaves its marks in deleted.
    for (int i = 0; i < msa->seqnum; ++i) msa->deleted[i] = deleted[static_cast<size_t>(i)];
    return out;
}

Outputs plain_outputs(MSA *msa, int start, int len, int width) {
    const PlainLayout clustal = {16, "      ", true, true, false};
    const PlainLayout phylip = {20, " ", false, false, false};
    const PlainLayout psib = {30, "      ", true, false, true};
    Outputs out;
    out.of_writers = {plain_a2m(msa, start, len), plain_blocks(msa, start, len, clustal),
                      plain_blocks(msa, start, len, phylip), plain_stockholm(msa, start, len),
                      plain_fasta(msa, start, len, width),
                      // A negative len stands for the rest of the alignment in the write calls.
                      plain_msf(msa, start, len < 0 ? msa->seqlen - start : len),
                      plain_blocks(msa, start, len, psib)};
    return out;
}

void expect_same(const Outputs &got, const Outputs &expected) {
    for (size_t k = 0; k < std::size(kPlainWriters); ++k) {
        EXPECT_TRUE(got.of_writers[k] == expected.of_writers[k])
            << kPlainWriters[k] << ": " << got.of_writers[k].size() << " bytes written, "
            << expected.of_writers[k].size() << " expected";
    }
}

TEST(WriterEquality, RandomRecordsMatchThePlainWriters) {
    for (unsigned seed = 1; seed <= 450; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const bool wide = seed > 300;
        MSA *msa = odd_record(random, wide);
        const int start = msa->seqlen == 0 ? 0 : static_cast<int>(random() % (msa->seqlen + 1));
        // Windows ending inside, at and past block edges, and empty or negative ones.
        const int len = static_cast<int>(random() % (wide ? 1300 : 200)) - 20;
        const int width = static_cast<int>(random() % 75);
        expect_same(written_outputs(msa, start, len, width), plain_outputs(msa, start, len, width));
        MSAdestroy(&msa);
    }
}

// The window of msa written on 1, 2, 3 and 8 threads: the bytes of the plain writers each time
// (writer large_writer, of kPlainWriters, writes more than 4 MB of it), and NEXUS, which has no
// plain writer here, the same bytes as on one thread.
void expect_same_on_any_threads(MSA *msa, int start, int len, int width, size_t large_writer) {
    const Outputs expected = plain_outputs(msa, start, len, width);
    EXPECT_GT(expected.of_writers[large_writer].size(), size_t{4} << 20)
        << kPlainWriters[large_writer];
    std::string nexus_on_one;
    for (const char *threads : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + threads);
        const msakit_test::ThreadSetting setting(threads);
        expect_same(written_outputs(msa, start, len, width), expected);
        const std::string nexus = msakit_test::written(writenex, ".nex", msa, start, len);
        if (nexus_on_one.empty()) nexus_on_one = nexus;
        EXPECT_TRUE(nexus == nexus_on_one) << "writenex";
    }
}

// Outputs above 4 MB are formatted in pieces on several threads: the same bytes as the plain
// writers on any number of them, windows starting and ending inside blocks and rows included.
TEST(WriterEquality, LargeRecordsMatchOnAnyNumberOfThreads) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        MSA *msa = large_odd_record(random);
        const int start = static_cast<int>(random() % 200);
        // Seed 5 runs past the end; the others end inside a block.
        const int len =
            seed == 5 ? msa->seqlen : msa->seqlen - start - static_cast<int>(random() % 100);
        const int width = seed % 2 == 0 ? 0 : 1 + static_cast<int>(random() % 80);
        expect_same_on_any_threads(msa, start, len, width, 0);
        MSAdestroy(&msa);
    }
}

// Many short rows: blocks larger than a piece are cut into runs of rows, formatted apart; the
// same bytes as the plain writers on any number of threads, windows inside blocks.
TEST(WriterEquality, ManyRowsMatchOnAnyNumberOfThreads) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        MSA *msa = many_rows_record(random, seed == 1);
        const int start = 1 + static_cast<int>(random() % 50);
        const int len = msa->seqlen - start - static_cast<int>(random() % 30);
        expect_same_on_any_threads(msa, start, len, 0, 2);  // PHYLIP
        MSAdestroy(&msa);
    }
}

TEST(WriterEquality, FixedNotationIsPrintfs) {
    std::mt19937_64 random(7);
    std::vector<double> values = {0.0,     -0.0,     1.0 / 64, -1.0 / 64, 0.5,   2.5,
                                  1e-7,    -1e-9,    0.125,    0.000005,  1e15,  4.4e15,
                                  4.6e15,  1e300,    -1e300,   123.45675, 0.1,   9.999995,
                                  99999.5, 0.999999, 1e-300,   5e-324,    2.0e9, -7.25};
    for (int k = 0; k < 20000; ++k) {
        const auto bits = random();
        switch (k % 4) {
            case 0:
                values.push_back(static_cast<double>(bits % 100000000) / 1e5);
                break;
            case 1:
                values.push_back((static_cast<double>(bits % 2000000) + 0.5) / 1e6);
                break;
            case 2:
                values.push_back(-static_cast<double>(bits % 100000) / 1024.0);
                break;
            default: {
                double value;
                std::memcpy(&value, &bits, sizeof value);
                if (std::isfinite(value)) values.push_back(value);
            }
        }
    }
    for (int decimals = 0; decimals <= 10; ++decimals) {
        for (double value : values) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            char got[msakit::kFixedNotationBytes];
            const char *end = msakit::fixed_notation(got, value, decimals);
            ASSERT_NE(end, nullptr);
            ASSERT_EQ(std::string(static_cast<const char *>(got), end), expected)
                << "%." << decimals << "f of " << value;
        }
    }
    char unused[msakit::kFixedNotationBytes];
    EXPECT_EQ(msakit::fixed_notation(unused, HUGE_VAL, 5), nullptr);
    EXPECT_EQ(msakit::fixed_notation(unused, std::nan(""), 5), nullptr);
}

// Rows of values as the distance writers append them, against printf value by value: the
// distance formats' separators and widths and others, values that take the slow paths (ties,
// large magnitudes, infinities, NaNs) between ordinary ones, and rows appended behind text.
TEST(WriterEquality, FixedValuesArePrintfs) {
    const std::uint32_t seed = msakit_test::random_seed("FixedValues");
    std::mt19937_64 random(seed);
    const double edges[] = {0.0,   -0.0,     0.5,         2.5,       1e15,        4.6e15,
                            1e300, -1e300,   HUGE_VAL,    -HUGE_VAL, NAN,         5e-324,
                            0.125, 9.999995, 99999.5,     1e9,       123456789.5, -0.000005,
                            1e-7,  0.1,      12345.678905};
    struct Layout {
        const char *separator;
        int decimals;
        size_t width;
    };
    const Layout layouts[] = {{" ", 5, 10}, {"  ", 6, 0}, {"", 0, 0}, {"\t", 3, 25}, {",", 9, 4}};
    for (int round = 0; round < 2000; ++round) {
        const Layout &layout = layouts[static_cast<size_t>(round) % std::size(layouts)];
        std::vector<double> values(random() % 40);
        for (double &value : values) {
            const auto bits = random();
            switch (bits % 5) {
                case 0:
                    value = edges[(bits >> 8) % std::size(edges)];
                    break;
                case 1:
                    value = static_cast<double>((bits >> 8) % 100000000) / 1e5;
                    break;
                case 2:
                    value = -static_cast<double>((bits >> 8) % 100000) / 1024.0;
                    break;
                case 3:
                    value = (static_cast<double>((bits >> 8) % 2000000) + 0.5) / 1e6;
                    break;
                default:
                    value =
                        std::ldexp(static_cast<double>(bits >> 11), -static_cast<int>(bits % 80));
            }
        }
        std::string expected = "head";
        for (double value : values) {
            char number[512];
            std::snprintf(number, sizeof number, "%s%*.*f", layout.separator,
                          static_cast<int>(layout.width), layout.decimals, value);
            expected += number;
        }
        std::string got = "head";
        msakit::append_fixed_values(got, values.data(), values.size(), layout.separator,
                                    layout.decimals, layout.width);
        ASSERT_EQ(got, expected) << "seed " << seed << " round " << round;
    }
}

// printf's lines of both distance writers, for a matrix large enough (over 4 MB of output) to
// be formatted on several threads.
std::string plain_distances(const MSA *msa, bool nexus) {
    std::string out;
    char number[512];
    for (int i = 0; i < msa->seqnum; ++i) {
        for (int j = 0; j < (nexus ? i + 1 : msa->seqnum); ++j) {
            std::snprintf(number, sizeof number, nexus ? " %10.5f" : "  %.6f", msa->dist[i][j]);
            out += number;
        }
        out += '\n';
    }
    return out;
}

std::string without_leading_blanks(const std::string &line) {
    const size_t from = line.find_first_not_of(' ');
    return from == std::string::npos ? "" : line.substr(from);
}

// The values of every matrix line of a written file (the name and the blanks before the first
// value left out), and the same of the plain lines.
std::string matrix_values(const std::string &file, bool nexus) {
    std::string out;
    size_t at = nexus ? file.find("    matrix\n") + 11 : file.find('\n') + 1;
    while (at < file.size()) {
        const size_t end = file.find('\n', at);
        const std::string line = file.substr(at, end - at);
        at = end + 1;
        if (nexus && line == "    ;") break;
        // PHYLIP's name is a field of ten; NEXUS's a word after eight blanks.
        const size_t name_end = nexus ? line.find(' ', 8) : 10;
        out += without_leading_blanks(line.substr(name_end)) + "\n";
    }
    return out;
}

std::string plain_values(const std::string &lines) {
    std::string out;
    size_t at = 0;
    while (at < lines.size()) {
        const size_t end = lines.find('\n', at);
        out += without_leading_blanks(lines.substr(at, end - at)) + "\n";
        at = end + 1;
    }
    return out;
}

TEST(WriterEquality, DistanceMatricesOnAnyNumberOfThreads) {
    constexpr int kTaxa = 900;
    std::vector<std::string> names;
    std::vector<double> lower;
    std::mt19937 random(5);
    for (int i = 0; i < kTaxa; ++i) {
        names.push_back("t" + std::to_string(i));
        for (int j = 0; j <= i; ++j) {
            const double value = static_cast<double>(random() % 2000000) / 1e6;
            lower.push_back(j == i ? 0.0 : (random() % 9 == 0 ? -value / 64 : value));
        }
    }
    MSA *msa = msakit_test::distance_record(names, lower);
    for (const bool nexus : {true, false}) {
        const std::string expected = plain_values(plain_distances(msa, nexus));
        std::string on_one_thread;
        for (const char *threads : {"1", "3", "8"}) {
            SCOPED_TRACE(std::string(nexus ? "nexus" : "phylip") + " on " + threads + " threads");
            setenv("MSAKIT_THREADS", threads, 1);
            char *data = nullptr;
            size_t size = 0;
            ASSERT_EQ(msakit_write_memory(msa, nexus ? "nexus-distances" : "phylip-distances",
                                          nullptr, &data, &size, nullptr),
                      MSAKIT_OK);
            const std::string file(data, size);
            MyFree(data);
            EXPECT_GT(file.size(), size_t{4} << 20);
            EXPECT_EQ(matrix_values(file, nexus), expected);
            if (on_one_thread.empty()) on_one_thread = file;
            EXPECT_EQ(file, on_one_thread);
        }
    }
    unsetenv("MSAKIT_THREADS");
    MSAdestroy(&msa);
}

TEST(WriterEquality, GapTestMatchesAByteLoop) {
    std::mt19937 random(11);
    for (int k = 0; k < 20000; ++k) {
        std::string text(random() % 40, '-');
        for (char &c : text) c = "-?.-?.-?.A\x80*\xad,/>"[random() % 16];
        if (k % 3 == 0)
            for (char &c : text) c = "-?."[random() % 3];
        bool expected = true;
        for (char c : text) expected = expected && is_gap(c);
        ASSERT_EQ(msakit::only_gaps(text.data(), text.size()), expected) << text;
    }
}

// The nucleotide counts of the data type guesses, 16 bytes a step, against a byte loop: bytes
// one case bit away from the bases and gaps (such as '@', '`', 0xc1, '\r'), lengths across the
// 4,080 bytes after which the byte lanes are added up.
TEST(WriterEquality, NucleotideCountsMatchAByteLoop) {
    std::mt19937 random(17);
    const char kBytes[] = "ACGTUNacgtun-?.@`\xc1\xe1\r\x0d\x8d\xadNn{Z";
    for (int k = 0; k < 3000; ++k) {
        const size_t length = k % 10 == 0 ? random() % 20000 : random() % 100;
        std::string text(length, 'A');
        const bool bases_only = k % 2 == 0;
        for (char &c : text) c = kBytes[random() % (bases_only ? 15 : sizeof kBytes - 1)];
        msakit::NucleotideCounts expected;
        for (const char c : text) {
            switch (c) {
                case 'A':
                case 'a':
                    ++expected.a;
                    break;
                case 'C':
                case 'c':
                    ++expected.c;
                    break;
                case 'G':
                case 'g':
                    ++expected.g;
                    break;
                case 'T':
                case 't':
                    ++expected.t;
                    break;
                case 'U':
                case 'u':
                    ++expected.u;
                    break;
                case 'N':
                case 'n':
                    ++expected.n;
                    break;
                case '-':
                case '?':
                case '.':
                    ++expected.gaps;
                    break;
                default:
                    ++expected.other;
            }
        }
        msakit::NucleotideCounts got;
        got.a = 1;  // counts are added to what is there
        msakit::count_nucleotide_text(text.data(), text.size(), got);
        --got.a;
        ASSERT_EQ(
            std::vector<long long>({got.a, got.c, got.g, got.t, got.u, got.n, got.gaps, got.other}),
            std::vector<long long>({expected.a, expected.c, expected.g, expected.t, expected.u,
                                    expected.n, expected.gaps, expected.other}))
            << "case " << k << " of " << length << " bytes";
    }
}

// The groups of ten of NEXUS and MSF lines, word at a time, against a byte loop: every length
// across a few groups, bytes next to '-' and '.' in value, '-' made '.' or kept.
TEST(WriterEquality, GroupsOfTenMatchAByteLoop) {
    std::mt19937 random(13);
    for (int k = 0; k < 20000; ++k) {
        std::string text(random() % 75, '-');
        for (char &c : text) c = "-,.-/A\x80\xad\x2d\xff-a"[random() % 12];
        for (const bool dots : {false, true}) {
            std::string expected;
            for (size_t p = 0; p < text.size(); ++p) {
                expected += dots && text[p] == '-' ? '.' : text[p];
                if (p % 10 == 9) expected += ' ';
            }
            std::string got(text.size() + text.size() / 10 + 16, '#');
            char *end = dots ? msakit::put_groups<true>(got.data(), text.data(), text.size())
                             : msakit::put_groups<false>(got.data(), text.data(), text.size());
            got.resize(static_cast<size_t>(end - got.data()));
            ASSERT_EQ(got, expected) << text << (dots ? " with dots" : "");
        }
    }
}

}  // namespace
