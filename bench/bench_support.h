// What the benchmarks share: generated alignments and distance matrices, a scratch folder under
// TMPDIR that is removed afterwards, standard output sent to /dev/null while the library's
// progress lines would drown the benchmark's report, and reader benchmarks on generated files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "msakit.h"

namespace msakit_bench {

// rows x columns of letters drawn from alphabet, with a '-' every gap_period-th column. Names
// come from name_format, given the row number twice ("db|id%d|entry_%d", "taxon_%d").
inline MSA *generated_alignment(int rows, int columns, const char *alphabet, int gap_period,
                                const char *name_format) {
    const std::string letters = alphabet;
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 64);
    unsigned state = 12345;
    for (int i = 0; i < rows; ++i) {
        std::snprintf(msa->name[i], 65, name_format, i, i);
        for (int c = 0; c < columns; ++c) {
            state = state * 1103515245u + 12345u;
            msa->seq[i][c] =
                c % gap_period == gap_period - 1 ? '-' : letters[(state >> 16) % letters.size()];
        }
    }
    return msa;
}

// The protein alignment most benchmarks use: a 20-letter alphabet, a gap every seventh column,
// names with three '|' fields.
inline MSA *generated_protein_alignment(int rows, int columns) {
    return generated_alignment(rows, columns, "ACDEFGHIKLMNPQRSTVWY", 7, "db|id%d|entry_%d");
}

// A symmetric taxa x taxa matrix with a zero diagonal and five-digit distances.
inline MSA *generated_distances(int taxa) {
    MSA *msa = MSAinit();
    MSAalloc(msa, taxa, 0, 32);
    DISTalloc(msa);
    for (int i = 0; i < taxa; ++i) {
        std::snprintf(msa->name[i], 33, "taxon_%d", i);
        for (int j = 0; j < taxa; ++j)
            msa->dist[i][j] = i == j ? 0.0 : 0.00001 * ((i + j) * 7919 % 99991);
    }
    return msa;
}

class ScratchFolder {
public:
    ScratchFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/msakit-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Standard output goes to /dev/null while the object lives.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0) std::abort();
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout &) = delete;
    QuietStdout &operator=(const QuietStdout &) = delete;

private:
    int saved_;
};

// Whether the 1 GB cases run too (MSAKIT_BENCH_LARGE=1).
inline bool with_large_cases() {
    const char *large = std::getenv("MSAKIT_BENCH_LARGE");
    return large != nullptr && std::string(large) == "1";
}

// Reading the file at path with read, once per iteration, in MB/s of file over wall-clock time
// (registered with real time: the work of a reader's helper threads counts); the readers'
// progress lines go to /dev/null.
inline void bench_file_reader(benchmark::State &state, const std::string &path,
                              void (*read)(const char *, MSA *)) {
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    {
        QuietStdout quiet;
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

// A benchmark that runs body on the file that make writes (and names), made when the benchmark
// first runs, so that a filtered run writes only the files it reads.
inline void register_on_file(const char *name, std::function<std::string()> make,
                             void (*body)(benchmark::State &, const std::string &,
                                          void (*)(const char *, MSA *)),
                             void (*read)(const char *, MSA *)) {
    auto path = std::make_shared<std::string>();
    benchmark::RegisterBenchmark(name,
                                 [make, body, read, path](benchmark::State &state) {
                                     if (path->empty()) *path = make();
                                     body(state, *path, read);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// A reader benchmark on the file that make writes.
inline void register_file_reader(const char *name, std::function<std::string()> make,
                                 void (*read)(const char *, MSA *)) {
    register_on_file(name, std::move(make), bench_file_reader, read);
}

}  // namespace msakit_bench
