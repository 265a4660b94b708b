// The read calls that hand failures back: for every kind of failure the error record holds the
// exact bytes the fatal reader writes, its number, status and line, nothing is written to the
// process's streams, and the process goes on to read a good input; good inputs give the fatal
// reader's record from a path, a descriptor and memory alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gzip_fixture.h"
#include "msakit.h"
#include "support.h"

namespace {

using msakit_test::ChildResult;
using msakit_test::run_in_child;
using msakit_test::ScratchDir;

// An error record released with the test.
struct Error : msakit_error {
    // The base is filled from the library's initialiser, so the record is empty before its first
    // call and clearing it is valid even when no call has written to it.
    Error() : msakit_error MSAKIT_ERROR_INIT {}
    // Runs on every way out of a scope, including the early return of a failed ASSERT, so the
    // report's text is released there too.
    ~Error() { msakit_error_clear(this); }
};

// One refused input and the report expected for it. A case with a reader must also give a format,
// because run_fatal builds a string from it; a case without a reader goes through getmsa.
struct Refused {
    const char *what;
    const char *format;                   // null: recognised as getmsa recognises
    void (*reader)(const char *, MSA *);  // the fatal reader of that format (null: getmsa)
    // A std::string rather than a C string, since the gzip case can hold NUL bytes and its length
    // must survive.
    std::string content;
    int number;
    int status;
    // Counted from 1, or 0 when the report points at no line.
    long line;
};

// Call this only inside run_in_child: on a refused input the fatal reader ends the process with
// status 1, so nothing after the call would run and the record made here is never released.
void run_fatal(const Refused &c, const std::string &path) {
    if (c.reader == nullptr) {
        getmsa(path.c_str());
    } else {
        MSA *msa = MSAinit();
        // isdist has to be set before the reader is called, since the record is the only thing
        // besides the path that the reader is given.
        if (std::string(c.format) == "phylip-distances") msa->isdist = 1;
        c.reader(path.c_str(), msa);
    }
}

const std::vector<Refused> &refused_cases() {
    static const std::vector<Refused> cases = {
        {"an empty file", nullptr, nullptr, "", 6, MSAKIT_E_FORMAT, 0},
        {"a first line no format starts with", nullptr, nullptr, "  CLUSTAL W\n", 6,
         MSAKIT_E_FORMAT, 0},
        {"rows of unequal length", nullptr, nullptr, ">a\nACGT\n>b\nAC\n", 80, MSAKIT_E_FORMAT, 0},
        {"a distance that is no number", nullptr, nullptr,
         "3\na         0 1 2\nb         1 0 3\nc         2 3,5 0\n", 163, MSAKIT_E_FORMAT, 4},
        {"a Stockholm row with a blank", nullptr, nullptr, "# STOCKHOLM 1.0\na AC\nb A G\n//\n",
         126, MSAKIT_E_FORMAT, 3},
        {"a CLUSTAL header and no rows", "clustal", readaln, "CLUSTAL W\n\n", 11, MSAKIT_E_FORMAT,
         0},
        {"a gzip stream cut short", nullptr, nullptr,
         msakit_test::gzip_member(">a\nACGTACGTACGT\n>b\nACGTACGTACGT\n").substr(0, 20), 121,
         MSAKIT_E_IO, 0},
        {"a format no reader has", "genbank", nullptr, ">a\nACGT\n", 130, MSAKIT_E_ARGUMENT, 0},
    };
    return cases;
}

// What the fatal function writes to stderr for the case, with its exit status checked.
std::string fatal_text(const Refused &c, const std::string &path) {
    const ChildResult fatal = run_in_child([&] { run_fatal(c, path); });
    EXPECT_TRUE(fatal.exited);
    EXPECT_EQ(fatal.exit_code, 1);
    return fatal.err;
}

// Checks one failed call: the returned status and the record must agree, no alignment may be
// handed out, and text and file must match byte for byte.
void expect_refused(const Refused &c, int status, const MSA *msa, const Error &err,
                    const std::string &text, const std::string &file) {
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err.status, c.status);
    EXPECT_EQ(msa, nullptr);
    EXPECT_EQ(err.number, c.number);
    EXPECT_EQ(err.line, c.line);
    // Guards the string built from err.text below, which must not be made from null. A failure
    // here leaves only this helper; the caller goes on to its next read.
    ASSERT_NE(err.text, nullptr);
    EXPECT_EQ(std::string(err.text), text);
    EXPECT_EQ(std::string(err.file), file);
}

