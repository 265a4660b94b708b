// What every writer shares: output names and the longest base name, the open, allocation and
// argument reports, failed writes (a full device, a file size limit), no NUL in any output,
// and the one-row forms.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "msakit.h"
#include "write_support.h"

using msakit_test::flags;
using msakit_test::make_record;
using msakit_test::read_file;
using msakit_test::run_in_child;
using msakit_test::ScratchDir;
using msakit_test::windowed_writers;
using msakit_test::WriterCase;

namespace {

MSA *small_record() { return make_record({{"alpha", "ACGT-ACGT"}, {"beta", "ACG--ACGT"}}, 9); }

// writenexd as a windowed writer, so that the path rules run through one table.
void writenexd_window(MSA *msa, int, int, const char *base) { writenexd(msa, base); }

std::vector<WriterCase> every_writer() {
    std::vector<WriterCase> writers = windowed_writers();
    writers.push_back({"writenexd", ".nex", writenexd_window});
    return writers;
}

// A record that also holds a distance matrix, so that writenexd takes it.
MSA *record_for_every_writer() {
    MSA *msa = small_record();
    DISTalloc(msa);
    return msa;
}

std::string open_error(const WriterCase &w) {
    const std::string f = w.function;
    if (f == "writea2m") return "ERROR19";
    if (f == "writenex" || f == "writenexd") return "ERROR21";
    return "ERROR25";
}

}  // namespace

TEST(OutputNames, ExtensionIsAppendedAndEarlierFileReplaced) {
    MSA *msa = record_for_every_writer();
    for (const WriterCase &w : every_writer()) {
        ScratchDir dir;
        const std::string base = dir.file("run.1");
        msakit_test::write_file(base + w.extension, std::string(100000, '~'));
        const auto r = run_in_child([&] { w.write(msa, 0, 9, base.c_str()); });
        EXPECT_EQ(r.exit_code, 0) << w.function << r.err;
        const std::string file = read_file(base + w.extension);
        EXPECT_EQ(file.find('~'), std::string::npos) << w.function;
        EXPECT_FALSE(file.empty()) << w.function;
    }
    ScratchDir dir;
    writea2m(msa, 0, 9, dir.file("x.a2m").c_str());
    EXPECT_TRUE(std::filesystem::exists(dir.file("x.a2m.a2m")));
    MSAdestroy(&msa);
}

// 255 characters minus the extension fit the 256-byte path; one more is refused before any
// file is made.
TEST(OutputNames, LongestBaseName) {
    MSA *msa = record_for_every_writer();
    for (const WriterCase &w : every_writer()) {
        ScratchDir dir;
        const size_t extension = std::strlen(w.extension);
        const size_t longest = 255 - extension;
        const std::string prefix = dir.path() + "/";
        const std::string fits = prefix + std::string(longest - prefix.size(), 'b');
        auto r = run_in_child([&] { w.write(msa, 0, 9, fits.c_str()); });
        EXPECT_EQ(r.exit_code, 0) << w.function << r.err;
        EXPECT_TRUE(std::filesystem::exists(fits + w.extension)) << w.function;

        const std::string too_long = fits + "b";
        r = run_in_child([&] { w.write(msa, 0, 9, too_long.c_str()); });
        EXPECT_EQ(r.exit_code, 1) << w.function;
        EXPECT_EQ(r.err, "\n ERROR100: base name of " + std::to_string(longest + 1) +
                             " characters is too long in function " + w.function + "(): at most " +
                             std::to_string(longest) + " characters fit before \"" + w.extension +
                             "\". \n\n");
        EXPECT_FALSE(std::filesystem::exists(too_long + w.extension)) << w.function;
    }
    MSAdestroy(&msa);
}

TEST(OutputFailures, FileThatCannotBeOpened) {
    MSA *msa = record_for_every_writer();
    for (const WriterCase &w : every_writer()) {
        ScratchDir dir;
        const std::string base = dir.file("no_such_folder/out");
        const auto r = run_in_child([&] { w.write(msa, 0, 9, base.c_str()); });
        EXPECT_EQ(r.exit_code, 1) << w.function;
        EXPECT_EQ(r.err, "\n ERROR: No such file or directory\n\n " + open_error(w) + ": file \"" +
                             base + w.extension + "\" not found. \n\n")
            << w.function;
    }
    MSAdestroy(&msa);
}

