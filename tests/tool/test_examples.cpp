// Every subcommand on every file in examples/, and every alignment there through every
// output format and back: the rows keep their lengths, residues and GCG checksums (which
// ignore letter case, the one thing the readers change).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using msakit_tool_test::run_tool;

// Collects the regular files directly inside examples/, leaving out subfolders and .md files. A
// missing folder gives an empty list instead of the exception directory_iterator would throw, and
// the fixture turns an empty list into a skip.
std::vector<std::string> example_files() {
    std::vector<std::string> files;
    const fs::path folder = fs::path(MSAKIT_SOURCE_DIR) / "examples";
    if (!fs::is_directory(folder)) return files;
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            files.push_back(entry.path().string());
        }
    }
    // directory_iterator promises no order, so sorting keeps the order of files the same from run
    // to run.
    std::sort(files.begin(), files.end());
    return files;
}

// The rows of `info --rows` without their names: length, residues, checksum.
std::vector<std::string> row_facts(const std::string &info) {
    std::vector<std::string> rows;
    // Everything before the table header is cut off, and the getline below drops the header
    // itself. Each row then starts at its first tab: "r1\t10\t9\t1234" is kept as "\t10\t9\t1234",
    // so a name that a format rewrites does not count as a difference.
    std::istringstream lines(info.substr(info.find("name\tlength")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) rows.push_back(line.substr(line.find('\t')));
    return rows;
}

class Examples : public ::testing::Test {
protected:
    void SetUp() override {
        files = example_files();
        // Without the skip, the loops over an empty list would pass with nothing tested.
        if (files.empty()) GTEST_SKIP() << "no files in examples/";
    }
    // Goes by a line of info's output that begins with "taxa: ". The exit code is not looked at
    // here: a file info fails on counts as an alignment, and the exit code checks in the tests
    // then report it.
    bool is_matrix(const std::string &file) {
        return run_tool({"info", file}, dir.path()).out.find("\ntaxa: ") != std::string::npos;
    }
    std::vector<std::string> files;
    msakit_test::ScratchDir dir;
};

TEST_F(Examples, EveryAlignmentSurvivesEveryFormat) {
    for (const std::string &file : files) {
        if (is_matrix(file)) continue;
        const auto original = run_tool({"info", file, "--rows"}, dir.path());
        ASSERT_EQ(original.exit_code, 0) << file << "\n" << original.err;
        for (const std::string format :
             {"a2m", "clustal", "phylip", "nexus", "fasta", "msf", "stockholm"}) {
            const std::string out = dir.file("copy." + format);
            // The next example reuses the same copy.* names, hence --force.
            const auto convert =
                run_tool({"convert", file, "--to", format, "-o", out, "--force"}, dir.path());
            ASSERT_EQ(convert.exit_code, 0) << file << " to " << format << "\n" << convert.err;
            const auto again = run_tool({"info", out, "--rows"}, dir.path());
            ASSERT_EQ(again.exit_code, 0) << file << " as " << format << "\n" << again.err;
            // Each copy is compared with the example itself, not with the copy before it, so a
            // loss is reported under the format that caused it. The order of the rows counts too.
            EXPECT_EQ(row_facts(again.out), row_facts(original.out)) << file << " as " << format;
        }
    }
}

TEST_F(Examples, EverySubcommandRunsOnEveryExample) {
    for (const std::string &file : files) {
        const bool matrix = is_matrix(file);
        std::vector<std::vector<std::string>> runs = {
            {"info", file, "--json", "--rows"},
            {"print", file},
            {"convert", file, "--to", "nexus", "-o", "-"},
        };
        if (matrix) runs.push_back({"convert", file, "--to", "phylip", "-o", "-"});
        if (!matrix) {
            // These runs work on sequence rows, so matrices are left out. The subcommands that
            // take two inputs get the same file twice.
            const std::vector<std::vector<std::string>> more = {
                {"convert", file, "--to", "psib", "--start", "2", "--len", "30", "-o", "-"},
                {"convert", file, "--to", "phylip", "--row", "1", "-o", "-"},
                {"clean", file, "--to", "phylip", "--dedup", "--max-gap", "0.5",
                 "--drop-gap-columns", "--drop-empty-columns", "--phylip-names", "-o", "-"},
                {"merge", file, file, "--to", "clustal", "-o", "-"},
                {"combine", file, "1", file, "1", "--to", "a2m", "-o", "-"},
                {"widen", file, "--factor", "2", "--to", "a2m", "-o", "-"},
                {"common", file, file},
                {"checksum", file, "--rows"},
                {"explode", file, "-C", dir.path(), "--force"},
            };
            runs.insert(runs.end(), more.begin(), more.end());
        }
        for (const auto &args : runs) {
            const auto r = run_tool(args, dir.path());
            // EXPECT, not ASSERT: one failing run does not hide the results of the rest.
            EXPECT_EQ(r.exit_code, 0) << args[0] << " " << file << "\n" << r.err;
            // Holds for explode as well, which is given a folder and not "-o -": it must still
            // print something.
            EXPECT_FALSE(r.out.empty()) << args[0] << " " << file;
        }
    }
}

}  // namespace
