// Every writer on a generated 100 MB DNA alignment (5,000 rows of 20,000 columns) and the
// distance writers on matrices whose files are about 100 MB (4,200 taxa for NEXUS's lower
// triangle, 3,160 for PHYLIP's square), into memory (msakit_write_memory) and into a file
// (msakit_write_path, in /dev/shm when it exists), in MB/s of output written. With
// MSAKIT_BENCH_LARGE=1 the same on 1 GB (50,000 rows; distances of 13,300 and 10,000 taxa, in
// memory and to a file). The blocked writers and Stockholm also
// on a million rows of 100 columns (file_1M_rows), with the peak memory one write adds
// (peak_anon_MB, measured in a forked child). writefasta_explode writes one file per row into a
// scratch folder, replacing the files of the pass before or into an empty folder.
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "msakit.h"
#include "peak_memory.h"

namespace {

constexpr int kColumns = 20000;
constexpr int kRows = 5000;              // 100 MB
constexpr int kLargeRows = 50000;        // 1 GB
constexpr int kNexusTaxa = 4200;         // 8.8 million values of 11 bytes
constexpr int kPhylipTaxa = 3160;        // 10 million values of 10 bytes
constexpr int kLargeNexusTaxa = 13300;   // 88 million values: 1 GB
constexpr int kLargePhylipTaxa = 10000;  // 100 million values: 1 GB
constexpr int kManyRows = 1000000;
constexpr int kShortColumns = 100;

MSA *dna_alignment(int rows) {
    static MSA *normal = nullptr;
    static MSA *large = nullptr;
    MSA *&msa = rows == kRows ? normal : large;
    if (msa == nullptr) {
        msa = msakit_bench::generated_alignment(rows, kColumns, "ACGT", 11, "seq_%d_%d");
    }
    return msa;
}

// A million rows of 100 DNA columns, named s0000000 on.
MSA *many_short_rows() {
    static MSA *msa = nullptr;
    if (msa == nullptr)
        msa = msakit_bench::generated_alignment(kManyRows, kShortColumns, "ACGT", 11, "s%07d");
    return msa;
}

// The matrix of about 100 MB of the format's output, or of 1 GB with large.
MSA *distances(const char *format, bool large = false) {
    static MSA *matrices[2][2] = {};
    const bool is_nexus = std::strcmp(format, "nexus-distances") == 0;
    MSA *&msa = matrices[is_nexus ? 1 : 0][large ? 1 : 0];
    if (msa == nullptr) {
        const int taxa = is_nexus ? (large ? kLargeNexusTaxa : kNexusTaxa)
                                  : (large ? kLargePhylipTaxa : kPhylipTaxa);
        msa = msakit_bench::generated_distances(taxa);
    }
    return msa;
}

// Files go to /dev/shm when it is there, so that the disk does not set the pace.
std::string scratch_root() {
    struct stat info;
    return stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "";
}

// Counts this thread's user-space instructions and cycles (perf_event_open) while it lives,
// and reports them per iteration as the counters "instructions" and "cycles"; nothing where
// the kernel refuses. User cycles hardly change with the machine's load, unlike wall time.
class HardwareCount {
public:
    HardwareCount(std::uint64_t config, const char *name) : name_(name) {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = config;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.inherit = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd_ >= 0) ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    }
    ~HardwareCount() {
        if (fd_ >= 0) close(fd_);
    }
    HardwareCount(const HardwareCount &) = delete;
    HardwareCount &operator=(const HardwareCount &) = delete;
    void report(benchmark::State &state) const {
        long long count = 0;
        if (fd_ < 0 || read(fd_, &count, sizeof count) != sizeof count) return;
        state.counters[name_] =
            benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    }

private:
    const char *name_;
    int fd_ = -1;
};

class InstructionCount {
public:
    void report(benchmark::State &state) const {
        instructions_.report(state);
        cycles_.report(state);
    }

private:
    HardwareCount instructions_{PERF_COUNT_HW_INSTRUCTIONS, "instructions"};
    HardwareCount cycles_{PERF_COUNT_HW_CPU_CYCLES, "cycles"};
};

void report_failure(benchmark::State &state, msakit_error &err) {
    state.SkipWithError(err.text);
    msakit_error_clear(&err);
}

void bench_memory(benchmark::State &state, const char *format, MSA *msa) {
    size_t written = 0;
    const InstructionCount instructions;
    for (auto _ : state) {
        char *data = nullptr;
        size_t size = 0;
        msakit_error err = MSAKIT_ERROR_INIT;
        if (msakit_write_memory(msa, format, nullptr, &data, &size, &err) != MSAKIT_OK) {
            report_failure(state, err);
            return;
        }
        written = size;
        MyFree(data);
    }
    instructions.report(state);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(written));
}

