// The write calls that return errors: every output format written to memory, to an exact path
// and to descriptors gives the bytes of its writer's file; windows, one-row forms and widths;
// error records of failures, with nothing left in the folder and nothing on stdout or stderr;
// symbolic links, existing files, the progress callback and the output-format table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;
using msakit_test::read_file;
using msakit_test::run_in_child;
using msakit_test::ScratchDir;
using msakit_test::write_file;

namespace {

// Each output format with the library function that writes its file from a base name, as a
// caller of the fatal interface would choose it.
struct FormatWriter {
    const char *format;
    const char *extension;
    // Takes a path without extension: the writer adds its own, so the file is found at base +
    // extension.
    std::function<void(MSA *, int start, int len, const char *base)> write;
    // True for the two matrix formats. Their adapters drop start and len, so the window and
    // one-row tests skip them.
    bool distances;
};

// The order matters: OutputFormatTable compares this list with the library's table entry by entry,
// so a new format goes at the same position in both.
const std::vector<FormatWriter> &format_writers() {
    static const std::vector<FormatWriter> writers = {
        {"fasta", ".fasta", [](MSA *m, int s, int l, const char *b) { writefasta(m, s, l, 60, b); },
         false},
        {"a2m", ".a2m", writea2m, false},
        {"clustal", ".aln", writealn, false},
        {"phylip", ".phy", writephylip, false},
        {"phylip-strict", ".phy", writephylip_strict, false},
        {"psib", ".psib", writepsib, false},
        {"nexus", ".nex", writenex, false},
        {"msf", ".msf", writemsf, false},
        {"stockholm", ".sto", writestockholm, false},
        {"nexus-distances", ".nex", [](MSA *m, int, int, const char *b) { writenexd(m, b); }, true},
        {"phylip-distances", ".dist", [](MSA *m, int, int, const char *b) { writephylipd(m, b); },
         true},
    };
    return writers;
}

// Rows with lower case, a row of gaps only, names longer than a PHYLIP field and a blank in a
// name, 70 columns (two blocks), and a distance matrix, so that every format has work.
MSA *test_record() {
    // Each row adds up to 70 columns: 35 + 6 + 29 here, then 70 gaps, 8 + 62 and 60 + 10. Changing
    // one piece means changing another, since the record is made with 70 columns and the error
    // texts quote that number.
    const std::string a = std::string(35, 'A') + "--acgt" + std::string(29, 'C');
    const std::string b = std::string(70, '-');
    const std::string c = "MK-LV..A" + std::string(62, 'g');
    const std::string d = std::string(60, 'T') + "?ACGTACGT?";
    MSA *msa = make_record({{"alpha", a},
                            {"beta_all_gaps", b},
                            {"gamma with a blank", c},
                            {"delta_has_a_name_longer_than_thirty_chars", d}},
                           70, 64);
    DISTalloc(msa);
    for (int i = 0; i < 4; ++i) {
        // The matrix is symmetric with a zero diagonal. Multiples of 0.125 are exact in binary:
        // dist[1][3] is 0.125 * 4 = 0.5.
        for (int j = 0; j < 4; ++j) msa->dist[i][j] = i == j ? 0.0 : 0.125 * (i + j);
    }
    return msa;
}

// The bytes the format's writer puts in its file for columns start .. start+len-1.
std::string writer_file(const FormatWriter &w, int start, int len) {
    // A new record is made for each call, so nothing a writer changes in it, such as its deleted
    // flags, can reach the next comparison.
    MSA *msa = test_record();
    ScratchDir dir;
    w.write(msa, start, len, dir.file("out").c_str());
    MSAdestroy(&msa);
    return read_file(dir.file("out") + w.extension);
}

// What msakit_write_memory gives, with the buffer named as the writer's file would be.
std::string memory_output(const char *format, msakit_write_options options, int *status,
                          msakit_error *err) {
    MSA *msa = test_record();
    char *data = nullptr;
    size_t size = 0;
    *status = msakit_write_memory(msa, format, &options, &data, &size, err);
    MSAdestroy(&msa);
    // A failed call must leave the null pointer and zero size set above. The empty text returned
    // here could also be a real result, so callers that need to know the difference look at
    // status.
    if (*status != MSAKIT_OK) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        return "";
    }
    // The buffer ends with a terminator that size does not count, so at least size + 1 bytes must
    // be allocated.
    EXPECT_EQ(data[size], '\0');
    // Built from the size and not from the terminator, so a zero byte inside the output would show
    // up as a difference. The caller owns the buffer and releases it with MyFree.
    std::string text(data, size);
    MyFree(data);
    return text;
}

// The options hold a bare pointer, and elements of a std::set stay where they are when others are
// inserted, so earlier names remain valid. The set has no lock: call this before starting threads,
// as ThreadsWriteTheirOwnOutputs does.
msakit_write_options named(const std::string &name) {
    static std::set<std::string> names;  // keeps the name alive for the options
    msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
    options.name = names.insert(name).first->c_str();
    return options;
}

// Lists one level only. A set makes the comparison independent of the order in which the directory
// is read, and a leftover temporary file appears as an extra entry.
std::set<std::string> folder_entries(const std::string &folder) {
    std::set<std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        entries.insert(entry.path().filename().string());
    }
    return entries;
}

}  // namespace

