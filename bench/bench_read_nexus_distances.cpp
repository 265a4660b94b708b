// Loading with readnex a generated NEXUS alignment of about 50 MB (1000 rows of 35000 columns,
// interleaved as writenex writes it), and 2000-taxon distance matrices with readphylipd (full
// square, about 30 MB) and readnexd (lower triangle, as writenexd writes it), in MB/s of file.
// The files are made once in a scratch folder under TMPDIR, removed afterwards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "msakit.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 35000;
constexpr int kTaxa = 2000;

class ScratchFolder {
public:
    ScratchFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/msakit-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string file(const char *name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

const ScratchFolder &scratch() {
    static const ScratchFolder folder;
    return folder;
}

// writenex and writenexd print nothing but the distance writer's one line; the PHYLIP
// distance reader prints its format line on every load. Both are sent to /dev/null while
// files are made or read, so the benchmark's own report stays readable.
class QuietStdout {
public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        if (std::FILE *null = std::freopen("/dev/null", "w", stdout); null == nullptr) std::abort();
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

std::string nexus_alignment() {
    static const std::string path = [] {
        MSA *msa = MSAinit();
        MSAalloc(msa, kRows, kColumns, 64);
        unsigned state = 12345;
        for (int i = 0; i < kRows; ++i) {
            std::snprintf(msa->name[i], 65, "taxon_%d", i);
            for (int c = 0; c < kColumns; ++c) {
                state = state * 1103515245u + 12345u;
                msa->seq[i][c] = c % 11 == 10 ? '-' : "acgt"[(state >> 16) % 4];
            }
        }
        const std::string base = scratch().file("alignment");
        writenex(msa, 0, kColumns, base.c_str());
        MSAdestroy(&msa);
        return base + ".nex";
    }();
    return path;
}

MSA *generated_matrix() {
    MSA *msa = MSAinit();
    MSAalloc(msa, kTaxa, 0, 32);
    DISTalloc(msa);
    for (int i = 0; i < kTaxa; ++i) {
        std::snprintf(msa->name[i], 33, "taxon_%d", i);
        for (int j = 0; j < kTaxa; ++j)
            msa->dist[i][j] = i == j ? 0.0 : 0.00001 * ((i + j) * 7919 % 99991);
    }
    return msa;
}

std::string nexus_distances() {
    static const std::string path = [] {
        MSA *msa = generated_matrix();
        const std::string base = scratch().file("distances");
        {
            QuietStdout quiet;
            writenexd(msa, base.c_str());
        }
        MSAdestroy(&msa);
        return base + ".nex";
    }();
    return path;
}

std::string phylip_distances() {
    static const std::string path = [] {
        MSA *msa = generated_matrix();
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

void BM_readnex(benchmark::State &state) { bench_reader(state, nexus_alignment(), readnex); }
void BM_readnexd(benchmark::State &state) { bench_reader(state, nexus_distances(), readnexd); }
void BM_readphylipd(benchmark::State &state) {
    bench_reader(state, phylip_distances(), readphylipd);
}

}  // namespace

BENCHMARK(BM_readnex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readnexd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readphylipd)->Unit(benchmark::kMillisecond);