void bench_file(benchmark::State &state, const char *format, MSA *msa) {
    const std::string root = scratch_root();
    if (!root.empty()) setenv("TMPDIR", root.c_str(), 1);
    msakit_bench::ScratchFolder scratch;
    const std::string path = scratch.file("out");
    const InstructionCount instructions;
    for (auto _ : state) {
        msakit_error err = MSAKIT_ERROR_INIT;
        if (msakit_write_path(msa, path.c_str(), format, nullptr, &err) != MSAKIT_OK) {
            report_failure(state, err);
            return;
        }
    }
    instructions.report(state);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

// bench_file, and then the peak memory of one more write, in a forked child.
void bench_file_and_peak(benchmark::State &state, const char *format, MSA *msa) {
    bench_file(state, format, msa);
    const std::string root = scratch_root();
    if (!root.empty()) setenv("TMPDIR", root.c_str(), 1);
    msakit_bench::ScratchFolder scratch;
    const std::string path = scratch.file("out");
    const msakit_bench::Peaks peaks = msakit_bench::peak_memory_of(
        [&] { msakit_write_path(msa, path.c_str(), format, nullptr, nullptr); });
    state.counters["peak_anon_MB"] = peaks.anonymous / 1e6;
}

// writefasta_explode of the 100 MB alignment: 5,000 files of 20 KB. With fresh, every pass
// writes into an empty folder (as the tool's explode does, into its private folder), the
// files of the pass before removed outside the timing; else the same files are replaced.
void bench_explode(benchmark::State &state, bool fresh) {
    MSA *msa = dna_alignment(kRows);
    const std::string root = scratch_root();
    if (!root.empty()) setenv("TMPDIR", root.c_str(), 1);
    msakit_bench::ScratchFolder scratch;
    const std::filesystem::path folder = std::filesystem::path(scratch.path()) / "files";
    std::filesystem::create_directory(folder);
    int64_t written = 0;
    {
        // The export traces every field on stdout.
        msakit_bench::QuietStdout quiet;
        const InstructionCount instructions;
        for (auto _ : state) {
            if (fresh) {
                state.PauseTiming();
                std::filesystem::remove_all(folder);
                std::filesystem::create_directory(folder);
                state.ResumeTiming();
            }
            msakit_error err = MSAKIT_ERROR_INIT;
            if (msakit_write_explode(msa, 1, folder.c_str(), &err) != MSAKIT_OK) {
                report_failure(state, err);
                return;
            }
        }
        instructions.report(state);
    }
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        written += static_cast<int64_t>(entry.file_size());
    state.SetBytesProcessed(state.iterations() * written);
}

// What any writer of n bytes pays for its sink alone: n bytes copied into a fresh buffer, as
// msakit_write_memory grows one, or written to a file in /dev/shm; the ceiling the writers
// approach.
void bench_sink_alone(benchmark::State &state, bool to_file) {
    const size_t n = static_cast<size_t>(kRows) * (kColumns + 1);
    const std::string text(n, 'A');
    const std::string root = scratch_root();
    if (!root.empty()) setenv("TMPDIR", root.c_str(), 1);
    msakit_bench::ScratchFolder scratch;
    const std::string path = scratch.file("out");
    for (auto _ : state) {
        if (to_file) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            size_t done = 0;
            while (fd >= 0 && done < n) {
                const size_t piece = std::min<size_t>(n - done, size_t{1} << 20);
                if (write(fd, text.data() + done, piece) != static_cast<ssize_t>(piece)) break;
                done += piece;
            }
            if (fd >= 0) close(fd);
        } else {
            char *copy = static_cast<char *>(std::malloc(n));
            std::memcpy(copy, text.data(), n);
            benchmark::DoNotOptimize(copy);
            std::free(copy);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

bool large_cases() {
    const char *large = std::getenv("MSAKIT_BENCH_LARGE");
    return large != nullptr && std::strcmp(large, "1") == 0;
}

const char *const kAlignmentFormats[] = {"a2m",   "clustal", "phylip",    "phylip-strict", "psib",
                                         "nexus", "msf",     "stockholm", "fasta"};
const char *const kBlockedFormats[] = {"clustal", "phylip", "psib", "nexus", "msf", "stockholm"};
const char *const kDistanceFormats[] = {"nexus-distances", "phylip-distances"};

void register_write_benchmarks() {
    const auto add = [](const std::string &name, auto run) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    for (const char *format : kAlignmentFormats) {
        add(std::string("BM_write/") + format + "/memory", [format](benchmark::State &state) {
            bench_memory(state, format, dna_alignment(kRows));
        });
        add(std::string("BM_write/") + format + "/file",
            [format](benchmark::State &state) { bench_file(state, format, dna_alignment(kRows)); });
        if (large_cases()) {
            add(std::string("BM_write/") + format + "/memory_1GB",
                [format](benchmark::State &state) {
                    bench_memory(state, format, dna_alignment(kLargeRows));
                });
        }
    }
    for (const char *format : kBlockedFormats) {
        add(std::string("BM_write/") + format + "/file_1M_rows", [format](benchmark::State &state) {
            bench_file_and_peak(state, format, many_short_rows());
        });
    }
    for (const char *format : kDistanceFormats) {
        add(std::string("BM_write/") + format + "/memory",
            [format](benchmark::State &state) { bench_memory(state, format, distances(format)); });
        add(std::string("BM_write/") + format + "/file",
            [format](benchmark::State &state) { bench_file(state, format, distances(format)); });
        if (large_cases()) {
            add(std::string("BM_write/") + format + "/memory_1GB",
                [format](benchmark::State &state) {
                    bench_memory(state, format, distances(format, true));
                });
            add(std::string("BM_write/") + format + "/file_1GB", [format](benchmark::State &state) {
                bench_file(state, format, distances(format, true));
            });
        }
    }
    add("BM_write/fasta_explode/files",
        [](benchmark::State &state) { bench_explode(state, false); });
    add("BM_write/fasta_explode/fresh_files",
        [](benchmark::State &state) { bench_explode(state, true); });
    add("BM_write/sink_alone/memory",
        [](benchmark::State &state) { bench_sink_alone(state, false); });
    add("BM_write/sink_alone/file", [](benchmark::State &state) { bench_sink_alone(state, true); });
}

const int kRegistered = (register_write_benchmarks(), 0);

}  // namespace
