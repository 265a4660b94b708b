// readaln (as writealn and as clustalw write CLUSTAL) and readphylip (interleaved, sequential
// and with strict names, interleaved and sequential) on generated DNA alignments of 100 MB (5,000
// rows x 20,000 columns), directly and through getmsa, in MB/s of file read. With
// MSAKIT_BENCH_LARGE=1 the same cases run on 1 GB files (50,000 rows) as well. Interleaved
// PHYLIP of many rows is read in batches of blocks: 100 MB of 20,000 rows x 5,000 columns
// shows it without the 1 GB files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "msakit.h"

namespace {

constexpr int kColumns = 20000;
constexpr int kRows = 5000;
constexpr int kLargeRows = 50000;
constexpr int kManyRows = 20000;
constexpr int kManyRowsColumns = 5000;

// Sequential PHYLIP: each row whole, over lines of 60 residues, the name on the row's first line
// as `name_field` prints it. As PRANK and HMMER write it, the field ends in a blank. With strict
// names glued to the row's first residues (no blank), names run into the residues from row
// 1,000 on (taxon_1000), past what the reader tries on the first lines: it guesses the relaxed
// sequential reading, and hands the storing over to the strict one at row 1,000, where the two
// name rules part.
void write_sequential_phylip(const MSA *msa, const std::string &path, const char *name_field) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fprintf(out, " %d %d\n", msa->seqnum, msa->seqlen);
    for (int i = 0; i < msa->seqnum; ++i) {
        std::fprintf(out, name_field, msa->name[i]);
        for (int c = 0; c < msa->seqlen; c += 60) std::fprintf(out, "%.60s\n", msa->seq[i] + c);
    }
    if (std::fclose(out) != 0) std::abort();
}

// Interleaved PHYLIP with strict names, as the PHYLIP programs read it: each name in a field of
// ten characters glued to the residues, later blocks without names. Only the strict interleaved
// reading fits: the reader tells so from the first block and stores its rows in the one pass
// that judges it against the relaxed reading, which waits on it through the later blocks (the
// names of rows 1,000 on are glued, so the relaxed rows stand 60 residues short from there).
void write_strict_phylip(const MSA *msa, const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fprintf(out, "%d %d\n", msa->seqnum, msa->seqlen);
    for (int c = 0; c < msa->seqlen; c += 60) {
        for (int i = 0; i < msa->seqnum; ++i) {
            if (c == 0) std::fprintf(out, "%-10.10s", msa->name[i]);
            std::fprintf(out, "%.60s\n", msa->seq[i] + c);
        }
        std::fprintf(out, "\n");
    }
    if (std::fclose(out) != 0) std::abort();
}

// CLUSTAL as clustalw writes it: names padded to one width, each row line followed by the
// running residue count, a conservation line after each block.
void write_clustal_with_counts(const MSA *msa, const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fprintf(out, "CLUSTAL 2.1 multiple sequence alignment\n\n\n");
    for (int c = 0; c < msa->seqlen; c += 60) {
        const int end = c + 60 < msa->seqlen ? c + 60 : msa->seqlen;
        for (int i = 0; i < msa->seqnum; ++i)
            std::fprintf(out, "%-16.16s%.*s %d\n", msa->name[i], end - c, msa->seq[i] + c, end);
        std::fprintf(out, "%*s\n\n", 16 + end - c, "*");
    }
    if (std::fclose(out) != 0) std::abort();
}

// The files of one size, written on first use and removed at exit.
class Files {
public:
    explicit Files(int rows, int columns = kColumns) : rows_(rows), columns_(columns) {
        MSA *msa = msakit_bench::generated_alignment(rows, columns, "ACGT", 11, "taxon_%d");
        const std::string base = folder_.file("dna");
        if (columns != kColumns) {  // the many-rows case reads interleaved PHYLIP only
            writephylip(msa, 0, columns, base.c_str());
            MSAdestroy(&msa);
            return;
        }
        writealn(msa, 0, kColumns, base.c_str());
        write_clustal_with_counts(msa, folder_.file("dna_counts.aln"));
        writephylip(msa, 0, kColumns, base.c_str());
        write_sequential_phylip(msa, folder_.file("dna_sequential.phy"), "%-10.10s ");
        write_strict_phylip(msa, folder_.file("dna_strict.phy"));
        write_sequential_phylip(msa, folder_.file("dna_strict_sequential.phy"), "%-10.10s");
        MSAdestroy(&msa);
    }
    std::string path(const char *name) const { return folder_.file(name); }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    msakit_bench::ScratchFolder folder_;
    int rows_;
    int columns_;
};

const Files &files(int rows) {
    if (rows == kRows) {
        static const Files standard(kRows);
        return standard;
    }
    if (rows == kManyRows) {
        static const Files many(kManyRows, kManyRowsColumns);
        return many;
    }
    static const Files large(kLargeRows);
    return large;
}

using Reader = void (*)(const char *, MSA *);

// reader null: getmsa.
void bench_reading(benchmark::State &state, int rows, const char *file, Reader reader) {
    const Files &made = files(rows);
    const std::string path = made.path(file);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    msakit_bench::QuietStdout quiet;  // readphylip's progress fragment
    for (auto _ : state) {
        MSA *msa = nullptr;
        if (reader != nullptr) {
            msa = MSAinit();
            reader(path.c_str(), msa);
        } else {
            msa = getmsa(path.c_str());
        }
        if (msa->seqnum != made.rows() || msa->seqlen != made.columns()) std::abort();
        MSAdestroy(&msa);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

struct Case {
    const char *name;
    const char *file;
    Reader reader;
};
const Case kCases[] = {
    {"readaln", "dna.aln", readaln},
    {"readaln_counts", "dna_counts.aln", readaln},
    {"readphylip_interleaved", "dna.phy", readphylip},
    {"readphylip_sequential", "dna_sequential.phy", readphylip},
    {"readphylip_strict", "dna_strict.phy", readphylip},
    {"readphylip_strict_sequential", "dna_strict_sequential.phy", readphylip},
    {"getmsa_clustal", "dna.aln", nullptr},
    {"getmsa_phylip_interleaved", "dna.phy", nullptr},
    {"getmsa_phylip_sequential", "dna_sequential.phy", nullptr},
};

const bool kRegistered = [] {
    const char *large = std::getenv("MSAKIT_BENCH_LARGE");
    const bool with_large = large != nullptr && std::strcmp(large, "1") == 0;
    for (const Case &c : kCases) {
        benchmark::RegisterBenchmark(
            (std::string("BM_") + c.name + "_100MB").c_str(),
            [c](benchmark::State &state) { bench_reading(state, kRows, c.file, c.reader); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        if (with_large)
            benchmark::RegisterBenchmark((std::string("BM_") + c.name + "_1GB").c_str(),
                                         [c](benchmark::State &state) {
                                             bench_reading(state, kLargeRows, c.file, c.reader);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::RegisterBenchmark(
        "BM_readphylip_interleaved_20000rows_100MB",
        [](benchmark::State &state) { bench_reading(state, kManyRows, "dna.phy", readphylip); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
