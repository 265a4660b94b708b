// Editing at the sizes users have: MSAdeldups, MSAfixnamesphy and MSAuniquenames on a million
// rows, MSAdelgap, GCGmultichecksum and MSAdeldups on 100,000 rows of 10,000 columns (1 GB)
// beside a load of the same record, each beside the literal version (every pair compared, the
// filter built in a duplicate) at a size where it finishes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../tests/edit/literal_edits.h"
#include "bench_support.h"
#include "msakit.h"
#include "peak_memory.h"

namespace {

// Rows of `columns` residues over "ACGT-", a third of them copies of earlier rows.
MSA *rows_with_repeats(int rows, int columns) {
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 16);
    std::mt19937 rng(7);
    for (int r = 0; r < rows; ++r) {
        if (r > 0 && rng() % 3 == 0) {
            std::memcpy(msa->seq[r], msa->seq[rng() % r], static_cast<size_t>(columns));
            continue;
        }
        for (int c = 0; c < columns; ++c) msa->seq[r][c] = "ACGT-"[rng() % 5];
    }
    return msa;
}

void deldups(benchmark::State &state, MSA *(*edit)(MSA *)) {
    MSA *msa = rows_with_repeats(static_cast<int>(state.range(0)), 100);
    for (auto _ : state) {
        std::memset(msa->deleted, 0, sizeof(int) * static_cast<size_t>(msa->seqnum));
        benchmark::DoNotOptimize(edit(msa));
    }
    state.SetItemsProcessed(state.iterations() * msa->seqnum);
    MSAdestroy(&msa);
}

MSA *literal_deldups(MSA *msa) {
    msakit_test::literal::deldups(msa);
    return msa;
}

void BM_DeldupsFast(benchmark::State &state) { deldups(state, MSAdeldups); }
void BM_DeldupsLiteral(benchmark::State &state) { deldups(state, literal_deldups); }
BENCHMARK(BM_DeldupsFast)->Arg(5'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeldupsLiteral)->Arg(5'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Names as alignments carry them: species names that agree in their first ten characters in
// groups of 1 to 30, strain names with digits, and accessions that stay distinct.
std::vector<std::string> realistic_names(int rows) {
    static const char *const kStems[] = {"Homo sapiens ", "Mus musculus ",  "Escherichia coli K12 ",
                                         "strain_A",      "sp|P69905|HBA_", "ENSG"};
    std::mt19937 rng(11);
    std::vector<std::string> names;
    for (int r = 0; r < rows; ++r) {
        std::string name = kStems[rng() % std::size(kStems)];
        name += std::to_string(rng() % (rows / 10 + 1));
        if (rng() % 4 == 0) name = "acc" + std::to_string(r);
        names.push_back(name);
    }
    return names;
}

void fixnames(benchmark::State &state, MSA *(*edit)(MSA *)) {
    const int rows = static_cast<int>(state.range(0));
    const std::vector<std::string> names = realistic_names(rows);
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, 1, 32);
    for (auto _ : state) {
        state.PauseTiming();
        for (int r = 0; r < rows; ++r) std::strcpy(msa->name[r], names[r].c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(edit(msa));
    }
    state.SetItemsProcessed(state.iterations() * rows);
    MSAdestroy(&msa);
}

MSA *literal_fixnames(MSA *msa) {
    msakit_test::literal::fixnamesphy(msa);
    return msa;
}

void BM_FixnamesphyFast(benchmark::State &state) { fixnames(state, MSAfixnamesphy); }
void BM_FixnamesphyLiteral(benchmark::State &state) { fixnames(state, literal_fixnames); }
BENCHMARK(BM_FixnamesphyFast)
    ->Arg(5'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FixnamesphyLiteral)->Arg(5'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// MSAuniquenames to strict PHYLIP's ten characters over the same names: most are cut, many meet
// after cutting and take suffixes. The peak memory it adds is counted in multiples of the names'
// own bytes.
void BM_Uniquenames(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const std::vector<std::string> names = realistic_names(rows);
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, 1, 32);
    const auto restore = [&] {
        for (int r = 0; r < rows; ++r) std::strcpy(msa->name[r], names[r].c_str());
    };
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MSAuniquenames(msa, 10));
    }
    restore();
    const msakit_bench::Peaks peaks =
        msakit_bench::peak_memory_of([&] { benchmark::DoNotOptimize(MSAuniquenames(msa, 10)); });
    double bytes = 0;
    for (const std::string &name : names) bytes += static_cast<double>(name.size() + 1);
    state.counters["peak_anon/names"] = peaks.anonymous / bytes;
    state.SetItemsProcessed(state.iterations() * rows);
    MSAdestroy(&msa);
}
BENCHMARK(BM_Uniquenames)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// rows x columns over "ACGT" with scattered gaps; every tenth column is a gap in all rows, so
// MSAdelgap drops a tenth of the columns and moves the rest.
void fill_gappy(MSA *msa) {
    const int columns = msa->maxseqlen;
    std::string pattern(static_cast<size_t>(columns) + 64, 'A');
    std::mt19937 rng(3);
    for (char &c : pattern) c = "ACGTACGT--"[rng() % 10];
    for (int r = 0; r < msa->seqnum; ++r) {
        char *row = msa->seq[r];
        std::memcpy(row, pattern.data() + r % 64, static_cast<size_t>(columns));
        for (int c = 0; c < columns; c += 10) row[c] = '-';
        row[columns] = '\0';
    }
    msa->seqlen = columns;
}