// Memory, an exact path, a memfd and a pipe each hold exactly the writer's file.
TEST(WriteCalls, EveryFormatGivesItsWritersBytes) {
    for (const FormatWriter &w : format_writers()) {
        SCOPED_TRACE(w.format);
        const std::string expected = writer_file(w, 0, 70);
        // Without this, a format that wrote nothing anywhere would pass all the comparisons below.
        ASSERT_FALSE(expected.empty());
        const std::string file_name = std::string("out") + w.extension;

        // Starts at a value other than MSAKIT_OK, so the check below cannot pass on a status that
        // was not set.
        int status = -1;
        msakit_error err = MSAKIT_ERROR_INIT;
        EXPECT_EQ(memory_output(w.format, named(file_name), &status, &err), expected);
        EXPECT_EQ(status, MSAKIT_OK) << (err.text ? err.text : "");

        MSA *msa = test_record();
        ScratchDir dir;
        EXPECT_EQ(msakit_write_path(msa, dir.file(file_name).c_str(), w.format, nullptr, &err),
                  MSAKIT_OK);
        EXPECT_EQ(read_file(dir.file(file_name)), expected);
        // The exact set also shows that no temporary file stays beside the result.
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{file_name});

        const int memfd = memfd_create("out", MFD_CLOEXEC);
        ASSERT_GE(memfd, 0);
        EXPECT_EQ(msakit_write_fd(msa, memfd, file_name.c_str(), w.format, nullptr, &err),
                  MSAKIT_OK);
        EXPECT_EQ(msakit_test::slurp_fd(memfd), expected);
        EXPECT_NE(fcntl(memfd, F_GETFD), -1);  // left open
        close(memfd);

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The same thread writes first and reads afterwards. Output larger than the pipe's
        // capacity would block the write for good, because nobody would be reading yet.
        ASSERT_LT(expected.size(), 65536u);  // the pipe holds it all without a reader
        EXPECT_EQ(msakit_write_fd(msa, ends[1], file_name.c_str(), w.format, nullptr, &err),
                  MSAKIT_OK);
        // The write end has to be closed before reading: while a writer is open, the reader does
        // not see the end of the data.
        close(ends[1]);
        EXPECT_EQ(msakit_test::slurp_fd(ends[0]), expected);
        close(ends[0]);
        msakit_error_clear(&err);
        MSAdestroy(&msa);
    }
}

// Outputs of several megabytes, which the memory buffer holds only after growing a few times,
// and a name line longer than a megabyte: memory holds the bytes an exact path gets.
TEST(WriteCalls, LargeOutputsAreTheSameInMemoryAsInAFile) {
    constexpr int kRows = 60;
    constexpr int kColumns = 30000;
    // 60 rows of 30000 columns are 1.8 million residues, enough to take each alignment format past
    // the one-megabyte check in the lambda below.
    MSA *msa = MSAinit();
    MSAalloc(msa, kRows, kColumns, 32);
    DISTalloc(msa);
    unsigned state = 7;
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(msa->name[i], 33, "row_%d", i);
        for (int c = 0; c < kColumns; ++c) {
            // A fixed start value gives the same residues in each run. The unsigned product wraps
            // by definition, and the residue is picked from the bits above the sixteenth, since
            // the low bits of such a generator repeat after short cycles.
            state = state * 1103515245u + 12345u;
            msa->seq[i][c] = "ACGT-acgt."[(state >> 16) % 10];
        }
        // This matrix is not symmetric: [0][1] is 0.017 and [1][0] is 0.031. That does no harm, as
        // two outputs of the same record are compared and no value is checked by itself.
        for (int j = 0; j < kRows; ++j) msa->dist[i][j] = 0.001 * ((i * 31 + j * 17) % 997);
    }
    msa->seqlen = kColumns;
    // One and a half megabytes, 1572864 bytes. The name alone is longer than the limit checked for
    // large outputs, so even this record of two rows and ten columns passes it.
    constexpr size_t kLongName = (size_t{3} << 20) / 2;
    MSA *named_long = MSAinit();
    MSAalloc(named_long, 2, 10, static_cast<int>(kLongName));
    std::memset(named_long->name[0], 'n', kLongName);
    named_long->name[0][kLongName] = '\0';
    std::strcpy(named_long->name[1], "short");
    std::strcpy(named_long->seq[0], "ACGTACGTAC");
    std::strcpy(named_long->seq[1], "AC-TACGTAC");
    named_long->seqlen = 10;

    // A failed ASSERT inside the lambda leaves the lambda only, so the loops below still go on to
    // the remaining formats.
    const auto same = [](MSA *record, const char *format, bool large) {
        SCOPED_TRACE(format);
        char *data = nullptr;
        size_t size = 0;
        msakit_error err = MSAKIT_ERROR_INIT;
        // MSF's header names the file: the buffer goes by the file's name.
        const msakit_write_options options = named("out");
        ASSERT_EQ(msakit_write_memory(record, format, &options, &data, &size, &err), MSAKIT_OK);
        const std::string in_memory(data, size);
        EXPECT_EQ(data[size], '\0');
        MyFree(data);
        ScratchDir dir;
        ASSERT_EQ(msakit_write_path(record, dir.file("out").c_str(), format, nullptr, &err),
                  MSAKIT_OK);
        const std::string in_file = read_file(dir.file("out"));
        // Guards the purpose of the test: if the records were made smaller, the buffer might no
        // longer need to grow. The matrix formats are left out because 60 by 60 values give far
        // less text.
        if (large) {
            EXPECT_GT(in_file.size(), size_t{1} << 20);
        }
        // Compared as a plain truth value, so a failure prints the two sizes and not megabytes of
        // sequence.
        EXPECT_TRUE(in_memory == in_file)
            << in_memory.size() << " bytes against " << in_file.size();
    };
    for (const FormatWriter &w : format_writers()) same(msa, w.format, !w.distances);
    for (const char *format : {"a2m", "fasta"}) same(named_long, format, true);
    MSAdestroy(&msa);
    MSAdestroy(&named_long);
}

// The path is used as given: no extension is added, and the folder holds nothing else.
TEST(WriteCalls, PathGetsNoExtension) {
    for (const FormatWriter &w : format_writers()) {
        SCOPED_TRACE(w.format);
        MSA *msa = test_record();
        ScratchDir dir;
        // The format comes from the argument alone; the path has no extension to choose one by.
        ASSERT_EQ(msakit_write_path(msa, dir.file("result").c_str(), w.format, nullptr, nullptr),
                  MSAKIT_OK);
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"result"});
        int status = -1;
        // The buffer is named "result" as well, since MSF writes the name into its header and
        // would differ otherwise.
        EXPECT_EQ(read_file(dir.file("result")),
                  memory_output(w.format, named("result"), &status, nullptr));
        MSAdestroy(&msa);
    }
}

