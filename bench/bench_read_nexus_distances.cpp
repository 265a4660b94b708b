// Loading with readnex generated NEXUS alignments of about 100 MB (5000 rows of 20000 columns,
// interleaved as writenex writes it; 7000 x 10000 of upper-case protein residues), and
// distance matrices of about 100 MB with readphylipd (3500 taxa, full square; 4950, lower or
// upper triangle; 3150, full square of IQ-TREE's seven-decimal values) and readnexd (4200 taxa,
// lower triangle as writenexd writes it), in MB/s of file. With MSAKIT_BENCH_LARGE=1 the same
// shapes of about 1 GB are read too. The files are made once in a scratch folder under TMPDIR,
// removed afterwards.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "msakit.h"

namespace {

const msakit_bench::ScratchFolder &scratch() {
    static const msakit_bench::ScratchFolder folder;
    return folder;
}

// `scale` multiplies the file size: rows grow for the alignment, taxa by its square root.
std::string nexus_alignment(int scale) {
    const int rows = 5000 * scale;
    const int columns = 20000;
    MSA *msa = msakit_bench::generated_alignment(rows, columns, "acgt", 11, "taxon_%d");
    const std::string base = scratch().file("alignment" + std::to_string(scale));
    writenex(msa, 0, columns, base.c_str());
    MSAdestroy(&msa);
    return base + ".nex";
}

// Upper-case protein residues (7000 rows of 10000 columns): the residues are
// lower-cased as they are copied, the mapped text is left as it is.
std::string nexus_protein_alignment(int scale) {
    const int rows = 7000 * scale;
    const int columns = 10000;
    MSA *msa = msakit_bench::generated_protein_alignment(rows, columns);
    const std::string base = scratch().file("protein" + std::to_string(scale));
    writenex(msa, 0, columns, base.c_str());
    MSAdestroy(&msa);
    return base + ".nex";
}

int taxa_for(int taxa, int scale) {
    return static_cast<int>(taxa * std::sqrt(static_cast<double>(scale)));
}

std::string nexus_distances(int scale) {
    MSA *msa = msakit_bench::generated_distances(taxa_for(4200, scale));
    const std::string base = scratch().file("distances" + std::to_string(scale));
    {
        // writenexd and readphylipd print a progress line each time.
        msakit_bench::QuietStdout quiet;
        writenexd(msa, base.c_str());
    }
    MSAdestroy(&msa);
    return base + ".nex";
}

// A PHYLIP matrix of about 100 MB: the full square of 3500 taxa, or a triangle without
// diagonal of 4950: the lower one (the layout PHYLIP's programs take with their L option) or
// the upper one (both have their other half mirrored once read).
// IQ-TREE's .mldist files hold the full square with seven decimals ("0.2058276"): nine bytes
// a value, which the runs of short values do not take.
enum class Shape { kSquare, kLower, kUpper, kIqtree };
std::string phylip_matrix(int scale, Shape shape) {
    const bool lower = shape == Shape::kLower;
    const bool upper = shape == Shape::kUpper;
    const bool iqtree = shape == Shape::kIqtree;
    const int taxa = taxa_for(shape == Shape::kSquare ? 3500 : iqtree ? 3150 : 4950, scale);
    MSA *msa = msakit_bench::generated_distances(taxa);
    const std::string file = scratch().file("distances" + std::to_string(scale) +
                                            (lower    ? "-lower.dist"
                                             : upper  ? "-upper.dist"
                                             : iqtree ? "-iqtree.dist"
                                                      : ".dist"));
    std::FILE *out = std::fopen(file.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fprintf(out, "%5d\n", taxa);
    for (int i = 0; i < taxa; ++i) {
        std::fprintf(out, "%-10.10s", msa->name[i]);
        for (int j = upper ? i + 1 : 0; j < (lower ? i : taxa); ++j)
            std::fprintf(out, iqtree ? " %.7f" : " %.5f", msa->dist[i][j]);
        std::fputc('\n', out);
    }
    std::fclose(out);
    MSAdestroy(&msa);
    return file;
}

std::string phylip_distances(int scale) { return phylip_matrix(scale, Shape::kSquare); }
std::string phylip_lower_triangle(int scale) { return phylip_matrix(scale, Shape::kLower); }
std::string phylip_upper_triangle(int scale) { return phylip_matrix(scale, Shape::kUpper); }
std::string phylip_iqtree_square(int scale) { return phylip_matrix(scale, Shape::kIqtree); }

// A host loading several matrices one after another, each freed before the next: the 100 MB
// square, then the 100 MB lower triangle, in turn. What the square leaves on the heap decides
// whether the triangle's rows take pages the heap kept or fresh ones from the system (which
// alone the triangle's benchmark does not show); in MB/s of both files.
void bench_square_then_lower(benchmark::State &state) {
    static const std::string square = phylip_distances(1);
    static const std::string lower = phylip_lower_triangle(1);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(square) +
                                            std::filesystem::file_size(lower));
    {
        msakit_bench::QuietStdout quiet;
        for (auto _ : state)
            for (const std::string *path : {&square, &lower}) {
                MSA *msa = MSAinit();
                readphylipd(path->c_str(), msa);
                benchmark::DoNotOptimize(msa->seqnum);
                MSAdestroy(&msa);
            }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// One benchmark per reader and size (scale 10 for the 1 GB cases).
void register_reader(const char *name, std::string (*make)(int), void (*read)(const char *, MSA *),
                     int scale) {
    msakit_bench::register_file_reader(
        name, [make, scale] { return make(scale); }, read);
}

const bool registered = [] {
    register_reader("BM_readnex/100MB", nexus_alignment, readnex, 1);
    register_reader("BM_readnex_protein/100MB", nexus_protein_alignment, readnex, 1);
    register_reader("BM_readnexd/100MB", nexus_distances, readnexd, 1);
    register_reader("BM_readphylipd/100MB", phylip_distances, readphylipd, 1);
    register_reader("BM_readphylipd_lower/100MB", phylip_lower_triangle, readphylipd, 1);
    register_reader("BM_readphylipd_upper/100MB", phylip_upper_triangle, readphylipd, 1);
    register_reader("BM_readphylipd_iqtree/100MB", phylip_iqtree_square, readphylipd, 1);
    benchmark::RegisterBenchmark("BM_readphylipd_square_then_lower/100MB", bench_square_then_lower)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (msakit_bench::with_large_cases()) {
        register_reader("BM_readnex/1GB", nexus_alignment, readnex, 10);
        register_reader("BM_readnexd/1GB", nexus_distances, readnexd, 10);
        register_reader("BM_readphylipd/1GB", phylip_distances, readphylipd, 10);
        register_reader("BM_readphylipd_lower/1GB", phylip_lower_triangle, readphylipd, 10);
    }
    return true;
}();

}  // namespace
