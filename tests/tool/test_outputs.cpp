// How the tool puts its outputs in place, end to end through the binary: files appear under
// their final name only when complete (links at the target are replaced, never written
// through), a refused, killed or failed command leaves nothing behind, standard input and
// standard output are streamed (no file anywhere) and their errors are reported; format names
// in any case, --from and -q.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using msakit_test::read_file;
using msakit_test::write_file;
using msakit_tool_test::exec_tool;
using msakit_tool_test::file_or_missing;
using msakit_tool_test::kTwoRows;
using msakit_tool_test::kTwoRowsClustal;
using msakit_tool_test::run_tool;

// The names in a folder, sorted.
std::vector<std::string> listing(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// An alignment of `rows` rows of `columns` columns, cycling through ACGT-.
std::string generated_alignment(int rows, int columns) {
    std::string row(static_cast<std::size_t>(columns), 'A');
    for (int i = 0; i < columns; ++i) row[static_cast<std::size_t>(i)] = "ACGT-"[i % 5];
    std::string text;
    for (int r = 0; r < rows; ++r) text += ">row" + std::to_string(r) + "\n" + row + "\n";
    return text;
}

// The tool started in the background in `cwd` with TMPDIR `tmpdir`; standard output goes to
// `out_fd` (or /dev/null when it is -1).
pid_t start_tool(const std::vector<std::string> &args, const std::string &cwd,
                 const std::string &tmpdir, int out_fd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out_fd >= 0 ? out_fd : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Nothing else of the test process: a copy of a pipe's read end would keep it open.
        ::close_range(3, ~0U, 0);
        if (::chdir(cwd.c_str()) != 0) _exit(126);
        exec_tool(args);
    }
    return pid;
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir.file("in"));
        fs::create_directory(dir.file("work"));
        fs::create_directory(dir.file("tmp"));
        write_file(dir.file("in/two.a2m"), kTwoRows);
    }
    std::string work() const { return dir.file("work"); }
    std::string tmp() const { return dir.file("tmp"); }
    msakit_test::ScratchDir dir;
};