// A window, a window to the end (negative len) and FASTA's width, as the writers take them.
TEST(WriteCalls, WindowsAndWidths) {
    for (const FormatWriter &w : format_writers()) {
        if (w.distances) continue;
        SCOPED_TRACE(w.format);
        const std::string file_name = std::string("out") + w.extension;
        // Each entry is the start, the len given to the call and the len given to the writer.
        // Start 36 with len -1 runs to column 69, which is 34 columns. A len of 0 is an empty
        // window, not one to the end. Start 70 is just past the last column and is still accepted,
        // with nothing left to write.
        for (const auto &[start, len, writer_len] : {std::tuple{2, 5, 5}, std::tuple{36, -1, 34},
                                                     std::tuple{61, 0, 0}, std::tuple{70, -7, 0}}) {
            msakit_write_options options = named(file_name);
            options.start = start;
            options.len = len;
            int status = -1;
            EXPECT_EQ(memory_output(w.format, options, &status, nullptr),
                      writer_file(w, start, writer_len))
                << start << " " << len;
            EXPECT_EQ(status, MSAKIT_OK);
        }
    }
    MSA *msa = test_record();
    ScratchDir dir;
    // Twenty columns at width 7 make lines of 7, 7 and 6 residues, so the short last line is
    // covered too.
    writefasta(msa, 3, 20, 7, dir.file("seven").c_str());
    // A width of 0 puts each row on a single line.
    writefasta(msa, 0, 70, 0, dir.file("one_line").c_str());
    MSAdestroy(&msa);
    // The name differs from the file's on purpose of no check: FASTA text does not contain it, so
    // the bytes still agree.
    msakit_write_options options = named("x");
    options.start = 3;
    options.len = 20;
    options.width = 7;
    int status = -1;
    EXPECT_EQ(memory_output("fa", options, &status, nullptr), read_file(dir.file("seven.fasta")));
    options = named("x");
    options.width = 0;
    EXPECT_EQ(memory_output("afa", options, &status, nullptr),
              read_file(dir.file("one_line.fasta")));
}

// The one-row form of every alignment format but psib: the row alone over the whole length,
// as the writer writes it with every other row deleted, and no row deleted afterwards.
TEST(WriteCalls, OneRowForms) {
    const std::set<std::string> with_seq_function = {"a2m", "clustal", "nexus"};
    for (const FormatWriter &w : format_writers()) {
        // psib is left out because it refuses a row, which FailuresFillTheErrorRecord checks as
        // ERROR135.
        if (w.distances || std::string(w.format) == "psib") continue;
        SCOPED_TRACE(w.format);
        // Row 1 holds only gaps, so the one-row form must treat such a row just as the ordinary
        // writer does.
        for (int row : {0, 1, 3}) {
            MSA *expected_msa = test_record();
            // Deleting all rows but one makes the ordinary writer produce the reference for the
            // one-row form.
            for (int i = 0; i < expected_msa->seqnum; ++i) expected_msa->deleted[i] = i != row;
            ScratchDir dir;
            w.write(expected_msa, 0, 70, dir.file("out").c_str());
            MSAdestroy(&expected_msa);

            MSA *msa = test_record();
            // Set beforehand to show that the call clears all the flags when it ends, not only
            // those it set itself: the check below expects four zeros.
            msa->deleted[2] = 1;
            msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
            options.row = row;
            const std::string path = dir.file("row");
            ASSERT_EQ(msakit_write_path(msa, path.c_str(), w.format, &options, nullptr), MSAKIT_OK);
            std::string got = read_file(path);
            std::string expected = read_file(dir.file("out") + w.extension);
            if (std::string(w.format) == "msf") {  // the header names the file
                // Both " out.msf " and its blanks are 9 characters, and the new name is the last
                // part of the path given above. If the header did not hold the old name, find
                // would give npos and replace would throw, which fails the test.
                expected.replace(expected.find(" out.msf "), 9, " row ");
            }
            EXPECT_EQ(got, expected) << "row " << row;
            EXPECT_EQ(msakit_test::flags(msa->deleted, 4), (std::vector<int>{0, 0, 0, 0}));
            MSAdestroy(&msa);
        }
    }
    // The design's own one-row writers give the same bytes.
    const struct {
        const char *format;
        msakit_test::OneRowWriter write;
        const char *extension;
    } own[] = {{"a2m", writea2m_seq, ".a2m"},
               {"aln", writealn_seq, ".aln"},
               {"nex", writenex_seq, ".nex"}};
    // Row 2 has blanks in its name, which the loop above leaves out. No buffer name is set, as the
    // bytes of these three formats must agree without one.
    for (const auto &o : own) {
        MSA *msa = test_record();
        ScratchDir dir;
        o.write(msa, 2, dir.file("out").c_str());
        msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
        options.row = 2;
        int status = -1;
        EXPECT_EQ(memory_output(o.format, options, &status, nullptr),
                  read_file(dir.file("out") + o.extension))
            << o.format;
        MSAdestroy(&msa);
    }
}

namespace {

struct FailureCase {
    const char *what;
    // Makes the failing call and returns its status, so that expect_failure can compare the
    // returned value with the one stored in the error record.
    std::function<int(MSA *, msakit_error *)> call;
    int status;
    int number;
    // The whole message with its blanks and line breaks, compared byte for byte. A change of
    // wording in the library has to be repeated here.
    std::string text;
    // What the record names as the destination: the path as given, or a label such as "<memory>"
    // when there is no path.
    std::string file;
};

// The ASSERT lines stop this helper only, and the caller continues with its next case. They come
// before the strings are built because a std::string cannot be made from a null pointer.
void expect_failure(const FailureCase &c, MSA *msa) {
    SCOPED_TRACE(c.what);
    msakit_error err = MSAKIT_ERROR_INIT;
    EXPECT_EQ(c.call(msa, &err), c.status);
    EXPECT_EQ(err.status, c.status);
    EXPECT_EQ(err.number, c.number);
    // The line number stays 0 for each of these write failures.
    EXPECT_EQ(err.line, 0);
    ASSERT_NE(err.text, nullptr);
    EXPECT_EQ(std::string(err.text), c.text);
    ASSERT_NE(err.file, nullptr);
    EXPECT_EQ(std::string(err.file), c.file);
    msakit_error_clear(&err);
}

// A negative len means up to the last column and a negative row means all rows, so window(0, -1,
// -1) asks for the whole record.
msakit_write_options window(int start, int len, int row) {
    msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
    options.start = start;
    options.len = len;
    options.row = row;
    return options;
}

// This is the list that the text of ERROR131 contains, with the aliases in brackets. Adding or
// renaming a format or alias in the library changes the message, and then this text too.
const char *const kFormatList =
    "fasta (fa, afa), a2m, clustal (aln), phylip (phy), phylip-strict, psib, nexus (nex), msf, "
    "stockholm (sto), nexus-distances, phylip-distances";

}  // namespace

