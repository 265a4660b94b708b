// Every writer on a generated alignment of about 50 MB (1000 rows of 50000 columns), in MB/s
// of alignment written; writenexd on a 3000-taxon matrix (about 50 MB of text). Files go to a
// scratch folder under TMPDIR that is removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "msakit.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 50000;
constexpr int kTaxa = 3000;

void bench_windowed(benchmark::State &state, void (*write)(MSA *, int, int, const char *)) {
    static MSA *msa = msakit_bench::generated_protein_alignment(kRows, kColumns);
    msakit_bench::ScratchFolder scratch;
    const std::string base = scratch.file("out");
    for (auto _ : state) write(msa, 0, kColumns, base.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRows) * kColumns);
}

void BM_writea2m(benchmark::State &state) { bench_windowed(state, writea2m); }
void BM_writealn(benchmark::State &state) { bench_windowed(state, writealn); }
void BM_writephylip(benchmark::State &state) { bench_windowed(state, writephylip); }
void BM_writepsib(benchmark::State &state) { bench_windowed(state, writepsib); }
void BM_writenex(benchmark::State &state) { bench_windowed(state, writenex); }

void BM_writefasta_explode(benchmark::State &state) {
    static MSA *msa = msakit_bench::generated_protein_alignment(kRows, kColumns);
    msakit_bench::ScratchFolder scratch;
    // The export writes to the current directory and traces every field on stdout.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    {
        msakit_bench::QuietStdout quiet;
        for (auto _ : state) writefasta_explode(msa, 2);
    }
    std::filesystem::current_path(previous);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRows) * kColumns);
}

void BM_writenexd(benchmark::State &state) {
    static MSA *msa = msakit_bench::generated_distances(kTaxa);
    msakit_bench::ScratchFolder scratch;
    const std::string base = scratch.file("out");
    {
        msakit_bench::QuietStdout quiet;
        for (auto _ : state) writenexd(msa, base.c_str());
    }
    // Measured in bytes of the file written.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(base + ".nex")));
}

}  // namespace

BENCHMARK(BM_writea2m)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_writealn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_writephylip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_writepsib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_writenex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_writefasta_explode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_writenexd)->Unit(benchmark::kMillisecond)->UseRealTime();