TEST_F(Outputs, ALinkAtTheTargetIsReplacedNeverWrittenThrough) {
    write_file(dir.file("in/kept.txt"), "keep me\n");
    fs::create_symlink("../in/kept.txt", dir.file("work/link.aln"));
    const std::vector<std::string> args = {"convert", "../in/two.a2m", "--to", "clustal",
                                           "-o",      "link.aln"};
    const auto refused = run_tool(args, work(), "", tmp());
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("work/link.aln")));
    EXPECT_EQ(listing(work()), std::vector<std::string>{"link.aln"});

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const auto replaced = run_tool(forced, work(), "", tmp());
    EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
    EXPECT_FALSE(fs::is_symlink(dir.file("work/link.aln")));
    EXPECT_EQ(read_file(dir.file("work/link.aln")), kTwoRowsClustal);
    EXPECT_EQ(read_file(dir.file("in/kept.txt")), "keep me\n");

    // A dangling link is replaced too: the file it points to is not made.
    fs::create_symlink("../in/made.txt", dir.file("work/dangling.aln"));
    forced[5] = "dangling.aln";
    EXPECT_EQ(run_tool(forced, work(), "", tmp()).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("work/dangling.aln")), kTwoRowsClustal);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("in/made.txt"))));
    EXPECT_EQ(listing(work()), (std::vector<std::string>{"dangling.aln", "link.aln"}));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, AnOpenDescriptorSeenThroughProcIsWrittenThroughNeverReplaced) {
    // Standard output is a regular file here: /dev/stdout and /dev/fd/1 lead to it through
    // /proc, and a rename in their place would replace the link instead of writing the file.
    for (const std::string target : {"/dev/stdout", "/dev/fd/1"}) {
        const auto r = run_tool({"convert", "../in/two.a2m", "--to", "clustal", "-o", target},
                                work(), "", tmp());
        EXPECT_EQ(r.exit_code, 0) << target << ": " << r.err;
        EXPECT_EQ(r.out, kTwoRowsClustal) << target;
    }
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(Outputs, ANewFileTakesTheUsualModeAndNothingElseIsLeft) {
    const auto r = run_tool({"convert", "../in/two.a2m", "--to", "nexus"}, work(), "", tmp());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("work/two.nex").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(listing(work()), std::vector<std::string>{"two.nex"});
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, AFailedWriteNamesTheTargetAndLeavesNothing) {
    // A device is written through, as the user asked; the writer's report names it.
    const auto full = run_tool({"convert", "../in/two.a2m", "--to", "nexus", "-o", "/dev/full"},
                               work(), "", tmp());
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err,
              "\n ERROR: No space left on device\n\n ERROR101: could not write file "
              "\"/dev/full\" in function writenex(). \n\n");
    const auto null = run_tool({"convert", "../in/two.a2m", "--to", "nexus", "-o", "/dev/null"},
                               work(), "", tmp());
    EXPECT_EQ(null.exit_code, 0) << null.err;
    // A folder that does not exist.
    const auto absent = run_tool(
        {"convert", "../in/two.a2m", "--to", "nexus", "-o", "nowhere/x.nex"}, work(), "", tmp());
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.err, "msakit: cannot write nowhere/x.nex: No such file or directory\n");
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, AFileSizeLimitIsTheWritersReportNotADeathBySignal) {
    // Under ulimit -f the tool ignores SIGXFSZ (a shell leaves it at its default, which would
    // end the command with status 153 and no word): the write past the limit fails with EFBIG,
    // the writer reports ERROR101 and the partial output is removed.
    write_file(dir.file("in/big.a2m"), generated_alignment(4, 100000));
    const std::string limited = dir.file("work/limited.out");
    struct Case {
        std::vector<std::string> args;
        bool stdout_to_file;  // standard output on a regular file, which the limit bounds
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"convert", "../in/big.a2m", "--to", "nexus", "-o", "big.nex"},
         false,
         "\n ERROR: File too large\n\n ERROR101: could not write file \"big.nex\" in function "
         "writenex(). \n\n"},
        {{"convert", "../in/big.a2m", "--to", "a2m", "-o", "-"},
         true,
         "\n ERROR: File too large\n\n ERROR101: could not write file \"standard output\" in "
         "function writea2m(). \n\n"},
        {{"print", "../in/big.a2m"},
         true,
         "msakit: cannot write to standard output: File too large\n"},
        // The report names the file the row was to go to, not the private folder's.
        {{"explode", "../in/big.a2m"},
         false,
         "\n ERROR: File too large\n\n ERROR101: could not write file \"row0.fst\" in "
         "function writefasta_explode(). \n\n"},
        {{"explode", "../in/big.a2m", "-C", "."},
         false,
         "\n ERROR: File too large\n\n ERROR101: could not write file \"./row0.fst\" in "
         "function writefasta_explode(). \n\n"},
    };
    for (const Case &c : cases) {
        const auto r = msakit_test::run_in_child([&] {
            ::signal(SIGXFSZ, SIG_DFL);
            if (c.stdout_to_file) {
                const int out = ::open(limited.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) _exit(126);
            }
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::setenv("TMPDIR", tmp().c_str(), 1);
            if (::chdir(work().c_str()) != 0) _exit(126);
            exec_tool(c.args);
        });
        EXPECT_TRUE(r.exited) << c.args[0] << " ended by signal " << r.signal;
        EXPECT_EQ(r.exit_code, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        std::error_code error;
        fs::remove(limited, error);
        EXPECT_TRUE(fs::is_empty(work())) << c.args[0];
        EXPECT_TRUE(fs::is_empty(tmp())) << c.args[0];
    }
}