// Each failure: its status, number, exact text and file; the folder is left as it was.
TEST(WriteCalls, FailuresFillTheErrorRecord) {
    ScratchDir dir;
    const std::string out = dir.file("out.aln");
    const std::string missing = dir.file("no_such_folder/out.aln");
    const std::string folder = dir.file("a_folder");
    std::filesystem::create_directory(folder);
    // Returns a closure that copies the path and the options. It runs long after path_call has
    // returned, when references to its parameters would no longer be valid.
    auto path_call = [](std::string path, const char *format, msakit_write_options options) {
        return [=](MSA *msa, msakit_error *err) {
            return msakit_write_path(msa, path.c_str(), format, &options, err);
        };
    };
    const msakit_write_options whole = MSAKIT_WRITE_OPTIONS_INIT;
    // Start 71 is the first column refused, since WindowsAndWidths shows that 70 is accepted. The
    // cases also fix which function the message names: the writer for a bad window, its _seq form
    // for a bad row, and the msakit_write call for a null argument.
    const std::vector<FailureCase> cases = {
        {"unknown format", path_call(out, "genbank", whole), MSAKIT_E_ARGUMENT, 131,
         "\n ERROR131: no output format is named \"genbank\"; the formats are " +
             std::string(kFormatList) + " \n\n",
         out},
        {"start outside the record", path_call(out, "clustal", window(71, 3, -1)),
         MSAKIT_E_ARGUMENT, 102,
         "\n ERROR102: start column 71 is outside the 70 columns of the alignment in function "
         "writealn(). \n\n",
         out},
        {"negative start", path_call(out, "stockholm", window(-1, -1, -1)), MSAKIT_E_ARGUMENT, 102,
         "\n ERROR102: start column -1 is outside the 70 columns of the alignment in function "
         "writestockholm(). \n\n",
         out},
        {"row outside the record", path_call(out, "a2m", window(0, -1, 4)), MSAKIT_E_ARGUMENT, 102,
         "\n ERROR102: row 4 is outside the 4 rows of the alignment in function writea2m_seq(). "
         "\n\n",
         out},
        {"window of a distance format", path_call(out, "phylip-distances", window(0, 5, -1)),
         MSAKIT_E_ARGUMENT, 132,
         "\n ERROR132: the phylip-distances format writes a whole distance matrix: expected start "
         "0, a negative len and a negative row, got start 0, len 5, row -1. \n\n",
         out},
        {"one row of a distance format", path_call(out, "nexus-distances", window(0, -1, 1)),
         MSAKIT_E_ARGUMENT, 132,
         "\n ERROR132: the nexus-distances format writes a whole distance matrix: expected start "
         "0, a negative len and a negative row, got start 0, len -1, row 1. \n\n",
         out},
        {"one row with a window", path_call(out, "nexus", window(3, -1, 1)), MSAKIT_E_ARGUMENT, 134,
         "\n ERROR134: the one-row form writes the whole length: expected start 0 and a negative "
         "len with row 1, got start 3 and len -1. \n\n",
         out},
        {"one row of psib", path_call(out, "psib", window(0, -1, 0)), MSAKIT_E_ARGUMENT, 135,
         "\n ERROR135: the psib format has no one-row form: expected a negative row, got row 0. "
         "\n\n",
         out},
        {"missing folder", path_call(missing, "clustal", whole), MSAKIT_E_IO, 25,
         "\n ERROR: No such file or directory\n\n ERROR25: file \"" + missing +
             "\" not found. \n\n",
         missing},
        {"a folder at the path", path_call(folder, "a2m", whole), MSAKIT_E_IO, 19,
         "\n ERROR: Is a directory\n\n ERROR19: file \"" + folder + "\" not found. \n\n", folder},
        {"a path ending in a slash", path_call(dir.path() + "/", "nexus", whole), MSAKIT_E_IO, 21,
         "\n ERROR: Is a directory\n\n ERROR21: file \"" + dir.path() + "/\" not found. \n\n",
         dir.path() + "/"},
        {"no record",
         [&](MSA *, msakit_error *err) {
             // The record passed in is ignored and null goes in its place. The path is valid, so
             // the error still names it.
             return msakit_write_path(nullptr, out.c_str(), "a2m", nullptr, err);
         },
         MSAKIT_E_ARGUMENT, 138,
         "\n ERROR138: function msakit_write_path() was given NULL for the record. \n\n", out},
        {"no path",
         [](MSA *msa, msakit_error *err) {
             return msakit_write_path(msa, nullptr, "a2m", nullptr, err);
         },
         MSAKIT_E_ARGUMENT, 138,
         "\n ERROR138: function msakit_write_path() was given NULL for the path. \n\n", ""},
        {"no format",
         [](MSA *msa, msakit_error *err) {
             // Descriptor 1 without a name is reported as "standard output". The missing format is
             // found before anything is written, so the test's own output is not touched.
             return msakit_write_fd(msa, 1, nullptr, nullptr, nullptr, err);
         },
         MSAKIT_E_ARGUMENT, 138,
         "\n ERROR138: function msakit_write_fd() was given NULL for the format. \n\n",
         "standard output"},
        {"memory without a size",
         [](MSA *msa, msakit_error *err) {
             char *data = nullptr;
             // Only the size is missing here; the message names the argument that is null.
             return msakit_write_memory(msa, "a2m", nullptr, &data, nullptr, err);
         },
         MSAKIT_E_ARGUMENT, 138,
         "\n ERROR138: function msakit_write_memory() was given NULL for size. \n\n", "<memory>"},
        {"descriptor not open",
         [](MSA *msa, msakit_error *err) {
             // A number this high is expected not to be open in the test process. Without a name
             // the descriptor is reported as "<fd 999>".
             return msakit_write_fd(msa, 999, nullptr, "msf", nullptr, err);
         },
         MSAKIT_E_IO, 181,
         "\n ERROR: Bad file descriptor\n\n ERROR181: file \"<fd 999>\" not found. \n\n",
         "<fd 999>"},
        {"distance format of a record without distances",
         [&](MSA *, msakit_error *err) {
             // A record that did not go through DISTalloc. It is local to this case, so the status
             // is kept until the record has been destroyed.
             MSA *plain = make_record({{"a", "AC"}}, 2);
             const int status =
                 msakit_write_path(plain, out.c_str(), "nexus-distances", nullptr, err);
             MSAdestroy(&plain);
             return status;
         },
         MSAKIT_E_ARGUMENT, 102,
         "\n ERROR102: the record holds no distance matrix in function writenexd(). \n\n", out},
        {"explode into a missing folder",
         [&](MSA *msa, msakit_error *err) {
             // This call takes a folder and not a file, so the whole missing path is reported as
             // the folder that cannot be opened.
             return msakit_write_explode(msa, 1, missing.c_str(), err);
         },
         MSAKIT_E_IO, 137,
         "\n ERROR: No such file or directory\n\n ERROR137: cannot open folder \"" + missing +
             "\" for the files of function writefasta_explode(). \n\n",
         missing},
    };
    // All the cases share one record, so a failure that damaged it would show in a later case.
    MSA *msa = test_record();
    for (const FailureCase &c : cases) {
        expect_failure(c, msa);
        // Looked at after each case, not once at the end, so that a leftover file is reported with
        // the call that made it.
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"a_folder"}) << c.what;
    }
    MSAdestroy(&msa);
}

