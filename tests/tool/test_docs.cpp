// The documentation follows the tool: every subcommand that `msakit --help` lists has its
// section in the man page and an example in the README, and the README's tool command runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "msakit.h"
#include "tool_runner.h"

namespace {

// Runs a program with its arguments in a child; its status and streams.
msakit_test::ChildResult run_program(const std::vector<std::string> &argv) {
    return msakit_test::run_in_child([&] {
        std::vector<char *> args;
        for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    });
}

std::vector<std::string> listed_commands() {
    msakit_test::ScratchDir dir;
    const auto help = msakit_tool_test::run_tool({"--help"}, dir.path());
    std::vector<std::string> commands;
    std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        commands.push_back(word);
    }
    return commands;
}

TEST(Docs, ManPageAndReadmeCoverEverySubcommand) {
    const std::vector<std::string> commands = listed_commands();
    ASSERT_EQ(commands.size(), 11u);
    const std::string man =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/tools/msakit/msakit.1");
    const std::string readme =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/README.md");
    for (const std::string &command : commands) {
        EXPECT_NE(man.find(".SS " + command + "\n"), std::string::npos) << command;
        EXPECT_NE(readme.find("msakit " + command + " "), std::string::npos) << command;
    }
}

// The README's first quick-start command ends in a run of the tool; that run works here.
TEST(Docs, ReadmeQuickStartCommandRuns) {
    const std::string readme =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/README.md");
    const std::string build =
        "cmake -S . -B build && cmake --build build -j4 --target msakit_tool && build/bin/msakit ";
    const auto at = readme.find(build);
    ASSERT_NE(at, std::string::npos);
    const auto end = readme.find('\n', at);
    std::istringstream words(readme.substr(at + build.size(), end - at - build.size()));
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    const auto r = msakit_tool_test::run_tool(args, MSAKIT_SOURCE_DIR);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
}

// Every example in the README's table of commands runs, from a folder that sees examples/.
TEST(Docs, ReadmeCommandExamplesRun) {
    const std::string readme =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/README.md");
    msakit_test::ScratchDir dir;
    std::filesystem::create_directory_symlink(std::string(MSAKIT_SOURCE_DIR) + "/examples",
                                              dir.file("examples"));
    int examples = 0;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.rfind("| `msakit ");
        if (line.rfind("| `", 0) != 0 || at == std::string::npos) continue;
        const std::string command = line.substr(at + 3, line.find('`', at + 3) - at - 3);
        std::istringstream words(command.substr(7));
        std::vector<std::string> args;
        for (std::string word; words >> word;) args.push_back(word);
        const auto r = msakit_tool_test::run_tool(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.err;
        ++examples;
    }
    EXPECT_EQ(examples, 11);
}

// Every example in the commands' --help runs, each in a folder of its own that sees examples/.
TEST(Docs, HelpExamplesRun) {
    int examples = 0;
    for (const std::string &command : listed_commands()) {
        msakit_test::ScratchDir dir;
        const auto help = msakit_tool_test::run_tool({command, "--help"}, dir.path());
        std::istringstream lines(help.out.substr(help.out.find("Examples:\n")));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("  msakit ", 0) != 0) continue;
            msakit_test::ScratchDir cwd;
            std::filesystem::create_directory_symlink(std::string(MSAKIT_SOURCE_DIR) + "/examples",
                                                      cwd.file("examples"));
            std::istringstream words(line.substr(9));
            std::vector<std::string> args;
            for (std::string word; words >> word;) args.push_back(word);
            const auto r = msakit_tool_test::run_tool(args, cwd.path());
            EXPECT_EQ(r.exit_code, 0) << line << "\n" << r.err;
            ++examples;
        }
    }
    EXPECT_GE(examples, 10);
}

// A C program of the README, found by its first lines, built as C11 without warnings against
// the built libraries in dir; returns the program's path.
std::string build_readme_c_program(const std::string &first_lines,
                                   const msakit_test::ScratchDir &dir) {
    const std::string readme =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/README.md");
    const auto start = readme.find("```c\n" + first_lines);
    EXPECT_NE(start, std::string::npos) << first_lines;
    if (start == std::string::npos) return "";
    const auto end = readme.find("```\n", start + 4);
    const std::string code = readme.substr(start + 5, end - start - 5);
    EXPECT_LE(std::count(code.begin(), code.end(), '\n'), 15);
    msakit_test::write_file(dir.file("example.c"), code);
    const std::string lib =
        (std::filesystem::path(msakit_tool_test::tool_path()).parent_path().parent_path() / "lib")
            .string();
    const auto built = run_program({"/usr/bin/cc", "-std=c11", "-Wall", "-Wextra", "-Werror",
                                    "-I" + std::string(MSAKIT_SOURCE_DIR) + "/include",
                                    "-I" + lib + "/../include",  // msakit_version.h
                                    dir.file("example.c"), "-L" + lib, "-Wl,-rpath," + lib,
                                    "-lmsakit", "-lmsakit_host", "-o", dir.file("example")});
    EXPECT_EQ(built.exit_code, 0) << built.err;
    return dir.file("example");
}

bool no_c_compiler_here() {
    return msakit_test::built_with_asan() || ::access("/usr/bin/cc", X_OK) != 0;
}

// The README's first C example loads, cleans and writes the example alignment.
TEST(Docs, ReadmeCExampleBuildsAndRuns) {
    if (no_c_compiler_here()) GTEST_SKIP() << "no C compiler, or a sanitizer build";
    msakit_test::ScratchDir dir;
    const std::string program = build_readme_c_program("#include <msakit.h>\n\nint main", dir);
    ASSERT_FALSE(program.empty());
    const auto ran = run_program(
        {program, std::string(MSAKIT_SOURCE_DIR) + "/examples/globins.aln", dir.file("out")});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    const auto info = msakit_tool_test::run_tool({"info", dir.file("out.nex")}, dir.path());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("format: nexus\nrows: 6\n"), std::string::npos) << info.out;
}

// The README's example of the calls that hand failures back: a good file is converted, a
// broken one gives the reader's message and the status as exit status, and nothing else is
// printed.
TEST(Docs, ReadmeCheckedCallsExampleBuildsAndRuns) {
    if (no_c_compiler_here()) GTEST_SKIP() << "no C compiler, or a sanitizer build";
    msakit_test::ScratchDir dir;
    const std::string program =
        build_readme_c_program("#include <msakit.h>\n#include <stdio.h>\n", dir);
    ASSERT_FALSE(program.empty());
    const auto good = run_program(
        {program, std::string(MSAKIT_SOURCE_DIR) + "/examples/globins.aln", dir.file("out.nex")});
    EXPECT_EQ(good.exit_code, 0) << good.err;
    EXPECT_EQ(good.out + good.err, "");
    const auto info = msakit_tool_test::run_tool({"info", dir.file("out.nex")}, dir.path());
    EXPECT_NE(info.out.find("format: nexus\nrows: 6\n"), std::string::npos) << info.out;
    msakit_test::write_file(dir.file("broken.fasta"), ">a\nACGT\n>b\nAC\n");
    const auto bad = run_program({program, dir.file("broken.fasta"), dir.file("x.nex")});
    EXPECT_EQ(bad.exit_code, MSAKIT_E_FORMAT);
    EXPECT_EQ(bad.err, "\n ERROR80: file \"" + dir.file("broken.fasta") +
                           "\": sequence 2 has 2 characters, expected 4 \n\n (ERROR80)\n");
    EXPECT_EQ(::access(dir.file("x.nex").c_str(), F_OK), -1);
}

}  // namespace