TEST_F(Outputs, MessagesNameStandardInputAndTheTargetNeverATemporaryFile) {
    write_file(dir.file("in/junk.txt"), "hello\n");
    const auto junk = run_tool({"convert", "-", "--to", "nexus", "-o", "-"}, work(),
                               dir.file("in/junk.txt"), tmp());
    EXPECT_EQ(junk.exit_code, 1);
    EXPECT_NE(junk.err.find("file \"standard input\""), std::string::npos) << junk.err;
    EXPECT_EQ(junk.err.find(".msakit"), std::string::npos) << junk.err;
    write_file(dir.file("in/m.dist"), "2\nalpha     0.0 0.25\nbeta      0.25 0.0\n");
    const auto written =
        run_tool({"convert", "../in/m.dist", "--to", "nexus", "-o", "m.nex"}, work(), "", tmp());
    EXPECT_EQ(written.out, "\n*** format = 1\n\n NEXUS file 'm.nex' written out. \n");
    const auto streamed =
        run_tool({"convert", "../in/m.dist", "--to", "nexus", "-o", "-"}, work(), "", tmp());
    EXPECT_EQ(streamed.err, "\n*** format = 1\n\n NEXUS file 'standard output' written out. \n");
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, AKilledConversionLeavesNeitherAPartialTargetNorATemporaryFile) {
    // 100 MB: written in about a second, so the signal comes while the file grows.
    write_file(dir.file("in/big.a2m"), generated_alignment(100, 1000000));
    const pid_t pid =
        start_tool({"convert", "../in/big.a2m", "--to", "nexus", "-o", "big.nex"}, work(), tmp());
    // Wait for the temporary file to hold its first bytes, then stop the writer there.
    bool growing = false;
    for (int i = 0; i < 200000 && !growing; ++i) {
        for (const auto &entry : fs::directory_iterator(work())) {
            std::error_code error;
            if (entry.path().filename().string().rfind(".msakit-", 0) == 0 &&
                fs::file_size(entry.path(), error) > 0 && !error) {
                growing = true;
            }
        }
        if (!growing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(growing);
    EXPECT_FALSE(fs::exists(dir.file("work/big.nex")));
    ::kill(pid, SIGINT);
    ::kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, StandardOutputIsStreamedAndAKillLeavesNothing) {
    write_file(dir.file("in/big.a2m"), generated_alignment(40, 200000));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t pid = start_tool({"convert", "../in/big.a2m", "--to", "nexus", "-o", "-"}, work(),
                                 tmp(), ends[1]);
    ::close(ends[1]);
    // The pipe fills up (nobody reads it) while the writer still has most of its 8 MB to go.
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    int queued = 0;
    for (int i = 0; i < 100000 && queued < capacity - 4096; ++i) {
        ::ioctl(ends[0], FIONREAD, &queued);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_GE(queued, capacity - 4096);
    EXPECT_TRUE(fs::is_empty(tmp()));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(ends[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, AReaderThatStopsEndsTheCommandQuietlyAndLeavesNothing) {
    // As `msakit convert ... -o - | head -1`: the tool dies of SIGPIPE, as seqkit and samtools do.
    write_file(dir.file("in/big.a2m"), generated_alignment(20, 100000));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t pid = start_tool({"convert", "../in/big.a2m", "--to", "clustal", "-o", "-"}, work(),
                                 tmp(), ends[1]);
    ::close(ends[1]);
    char first[8] = {};
    ASSERT_EQ(::read(ends[0], first, 7), 7);
    EXPECT_STREQ(first, "CLUSTAL");
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

// The tool's own data fails with its message, what a writer of the library writes with the
// writer's own report.
TEST_F(Outputs, AWriteErrorOnStandardOutputExitsOne) {
    const std::string tool_message =
        "msakit: cannot write to standard output: No space left on device\n";
    const auto writer_report = [](const std::string &function) {
        return "\n ERROR: No space left on device\n\n ERROR101: could not write file \"standard "
               "output\" in function " +
               function + "(). \n\n";
    };
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"print", "../in/two.a2m"}, tool_message},
        {{"info", "../in/two.a2m"}, tool_message},
        {{"checksum", "../in/two.a2m"}, tool_message},
        {{"common", "../in/two.a2m", "../in/two.a2m"}, tool_message},
        {{"convert", "../in/two.a2m", "--to", "clustal", "-o", "-"}, writer_report("writealn")},
        {{"clean", "../in/two.a2m", "--to", "nexus", "--dedup", "-o", "-"},
         writer_report("writenex")},
        {{"widen", "../in/two.a2m", "--factor", "2", "--to", "a2m", "-o", "-"},
         writer_report("writea2m")},
    };
    for (const auto &[args, err] : cases) {
        const auto r = msakit_test::run_in_child([&] {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) _exit(126);
            ::setenv("TMPDIR", tmp().c_str(), 1);
            if (::chdir(work().c_str()) != 0) _exit(126);
            exec_tool(args);
        });
        EXPECT_EQ(r.exit_code, 1) << args[0];
        EXPECT_EQ(r.err, err) << args[0];
    }
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

// Runs the tool with standard input and standard output on pipes: `input` goes into the one,
// and what comes out of the other is the result's `out`. The child ends as the tool ended.
msakit_test::ChildResult run_tool_on_pipes(const std::vector<std::string> &args,
                                           const std::string &cwd, const std::string &input,
                                           const std::string &tmpdir) {
    return msakit_test::run_in_child([&] {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) _exit(126);
        const pid_t tool = ::fork();
        if (tool == 0) {
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
                ::chdir(cwd.c_str()) != 0) {
                _exit(126);
            }
            ::close_range(3, ~0U, 0);
            exec_tool(args);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The tool reads all of its input before it writes: the input goes in first.
        for (std::size_t done = 0; done < input.size();) {
            const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(in[1]);
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
            if (::write(STDOUT_FILENO, buffer, static_cast<std::size_t>(n)) != n) _exit(125);
        }
        int status = 0;
        ::waitpid(tool, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    });
}

TEST_F(Outputs, StandardInputToStandardOutputMakesNoFileAnywhere) {
    // TMPDIR and the working folder are empty and closed to writing (for any user but root,
    // who writes anyway: then their staying empty shows it).
    ::chmod(tmp().c_str(), 0500);
    ::chmod(work().c_str(), 0500);
    const auto r =
        run_tool_on_pipes({"convert", "-", "--to", "clustal", "-o", "-"}, work(), kTwoRows, tmp());
    ::chmod(tmp().c_str(), 0700);
    ::chmod(work().c_str(), 0700);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kTwoRowsClustal);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
    // A PHYLIP file on the pipe: the reader's progress line goes to standard error.
    const auto phylip = run_tool_on_pipes({"convert", "-", "--to", "a2m", "-o", "-"}, work(),
                                          "2 9\nalpha     ACGT-ACGT\nbeta      ACG--ACGT\n", tmp());
    EXPECT_EQ(phylip.exit_code, 0) << phylip.err;
    EXPECT_EQ(phylip.out, ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n\n");
    EXPECT_EQ(phylip.err, "\nseqnum:2 seqlen:9\n");
    // A read error on the pipe: the library's report, exit status 1, nothing on the output.
    const auto junk =
        run_tool_on_pipes({"convert", "-", "--to", "nexus", "-o", "-"}, work(), "hello\n", tmp());
    EXPECT_EQ(junk.exit_code, 1);
    EXPECT_EQ(junk.out, "");
    EXPECT_NE(junk.err.find("\"standard input\""), std::string::npos) << junk.err;
    EXPECT_EQ(junk.err.find(".msakit"), std::string::npos) << junk.err;
    EXPECT_TRUE(fs::is_empty(work()));
    EXPECT_TRUE(fs::is_empty(tmp()));
}

// Every command that writes a file refuses an existing one without --force: the file keeps its
// bytes and nothing else is left in its folder.
TEST_F(Outputs, ARefusedOutputLeavesTheTargetAsItWas) {
    write_file(dir.file("in/tree.nwk"), "(alpha,beta);\n");
    write_file(dir.file("in/names.tsv"), "alpha\tAlpha one\n");
    const std::vector<std::vector<std::string>> commands = {
        {"convert", "../in/two.a2m", "--to", "nexus"},
        {"convert", "../in/two.a2m", "--to", "fasta", "--row", "2"},
        {"clean", "../in/two.a2m", "--to", "phylip", "--phylip-names"},
        {"merge", "../in/two.a2m", "../in/two.a2m", "--to", "clustal"},
        {"combine", "../in/two.a2m", "1", "../in/two.a2m", "1", "--to", "a2m"},
        {"widen", "../in/two.a2m", "--factor", "2", "--to", "msf"},
        {"rename", "../in/tree.nwk", "--name-map", "../in/names.tsv"},
    };
    write_file(dir.file("work/keep.out"), "keep me\n");
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"-o", "keep.out"});
        const auto r = run_tool(args, work(), "", tmp());
        EXPECT_EQ(r.exit_code, 2) << args[0] << "\n" << r.err;
        EXPECT_EQ(
            r.err.substr(0, r.err.find('\n')),
            "msakit " + args[0] + ": output file 'keep.out' exists; use --force to replace it");
        EXPECT_EQ(read_file(dir.file("work/keep.out")), "keep me\n") << args[0];
        EXPECT_EQ(listing(work()), std::vector<std::string>{"keep.out"}) << args[0];
    }
    EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(Outputs, FormatNamesAreTakenInAnyLetterCase) {
    for (const std::string name : {"clustal", "CLUSTAL", "Clustal", "aln", "ALN"}) {
        const auto r = run_tool({"convert", "../in/two.a2m", "--to", name, "-o", "-"}, work());
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, kTwoRowsClustal) << name;
    }
    const auto info = run_tool({"info", "../in/two.a2m", "--from", "FASTA"}, work());
    EXPECT_EQ(info.out.substr(0, info.out.find("rows")), "file: ../in/two.a2m\nformat: a2m\n");
}

