// Peak memory of the readers that gather rows before sizing the record (MSF, Stockholm, on about
// 100 MB of DNA: 5,000 rows of 20,000 columns) and of the copies (MSAduplicate and its kin,
// MSAmult, MSAmerge) of a record of 200,000 short rows, each measured once in a forked child.
// Loads report peak_anon/file (the record against the file it came from); copies report
// copy/record, the memory a copy adds against the memory of the record it copies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "msakit.h"
#include "peak_memory.h"
#include "stockholm_blocks.h"

namespace {

constexpr int kRows = 5000;
constexpr int kColumns = 20000;

const msakit_bench::ScratchFolder &scratch() {
    static const msakit_bench::ScratchFolder folder;
    return folder;
}

using Writer = void (*)(MSA *, int, int, const char *);

std::string written(Writer write, const char *extension) {
    MSA *msa = msakit_bench::generated_alignment(kRows, kColumns, "ACGT", 11, "taxon_%d");
    const std::string base = scratch().file("memory");
    write(msa, 0, kColumns, base.c_str());
    MSAdestroy(&msa);
    return base + extension;
}

// Stockholm in blocks of 60 columns: every row grows block by block, where the writer's one
// line per row fills each row at once.
std::string written_stockholm_blocks() {
    MSA *msa = msakit_bench::generated_alignment(kRows, kColumns, "ACGT", 11, "taxon_%d");
    const std::string path = scratch().file("memory_blocks.sto");
    msakit_bench::write_stockholm_blocks(msa, path);
    MSAdestroy(&msa);
    return path;
}

void measure_load(benchmark::State &state, const std::string &path,
                  void (*read)(const char *, MSA *)) {
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    msakit_bench::QuietStdout quiet;
    const msakit_bench::Peaks peaks = msakit_bench::peak_memory_of([&] {
        MSA *msa = MSAinit();
        read(path.c_str(), msa);
        if (msa->seqnum != kRows || msa->seqlen != kColumns) std::abort();
        benchmark::DoNotOptimize(msa);
    });
    for (auto _ : state) {
        MSA *msa = MSAinit();
        read(path.c_str(), msa);
        MSAdestroy(&msa);
    }
    msakit_bench::report(state, bytes, peaks);
}

void register_load(const char *name, std::string (*make)(), void (*read)(const char *, MSA *)) {
    msakit_bench::register_on_file(name, make, measure_load, read);
}
// 200,000 reads of 50 bases under short names, as a read set loads from FASTA.
constexpr int kShortRows = 200000;
constexpr int kShortColumns = 50;

MSA *short_rows() {
    return msakit_bench::generated_alignment(kShortRows, kShortColumns, "ACGT", 1000, "read_%d");
}

// The memory one copy adds, in a child that built the source first, against the memory of the
// source itself.
template <class Copy>
void measure_copy(benchmark::State &state, Copy copy) {
    const msakit_bench::Peaks source = msakit_bench::peak_memory_of([] {
        MSA *msa = short_rows();
        benchmark::DoNotOptimize(msa);
    });
    const msakit_bench::Peaks both = msakit_bench::peak_memory_of([&] {
        MSA *msa = short_rows();
        MSA *made = copy(msa);
        benchmark::DoNotOptimize(made);
    });
    MSA *msa = short_rows();
    for (auto _ : state) {
        MSA *made = copy(msa);
        if (made != msa) MSAdestroy(&made);
    }
    MSAdestroy(&msa);
    state.counters["record_MB"] = source.anonymous / 1e6;
    state.counters["copy/record"] = (both.anonymous - source.anonymous) / source.anonymous;
}

MSA *merged_twice(MSA *msa) {
    MSAA *pair = MSAAalloc(2);
    MSAdestroy(&pair->msa[0]);
    MSAdestroy(&pair->msa[1]);
    pair->msa[0] = msa;
    pair->msa[1] = msa;
    MSA *merged = MSAmerge(pair);
    pair->msa[0] = pair->msa[1] = nullptr;
    MSAAdestroy(&pair);
    return merged;
}

const bool registered = [] {
    register_load(
        "BM_memory_readmsf/100MB", [] { return written(writemsf, ".msf"); }, readmsf);
    register_load(
        "BM_memory_readstockholm/100MB", [] { return written(writestockholm, ".sto"); },
        readstockholm);
    register_load("BM_memory_readstockholm_blocks/100MB", written_stockholm_blocks, readstockholm);
    const struct {
        const char *name;
        MSA *(*copy)(MSA *);
    } copies[] = {
        {"BM_memory_MSAduplicate/200000x50", MSAduplicate},
        {"BM_memory_MSAduplicate_noflags/200000x50", MSAduplicate_noflags},
        {"BM_memory_MSAduplicate_empty/200000x50", MSAduplicate_empty},
        {"BM_memory_MSAmerge_of_two/200000x50", merged_twice},
    };
    for (const auto &c : copies) {
        auto *copy = c.copy;
        benchmark::RegisterBenchmark(c.name, [copy](benchmark::State &state) {
            measure_copy(state, copy);
        })->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
