// Sizing and releasing records: the cost every reader and copy pays before it reads a byte.
#include <benchmark/benchmark.h>

#include "msakit.h"

static void BM_AllocDestroy(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    for (auto _ : state) {
        MSA *msa = MSAinit();
        MSAalloc(msa, rows, columns, 128);
        benchmark::DoNotOptimize(msa->seq);
        MSAdestroy(&msa);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows) * (columns + 2));
}
BENCHMARK(BM_AllocDestroy)->Args({10000, 10000})->Unit(benchmark::kMillisecond);