TEST_F(Outputs, FromNamesTheInputFormat) {
    // A blank first line hides the format from detection; --from reads it all the same.
    write_file(dir.file("in/blank.fa"), "\n" + kTwoRows);
    const auto detected =
        run_tool({"convert", "../in/blank.fa", "--to", "clustal", "-o", "-"}, work());
    EXPECT_EQ(detected.exit_code, 1);
    for (const std::string name : {"a2m", "fasta", "fa", "afa", "A2M"}) {
        const auto r = run_tool(
            {"convert", "../in/blank.fa", "--from", name, "--to", "clustal", "-o", "-"}, work());
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, kTwoRowsClustal) << name;
    }
    // Standard input, a distance matrix, and the name the input is reported as.
    write_file(dir.file("in/m.dist"), "2\nalpha     0.0 0.25\nbeta      0.25 0.0\n");
    const auto distances =
        run_tool({"info", "-", "--from", "phylip-distances"}, work(), dir.file("in/m.dist"));
    EXPECT_EQ(distances.exit_code, 0) << distances.err;
    EXPECT_EQ(distances.out.substr(0, distances.out.find("taxa")),
              "file: standard input\nformat: phylip-distances\n");
    const auto unknown = run_tool({"checksum", "../in/two.a2m", "--from", "genbank"}, work());
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')),
              "msakit checksum: --from: unknown input format 'genbank' (formats: a2m (fasta, fa, "
              "fas, afa), clustal (aln), nexus (nex, nxs), nexus-distances, stockholm (sto, sth), "
              "phylip (phy), phylip-distances, msf)");
}

