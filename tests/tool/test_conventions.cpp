// The tool's conventions, end to end through the binary: -o -, the default output name,
// --force, usage errors (exit 2, one line and the usage) and library failures (exit 1 with
// the library's own message).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tool_runner.h"

namespace {

using msakit_test::read_file;
using msakit_test::write_file;
using msakit_tool_test::file_or_missing;
using msakit_tool_test::kTwoRows;
using msakit_tool_test::kTwoRowsClustal;
using msakit_tool_test::run_tool;

// A fixture object is built for each test, so each starts with its own scratch folder. Inputs live
// in in/ and the tool runs in work/, which is why arguments name "../in/two.a2m". Keeping the two
// apart lets a test check what a run leaves behind by looking at work/ alone.
class Conventions : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.file("in"));
        std::filesystem::create_directory(dir.file("work"));
        write_file(dir.file("in/two.a2m"), kTwoRows);
    }
    std::string work() const { return dir.file("work"); }
    // Owns both subfolders, so work() and the input paths hold only while the fixture object
    // lives.
    msakit_test::ScratchDir dir;
};

// The empty error stream and the empty work folder matter as much as the bytes: with "-o -"
// neither a message nor a file under the default name may appear.
TEST_F(Conventions, DashOWritesOnlyTheFileToStandardOutput) {
    const auto r = run_tool({"convert", "../in/two.a2m", "--to", "clustal", "-o", "-"}, work());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kTwoRowsClustal);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(work()));
}

// The input's folder is dropped and its extension swapped: ../in/two.a2m with --to aln gives
// two.aln in the folder the tool runs in, not beside the input.
TEST_F(Conventions, DefaultOutputTakesTheInputNameAndTheFormatExtensionInTheCurrentFolder) {
    const auto r = run_tool({"convert", "../in/two.a2m", "--to", "aln"}, work());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_or_missing(dir.file("work/two.aln")), kTwoRowsClustal);
}

// The extension of the -o name has no say in the format, which --to alone sets here. The final
// count of 4 is x.aln, x.txt, noextension and the folder sub, because directory_iterator does not
// descend into sub.
TEST_F(Conventions, ExplicitOutputOfAnyNameHoldsTheSameBytes) {
    for (const std::string name : {"x.aln", "x.txt", "noextension", "sub/x.aln"}) {
        // Calling this on each pass is harmless, since create_directories does not fail when the
        // folder already exists.
        std::filesystem::create_directories(dir.file("work/sub"));
        const auto r =
            run_tool({"convert", "../in/two.a2m", "--to", "clustal", "-o", name}, work());
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
        EXPECT_EQ(file_or_missing(dir.file("work/" + name)), kTwoRowsClustal) << name;
    }
    // Nothing but the outputs is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work()),
                            std::filesystem::directory_iterator()),
              4);
}

// The refusal must cover the default name as well as names given with -o, so each form is run
// twice: once without --force and once with it.
TEST_F(Conventions, AnExistingFileIsReplacedOnlyWithForce) {
    for (const std::vector<std::string> &output :
         {std::vector<std::string>{}, std::vector<std::string>{"-o", "two.aln"},
          std::vector<std::string>{"-o", "two.txt"}}) {
        // An empty option list means the default name, which for two.a2m and clustal is two.aln.
        const std::string target = output.empty() ? "two.aln" : output[1];
        // The second pass targets two.aln again, which the first pass left holding converted rows,
        // so the marker text has to be written anew each time.
        write_file(dir.file("work/" + target), "keep me\n");
        std::vector<std::string> args = {"convert", "../in/two.a2m", "--to", "clustal"};
        args.insert(args.end(), output.begin(), output.end());
        const auto refused = run_tool(args, work());
        EXPECT_EQ(refused.exit_code, 2) << target;
        // Only the text before the first line end is compared, because the usage follows it on
        // standard error.
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
                  "msakit convert: output file '" + target + "' exists; use --force to replace it");
        // Read before the forced run, this shows that the refused run did not truncate or rewrite
        // the file.
        EXPECT_EQ(read_file(dir.file("work/" + target)), "keep me\n");
        // The same argument list is used again with one word added, so --force is the only
        // difference between the two runs.
        args.push_back("--force");
        const auto replaced = run_tool(args, work());
        EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
        EXPECT_EQ(read_file(dir.file("work/" + target)), kTwoRowsClustal) << target;
    }
}

