// The PHYLIP reader's one-pass judging of its readings against the reader as it stood before
// (phylip_reference.h, each reading walked on its own): seeded random files of every layout the
// reader tells apart, many of them faulty, must give the same record, or the same report.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "phylip_reference.h"
#include "read/readers.h"
#include "read/text.h"
#include "support.h"

namespace {

using ReadText = void (*)(msakit::FileText &, const char *, MSA *);

// What a reader made of input, as a child process shows it: the record's counts, names and rows
// on standard output after the progress fragment, or the report and exit status.
msakit_test::ChildResult read_text_in_child(ReadText read, const std::string &input) {
    return msakit_test::run_in_child([&] {
        msakit::FileText text;
        text.load_memory(input.data(), input.size(), "random.phy", "readphylip", nullptr);
        MSA *msa = MSAinit();
        read(text, "random.phy", msa);
        std::printf("\n%d %d %d\n", msa->seqnum, msa->seqlen, msa->maxseqlen);
        for (int i = 0; i < msa->seqnum; ++i) std::printf("%s\t%s\n", msa->name[i], msa->seq[i]);
        MSAdestroy(&msa);
    });
}

// Random PHYLIP text: interleaved or sequential rows, names relaxed (a word, then blanks) or in
// the ten-character field (padded, glued to the residues, blanks inside), repeated in some later
// blocks, residue groups split by blanks, bytes that are no residues, blank lines anywhere, CR
// LF; then, for some files, a fault: a residue too few or too many, a count off by one, text
// after the rows, a NUL byte, the file cut short, indented lines.
//
// Glued files are strict ones as PHYLIP's own programs and seqret write them, up to a dozen
// rows: names of exactly ten characters run straight into the residues, shorter ones are
// padded, some hold blanks or look like residues; the residues start at column 11 on every row,
// or after a blank, or after a few blanks on some rows.
// Seeded draws the generators below make their files from.
class SeededDraws {
protected:
    explicit SeededDraws(std::uint32_t seed) : random_(seed) {}
    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    char pick(const std::string &from) {
        return from[static_cast<size_t>(draw(0, static_cast<int>(from.size()) - 1))];
    }

private:
    std::mt19937 random_;
};

class RandomPhylip : SeededDraws {
public:
    // many_blocks: interleaved files of thousands of rows in dozens of narrow blocks, which
    // the reader takes a batch of blocks at a time, row by row; their faults lie anywhere.
    // faults_anywhere: a residue lost or gained anywhere in the file, not only at its end.
    explicit RandomPhylip(std::uint32_t seed, bool glued = false, bool many_blocks = false,
                          bool faults_anywhere = false)
        : SeededDraws(seed),
          glued_(glued),
          many_blocks_(many_blocks),
          faults_anywhere_(many_blocks || faults_anywhere) {}

    std::string next() {
        const int n = many_blocks_ ? draw(8192, 8300) : glued_ ? draw(1, 12) : draw(1, 5);
        const int columns =
            many_blocks_ ? draw(150, 250) : (draw(0, 3) == 0 ? draw(0, 12) : draw(1, 140));
        const bool sequential = draw(0, 1) == 1 && !many_blocks_;
        const bool strict = glued_ || draw(0, 2) == 0;
        const int after_field = draw(0, 2);  // glued, one blank, a few blanks on some rows
        const std::string line_end = draw(0, 3) == 0 ? "\r\n" : "\n";
        const size_t width = static_cast<size_t>(many_blocks_ ? draw(1, 3) : draw(1, 70));
        std::vector<std::string> names;
        std::vector<std::string> rows;
        for (int k = 0; k < n; ++k) {
            names.push_back(glued_ ? glued_name() : name(strict));
            std::string row;
            for (int c = 0; c < columns; ++c) row += pick("ACGTacgtNn-?.");
            rows.push_back(row);
        }
        std::string text = std::to_string(n + fault(20, 1)) + " " +
                           std::to_string(columns + fault(20, 1)) + line_end +
                           blank_lines(line_end);
        auto name_field = [&](int k) {
            const std::string &field = names[static_cast<size_t>(k)];
            if (!strict) return field + std::string(static_cast<size_t>(draw(1, 4)), ' ');
            if (!glued_ || after_field == 0) return field;
            if (after_field == 1) return field + " ";
            return field + std::string(static_cast<size_t>(draw(0, 1) * draw(1, 3)), ' ');
        };
        if (sequential) {
            const bool indented = draw(0, 3) == 0;
            for (int k = 0; k < n; ++k) {
                const std::string &row = rows[static_cast<size_t>(k)];
                text += name_field(k);
                for (size_t from = 0; from < row.size() || from == 0; from += width) {
                    if (from > 0 && indented)
                        text += std::string(static_cast<size_t>(draw(1, 6)), ' ');
                    text += residues(row.substr(from, width)) + line_end + blank_lines(line_end);
                }
            }
        } else {
            for (size_t from = 0; from < static_cast<size_t>(columns) || from == 0; from += width) {
                if (from > 0) text += blank_lines(line_end);
                for (int k = 0; k < n; ++k) {
                    if (from == 0 || draw(0, glued_ ? 9 : 3) == 0) text += name_field(k);
                    text += residues(rows[static_cast<size_t>(k)].substr(from, width)) + line_end;
                }
            }
        }
        return damaged(text, line_end);
    }

private:
    // 0, or with chance 1 in `odds` a change of up to `size` either way.
    int fault(int odds, int size) { return draw(1, odds) == 1 ? draw(-size, size) : 0; }