// A full device through a path (written directly, not replaced) and through a descriptor.
TEST(WriteCalls, FullDeviceIsReported) {
    // /dev/full is a Linux device on which each write fails for lack of space, so the error path
    // can be reached without filling a disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    MSA *msa = test_record();
    expect_failure({"path",
                    [](MSA *m, msakit_error *err) {
                        return msakit_write_path(m, "/dev/full", "clustal", nullptr, err);
                    },
                    MSAKIT_E_IO, 101,
                    "\n ERROR: No space left on device\n\n ERROR101: could not write file "
                    "\"/dev/full\" in function writealn(). \n\n",
                    "/dev/full"},
                   msa);
    // If the call had put a new file in the place of the path, as it does for ordinary files, the
    // device node would be gone.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The descriptor's number is known only at run time, so the expected label and message are put
    // together from it.
    expect_failure({"descriptor",
                    [fd](MSA *m, msakit_error *err) {
                        return msakit_write_fd(m, fd, nullptr, "nexus-distances", nullptr, err);
                    },
                    MSAKIT_E_IO, 101,
                    "\n ERROR: No space left on device\n\n ERROR101: could not write file \"<fd " +
                        std::to_string(fd) + ">\" in function writenexd(). \n\n",
                    "<fd " + std::to_string(fd) + ">"},
                   msa);
    close(fd);
    MSAdestroy(&msa);
}

// A write that fails in the middle of a large file (a file size limit) leaves neither the
// partial file nor the temporary one, and the earlier file at the path stays as it was.
TEST(WriteCalls, FailedWriteLeavesNoFile) {
    // Two rows of 200000 columns hold 400000 residues, four times the limit of 100000 bytes set
    // below, so the write breaks off part of the way through.
    const int columns = 200000;
    MSA *msa =
        make_record({{"a", std::string(columns, 'A')}, {"b", std::string(columns, 'C')}}, columns);
    for (const FormatWriter &w : format_writers()) {
        if (w.distances) continue;
        SCOPED_TRACE(w.format);
        ScratchDir dir;
        const std::string path = dir.file("big");
        // Gives the failing call something to lose: the old content must still be there
        // afterwards.
        write_file(path, "earlier");
        // The size limit and the signal setting apply to a whole process, so they are set in a
        // child and the other tests keep theirs.
        const auto r = run_in_child([&] {
            // By default this signal ends a process that goes over the limit. When it is ignored,
            // the write returns an error that the library can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {100000, 100000};
            setrlimit(RLIMIT_FSIZE, &limit);
            msakit_error err = MSAKIT_ERROR_INIT;
            const int status = msakit_write_path(msa, path.c_str(), w.format, nullptr, &err);
            std::string text = err.text != nullptr ? err.text : "";
            msakit_error_clear(&err);
            // The child reports by its exit code: 0 only if both the status and the start of the
            // message are right. _exit ends it at once, without running exit handlers or the
            // destructors of the objects copied from the parent.
            _exit(status == MSAKIT_E_IO &&
                          text.find("ERROR101: could not write file \"" + path) != std::string::npos
                      ? 0
                      : 1);
        });
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out + r.err, "");
        // Only the earlier file may remain; a temporary file would be a second entry.
        EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"big"});
        EXPECT_EQ(read_file(path), "earlier");
    }
    MSAdestroy(&msa);
}

// A folder the caller may not write to: the temporary file cannot be made. Root writes
// anywhere, so the call runs as nobody then.
TEST(WriteCalls, UnwritableFolder) {
    ScratchDir dir;
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    // The child may run as another user, who needs to pass through this folder to reach the locked
    // one. Otherwise the failure would come from the wrong folder.
    chmod(dir.path().c_str(), 0755);
    chmod(locked.c_str(), 0555);
    const std::string path = locked + "/out.nex";
    MSA *msa = test_record();
    const auto r = run_in_child([&] {
        // The group is changed first, because after setuid has given up root the process may no
        // longer change it. Exit code 2 tells a failed switch from a failed write.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        msakit_error err = MSAKIT_ERROR_INIT;
        const int status = msakit_write_path(msa, path.c_str(), "nexus", nullptr, &err);
        // The child's memory is gone once it ends, so the fields are printed and compared as text.
        // The expected "1 21" is the status followed by the error number.
        std::printf("%d %d %s|%s", status, err.number, err.text, err.file);
        msakit_error_clear(&err);
    });
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "1 21 \n ERROR: Permission denied\n\n ERROR21: file \"" + path +
                         "\" not found. \n\n|" + path);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    MSAdestroy(&msa);
}

// A symbolic link at the path is replaced by the file; the file it pointed to is untouched.
TEST(WriteCalls, SymbolicLinkIsReplacedNotFollowed) {
    ScratchDir dir;
    const std::string target = dir.file("target");
    const std::string link = dir.file("link.sto");
    write_file(target, "keep me");
    std::filesystem::create_symlink(target, link);
    // The second link points to nothing, which is a separate case: opening it for writing in the
    // ordinary way would create the file it names.
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling.sto"));
    MSA *msa = test_record();
    ASSERT_EQ(msakit_write_path(msa, link.c_str(), "stockholm", nullptr, nullptr), MSAKIT_OK);
    ASSERT_EQ(msakit_write_path(msa, dir.file("dangling.sto").c_str(), "sto", nullptr, nullptr),
              MSAKIT_OK);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("dangling.sto")));
    EXPECT_EQ(read_file(target), "keep me");
    // Had the dangling link been followed, "nowhere" would now exist.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    int status = -1;
    // The buffer gets the link's own name, in step with the last part of the path that was
    // written.
    EXPECT_EQ(read_file(link), memory_output("stockholm", named("link.sto"), &status, nullptr));
    EXPECT_EQ(folder_entries(dir.path()),
              (std::set<std::string>{"target", "link.sto", "dangling.sto"}));
    MSAdestroy(&msa);
}

