// Loading with readmsf and readstockholm a generated DNA alignment of about 100 MB (5000 rows of
// 20000 columns) as writemsf and writestockholm write it, and as Stockholm in blocks of 60
// columns (BM_readstockholm_blocks), in MB/s of file; with MSAKIT_BENCH_LARGE=1 also about 1 GB
// (50000 rows). Files go to a scratch folder under TMPDIR.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "msakit.h"
#include "stockholm_blocks.h"

namespace {

const msakit_bench::ScratchFolder &scratch() {
    static const msakit_bench::ScratchFolder folder;
    return folder;
}

using Writer = void (*)(MSA *, int, int, const char *);

std::string written(Writer write, const char *extension, int scale) {
    const int rows = 5000 * scale;
    const int columns = 20000;
    MSA *msa = msakit_bench::generated_alignment(rows, columns, "ACGT", 11, "taxon_%d");
    const std::string base = scratch().file("aln" + std::to_string(scale));
    write(msa, 0, columns, base.c_str());
    MSAdestroy(&msa);
    return base + extension;
}

std::string written_in_blocks(int scale) {
    MSA *msa = msakit_bench::generated_alignment(5000 * scale, 20000, "ACGT", 11, "taxon_%d");
    const std::string path = scratch().file("blocks" + std::to_string(scale) + ".sto");
    msakit_bench::write_stockholm_blocks(msa, path);
    MSAdestroy(&msa);
    return path;
}

void register_reader(const char *name, Writer write, const char *extension,
                     void (*read)(const char *, MSA *), int scale) {
    msakit_bench::register_file_reader(
        name, [write, extension, scale] { return written(write, extension, scale); }, read);
}

const bool registered = [] {
    register_reader("BM_readmsf/100MB", writemsf, ".msf", readmsf, 1);
    register_reader("BM_readstockholm/100MB", writestockholm, ".sto", readstockholm, 1);
    msakit_bench::register_file_reader(
        "BM_readstockholm_blocks/100MB", [] { return written_in_blocks(1); }, readstockholm);
    if (msakit_bench::with_large_cases()) {
        register_reader("BM_readmsf/1GB", writemsf, ".msf", readmsf, 10);
        register_reader("BM_readstockholm/1GB", writestockholm, ".sto", readstockholm, 10);
        msakit_bench::register_file_reader(
            "BM_readstockholm_blocks/1GB", [] { return written_in_blocks(10); }, readstockholm);
    }
    return true;
}();

}  // namespace
