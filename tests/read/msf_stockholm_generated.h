// The random alignments the MSF and Stockholm layout tests write out (names of 1 to 40
// characters, rows of residues and gap characters, and the rows as a reader stores them), and
// the check that the files laid out from them load those rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "read/rows.h"
#include "read_fixture.h"
#include "wide_paths.h"

namespace msakit_test {

// Runs check() with the 64-byte copies (where the CPU has them), then with the 16-byte and
// byte loops.
template <class Check>
void on_both_copies(Check check) {
    on_both_paths(msakit::allow_residue_compress, "64-byte copies where the CPU has them",
                  "16-byte and byte loops", check);
}

struct GeneratedRows {
    std::vector<std::string> names;
    std::vector<std::string> written;  // the rows as the file holds them
    std::vector<std::string> stored;   // the rows as the reader stores them: gaps as '-'
    std::string eol;                   // "\n", or "\r\n" for one file in four
};

// 1 to 12 rows of up to 400 characters from alphabet (60 rows of about 20,000 when large); the
// characters of gaps are stored as '-'. The names are told apart by a number behind them.
inline GeneratedRows generated_rows(std::mt19937 &random, bool large, const std::string &alphabet,
                                    const std::string &gaps) {
    const std::string name_chars = "ABCxyz019_|/.-";
    const size_t rows = large ? 60 : 1 + random() % 12;
    const size_t columns = large ? 20000 + random() % 100 : random() % 400;
    GeneratedRows generated;
    generated.eol = random() % 4 == 0 ? "\r\n" : "\n";
    for (size_t r = 0; r < rows; ++r) {
        std::string name(1, 'n');
        for (size_t k = random() % 40; k > 0; --k) name += name_chars[random() % name_chars.size()];
        generated.names.push_back(name + std::to_string(r));
        std::string row;
        for (size_t c = 0; c < columns; ++c) row += alphabet[random() % alphabet.size()];
        generated.written.push_back(row);
        for (const char gap : gaps) std::replace(row.begin(), row.end(), gap, '-');
        generated.stored.push_back(row);
    }
    return generated;
}

// A file laid out from generated rows, and the rows.
struct GeneratedFile {
    std::string text;
    GeneratedRows rows;
};

// Reads the files make lays out for seeds 1 to 120 (every 40th a large one, of more than 1 MB)
// and checks that they load the names and rows they were made from.
inline void expect_generated_files_load(Reader reader,
                                        GeneratedFile (*make)(std::mt19937 &, bool large)) {
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const GeneratedFile file = make(random, seed % 40 == 0);
        const ReadResult msa(reader, file.text);
        EXPECT_EQ(msa.names(), file.rows.names);
        EXPECT_EQ(msa.rows(), file.rows.stored);
        EXPECT_EQ(msa->seqlen, static_cast<int>(file.rows.stored[0].size()));
    }
}

// 9,000 rows of 600 random residues and gaps, named "r0" to "r8999": more rows than the readers
// copy in block order, so that their runs of whole blocks are copied row by row.
inline GeneratedRows many_rows(const std::string &alphabet, const std::string &gaps) {
    std::mt19937 random(9000);
    GeneratedRows generated;
    generated.eol = "\n";
    for (size_t r = 0; r < 9000; ++r) {
        generated.names.push_back("r" + std::to_string(r));
        std::string row(600, 'A');
        for (char &c : row) c = alphabet[random() % alphabet.size()];
        generated.written.push_back(row);
        for (const char gap : gaps) std::replace(row.begin(), row.end(), gap, '-');
        generated.stored.push_back(row);
    }
    return generated;
}

// Lays many rows out in blocks of 50 columns, line(row, first column, count) writing one row
// line and between(block) what comes before each block. Most blocks list every row in order;
// a few break the order the readers expect: block 3 swaps rows 100 and 101, block 5 gives row
// 17 two lines, block 7 leaves row 0 out and block 8 gives it its block-7 residues first (the
// blocks behind then start one line off where a copy of whole blocks ends).
template <class Line, class Between>
std::string many_rows_in_blocks(const GeneratedRows &rows, Line line, Between between) {
    constexpr size_t kWidth = 50;
    const size_t count = rows.names.size();
    std::string text;
    for (size_t block = 0; block * kWidth < rows.written[0].size(); ++block) {
        const size_t at = block * kWidth;
        text += between(block);
        for (size_t r = 0; r < count; ++r) {
            if (block == 7 && r == 0) continue;
            if (block == 8 && r == 0) text += line(0, at - kWidth, kWidth);
            if (block == 5 && r == 17) {
                text += line(17, at, 20) + line(17, at + 20, kWidth - 20);
                continue;
            }
            const size_t row = block == 3 && (r == 100 || r == 101) ? 201 - r : r;
            text += line(row, at, kWidth);
        }
    }
    return text;
}

// Reads text laid out from rows and checks that it loads them.
inline void expect_rows_load(Reader reader, const std::string &text, const GeneratedRows &rows) {
    const ReadResult msa(reader, text);
    EXPECT_TRUE(msa.names() == rows.names);
    EXPECT_TRUE(msa.rows() == rows.stored);
}

}  // namespace msakit_test