TEST_F(Outputs, QuietDropsTheLibrarysLinesButNotTheData) {
    write_file(dir.file("in/two.phy"), "2 9\nalpha     ACGT-ACGT\nbeta      ACG--ACGT\n");
    const std::string a2m = ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n\n";
    const auto loud = run_tool({"convert", "../in/two.phy", "--to", "a2m", "-o", "-"}, work());
    EXPECT_EQ(loud.err, "\nseqnum:2 seqlen:9\n");
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-q", "convert", "../in/two.phy", "--to", "a2m", "-o", "-"},
             {"convert", "../in/two.phy", "--to", "a2m", "-o", "-", "--quiet"}}) {
        const auto r = run_tool(args, work());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, a2m);
        EXPECT_EQ(r.err, "");
    }
    const auto to_file =
        run_tool({"convert", "../in/two.phy", "--to", "a2m", "-o", "two.a2m", "-q"}, work());
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(to_file.err, "");
    EXPECT_EQ(file_or_missing(dir.file("work/two.a2m")), a2m);
    const auto printed = run_tool({"print", "../in/two.phy", "-q"}, work());
    EXPECT_EQ(printed.out,
              "\n msa->seqnum = 2 \n msa->seqlen = 9 \n\n  0: alpha            ACGT-ACGT\n"
              "  1: beta             ACG--ACGT\n\n");
    EXPECT_EQ(printed.err, "");
    const auto help = run_tool({"-q", "convert", "--help"}, work());
    EXPECT_NE(help.out.find("--from FMT"), std::string::npos) << help.out;
    const auto main_help = run_tool({"--help", "-q"}, work());
    EXPECT_NE(main_help.out.find("-q,--quiet"), std::string::npos) << main_help.out;
}