MSA *gappy(int rows, int columns) {
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 16);
    fill_gappy(msa);
    return msa;
}

void delgap(benchmark::State &state, MSA *(*edit)(MSA *)) {
    MSA *msa = gappy(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        fill_gappy(msa);
        state.ResumeTiming();
        benchmark::DoNotOptimize(edit(msa));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
    MSAdestroy(&msa);
}

MSA *literal_delgap(MSA *msa) {
    msakit_test::literal::delgap(msa);
    return msa;
}

void BM_DelgapFast(benchmark::State &state) { delgap(state, MSAdelgap); }
void BM_DelgapLiteral(benchmark::State &state) { delgap(state, literal_delgap); }
BENCHMARK(BM_DelgapFast)
    ->Args({10'000, 10'000})
    ->Args({100'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_DelgapLiteral)
    ->Args({10'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Multichecksum(benchmark::State &state) {
    MSA *msa = gappy(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::memset(msa->checksum, 0, sizeof(int) * static_cast<size_t>(msa->seqnum));
        benchmark::DoNotOptimize(GCGmultichecksum(msa));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
    MSAdestroy(&msa);
}
BENCHMARK(BM_Multichecksum)
    ->Args({100'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// MSAdeldups at the same size: rows cut from one random pattern at different offsets, a third of
// them copies of earlier rows, so every comparison of equal hashes reads a whole row.
MSA *wide_rows_with_repeats(int rows, int columns) {
    MSA *msa = MSAinit();
    MSAalloc(msa, rows, columns, 16);
    constexpr size_t kOffsets = 10007;
    std::string pattern(static_cast<size_t>(columns) + kOffsets, 'A');
    std::mt19937 rng(5);
    for (char &c : pattern) c = "ACGT-"[rng() % 5];
    for (int r = 0; r < rows; ++r) {
        const char *from = r > 0 && rng() % 3 == 0
                               ? msa->seq[rng() % static_cast<unsigned>(r)]
                               : pattern.data() + static_cast<size_t>(r) * 7919 % kOffsets;
        std::memcpy(msa->seq[r], from, static_cast<size_t>(columns));
    }
    msa->seqlen = columns;
    return msa;
}

void BM_DeldupsWide(benchmark::State &state) {
    MSA *msa =
        wide_rows_with_repeats(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::memset(msa->deleted, 0, sizeof(int) * static_cast<size_t>(msa->seqnum));
        benchmark::DoNotOptimize(MSAdeldups(msa));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
    MSAdestroy(&msa);
}
BENCHMARK(BM_DeldupsWide)
    ->Args({100'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The yardstick of the three edits above: loading the same record (the MSAdelgap one, named)
// from its A2M file (1 GB), which the first iteration brings into the page cache.
void BM_LoadForEdits(benchmark::State &state) {
    MSA *msa = gappy(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (int r = 0; r < msa->seqnum; ++r) std::snprintf(msa->name[r], 17, "row%d", r);
    const msakit_bench::ScratchFolder folder;
    const std::string base = folder.file("gappy");
    {
        const msakit_bench::QuietStdout quiet;
        writea2m(msa, 0, msa->seqlen, base.c_str());
    }
    MSAdestroy(&msa);
    const std::string path = base + ".a2m";
    msakit_bench::bench_file_reader(state, path, reada2m);
}
BENCHMARK(BM_LoadForEdits)
    ->Args({100'000, 10'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
