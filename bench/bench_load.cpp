// Loading A2M at scale: the A2M readers and getmsa on generated files of about 100 MB (5,000 rows
// of 20,000 DNA columns; a million rows of 100), and of 1 GB when MSAKIT_BENCH_LARGE=1, in MB/s
// of file read, beside two ceilings: mapping the file and touching every page, and taking the
// record's rows from the system and writing them once; reada2m also on one thread. Each case also
// reports the peak memory of one load, measured in a forked child, as a multiple of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "msakit.h"
#include "peak_memory.h"
#include "read/text.h"

namespace {

struct Shape {
    const char *title;
    int rows;
    int columns;
};

const Shape kShapes[] = {
    {"100MB_5000x20000", 5000, 20000},
    {"110MB_1000000x100", 1000000, 100},
};
const Shape kLargeShapes[] = {
    {"1GB_50000x20000", 50000, 20000},
};

// An A2M file as writea2m writes it (a name line per row, residues in lines of 59, a blank last
// line), streamed out without building the record: DNA with a gap every tenth column and a
// lower-case insert every 50th, so that reada2m2 has letters to upper-case.
void write_a2m(const Shape &shape, const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::vector<char> row(static_cast<size_t>(shape.columns));
    unsigned state = 12345;
    for (int i = 0; i < shape.rows; ++i) {
        for (int c = 0; c < shape.columns; ++c) {
            state = state * 1103515245u + 12345u;
            const char letter = "ACGT"[(state >> 16) % 4];
            row[static_cast<size_t>(c)] =
                c % 10 == 9 ? '-' : (c % 50 == 25 ? static_cast<char>(letter + 32) : letter);
        }
        std::fprintf(out, ">seq_%d sample %d\n", i, i % 97);
        for (int c = 0; c < shape.columns; c += 59) {
            const int n = shape.columns - c < 59 ? shape.columns - c : 59;
            std::fwrite(row.data() + c, 1, static_cast<size_t>(n), out);
            std::fputc('\n', out);
        }
    }
    std::fputc('\n', out);
    if (std::fclose(out) != 0) std::abort();
}

// Files written on first use and removed at exit.
class Files {
public:
    const std::string &path(const Shape &shape) {
        auto it = paths_.find(shape.title);
        if (it == paths_.end()) {
            const std::string path = folder_.file(std::string(shape.title) + ".a2m");
            write_a2m(shape, path);
            it = paths_.emplace(shape.title, path).first;
        }
        return it->second;
    }

private:
    msakit_bench::ScratchFolder folder_;
    std::map<std::string, std::string> paths_;
};

Files &files() {
    static Files made;
    return made;
}

using msakit_bench::peak_memory_of;
using msakit_bench::Peaks;
using msakit_bench::report;

// The ceiling under every reader: the file's text mapped and one byte of each page read.
void load_mapped(benchmark::State &state, const Shape &shape) {
    const std::string &path = files().path(shape);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    auto touch = [&path] {
        msakit::FileText text;
        if (!text.load(path.c_str(), "bench") || !text.mapped()) std::abort();
        unsigned sum = 0;
        for (size_t i = 0; i < text.size(); i += 4096)
            sum += static_cast<unsigned char>(text.data()[i]);
        benchmark::DoNotOptimize(sum);
    };
    const Peaks peaks = peak_memory_of(touch);
    for (auto _ : state) touch();
    report(state, bytes, peaks);
}

// The floor under every reader that builds the record: its rows taken from the system and
// written once (on a virtual machine, most of a load's time is the kernel handing out these
// pages).
void fresh_rows(benchmark::State &state, const Shape &shape) {
    const std::string &path = files().path(shape);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    auto fill = [&shape] {
        MSA *msa = MSAinit();
        MSAalloc(msa, shape.rows, shape.columns, 128);
        for (int i = 0; i < shape.rows; ++i)
            std::memset(msa->seq[i], 'A', static_cast<size_t>(shape.columns));
        return msa;
    };
    const Peaks peaks = peak_memory_of([&] { benchmark::DoNotOptimize(fill()); });
    for (auto _ : state) {
        MSA *msa = fill();
        MSAdestroy(&msa);
    }
    report(state, bytes, peaks);
}

void read_with(benchmark::State &state, const Shape &shape, MSA *(*read)(const char *)) {
    const std::string &path = files().path(shape);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    auto load = [&] {
        MSA *msa = read(path.c_str());
        if (msa->seqnum != shape.rows || msa->seqlen != shape.columns) std::abort();
        return msa;
    };
    const Peaks peaks = peak_memory_of([&] {
        MSA *msa = load();
        benchmark::DoNotOptimize(msa);
    });
    for (auto _ : state) {
        MSA *msa = load();
        MSAdestroy(&msa);
    }
    report(state, bytes, peaks);
}

MSA *with_reada2m(const char *path) {
    MSA *msa = MSAinit();
    reada2m(path, msa);
    return msa;
}

MSA *with_reada2m2(const char *path) {
    MSA *msa = MSAinit();
    reada2m2(path, msa);
    return msa;
}

// reada2m on the calling thread alone (MSAKIT_THREADS=1), beside the default of up to 8.
MSA *with_reada2m_one_thread(const char *path) {
    const char *saved = std::getenv("MSAKIT_THREADS");
    const std::string before = saved != nullptr ? saved : "";
    setenv("MSAKIT_THREADS", "1", 1);
    MSA *msa = with_reada2m(path);
    if (saved != nullptr)
        setenv("MSAKIT_THREADS", before.c_str(), 1);
    else
        unsetenv("MSAKIT_THREADS");
    return msa;
}

void register_shape(const Shape &shape) {
    const std::string title = shape.title;
    benchmark::RegisterBenchmark(("BM_load_mapped/" + title).c_str(),
                                 [&shape](benchmark::State &s) { load_mapped(s, shape); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_fresh_rows/" + title).c_str(),
                                 [&shape](benchmark::State &s) { fresh_rows(s, shape); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const struct {
        const char *name;
        MSA *(*read)(const char *);
    } readers[] = {{"BM_reada2m/", with_reada2m},
                   {"BM_reada2m_one_thread/", with_reada2m_one_thread},
                   {"BM_reada2m2/", with_reada2m2},
                   {"BM_getmsa_a2m/", getmsa}};
    for (const auto &reader : readers) {
        auto *read = reader.read;
        benchmark::RegisterBenchmark(
            (reader.name + title).c_str(),
            [&shape, read](benchmark::State &s) { read_with(s, shape, read); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

const bool registered = [] {
    for (const Shape &shape : kShapes) register_shape(shape);
    const char *large = std::getenv("MSAKIT_BENCH_LARGE");
    if (large != nullptr && std::strcmp(large, "1") == 0)
        for (const Shape &shape : kLargeShapes) register_shape(shape);
    return true;
}();

}  // namespace
