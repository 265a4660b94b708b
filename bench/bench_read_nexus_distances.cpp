// Loading with readnex a generated NEXUS alignment of about 50 MB (1000 rows of 35000 columns,
// interleaved as writenex writes it), and 2000-taxon distance matrices with readphylipd (full
// square, about 30 MB) and readnexd (lower triangle, as writenexd writes it), in MB/s of file.
// The files are made once in a scratch folder under TMPDIR, removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "msakit.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 35000;
constexpr int kTaxa = 2000;

const msakit_bench::ScratchFolder &scratch() {
    static const msakit_bench::ScratchFolder folder;
    return folder;
}

std::string nexus_alignment() {
    static const std::string path = [] {
        MSA *msa = msakit_bench::generated_alignment(kRows, kColumns, "acgt", 11, "taxon_%d");
        const std::string base = scratch().file("alignment");
        writenex(msa, 0, kColumns, base.c_str());
        MSAdestroy(&msa);
        return base + ".nex";
    }();
    return path;
}

std::string nexus_distances() {
    static const std::string path = [] {
        MSA *msa = msakit_bench::generated_distances(kTaxa);
        const std::string base = scratch().file("distances");
        {
            // writenexd and readphylipd print a progress line each time.
            msakit_bench::QuietStdout quiet;
            writenexd(msa, base.c_str());
        }
        MSAdestroy(&msa);
        return base + ".nex";
    }();
    return path;
}

std::string phylip_distances() {
    static const std::string path = [] {
        MSA *msa = msakit_bench::generated_distances(kTaxa);
        const std::string file = scratch().file("distances.dist");
        std::FILE *out = std::fopen(file.c_str(), "w");
        if (out == nullptr) std::abort();
        std::fprintf(out, "%5d\n", kTaxa);
        for (int i = 0; i < kTaxa; ++i) {
            std::fprintf(out, "%-10.10s", msa->name[i]);
            for (int j = 0; j < kTaxa; ++j) std::fprintf(out, " %.5f", msa->dist[i][j]);
            std::fputc('\n', out);
        }
        std::fclose(out);
        MSAdestroy(&msa);
        return file;
    }();
    return path;
}

void bench_reader(benchmark::State &state, const std::string &path,
                  void (*read)(const char *, MSA *)) {
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    {
        msakit_bench::QuietStdout quiet;
        for (auto _ : state) {
            MSA *msa = MSAinit();
            read(path.c_str(), msa);
            benchmark::DoNotOptimize(msa->seqnum);
            MSAdestroy(&msa);
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_readnex(benchmark::State &state) { bench_reader(state, nexus_alignment(), readnex); }
void BM_readnexd(benchmark::State &state) { bench_reader(state, nexus_distances(), readnexd); }
void BM_readphylipd(benchmark::State &state) {
    bench_reader(state, phylip_distances(), readphylipd);
}

}  // namespace

BENCHMARK(BM_readnex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readnexd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readphylipd)->Unit(benchmark::kMillisecond);
