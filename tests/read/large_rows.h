// A random alignment large enough for the readers to hand its rows' fresh pages out on several
// threads, and the check that a file laid out from it loads the same record whatever the
// number of threads (MSAKIT_THREADS 1, 2 and 8).
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "read_fixture.h"
#include "support.h"

namespace msakit_test {

// 900 rows of 20,000 residues: 18 MB of rows, past the 16 MiB from which pages go out on
// threads.
struct LargeRows {
    std::vector<std::string> names;
    std::vector<std::string> rows;
};
inline LargeRows large_rows(unsigned seed) {
    std::mt19937 random(seed);
    LargeRows large;
    for (int r = 0; r < 900; ++r) {
        large.names.push_back("row_" + std::to_string(r));
        std::string row(20000, 'A');
        for (char &c : row) c = "ACGT"[random() % 4];
        large.rows.push_back(row);
    }
    return large;
}

// Lays the rows out in blocks of `width` columns: line(name, residues) is one row line, and
// between(first_column) comes before every block.
template <class Line, class Between>
std::string in_blocks(const LargeRows &large, size_t width, Line line, Between between) {
    std::string text;
    for (size_t at = 0; at < large.rows[0].size(); at += width) {
        text += between(at);
        for (size_t r = 0; r < large.rows.size(); ++r)
            text += line(large.names[r], large.rows[r].substr(at, width));
    }
    return text;
}

inline void expect_same_rows_on_any_threads(Reader reader, const std::string &text,
                                            const LargeRows &large) {
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const ThreadSetting setting(threads);
        const ReadResult msa(reader, text);
        EXPECT_EQ(msa->seqlen, static_cast<int>(large.rows[0].size()));
        EXPECT_TRUE(msa.names() == large.names);
        EXPECT_TRUE(msa.rows() == large.rows);
    }
}

}  // namespace msakit_test
