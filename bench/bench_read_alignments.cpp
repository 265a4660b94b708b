// The alignment readers on generated files of about 50 MB (1000 rows of 50000 columns) in A2M,
// CLUSTAL, interleaved PHYLIP and MSF, in MB/s of file read; beside them the loading of the
// same bytes alone and getmsa's detection. Files go to a scratch folder under TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "msakit.h"
#include "read/text.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 50000;

// GCG MSF of the same rows: the header, then blocks of 50 columns in groups of 10.
void write_msf(const MSA *msa, const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fprintf(out,
                 "!!AA_MULTIPLE_ALIGNMENT 1.0\n\n bench.msf  MSF: %d  Type: P  Check: 0 ..\n\n",
                 msa->seqlen);
    for (int i = 0; i < msa->seqnum; ++i)
        std::fprintf(out, " Name: %-24s Len: %d  Check: 0  Weight: 1.00\n", msa->name[i],
                     msa->seqlen);
    std::fprintf(out, "\n//\n");
    for (int start = 0; start < msa->seqlen; start += 50) {
        std::fprintf(out, "\n");
        for (int i = 0; i < msa->seqnum; ++i) {
            std::fprintf(out, "%-24s", msa->name[i]);
            for (int c = start; c < start + 50 && c < msa->seqlen; c += 10)
                std::fprintf(out, " %.10s", msa->seq[i] + c);
            std::fprintf(out, "\n");
        }
    }
    if (std::fclose(out) != 0) std::abort();
}

// The four files, written once for the whole run and removed at exit.
class Files {
public:
    Files() {
        MSA *msa = msakit_bench::generated_protein_alignment(kRows, kColumns);
        const std::string base = folder_.file("aln");
        writea2m(msa, 0, kColumns, base.c_str());
        writealn(msa, 0, kColumns, base.c_str());
        writephylip(msa, 0, kColumns, base.c_str());
        write_msf(msa, base + ".msf");
        MSAdestroy(&msa);
    }
    std::string path(const char *extension) const { return folder_.file("aln") + extension; }

private:
    msakit_bench::ScratchFolder folder_;
};

const Files &files() {
    static const Files made;
    return made;
}

void bench_reader(benchmark::State &state, const char *extension,
                  void (*reader)(const char *, MSA *)) {
    const std::string path = files().path(extension);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    // readphylip writes a progress fragment per call.
    msakit_bench::QuietStdout quiet;
    for (auto _ : state) {
        MSA *msa = MSAinit();
        reader(path.c_str(), msa);
        if (msa->seqnum != kRows || msa->seqlen != kColumns) std::abort();
        MSAdestroy(&msa);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_reada2m(benchmark::State &state) { bench_reader(state, ".a2m", reada2m); }
void BM_reada2m2(benchmark::State &state) { bench_reader(state, ".a2m", reada2m2); }
void BM_readaln(benchmark::State &state) { bench_reader(state, ".aln", readaln); }
void BM_readphylip(benchmark::State &state) { bench_reader(state, ".phy", readphylip); }
void BM_readmsf(benchmark::State &state) { bench_reader(state, ".msf", readmsf); }

// getmsa on the CLUSTAL file: detection reads only the first line's bytes.
void BM_getmsa_clustal(benchmark::State &state) {
    const std::string path = files().path(".aln");
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        MSA *msa = getmsa(path.c_str());
        MSAdestroy(&msa);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The floor under every reader: the file's bytes taken into memory (mapped) and one byte of
// each page read.
void BM_load_bytes_only(benchmark::State &state) {
    const std::string path = files().path(".aln");
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        msakit::FileText text;
        if (!text.load(path.c_str(), "bench")) std::abort();
        unsigned sum = 0;
        for (size_t i = 0; i < text.size(); i += 4096)
            sum += static_cast<unsigned char>(text.data()[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(BM_reada2m)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_reada2m2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_readaln)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_readphylip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_readmsf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_getmsa_clustal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_load_bytes_only)->Unit(benchmark::kMillisecond)->UseRealTime();