    std::string name(bool strict) {
        static const char *const kNames[] = {"a",     "taxon_1", "Homo sapie",      "Homo_sapie",
                                             "ACGT",  "t2 x",    "long_name_of_15", "Mus",
                                             "a-b.c?"};
        std::string name = kNames[draw(0, 8)];
        if (draw(0, 1) == 0) name += std::to_string(draw(0, 9));
        if (!strict) return name.find(' ') == std::string::npos || draw(0, 3) == 0 ? name : "n";
        // The field: ten characters, padded with blanks, or cut.
        name.resize(10, ' ');
        return name;
    }

    // A ten-character field: a name that fills it (and so is glued to its residues), one padded
    // with blanks, one with a blank inside, one of residue letters.
    std::string glued_name() {
        static const char *const kNames[] = {"taxon_",     "Homo_sapie", "Homo sapie", "ACGTACGTAC",
                                             "Mus",        "t",          "a b",        "seq0000001",
                                             "long_name_", "AC-GT"};
        std::string name = kNames[draw(0, 9)];
        if (name == "taxon_")
            name += std::to_string(draw(0, 1) == 0 ? draw(0, 99) : draw(1000, 9999));
        name.resize(10, ' ');
        return name;
    }

    std::string residues(const std::string &piece) {
        std::string text;
        for (const char c : piece) {
            text += c;
            const int roll = draw(0, 24);
            if (roll == 0) text += pick("0123456789*!\x80\xff\x01[");
            if (roll == 1) text += draw(0, 1) == 0 ? " " : "\t";
        }
        return text;
    }

    std::string blank_lines(const std::string &line_end) {
        std::string text;
        while (draw(0, 4) == 0) text += (draw(0, 2) == 0 ? " \t" : "") + line_end;
        return text;
    }

    std::string damaged(std::string text, const std::string &line_end) {
        switch (draw(0, 9)) {
            case 0:  // a residue lost or gained, the last one (or anywhere)
                if (const size_t at = text.find_last_of(
                        "ACGTacgtNn-?.", faults_anywhere_ ? static_cast<size_t>(draw(
                                                                0, static_cast<int>(text.size())))
                                                          : std::string::npos);
                    at != std::string::npos) {
                    if (draw(0, 1) == 0)
                        text.erase(at, 1);
                    else
                        text.insert(at, "A");
                }
                break;
            case 1:  // text after the rows
                text += draw(0, 1) == 0 ? "extra" + line_end : "  trailing ACGT" + line_end;
                break;
            case 2:  // a NUL byte
                text.insert(static_cast<size_t>(draw(0, static_cast<int>(text.size()))), 1, '\0');
                break;
            case 3:  // cut short
                text.resize(static_cast<size_t>(draw(0, static_cast<int>(text.size()))));
                break;
            case 4: {  // a line indented
                const size_t at =
                    text.find('\n', static_cast<size_t>(draw(0, static_cast<int>(text.size()))));
                if (at != std::string::npos) text.insert(at + 1, "  ");
                break;
            }
            default:
                break;
        }
        return text;
    }

    bool glued_;
    bool many_blocks_;
    bool faults_anywhere_;
};

// Reads `rounds` files of `files` with both readers; returns how many loaded, or -1 after the
// first that did not read as before.
template <class Files>
int read_as_before(Files &files, std::uint32_t seed, int rounds) {
    int loaded = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string input = files.next();
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed) +
                     ", input:\n" + input);
        const auto now = read_text_in_child(msakit::read_phylip_text, input);
        const auto before = read_text_in_child(msakit::phylip_reference::read_phylip_text, input);
        EXPECT_TRUE(now.exited);
        EXPECT_EQ(now.exit_code, before.exit_code);
        EXPECT_EQ(now.out, before.out);
        EXPECT_EQ(now.err, before.err);
        loaded += now.exit_code == 0 ? 1 : 0;
        if (testing::Test::HasFailure()) return -1;
    }
    return loaded;
}

TEST(PhylipWalk, RandomFilesReadAsBefore) {
    const std::uint32_t seed = msakit_test::random_seed("PhylipWalk.RandomFilesReadAsBefore");
    RandomPhylip files(seed);
    const int loaded = read_as_before(files, seed, 400);
    if (loaded < 0) return;
    // The table mixes files that load and files that are refused.
    EXPECT_GT(loaded, 100);
    EXPECT_LT(loaded, 380);
}