// A full device: the writes fail (here at the last flush) and the writer names the file
// instead of reporting success with a truncated file.
TEST(OutputFailures, FullDeviceIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MSA *msa = record_for_every_writer();
    for (const WriterCase &w : every_writer()) {
        ScratchDir dir;
        const std::string base = dir.file("full");
        std::filesystem::create_symlink("/dev/full", base + w.extension);
        const auto r = run_in_child([&] { w.write(msa, 0, 9, base.c_str()); });
        EXPECT_EQ(r.exit_code, 1) << w.function;
        EXPECT_EQ(r.err, "\n ERROR: No space left on device\n\n ERROR101: could not write file \"" +
                             base + w.extension + "\" in function " + w.function + "(). \n\n");
        EXPECT_EQ(r.out, "") << w.function;  // writenexd announces nothing it did not write
    }
    MSAdestroy(&msa);

    msa = make_record({{"x|full|y", "ACGT"}}, 4);
    ScratchDir dir;
    std::filesystem::create_symlink("/dev/full", dir.file("full.fst"));
    const auto r = run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        writefasta_explode(msa, 2);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(
        r.err,
        "\n ERROR: No space left on device\n\n ERROR101: could not write file \"full.fst\" in "
        "function writefasta_explode(). \n\n");
    MSAdestroy(&msa);
}

// A file size limit hit in the middle of a large output: the short write and the failing one
// after it are both caught.
TEST(OutputFailures, FileSizeLimitIsReported) {
    const int columns = 200000;
    MSA *msa =
        make_record({{"a", std::string(columns, 'A')}, {"b", std::string(columns, 'C')}}, columns);
    for (const WriterCase &w : windowed_writers()) {
        ScratchDir dir;
        const std::string base = dir.file("big");
        const auto r = run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
            w.write(msa, 0, columns, base.c_str());
        });
        EXPECT_EQ(r.exit_code, 1) << w.function;
        EXPECT_EQ(r.err, "\n ERROR: File too large\n\n ERROR101: could not write file \"" + base +
                             w.extension + "\" in function " + w.function + "(). \n\n");
        EXPECT_EQ(std::filesystem::file_size(base + w.extension), 100000u) << w.function;
    }
    MSAdestroy(&msa);
}

// Three rows of 1,500,000 columns: about 4.5 MB of any writer's output, over the 4 MB from
// which pieces are formatted on several threads.
constexpr int kLongColumns = 1500000;
MSA *three_long_rows() {
    return make_record({{"a", std::string(kLongColumns, 'A')},
                        {"b", std::string(kLongColumns, 'C')},
                        {"c", std::string(kLongColumns, 'G')}},
                       kLongColumns);
}

// Runs write in a child on `threads` threads with files limited to `limit` bytes.
msakit_test::ChildResult write_under_size_limit(const char *threads, rlim_t limit,
                                                const std::function<void()> &write) {
    return run_in_child([&] {
        setenv("MSAKIT_THREADS", threads, 1);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit most = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &most);
        write();
    });
}

// Outputs of several buffers, whose writes go on while the next buffer fills: a failure in one
// of them is reported as a failure here would be, whether the device is full from the start or
// the size limit is reached after a few megabytes, and on one thread as on several.
TEST(OutputFailures, FailuresOfLargeOutputsAreReported) {
    MSA *msa = three_long_rows();
    const std::string limit_text = "\n ERROR: File too large\n\n ERROR101: could not write file \"";
    for (const char *threads : {"1", "4", "8"}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + threads);
        for (const WriterCase &w : windowed_writers()) {
            ScratchDir dir;
            const std::string base = dir.file("big");
            constexpr rlim_t kLimit = 3'000'000;
            const auto r = write_under_size_limit(
                threads, kLimit, [&] { w.write(msa, 0, kLongColumns, base.c_str()); });
            EXPECT_EQ(r.exit_code, 1) << w.function;
            EXPECT_EQ(r.err, limit_text + base + w.extension + "\" in function " + w.function +
                                 "(). \n\n");
            EXPECT_EQ(std::filesystem::file_size(base + w.extension), kLimit) << w.function;
            if (!std::filesystem::exists("/dev/full")) continue;
            const std::string full = dir.file("full");
            std::filesystem::create_symlink("/dev/full", full + w.extension);
            const auto f = run_in_child([&] {
                setenv("MSAKIT_THREADS", threads, 1);
                w.write(msa, 0, kLongColumns, full.c_str());
            });
            EXPECT_EQ(f.exit_code, 1) << w.function;
            EXPECT_EQ(f.err,
                      "\n ERROR: No space left on device\n\n ERROR101: could not write file \"" +
                          full + w.extension + "\" in function " + w.function + "(). \n\n");
        }
    }
    MSAdestroy(&msa);
}

