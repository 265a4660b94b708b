// MSAseqeq at the sizes users compare: two alignments of 1,000 rows by 1,000 columns, and the
// literal all-starts walk beside it on sizes where that still finishes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "../tests/edit/literal_common_segment.h"
#include "msakit.h"

namespace {

// Rows descended from one ancestor (a tenth of the residues mutated, a tenth of the columns
// gaps), as in a real protein family: long shared runs, many near ties.
MSA *family(int rows, int columns, unsigned seed) {
    std::mt19937 ancestry(7);  // one ancestor for every alignment: the two share long runs
    static const char kResidues[] = "ACDEFGHIKLMNPQRSTVWY";
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> residue(0, 19), percent(0, 99);
    std::string ancestor;
    for (int c = 0; c < columns; ++c) ancestor += kResidues[residue(ancestry)];
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 32);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int roll = percent(rng);
            msa->seq[r][c] = roll < 10 ? '-' : roll < 20 ? kResidues[residue(rng)] : ancestor[c];
        }
    }
    return msa;
}

void BM_SeqeqFast(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    MSA *a = family(rows, columns, 1);
    MSA *b = family(rows, columns, 2);
    int s1 = 0, b1 = 0, e1 = 0, s2 = 0, b2 = 0, e2 = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MSAseqeq(a, b, &s1, &b1, &e1, &s2, &b2, &e2));
    state.counters["residues"] = 2.0 * rows * columns;
    MSAdestroy(&a);
    MSAdestroy(&b);
}
BENCHMARK(BM_SeqeqFast)
    ->Args({20, 100})
    ->Args({50, 200})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

// Every row of both alignments the same sequence: the longest run is a whole row and every
// suffix shares it with thousands of others.
void BM_SeqeqFastIdenticalRows(benchmark::State &state) {
    MSA *a = family(1, 1000, 3);
    MSA *b = MSAinit();
    MSAalloc(b, 1000, 1000, 32);
    for (int r = 0; r < 1000; ++r) std::memcpy(b->seq[r], a->seq[0], 1001);
    int s1 = 0, b1 = 0, e1 = 0, s2 = 0, b2 = 0, e2 = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MSAseqeq(b, b, &s1, &b1, &e1, &s2, &b2, &e2));
    MSAdestroy(&a);
    MSAdestroy(&b);
}
BENCHMARK(BM_SeqeqFastIdenticalRows)->Unit(benchmark::kMillisecond);

void BM_SeqeqLiteral(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    MSA *a = family(rows, columns, 1);
    MSA *b = family(rows, columns, 2);
    for (auto _ : state) benchmark::DoNotOptimize(msakit_test::literal_common_segment(a, b));
    MSAdestroy(&a);
    MSAdestroy(&b);
}
BENCHMARK(BM_SeqeqLiteral)->Args({20, 100})->Args({50, 200})->Unit(benchmark::kMillisecond);

}  // namespace