// keep_existing refuses an existing file or link, leaving it and no temporary file; a path
// that does not exist, and a device, are written.
TEST(WriteCalls, KeepExistingRefusesAnExistingPath) {
    ScratchDir dir;
    const std::string path = dir.file("old.a2m");
    const std::string link = dir.file("link.a2m");
    write_file(path, "old");
    std::filesystem::create_symlink(dir.file("nowhere"), link);
    msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
    options.keep_existing = 1;
    MSA *msa = test_record();
    // The link's target does not exist, yet the path counts as taken: the link itself is what
    // matters, not what it leads to.
    for (const std::string &kept : {path, link}) {
        expect_failure({"existing",
                        [&](MSA *m, msakit_error *err) {
                            return msakit_write_path(m, kept.c_str(), "a2m", &options, err);
                        },
                        MSAKIT_E_IO, 133,
                        "\n ERROR133: file \"" + kept +
                            "\" already exists and is kept: the output of function writea2m() is "
                            "not written there. \n\n",
                        kept},
                       msa);
    }
    EXPECT_EQ(read_file(path), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"old.a2m", "link.a2m"}));
    EXPECT_EQ(msakit_write_path(msa, dir.file("new.a2m").c_str(), "a2m", &options, nullptr),
              MSAKIT_OK);
    // A device is accepted although its path exists, because writing to it replaces no file.
    EXPECT_EQ(msakit_write_path(msa, "/dev/null", "a2m", &options, nullptr), MSAKIT_OK);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    int status = -1;
    // A2M output does not contain the name of its destination, so default options without a name
    // give the same bytes.
    EXPECT_EQ(read_file(dir.file("new.a2m")),
              memory_output("a2m", MSAKIT_WRITE_OPTIONS_INIT, &status, nullptr));
    MSAdestroy(&msa);
}

// A new file has the mode open(2) gives it (0666 less the umask); a replaced file keeps its
// permissions.
TEST(WriteCalls, FileModes) {
    ScratchDir dir;
    MSA *msa = test_record();
    // With this mask a new file gets 0666 less 027, which is 0640: the group loses write and
    // others lose everything. The mask belongs to the process, so the old one is put back right
    // after the call.
    const mode_t old_mask = umask(027);
    ASSERT_EQ(msakit_write_path(msa, dir.file("new.aln").c_str(), "aln", nullptr, nullptr),
              MSAKIT_OK);
    umask(old_mask);
    write_file(dir.file("private.aln"), "x");
    // Stricter than what the umask would normally give, so a replacement that took the mode of a
    // new file would be noticed.
    chmod(dir.file("private.aln").c_str(), 0600);
    ASSERT_EQ(msakit_write_path(msa, dir.file("private.aln").c_str(), "aln", nullptr, nullptr),
              MSAKIT_OK);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("new.aln").c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits and the three special
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(dir.file("private.aln").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Shows that the content was replaced, since the mode would also be unchanged if nothing had
    // been written.
    EXPECT_NE(read_file(dir.file("private.aln")), "x");
    MSAdestroy(&msa);
}

// A pipe whose reader has gone: the call fails with EPIPE and the host, whose SIGPIPE is left
// at its default, goes on.
TEST(WriteCalls, ClosedPipeDoesNotEndTheHost) {
    // The small record fails at the close's flush; the large one (several buffers) in a write
    // made while the writer goes on.
    const int columns = 3000000;
    MSA *large = make_record({{"a", std::string(columns, 'A')}}, columns);
    MSA *small = test_record();
    for (MSA *msa : {small, large}) {
        SCOPED_TRACE(msa == large ? "large" : "small");
        const auto r = run_in_child([&] {
            // A test runner may have ignored the signal, and a child inherits that. With the
            // default restored, an unguarded write to the pipe would end the child.
            signal(SIGPIPE, SIG_DFL);
            int ends[2];
            if (pipe(ends) != 0) _exit(2);
            // With the only read end closed, each write to the pipe fails with EPIPE.
            close(ends[0]);
            msakit_error err = MSAKIT_ERROR_INIT;
            const int status = msakit_write_fd(msa, ends[1], "the pipe", "fasta", nullptr, &err);
            // A signal that was blocked during the write and left pending would strike as soon as
            // it was unblocked. The expected output ends in "|0", meaning that none is waiting.
            sigset_t pending;
            sigpending(&pending);
            std::printf("%d %s|%d", status, err.text, sigismember(&pending, SIGPIPE));
            msakit_error_clear(&err);
        });
        // False if a signal ended the child, and the message then gives its number.
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.out,
                  "1 \n ERROR: Broken pipe\n\n ERROR101: could not write file \"the pipe\" in "
                  "function writefasta(). \n\n|0");
    }
    MSAdestroy(&small);
    MSAdestroy(&large);
}