// The same for the writers whose rows all have the window's length, whose pieces are rows
// (Stockholm, FASTA) or blocks of 50 (MSF): the size limit reached after a few megabytes of
// pieces formatted on other threads still ends the call with the report of the writing thread.
TEST(OutputFailures, FailuresOfLargeAlignedOutputsAreReported) {
    MSA *msa = three_long_rows();
    const struct {
        const char *function;
        const char *extension;
        void (*write)(MSA *, const char *);
    } writers[] = {
        {"writestockholm", ".sto",
         [](MSA *m, const char *b) { writestockholm(m, 0, kLongColumns, b); }},
        {"writemsf", ".msf", [](MSA *m, const char *b) { writemsf(m, 0, kLongColumns, b); }},
        {"writefasta", ".fasta",
         [](MSA *m, const char *b) { writefasta(m, 0, kLongColumns, 60, b); }},
        {"writefasta", ".fasta",
         [](MSA *m, const char *b) { writefasta(m, 0, kLongColumns, 0, b); }},
    };
    for (const char *threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + threads);
        for (const auto &w : writers) {
            ScratchDir dir;
            const std::string base = dir.file("big");
            constexpr rlim_t kLimit = 3'000'000;
            const auto r =
                write_under_size_limit(threads, kLimit, [&] { w.write(msa, base.c_str()); });
            EXPECT_EQ(r.exit_code, 1) << w.function;
            EXPECT_EQ(r.err, "\n ERROR: File too large\n\n ERROR101: could not write file \"" +
                                 base + w.extension + "\" in function " + w.function + "(). \n\n");
            EXPECT_EQ(std::filesystem::file_size(base + w.extension), kLimit) << w.function;
        }
    }
    MSAdestroy(&msa);
}