struct ExplodeCase {
    std::string input;
    std::string field;
    std::string reason;  // the first line of standard error
};

TEST_F(Outputs, ExplodeRefusesMissingFieldsAndSharedNamesBeforeWritingAnything) {
    const std::vector<ExplodeCase> cases = {
        {">a|x\nAC\n>b\nAC\n", "2", "msakit explode: row 2 ('b') has no field 2 to name its file"},
        {">a|\nAC\n", "2", "msakit explode: row 1 ('a|') has no field 2 to name its file"},
        {">a|x\nAC\n>b|y\nAC\n>c|x\nAC\n", "2",
         "msakit explode: row 1 ('a|x') and row 3 ('c|x') both give the file name 'x.fst'"},
        {">p|a/b\nAC\n>q|a_b\nAC\n", "2",
         "msakit explode: row 1 ('p|a/b') and row 2 ('q|a_b') both give the file name "
         "'a_b.fst'"},
    };
    for (const ExplodeCase &c : cases) {
        write_file(dir.file("in/e.a2m"), c.input);
        const auto r = run_tool({"explode", "../in/e.a2m", "--field", c.field, "-q"}, work());
        EXPECT_EQ(r.exit_code, 2) << c.input;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.reason);
        EXPECT_TRUE(fs::is_empty(work())) << c.input;
    }
}

TEST_F(Outputs, ExplodePlacesEveryFileOrNone) {
    write_file(dir.file("in/e.a2m"), ">a\nAC\n>b\nA-\n");
    write_file(dir.file("work/b.fst"), "keep me\n");
    fs::create_symlink("../in/kept.txt", dir.file("work/a.fst"));
    write_file(dir.file("in/kept.txt"), "keep me too\n");
    const auto refused = run_tool({"explode", "../in/e.a2m", "-q"}, work(), "", tmp());
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(listing(work()), (std::vector<std::string>{"a.fst", "b.fst"}));
    EXPECT_EQ(read_file(dir.file("work/b.fst")), "keep me\n");
    const auto forced = run_tool({"explode", "../in/e.a2m", "-q", "--force"}, work(), "", tmp());
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(listing(work()), (std::vector<std::string>{"a.fst", "b.fst"}));
    EXPECT_FALSE(fs::is_symlink(dir.file("work/a.fst")));
    EXPECT_EQ(read_file(dir.file("work/a.fst")), ">a\nAC\n");
    EXPECT_EQ(read_file(dir.file("work/b.fst")), ">b\nA\n");
    EXPECT_EQ(read_file(dir.file("in/kept.txt")), "keep me too\n");
    EXPECT_TRUE(fs::is_empty(tmp()));
}

}  // namespace