// Nothing reaches stdout or stderr from a checked call, failed or not, whatever it writes.
TEST(WriteCalls, NothingOnStandardStreams) {
    MSA *msa = test_record();
    ScratchDir dir;
    const auto r = run_in_child([&] {
        // With no callback set, the progress lines that writenexd and the explode function produce
        // have nowhere to go, and they must not fall back to the standard streams.
        msakit_set_progress(nullptr, nullptr);
        for (const FormatWriter &w : format_writers()) {
            msakit_write_path(msa, dir.file(w.format).c_str(), w.format, nullptr, nullptr);
            char *data = nullptr;
            size_t size = 0;
            msakit_write_memory(msa, w.format, nullptr, &data, &size, nullptr);
            MyFree(data);
            // Each format also fails once here, so the error paths of all the writers are covered
            // as well as their successes.
            msakit_write_path(msa, dir.file("missing/x").c_str(), w.format, nullptr, nullptr);
        }
        msakit_write_path(msa, dir.file("x").c_str(), "genbank", nullptr, nullptr);
        msakit_write_explode(msa, 1, dir.path().c_str(), nullptr);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    MSAdestroy(&msa);
}

namespace {

// user is the vector given to msakit_set_progress. push_back makes a string of its own, so the
// line need not outlive the callback.
void collect_line(const char *line, void *user) {
    static_cast<std::vector<std::string> *>(user)->push_back(line);
}

}  // namespace

// writenexd's "written out" line names the path or the buffer; explode's field traces come too.
TEST(WriteCalls, ProgressLinesReachTheCallback) {
    std::vector<std::string> lines;
    // The library keeps this pointer between calls, so lines has to live until the callback is
    // removed further down.
    msakit_set_progress(collect_line, &lines);
    MSA *msa = test_record();
    ScratchDir dir;
    const std::string path = dir.file("d.nex");
    EXPECT_EQ(msakit_write_path(msa, path.c_str(), "nexus-distances", nullptr, nullptr), MSAKIT_OK);
    int status = -1;
    // The returned text is not needed; the call is made for its progress line, which names the
    // buffer.
    memory_output("nexus-distances", named("matrix"), &status, nullptr);
    const std::vector<std::string> expected = {"\n NEXUS file '" + path + "' written out. \n",
                                               "\n NEXUS file 'matrix' written out. \n"};
    EXPECT_EQ(lines, expected);
    lines.clear();
    // The name is split at '|' and field 2 is asked for, so the trace stops at "P1" and has no
    // line for "A". The line with the two stars repeats the field that was chosen.
    MSA *named_rows = make_record({{"sp|P1|A", "MK-L"}}, 4);
    EXPECT_EQ(msakit_write_explode(named_rows, 2, dir.path().c_str(), nullptr), MSAKIT_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"field[1] = \"sp\"\n", "field[2] = \"P1\"\n",
                                               "** field[2] = \"P1\"\n"}));
    // Removed before lines goes out of scope, as a later call would otherwise write to a vector
    // that no longer exists.
    msakit_set_progress(nullptr, nullptr);
    MSAdestroy(&named_rows);
    MSAdestroy(&msa);
}

// The export into a folder gives the files writefasta_explode writes in the current folder,
// there and nowhere else; a file that cannot be made there is named with its folder.
TEST(WriteCalls, ExplodeIntoAFolder) {
    MSA *msa = make_record({{"sp|P1|A", "MK-LV..A"}, {"tr|Q2/x|B", "acgt"}, {"nofield", "AC"}}, 8);
    ScratchDir here;
    const auto r = run_in_child([&] {
        // writefasta_explode writes to the current folder, which belongs to the process, so the
        // change is made in a child.
        if (chdir(here.path().c_str()) != 0) _exit(2);
        writefasta_explode(msa, 2);
    });
    ASSERT_EQ(r.exit_code, 0);
    ScratchDir there;
    const std::string folder = there.path() + "/";  // a trailing slash is fine
    ASSERT_EQ(msakit_write_explode(msa, 2, folder.c_str(), nullptr), MSAKIT_OK);
    // Field 2 gives the file name. "Q2/x" becomes "Q2_x", since a slash would point into another
    // folder, and "nofield" has no second field, which leaves only the extension.
    const std::set<std::string> files = {"P1.fst", "Q2_x.fst", ".fst"};
    EXPECT_EQ(folder_entries(here.path()), files);
    EXPECT_EQ(folder_entries(there.path()), files);
    for (const std::string &f : files) {
        EXPECT_EQ(read_file(there.file(f)), read_file(here.file(f))) << f;
    }
    // Made only after the listings have been compared, as it adds an entry. Field 2 of "x|sub" is
    // "sub", so the export wants to open a file exactly where this folder stands.
    std::filesystem::create_directory(there.file("sub.fst"));
    MSA *clash = make_record({{"x|sub", "AC"}}, 2);
    expect_failure(
        {"folder at a file's name",
         [&](MSA *m, msakit_error *err) {
             return msakit_write_explode(m, 2, there.path().c_str(), err);
         },
         MSAKIT_E_IO, 103,
         "\n ERROR: Is a directory\n\n ERROR103: cannot open file \"" + there.file("sub.fst") +
             "\" for writing in function writefasta_explode(). \n\n",
         there.path()},
        clash);
    MSAdestroy(&clash);
    MSAdestroy(&msa);
}

// The table: every format once, in order, with its extension; names and aliases in any case.
TEST(WriteCalls, OutputFormatTable) {
    int count = 0;
    const msakit_format *formats = msakit_output_formats(&count);
    // An ASSERT, because the loop below uses the same index for both lists and would run past the
    // end of the shorter one.
    ASSERT_EQ(count, static_cast<int>(format_writers().size()));
    // The count is optional, and repeated calls return the same table.
    EXPECT_EQ(msakit_output_formats(nullptr), formats);
    for (int i = 0; i < count; ++i) {
        const FormatWriter &w = format_writers()[static_cast<size_t>(i)];
        EXPECT_STREQ(formats[i].name, w.format);
        EXPECT_STREQ(formats[i].extension, w.extension);
        EXPECT_EQ(formats[i].distances, w.distances ? 1 : 0);
        // The lookup gives a pointer into the table and not a copy, so the addresses can be
        // compared.
        EXPECT_EQ(msakit_output_format(w.format), &formats[i]);
    }
    const struct {
        const char *name;
        const char *format;
    } aliases[] = {{"FASTA", "fasta"},   {"fa", "fasta"},
                   {"AfA", "fasta"},     {"aln", "clustal"},
                   {"PHY", "phylip"},    {"nex", "nexus"},
                   {"Sto", "stockholm"}, {"Phylip-Strict", "phylip-strict"}};
    for (const auto &a : aliases) {
        ASSERT_NE(msakit_output_format(a.name), nullptr) << a.name;
        EXPECT_STREQ(msakit_output_format(a.name)->name, a.format) << a.name;
    }
    // Near misses: an empty name, the beginning of a name, the alias text as a whole, an alias
    // after a blank and a name one letter short. Only a complete name or a single alias may match.
    for (const char *unknown : {"", "f", "fa afa", "genbank", " fa", "phylip-distance"}) {
        EXPECT_EQ(msakit_output_format(unknown), nullptr) << unknown;
    }
    EXPECT_EQ(msakit_output_format(nullptr), nullptr);
    // The aliases are kept as one text with blanks between them, the same text that the loop above
    // expects to be refused as a name.
    EXPECT_STREQ(msakit_output_format("fa")->aliases, "fa afa");
}