TEST(OutputFailures, ArgumentsOutsideTheRecord) {
    MSA *msa = small_record();
    ScratchDir dir;
    const std::string base = dir.file("out");
    for (const WriterCase &w : windowed_writers()) {
        for (int start : {-1, 10}) {
            const auto r = run_in_child([&] { w.write(msa, start, 3, base.c_str()); });
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, "\n ERROR102: start column " + std::to_string(start) +
                                 " is outside the 9 columns of the alignment in function " +
                                 w.function + "(). \n\n");
        }
    }
    const struct {
        const char *function;
        msakit_test::OneRowWriter write;
    } one_row[] = {{"writea2m_seq", writea2m_seq},
                   {"writealn_seq", writealn_seq},
                   {"writenex_seq", writenex_seq}};
    for (const auto &w : one_row) {
        for (int row : {-1, 2}) {
            const auto r = run_in_child([&] { w.write(msa, row, base.c_str()); });
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, "\n ERROR102: row " + std::to_string(row) +
                                 " is outside the 2 rows of the alignment in function " +
                                 w.function + "(). \n\n");
        }
    }
    const auto r = run_in_child([&] { writenexd(msa, base.c_str()); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR102: the record holds no distance matrix in function writenexd(). \n\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    MSAdestroy(&msa);
}

namespace {

// Every block goes through this volatile, so the compiler cannot drop the allocations.
void *volatile g_heap_sink = nullptr;

// Leaves the child no heap: caps its address space a little above what it uses and takes
// every block malloc still hands out, from large to small.
void exhaust_heap() {
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit = {used + (rlim_t{32} << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    for (size_t size = size_t{1} << 20; size >= 8; size /= 2) {
        for (void *p = std::malloc(size); p != nullptr; p = std::malloc(size)) g_heap_sink = p;
    }
}

}  // namespace

TEST(OutputFailures, PathBufferThatCannotBeAllocated) {
    if (msakit_test::built_with_asan()) GTEST_SKIP() << "address-space limits need a plain build";
    MSA *msa = small_record();
    ScratchDir dir;
    const std::string base = dir.file("out");
    const struct {
        std::function<void()> write;
        const char *message;
    } cases[] = {
        {[&] { writealn(msa, 0, 9, base.c_str()); },
         "ERROR24: Could not allocate memory for outfile_name in function writealn()"},
        {[&] { writephylip(msa, 0, 9, base.c_str()); },
         "ERROR24: Could not allocate memory for outfile_name in function writealn()"},
        {[&] { writepsib(msa, 0, 9, base.c_str()); },
         "ERROR23: Could not allocate memory for outfile_name in function writepsib()"},
        {[&] { writenex(msa, 0, 9, base.c_str()); },
         "ERROR20: Could not allocate memory for outfile_name in function writenex()"},
        {[&] { writefasta_explode(msa, 1); },
         "ERROR104: Could not allocate memory for outfile_name in function "
         "writefasta_explode()"},
    };
    for (const auto &c : cases) {
        const auto r = run_in_child([&] {
            exhaust_heap();
            c.write();
        });
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_EQ(r.err,
                  std::string("\n ERROR: Cannot allocate memory\n\n ") + c.message + ". \n\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    MSAdestroy(&msa);
}

// A host may leave a row shorter than seqlen, with old bytes behind its NUL; no writer writes
// the NUL or reads what stands behind it, also with a window that starts past the row's end.
TEST(OutputRows, ShortRowNeverWritesANul) {
    MSA *msa = make_record({{"full", std::string(130, 'a')}, {"short", "acgt"}}, 130);
    std::memset(msa->seq[1] + 5, 'Q', 100);
    for (const WriterCase &w : windowed_writers()) {
        for (const auto &[start, len] : {std::pair{0, 3}, {0, 60}, {0, 130}, {2, 70}, {10, 60}}) {
            const std::string file = msakit_test::written(w, msa, start, len);
            EXPECT_EQ(file.find('\0'), std::string::npos) << w.function << " " << start;
            EXPECT_EQ(file.find('Q'), std::string::npos) << w.function << " " << start;
            // The window reaches past the row's end, so the row is not all gaps.
            EXPECT_EQ(msa->allgap[1] == 1 || msa->deleted[1] == 1, false) << w.function;
        }
    }
    EXPECT_EQ(msakit_test::written(windowed_writers()[0], msa, 2, 70),
              ">full\n" + std::string(59, 'a') + "\n" + std::string(11, 'a') + "\n>short\ngt\n\n");
    EXPECT_EQ(msakit_test::written(windowed_writers()[0], msa, 10, 5),
              ">full\naaaaa\n>short\n\n\n");
    MSAdestroy(&msa);
}

// Each one-row form writes what its full writer writes for a record of that row alone, and
// leaves no row deleted.
TEST(OutputRows, OneRowFormsMatchTheirFullWriter) {
    const std::vector<msakit_test::Row> rows = {{"r0", "acgtacgt"},
                                                {"r1", "--------"},
                                                {"r2", "ac--acgt"},
                                                {"r3", "tttttttt"},
                                                {"r4", "gggggggg"}};
    const struct {
        msakit_test::OneRowWriter one;
        msakit_test::WindowedWriter full;
        const char *extension;
    } forms[] = {{writea2m_seq, writea2m, ".a2m"},
                 {writealn_seq, writealn, ".aln"},
                 {writenex_seq, writenex, ".nex"}};
    for (const auto &f : forms) {
        for (int row : {0, 1, 2, 4}) {
            MSA *msa = make_record(rows, 8);
            msa->deleted[2] = msa->deleted[3] = 1;
            ScratchDir dir;
            f.one(msa, row, dir.file("one").c_str());
            EXPECT_EQ(flags(msa->deleted, 5), (std::vector<int>{0, 0, 0, 0, 0}));
            MSA *alone = make_record({rows[static_cast<size_t>(row)]}, 8);
            f.full(alone, 0, 8, dir.file("alone").c_str());
            // The NEXUS data type looks at every row, so compare from the matrix on.
            std::string one = read_file(dir.file("one") + f.extension);
            std::string expected = read_file(dir.file("alone") + f.extension);
            if (std::string(f.extension) == ".nex") {
                one = one.substr(one.find("Matrix"));
                expected = expected.substr(expected.find("Matrix"));
            }
            EXPECT_EQ(one, expected) << f.extension << " row " << row;
            MSAdestroy(&alone);
            MSAdestroy(&msa);
        }
    }
}

// Zero rows, and rows of zero columns, through every writer.
TEST(OutputRows, ZeroRowsAndZeroColumns) {
    const std::string nexus_empty =
        "#NEXUS\n\nBegin data;\n    Dimensions ntax=0 nchar=0;\n    Format datatype=protein "
        "interleave gap=-;\n    Matrix\n    ;\nEnd;\n\n";
    const std::string clustal_empty = "CLUSTAL W (1.83) multiple sequence alignment\n\n\n\n\n";
    const std::map<std::string, std::string> expected = {
        {"writea2m", "\n"},  {"writealn", clustal_empty}, {"writephylip", "0 0\n\n\n"},
        {"writepsib", "\n"}, {"writenex", nexus_empty},
    };
    MSA *no_rows = MSAinit();
    MSAalloc(no_rows, 0, 0, 8);
    MSA *no_columns = make_record({{"a", ""}, {"b", ""}}, 0);
    for (const WriterCase &w : windowed_writers()) {
        EXPECT_EQ(msakit_test::written(w, no_rows, 0, 0), expected.at(w.function)) << w.function;
        EXPECT_EQ(msakit_test::written(w, no_columns, 0, 0), expected.at(w.function)) << w.function;
        EXPECT_EQ(flags(no_columns->allgap, 2), (std::vector<int>{1, 1})) << w.function;
        no_columns->deleted[0] = no_columns->deleted[1] = 0;
    }
    ScratchDir dir;
    const auto r = run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        writefasta_explode(no_rows, 1);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    MSAdestroy(&no_columns);
    MSAdestroy(&no_rows);
}