// Each case runs in two children: the first lets the fatal reader die and captures its stderr, the
// second makes the three checked calls and compares their records with that text.
TEST(ReadCalls, EachFailureComesBackAsTheFatalReportWouldPrintIt) {
    for (const Refused &c : refused_cases()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.file("input");
        msakit_test::write_file(path, c.content);
        // The unknown format has no fatal counterpart: its text is the checked call's own.
        const std::string text = c.number == 130 ? "" : fatal_text(c, path);

        // Path, descriptor and memory, all in a child whose streams must stay empty and which
        // must go on after every failure.
        const ChildResult checked = run_in_child([&] {
            // The same record serves all four calls without being cleared in between, so each
            // failure must replace the one before it, and the good read at the end must leave the
            // text null.
            Error err;
            MSA *msa = nullptr;
            int status = msakit_read_path(path.c_str(), c.format, &msa, nullptr, &err);
            // Copied into a string before the next call rewrites err. For number 130 the path
            // call's own text becomes the yardstick, so here the three sources are only checked
            // against each other; the wording itself is checked in
            // UnknownFormatNamesTheFormatsThereAre.
            const std::string expected = c.number == 130 ? err.text : text;
            expect_refused(c, status, msa, err, expected, path);

            const int fd = open(path.c_str(), O_RDONLY);
            // The path passed along with a descriptor or a buffer names the source in the report,
            // which is why all three calls can be held to the same text and file.
            status = msakit_read_fd(fd, path.c_str(), c.format, &msa, nullptr, &err);
            close(fd);
            expect_refused(c, status, msa, err, expected, path);

            status = msakit_read_memory(c.content.data(), c.content.size(), path.c_str(), c.format,
                                        &msa, nullptr, &err);
            expect_refused(c, status, msa, err, expected, path);

            // And the process reads a good input after it.
            const std::string good = ">a\nAC-T\n>b\nACGT\n";
            const char *read_as = nullptr;
            status =
                msakit_read_memory(good.data(), good.size(), "good", nullptr, &msa, &read_as, &err);
            EXPECT_EQ(status, MSAKIT_OK);
            EXPECT_EQ(err.text, nullptr);
            EXPECT_STREQ(read_as, "a2m");
            ASSERT_NE(msa, nullptr);
            EXPECT_EQ(msa->seqnum, 2);
            MSAdestroy(&msa);
            // Expectations that fail in the child are recorded in the child's memory only, so the
            // exit code carries them to the parent, which expects 0.
            if (testing::Test::HasFailure()) _exit(3);
        });
        EXPECT_TRUE(checked.exited);
        EXPECT_EQ(checked.exit_code, 0);
        EXPECT_EQ(checked.out, "");
        EXPECT_EQ(checked.err, "");
    }
}

// The input is empty and yet the status is the argument error, not a format error: an unknown
// format name is reported ahead of any complaint about the content. With a null name the record
// calls the source "<memory>".
TEST(ReadCalls, UnknownFormatNamesTheFormatsThereAre) {
    Error err;
    MSA *msa = nullptr;
    EXPECT_EQ(msakit_read_memory("", 0, nullptr, "genbank", &msa, nullptr, &err),
              MSAKIT_E_ARGUMENT);
    EXPECT_STREQ(err.text,
                 "\n ERROR130: no input format is named \"genbank\"; the formats are a2m (fasta, "
                 "fa, fas, afa), clustal (aln), nexus (nex, nxs), nexus-distances, stockholm "
                 "(sto, sth), phylip (phy), phylip-distances, msf \n\n");
    EXPECT_STREQ(err.file, "<memory>");
}