// Paths that stand for streams are written through, never replaced: a link to /dev/null, a
// link into /proc (as /dev/stdout is) and /proc/self/fd/N itself.
TEST(WriteCalls, StreamPathsAreWrittenThrough) {
    ScratchDir dir;
    MSA *msa = test_record();
    std::filesystem::create_symlink("/dev/null", dir.file("null.aln"));
    msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
    // KeepExistingRefusesAnExistingPath shows that a link is normally refused. This one is
    // accepted because it leads to a device.
    options.keep_existing = 1;
    EXPECT_EQ(msakit_write_path(msa, dir.file("null.aln").c_str(), "aln", &options, nullptr),
              MSAKIT_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null.aln")));

    int status = -1;
    const std::string expected = memory_output("aln", named("x"), &status, nullptr);
    const int memfd = memfd_create("out", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    // Names a descriptor of this very process, so the data written through the path can be read
    // back from memfd.
    const std::string fd_path = "/proc/self/fd/" + std::to_string(memfd);
    std::filesystem::create_symlink(fd_path, dir.file("stdout-like"));
    EXPECT_EQ(msakit_write_path(msa, dir.file("stdout-like").c_str(), "aln", nullptr, nullptr),
              MSAKIT_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("stdout-like")));
    EXPECT_EQ(msakit_test::slurp_fd(memfd), expected);
    // Emptied so that the second comparison cannot pass on the bytes of the first call.
    ASSERT_EQ(ftruncate(memfd, 0), 0);
    EXPECT_EQ(msakit_write_path(msa, fd_path.c_str(), "aln", nullptr, nullptr), MSAKIT_OK);
    EXPECT_EQ(msakit_test::slurp_fd(memfd), expected);
    close(memfd);
    // Neither call left a temporary file next to the links.
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"null.aln", "stdout-like"}));
    MSAdestroy(&msa);
}

namespace {

struct CallbackWrite {
    MSA *msa;
    // A path without extension; writea2m adds ".a2m", which is the name the test reads back.
    std::string base;
};

// The line itself is not used; its arrival marks a moment when a write call is still under way on
// this thread.
void write_from_callback(const char *, void *user) {
    const auto *job = static_cast<const CallbackWrite *>(user);
    writea2m(job->msa, 0, 70, job->base.c_str());
}

}  // namespace

// A writer that the progress callback calls during a write call writes its own file; the
// call's path receives only the call's output.
TEST(WriteCalls, WriterCalledFromTheCallbackWritesItsOwnFile) {
    ScratchDir dir;
    MSA *msa = test_record();
    // The library holds a pointer to job while the callback is set, so job must outlive the write
    // call.
    CallbackWrite job{msa, dir.file("from_callback")};
    msakit_set_progress(write_from_callback, &job);
    // The NEXUS distance format is used because its writer sends a progress line, without which
    // the callback would not run.
    const int status =
        msakit_write_path(msa, dir.file("d.nex").c_str(), "nexus-distances", nullptr, nullptr);
    // Must come before the comparisons: memory_output with this format sends a progress line too
    // and would write the callback's file again.
    msakit_set_progress(nullptr, nullptr);
    EXPECT_EQ(status, MSAKIT_OK);
    int memory_status = -1;
    EXPECT_EQ(read_file(dir.file("d.nex")),
              memory_output("nexus-distances", named("d.nex"), &memory_status, nullptr));
    EXPECT_EQ(read_file(dir.file("from_callback.a2m")),
              memory_output("a2m", named("x"), &memory_status, nullptr));
    MSAdestroy(&msa);
}

// A non-blocking pipe that fills up is waited for while a reader empties it.
TEST(WriteCalls, NonBlockingPipeIsWaitedFor) {
    // Less than a buffer, and several buffers written while the writer fills the next.
    for (const int columns : {300000, 3000000}) {
        SCOPED_TRACE(columns);
        MSA *msa = make_record({{"a", std::string(columns, 'A')}}, columns);
        int ends[2];
        // Both ends start as non-blocking, so a write to the full pipe fails at once with EAGAIN
        // and the library has to wait by itself.
        ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        std::string received;
        std::thread reader([&] {
            // The reader's end is made blocking again, or read would return -1 on an empty pipe
            // and end the loop too early. Each end has its own flags, so the write end stays
            // non-blocking.
            const int flags = fcntl(ends[0], F_GETFL);
            fcntl(ends[0], F_SETFL, flags & ~O_NONBLOCK);
            char buffer[8192];
            ssize_t n;
            while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<size_t>(n));
            }
        });
        msakit_error err = MSAKIT_ERROR_INIT;
        // An EXPECT, so that a failure still reaches the join below: destroying a thread that has
        // not been joined ends the whole program.
        EXPECT_EQ(msakit_write_fd(msa, ends[1], nullptr, "a2m", nullptr, &err), MSAKIT_OK)
            << (err.text != nullptr ? err.text : "");
        // Closing the write end is what makes the reader's loop stop, so it has to come before the
        // join, which would otherwise wait for good.
        close(ends[1]);
        reader.join();
        close(ends[0]);
        char *data = nullptr;
        size_t size = 0;
        ASSERT_EQ(msakit_write_memory(msa, "a2m", nullptr, &data, &size, nullptr), MSAKIT_OK);
        EXPECT_EQ(received, std::string(data, size));
        MyFree(data);
        msakit_error_clear(&err);
        MSAdestroy(&msa);
    }
}

// Threads writing at once each get their own output: the destination belongs to the thread.
TEST(WriteCalls, ThreadsWriteTheirOwnOutputs) {
    // All the expected texts and options are prepared before the first thread starts, as named()
    // changes a shared set.
    std::vector<std::string> expected;
    std::vector<msakit_write_options> options;
    for (const FormatWriter &w : format_writers()) {
        expected.push_back(writer_file(w, 0, 70));
        options.push_back(named(std::string("out") + w.extension));
    }
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads change the same element and no lock is
    // needed.
    std::vector<int> failures(format_writers().size(), 0);
    for (size_t i = 0; i < format_writers().size(); ++i) {
        // The index is copied because the loop goes on changing its own while the threads run. The
        // vectors are shared by reference and are not resized after this point.
        threads.emplace_back([&, i] {
            // Repeated so that the calls of different threads have a chance to overlap.
            for (int k = 0; k < 20; ++k) {
                int status = -1;
                const char *format = format_writers()[i].format;
                if (memory_output(format, options[i], &status, nullptr) != expected[i]) {
                    ++failures[i];
                }
            }
        });
    }
    // The counters may be read only after all the threads have finished.
    for (std::thread &t : threads) t.join();
    // The position of a counter that is not zero tells which format went wrong.
    EXPECT_EQ(failures, std::vector<int>(format_writers().size(), 0));
}
