// Every writer on a generated alignment of about 50 MB (1000 rows of 50000 columns), in MB/s
// of alignment written; writenexd on a 3000-taxon matrix (about 50 MB of text). Files go to a
// scratch folder under TMPDIR that is removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "msakit.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 50000;
constexpr int kTaxa = 3000;

// Rows of a protein-like alphabet with a gap every seventh column; names "db|id<i>|entry".
MSA *generated_alignment() {
    static const char kAlphabet[] = "ACDEFGHIKLMNPQRSTVWY";
    MSA *msa = MSAinit();
    MSAalloc(msa, kRows, kColumns, 64);
    unsigned state = 12345;
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(msa->name[i], 65, "db|id%d|entry_%d", i, i);
        for (int c = 0; c < kColumns; ++c) {
            state = state * 1103515245u + 12345u;
            msa->seq[i][c] = c % 7 == 6 ? '-' : kAlphabet[(state >> 16) % 20];
        }
    }
    return msa;
}

MSA *generated_distances() {
    MSA *msa = MSAinit();
    MSAalloc(msa, kTaxa, 0, 32);
    DISTalloc(msa);
    for (int i = 0; i < kTaxa; ++i) {
        std::snprintf(msa->name[i], 33, "taxon_%d", i);
        for (int j = 0; j < kTaxa; ++j)
            msa->dist[i][j] = i == j ? 0.0 : 0.001 * ((i * 31 + j) % 997);
    }
    return msa;
}

class Scratch {
public:
    Scratch() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/msakit-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    std::string base() const { return path_ + "/out"; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void bench_windowed(benchmark::State &state, void (*write)(MSA *, int, int, const char *)) {
    static MSA *msa = generated_alignment();
    Scratch scratch;
    const std::string base = scratch.base();
    for (auto _ : state) write(msa, 0, kColumns, base.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRows) * kColumns);
}

void BM_writea2m(benchmark::State &state) { bench_windowed(state, writea2m); }
void BM_writealn(benchmark::State &state) { bench_windowed(state, writealn); }
void BM_writephylip(benchmark::State &state) { bench_windowed(state, writephylip); }
void BM_writepsib(benchmark::State &state) { bench_windowed(state, writepsib); }
void BM_writenex(benchmark::State &state) { bench_windowed(state, writenex); }

void BM_writefasta_explode(benchmark::State &state) {
    static MSA *msa = generated_alignment();
    Scratch scratch;
    // The export writes to the current directory and traces every field on stdout.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    std::fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    for (auto _ : state) {
        writefasta_explode(msa, 2);
        std::fflush(stdout);
    }
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    close(null_fd);
    std::filesystem::current_path(previous);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRows) * kColumns);
}

void BM_writenexd(benchmark::State &state) {
    static MSA *msa = generated_distances();
    Scratch scratch;
    const std::string base = scratch.base();
    std::fflush(stdout);
    const int saved_stdout = dup(STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    for (auto _ : state) {
        writenexd(msa, base.c_str());
        std::fflush(stdout);
    }
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    close(null_fd);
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