TEST(ReadCalls, MissingFileGivesThePerrorLineAndTheNumberedReport) {
    ScratchDir dir;
    const std::string path = dir.file("missing");
    Error err;
    MSA *msa = nullptr;
    EXPECT_EQ(msakit_read_path(path.c_str(), nullptr, &msa, nullptr, &err), MSAKIT_E_IO);
    EXPECT_EQ(err.number, 5);
    EXPECT_EQ(std::string(err.text), "\n ERROR: No such file or directory\n\n ERROR5: file \"" +
                                         path + "\" not found. \n\n");
    // The number depends on the format asked for: a missing file is 5 when the format is to be
    // recognised and 69 when distances are named.
    EXPECT_EQ(msakit_read_path(path.c_str(), "phylip-distances", &msa, nullptr, &err), MSAKIT_E_IO);
    EXPECT_EQ(err.number, 69);
}

// Two char pointers-to-pointers cannot become strings, so the braces pick the vector's
// iterator-range constructor and copy seqnum strings; comparisons then go by content, not by
// address.
std::vector<std::string> names_of(const MSA *msa) { return {msa->name, msa->name + msa->seqnum}; }
std::vector<std::string> rows_of(const MSA *msa) { return {msa->seq, msa->seq + msa->seqnum}; }

// Every example loads through each source exactly as getmsa loads it, and says its format.
TEST(ReadCalls, EverySourceGivesGetmsasRecord) {
    const std::vector<std::pair<std::string, std::string>> examples = {
        {"globins.aln", "clustal"},
        {"globins.fasta", "a2m"},
        {"globins.msf", "msf"},
        {"globins.nex", "nexus"},
        {"globins.phy", "phylip"},
        {"carnivores.dist", "phylip-distances"},
        {"carnivores_distances.nex", "nexus-distances"},
    };
    for (const auto &[file, format] : examples) {
        SCOPED_TRACE(file);
        const std::string path = std::string(MSAKIT_SOURCE_DIR) + "/examples/" + file;
        const std::string bytes = msakit_test::read_file(path);
        // getmsa's progress lines go to stdout; in this process they would only add noise.
        testing::internal::CaptureStdout();
        // Runs in the test process itself, so an example that getmsa refused would end the whole
        // test program, not just this test.
        MSA *expected = getmsa(path.c_str());
        testing::internal::GetCapturedStdout();

        const std::string packed = msakit_test::gzip_member(bytes);
        // A pipe cannot be rewound and has no size to ask for, so this source shows that the
        // descriptor call manages with a single forward read.
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        // A pipe holds 64 KiB; the examples are smaller, so it is written before the read.
        ASSERT_LT(bytes.size(), size_t{60000});
        ASSERT_EQ(write(pipe_fds[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        // The reader sees the end of the input only once every write end is closed; left open
        // here, the read below would wait for ever.
        close(pipe_fds[1]);

        MSA *from_path = nullptr, *from_pipe = nullptr, *from_memory = nullptr,
            *from_gzip = nullptr, *named = nullptr;
        const char *read_as = nullptr;
        Error err;
        ASSERT_EQ(msakit_read_path(path.c_str(), nullptr, &from_path, &read_as, &err), MSAKIT_OK);
        // One side is a std::string, so this compares characters, not pointers.
        EXPECT_EQ(read_as, format);
        ASSERT_EQ(msakit_read_fd(pipe_fds[0], path.c_str(), nullptr, &from_pipe, nullptr, &err),
                  MSAKIT_OK);
        close(pipe_fds[0]);
        ASSERT_EQ(msakit_read_memory(bytes.data(), bytes.size(), path.c_str(), nullptr,
                                     &from_memory, nullptr, &err),
                  MSAKIT_OK);
        ASSERT_EQ(msakit_read_memory(packed.data(), packed.size(), path.c_str(), nullptr,
                                     &from_gzip, &read_as, &err),
                  MSAKIT_OK);
        EXPECT_EQ(read_as, format);
        ASSERT_EQ(msakit_read_path(path.c_str(), format.c_str(), &named, &read_as, &err),
                  MSAKIT_OK);
        for (MSA *got : {from_path, from_pipe, from_memory, from_gzip, named}) {
            EXPECT_EQ(names_of(got), names_of(expected));
            EXPECT_EQ(rows_of(got), rows_of(expected));
            EXPECT_EQ(got->isdist, expected->isdist);
            EXPECT_STREQ(got->filename, expected->filename);
            // The distance matrix is looked at only for records marked isdist 1; for the others
            // the condition is false at once. Values are compared exactly, since both sides come
            // from the same bytes.
            for (int i = 0; got->isdist == 1 && i < got->seqnum; ++i)
                for (int j = 0; j < got->seqnum; ++j)
                    EXPECT_EQ(got->dist[i][j], expected->dist[i][j]);
            MSAdestroy(&got);
        }
        MSAdestroy(&expected);
    }
}

// The progress lines the fatal readers print reach the host's callback, and nothing else.
TEST(ReadCalls, ProgressLinesGoToTheCallbackOnly) {
    std::string lines;
    // The lambda captures nothing, so it converts to a plain function pointer, and the string to
    // append to travels through the user pointer instead.
    msakit_set_progress(
        [](const char *line, void *user) { *static_cast<std::string *>(user) += line; }, &lines);
    const std::string phylip = std::string(MSAKIT_SOURCE_DIR) + "/examples/globins.phy";
    const std::string dist = std::string(MSAKIT_SOURCE_DIR) + "/examples/carnivores.dist";
    testing::internal::CaptureStdout();
    MSA *a = nullptr, *b = nullptr;
    EXPECT_EQ(msakit_read_path(phylip.c_str(), nullptr, &a, nullptr, nullptr), MSAKIT_OK);
    EXPECT_EQ(msakit_read_path(dist.c_str(), nullptr, &b, nullptr, nullptr), MSAKIT_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The callback holds the address of the local string, so it must be unset before this test
    // returns, or a later read would write into a dead object.
    msakit_set_progress(nullptr, nullptr);
    // The lines arrive in the order of the reads: first the PHYLIP file's counts, then the
    // distance file's format line.
    EXPECT_EQ(lines, "\nseqnum:" + std::to_string(a->seqnum) +
                         " seqlen:" + std::to_string(a->seqlen) + "\n*** format = 1\n");
    MSAdestroy(&a);
    MSAdestroy(&b);
}

TEST(ReadCalls, DetectionNamesTheFormatOrNone) {
    // Starts as a value no format has, so the checks below show that the call wrote its answer.
    const char *format = "x";
    Error err;
    EXPECT_EQ(msakit_detect_memory("#nexus\nbegin distances;\n", 24, nullptr, &format, &err),
              MSAKIT_OK);
    EXPECT_STREQ(format, "nexus-distances");
    // Finding no format is a successful detection with a null name, whereas reading such text is
    // refused with number 6.
    EXPECT_EQ(msakit_detect_memory("hello\n", 6, nullptr, &format, &err), MSAKIT_OK);
    EXPECT_EQ(format, nullptr);
    const std::string path = std::string(MSAKIT_SOURCE_DIR) + "/examples/globins.msf";
    EXPECT_EQ(msakit_detect_path(path.c_str(), &format, &err), MSAKIT_OK);
    EXPECT_STREQ(format, "msf");
    EXPECT_EQ(msakit_detect_path("/nonexistent/x", &format, &err), MSAKIT_E_IO);
    EXPECT_EQ(err.number, 5);
    // The lookup ignores case and accepts aliases: "FASTA" finds the entry whose own name is a2m.
    EXPECT_STREQ(msakit_input_format("FASTA")->name, "a2m");
    EXPECT_EQ(msakit_input_format("genbank"), nullptr);
    int count = 0;
    const msakit_format *all = msakit_input_formats(&count);
    EXPECT_EQ(count, 8);
    // The table has the order in which the report for an unknown format lists the names, with msf
    // last.
    EXPECT_STREQ(all[count - 1].name, "msf");
}

}  // namespace