// Files of thousands of rows in dozens of blocks, whose later blocks the reader takes in
// batches, row by row, except near the rows' end: a batch must read exactly as its lines read
// one by one, repeated names, blank lines, NUL bytes and faults inside a batch included.
TEST(PhylipWalk, ManyRowFilesReadAsBefore) {
    const std::uint32_t seed = msakit_test::random_seed("PhylipWalk.ManyRowFilesReadAsBefore");
    RandomPhylip files(seed, false, true);
    const int loaded = read_as_before(files, seed, 16);
    if (loaded < 0) return;
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 16);
}

// The strict layouts that the reader guesses from the first lines (and stores in one pass when
// the guess holds), under many seeds: a guess that fails must cost passes only.
TEST(PhylipWalk, GluedStrictFilesReadAsBefore) {
    const std::uint32_t base = msakit_test::random_seed("PhylipWalk.GluedStrictFilesReadAsBefore");
    int loaded = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
        RandomPhylip files(base + k, true);
        const int seed_loaded = read_as_before(files, base + k, 60);
        if (seed_loaded < 0) return;
        loaded += seed_loaded;
    }
    EXPECT_GT(loaded, 120);
    EXPECT_LT(loaded, 460);
}

// The same strict layouts with a residue lost or gained anywhere. In the later blocks of an
// interleaved file the relaxed reading waits on the strict one, which stores, and takes its
// rows back where the two may part: a name repeated, an indented line, a row that reaches its
// length or overflows in either, a fault in the middle of a row, the lines' end.
TEST(PhylipWalk, GluedStrictFilesWithFaultsAnywhereReadAsBefore) {
    const std::uint32_t base =
        msakit_test::random_seed("PhylipWalk.GluedStrictFilesWithFaultsAnywhereReadAsBefore");
    int loaded = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
        RandomPhylip files(base + k, true, false, true);
        const int seed_loaded = read_as_before(files, base + k, 60);
        if (seed_loaded < 0) return;
        loaded += seed_loaded;
    }
    EXPECT_GT(loaded, 120);
    EXPECT_LT(loaded, 460);
}

// Files whose row lines are one word each, names standing alone on their lines and made of
// residues or not: the reader guesses sequential for them, judges the interleaved readings
// after the sequential ones, and abandons an interleaved reading once its names take more
// residues than the file holds beyond its rows. Interleaved files (that reading wins, its names
// taking exactly those residues) and sequential ones, some rows named in the strict field, a
// residue lost or gained in some.
class NamesAlonePhylip : SeededDraws {
public:
    explicit NamesAlonePhylip(std::uint32_t seed) : SeededDraws(seed) {}

    std::string next() {
        const int n = draw(1, 5);
        const int columns = draw(0, 16);
        const bool interleaved = draw(0, 1) == 0;
        std::string text = std::to_string(n) + " " + std::to_string(columns) + "\n";
        std::vector<std::string> rows;
        for (int k = 0; k < n; ++k) {
            std::string row;
            for (int c = 0; c < columns; ++c) row += pick("ACGT-?.");
            rows.push_back(row);
        }
        const size_t width = static_cast<size_t>(draw(1, 8));
        if (interleaved) {
            for (int k = 0; k < n; ++k) text += name() + "\n";
            for (size_t from = 0; from < static_cast<size_t>(columns); from += width)
                for (int k = 0; k < n; ++k) text += rows[k].substr(from, width) + "\n";
        } else {
            // Some rows start on their name line, after a strict name field that the relaxed
            // rule reads alike, or not (blanks inside, glued): the two sequential readings part
            // there, or never.
            const bool fields = draw(0, 1) == 0;
            for (int k = 0; k < n; ++k) {
                size_t from = 0;
                if (fields && draw(0, 2) != 0) {
                    static const char *const kFields[] = {"ab 12     ", "cd        ", "efghijklmn",
                                                          "x y z     ", "Homo_sapie"};
                    text += std::string(kFields[draw(0, 4)]) + rows[k].substr(0, width) + "\n";
                    from = width;
                } else {
                    text += name() + "\n";
                }
                for (; from < rows[k].size(); from += width)
                    text += rows[k].substr(from, width) + "\n";
            }
        }
        if (draw(0, 3) == 0) {
            if (const size_t at = text.find_last_of("ACGT-?.");
                at != std::string::npos && at > text.find('\n')) {
                if (draw(0, 1) == 0)
                    text.erase(at, 1);
                else
                    text.insert(at, "A");
            }
        }
        return text;
    }

private:
    std::string name() {
        static const char *const kNames[] = {"A", "CC", "ACGT", "t1", "x", "7", "Homo_sapiens"};
        return kNames[draw(0, 6)];
    }
};

TEST(PhylipWalk, NamesAloneOnTheirLinesReadAsBefore) {
    const std::uint32_t seed =
        msakit_test::random_seed("PhylipWalk.NamesAloneOnTheirLinesReadAsBefore");
    NamesAlonePhylip files(seed);
    const int loaded = read_as_before(files, seed, 300);
    if (loaded < 0) return;
    EXPECT_GT(loaded, 60);
    EXPECT_LT(loaded, 280);
}

}  // namespace