TEST_F(Conventions, StandardInputIsReadWithDash) {
    // The third argument of run_tool is the file fed to standard input. An input of "-" has no
    // name to derive an output from, so the conversion needs its own -o.
    const auto r =
        run_tool({"convert", "-", "--to", "clustal", "-o", "-"}, work(), dir.file("in/two.a2m"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kTwoRowsClustal);
    // The output is cut at "rows", so just the file and format lines are compared: the input is
    // reported as "standard input", and its format is found without a file extension to go by.
    const auto info = run_tool({"info", "-"}, work(), dir.file("in/two.a2m"));
    EXPECT_EQ(info.out.substr(0, info.out.find("rows")), "file: standard input\nformat: a2m\n");
}

// The fourth argument gives both runs a folder of their own for scratch files. One run succeeds
// and the other ends inside the library with exit 1, so both ways out are covered.
TEST_F(Conventions, ScratchFilesAreRemovedAlsoWhenTheLibraryEndsTheProcess) {
    std::filesystem::create_directory(dir.file("tmp"));
    write_file(dir.file("in/junk.txt"), "hello\n");
    const auto done = run_tool({"convert", "-", "--to", "nexus", "-o", "-"}, work(),
                               dir.file("in/two.a2m"), dir.file("tmp"));
    EXPECT_EQ(done.exit_code, 0) << done.err;
    const auto failed = run_tool({"convert", "-", "--to", "nexus", "-o", "-"}, work(),
                                 dir.file("in/junk.txt"), dir.file("tmp"));
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("ERROR6"), std::string::npos) << failed.err;
    // Checked once after both runs, so a file left by either of them fails the test.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

// One failing command line with what it must print. The args leave out the program name, and an
// empty list stands for a bare run of the tool.
struct UsageCase {
    std::vector<std::string> args;
    std::string first_line;  // the one-line reason
    std::string usage;       // the start of the usage line that follows
};

TEST_F(Conventions, UsageErrorsExitTwoWithOneLineAndTheUsage) {
    // A two-taxon distance matrix, needed by the cases where the file can be read but holds no
    // alignment.
    write_file(dir.file("in/d.dist"), "2\nalpha     0.0 0.25\nbeta      0.25 0.0\n");
    // Several limits follow from two.a2m having 2 rows and 9 columns: --row 3 and --start 11 fall
    // outside it, while --start 0 fails because columns count from 1. The messages repeat the path
    // and the value as they were typed.
    const std::vector<UsageCase> cases = {
        {{}, "msakit: A subcommand is required", "usage: msakit COMMAND"},
        {{"frobnicate"}, "msakit: unknown command 'frobnicate'", "usage: msakit COMMAND"},
        {{"convert", "../in/two.a2m"},
         "msakit convert: --to is required",
         "usage: msakit convert IN --to FMT"},
        {{"convert", "../in/two.a2m", "--to", "embl"},
         "msakit convert: unknown format 'embl' (formats: fasta (fa, afa), a2m, clustal (aln), "
         "phylip (phy), phylip-strict, psib, nexus (nex), msf, stockholm (sto))",
         "usage: msakit convert"},
        {{"convert", "../in/two.a2m", "--to", "fasta", "--width", "-1", "-o", "-"},
         "msakit convert: --width must be 0 or more, not -1",
         "usage: msakit convert"},
        {{"convert", "../in/two.a2m", "--to", "a2m", "--row", "1", "--start", "2"},
         "msakit convert: --start excludes --row",
         "usage: msakit convert"},
        {{"convert", "../in/two.a2m", "--to", "a2m", "--row", "gamma", "-o", "-"},
         "msakit convert: no row named or numbered 'gamma' in ../in/two.a2m (it has 2 rows)",
         "usage: msakit convert"},
        {{"convert", "../in/two.a2m", "--to", "a2m", "--row", "3", "-o", "-"},
         "msakit convert: no row named or numbered '3' in ../in/two.a2m (it has 2 rows)",
         "usage: msakit convert"},
        {{"convert", "../in/two.a2m", "--to", "a2m", "--start", "11", "-o", "-"},
         "msakit convert: --start 11 lies beyond the 9 columns of ../in/two.a2m",
         "usage: msakit convert"},
        {{"convert", "../in/two.a2m", "--to", "a2m", "--start", "0"},
         "msakit convert: --start must be 1 or more, not 0",
         "usage: msakit convert"},
        {{"convert", "-", "--to", "a2m"},
         "msakit convert: reading standard input needs -o OUT (or -o -)",
         "usage: msakit convert"},
        {{"convert", "../in/d.dist", "--to", "clustal", "-o", "-"},
         "msakit convert: a distance matrix is written only as nexus (--to nexus)",
         "usage: msakit convert"},
        {{"clean", "../in/d.dist", "--to", "a2m", "-o", "-"},
         "msakit clean: ../in/d.dist holds a distance matrix, not an alignment",
         "usage: msakit clean"},
        {{"clean", "../in/two.a2m", "--to", "a2m", "--max-gap", "1.5"},
         "msakit clean: --max-gap takes a fraction from 0 to 1",
         "usage: msakit clean"},
        {{"clean", "../in/two.a2m", "--to", "a2m", "--columns", "1:4"},
         "msakit clean: --columns requires --max-gap",
         "usage: msakit clean"},
        {{"clean", "../in/two.a2m", "--to", "a2m", "--max-gap", "0.5", "--columns", "4", "-o", "-"},
         "msakit clean: --columns takes A:B (counted from 1), not '4'",
         "usage: msakit clean"},
        {{"clean", "../in/two.a2m", "--to", "a2m", "--max-gap", "0.5", "--rows", "2:1", "-o", "-"},
         "msakit clean: --rows 2:1 holds no row",
         "usage: msakit clean"},
        {{"widen", "../in/two.a2m", "--to", "a2m", "--factor", "-1"},
         "msakit widen: --factor must be 0 or more, not -1",
         "usage: msakit widen"},
        {{"explode", "../in/two.a2m", "-C", "nowhere"},
         "msakit explode: -C nowhere: no such folder",
         "usage: msakit explode"},
    };
    for (const UsageCase &c : cases) {
        const auto r = run_tool(c.args, work());
        // The label for failure output; the empty case is handled apart because args[0] does not
        // exist there.
        const std::string joined = c.args.empty() ? "(none)" : c.args[0] + " ...";
        EXPECT_EQ(r.exit_code, 2) << joined << "\n" << r.err;
        // The reason and the usage end standard error (a reader's own lines may come first).
        const auto reason = r.err.rfind(c.first_line + "\n");
        // An assertion that ends the test is needed here: with npos the offset computed below
        // would wrap round to a meaningless position. The cases after a failing one are then not
        // run.
        ASSERT_NE(reason, std::string::npos) << joined << "\n" << r.err;
        // The added 1 skips the line end after the reason. "msakit: A subcommand is required" has
        // 32 characters, so if it starts at 0 the rest begins at 33.
        const std::string rest = r.err.substr(reason + c.first_line.size() + 1);
        EXPECT_EQ(rest.substr(0, c.usage.size()), c.usage) << joined;
        // The reason's own line end is already cut off, so the two counted here belong to the
        // usage text. A longer usage message would need this number changed.
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << joined << "\n" << rest;
        EXPECT_EQ(r.out, "") << joined;
    }
    // Some cases give no -o, so a run that went on past its error could have left a file under the
    // default name here.
    EXPECT_TRUE(std::filesystem::is_empty(work()));
}

TEST_F(Conventions, HelpAndVersionExitZero) {
    const auto version = run_tool({"--version"}, work());
    EXPECT_EQ(version.exit_code, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(version.out.rfind("msakit ", 0), 0u) << version.out;
    // The names are listed by hand, so a new command is checked here only once it is added.
    for (const std::string command : {"convert", "info", "clean", "merge", "combine", "widen",
                                      "explode", "common", "checksum", "print"}) {
        const auto help = run_tool({command, "--help"}, work());
        EXPECT_EQ(help.exit_code, 0) << command;
        // The first example under the heading must be for the command itself, indented by two
        // spaces.
        EXPECT_NE(help.out.find("Examples:\n  msakit " + command), std::string::npos) << command;
    }
}

// One command line that gets past the argument checks and then fails in the library.
struct LibraryCase {
    std::vector<std::string> args;
    std::string err;    // the library's report, byte for byte
    std::string input;  // a file in in/ for standard input, or "" for none
};

TEST_F(Conventions, LibraryFailuresExitOneWithTheLibrarysMessage) {
    write_file(dir.file("in/junk.txt"), "hello\n");
    // This row has 10 columns against the 9 of two.a2m, which is what makes both merge cases fail
    // with ERROR99.
    write_file(dir.file("in/long.a2m"), ">gamma\nACGT-ACGTA\n");
    // Spaces and blank lines in the expected reports count, trailing ones included. The two merge
    // cases expect the same text because that report names no file, whereas the ERROR120 text
    // changes with the input's name.
    const std::vector<LibraryCase> cases = {
        {{"convert", "../in/absent.aln", "--to", "a2m", "-o", "-"},
         "\n ERROR: No such file or directory\n\n ERROR5: file \"../in/absent.aln\" not found. "
         "\n\n",
         ""},
        {{"info", "../in/junk.txt"},
         "\n ERROR6: file does not seem to be A2M, CLUSTAL, NEXUS, PHYLIP, or MSF format. \n\n"
         "\n ERROR120: file \"../in/junk.txt\": its first line starts with none of '>' "
         "(A2M/FASTA), CLUSTAL, MUSCLE, PROBCONS, MSAPROBS or Kalign (CLUSTAL), #NEXUS (NEXUS), "
         "# STOCKHOLM (Stockholm), a row count and a column count (PHYLIP), a taxon count "
         "(PHYLIP distances) or !!AA_MULTIPLE_ALIGNMENT (MSF), and no later line holds \"MSF:\". "
         "Convert it to one of these formats first (for instance with seqret or Biopython). "
         "\n\n",
         ""},
        {{"merge", "../in/two.a2m", "../in/long.a2m", "--to", "a2m", "-o", "-"},
         "\n ERROR99: alignments are of different length \n"
         " ERROR99: alignments cannot be merged        \n\n",
         ""},
        // Standard input is read as it comes, and the report calls it by its name.
        {{"info", "-"},
         "\n ERROR6: file does not seem to be A2M, CLUSTAL, NEXUS, PHYLIP, or MSF format. \n\n"
         "\n ERROR120: file \"standard input\": its first line starts with none of '>' "
         "(A2M/FASTA), CLUSTAL, MUSCLE, PROBCONS, MSAPROBS or Kalign (CLUSTAL), #NEXUS (NEXUS), "
         "# STOCKHOLM (Stockholm), a row count and a column count (PHYLIP), a taxon count "
         "(PHYLIP distances) or !!AA_MULTIPLE_ALIGNMENT (MSF), and no later line holds \"MSF:\". "
         "Convert it to one of these formats first (for instance with seqret or Biopython). "
         "\n\n",
         "junk.txt"},
        {{"merge", "../in/two.a2m", "-", "--to", "a2m", "-o", "-"},
         "\n ERROR99: alignments are of different length \n"
         " ERROR99: alignments cannot be merged        \n\n",
         "long.a2m"},
    };
    for (const LibraryCase &c : cases) {
        const auto r = run_tool(c.args, work(), c.input.empty() ? "" : dir.file("in/" + c.input));
        EXPECT_EQ(r.exit_code, 1) << c.args[0];
        // The whole error stream is compared, so this also shows that no usage text follows a
        // library failure, unlike the errors that exit with 2.
        EXPECT_EQ(r.err, c.err) << c.args[0];
        // Several cases ask for "-o -", so empty output means no partial alignment was written
        // before the failure.
        EXPECT_EQ(r.out, "") << c.args[0];
    }
    EXPECT_TRUE(std::filesystem::is_empty(work()));
}

}  // namespace
