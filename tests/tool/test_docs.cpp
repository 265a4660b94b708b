// The documentation follows the tool: every subcommand that `msakit --help` lists has its
// section in the man page and an example in the README, and the README's tool command runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tool_runner.h"

namespace {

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

// The README's C example compiles as C11 without warnings against the built libraries, and
// loads, cleans and writes the example alignment.
TEST(Docs, ReadmeCExampleBuildsAndRuns) {
    if (msakit_test::built_with_asan()) GTEST_SKIP() << "the libraries need the sanitizer runtime";
    const std::string compiler = "/usr/bin/cc";
    if (::access(compiler.c_str(), X_OK) != 0) GTEST_SKIP() << "no C compiler at " << compiler;
    const std::string readme =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/README.md");
    const auto start = readme.find("```c\n#include <msakit.h>\n\nint main");
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("```\n", start + 4);
    const std::string code = readme.substr(start + 5, end - start - 5);
    EXPECT_LE(std::count(code.begin(), code.end(), '\n'), 12);
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("example.c"), code);
    const std::string lib =
        (std::filesystem::path(msakit_tool_test::tool_path()).parent_path().parent_path() / "lib")
            .string();
    const std::vector<std::string> build = {compiler,
                                            "-std=c11",
                                            "-Wall",
                                            "-Wextra",
                                            "-Werror",
                                            "-I" + std::string(MSAKIT_SOURCE_DIR) + "/include",
                                            "-I" + lib + "/../include",  // msakit_version.h
                                            dir.file("example.c"),
                                            "-L" + lib,
                                            "-Wl,-rpath," + lib,
                                            "-lmsakit",
                                            "-lmsakit_host",
                                            "-o",
                                            dir.file("example")};
    auto run = [&](const std::vector<std::string> &argv) {
        return msakit_test::run_in_child([&] {
            std::vector<char *> args;
            for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            _exit(127);
        });
    };
    const auto built = run(build);
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const auto ran =
        run({dir.file("example"), std::string(MSAKIT_SOURCE_DIR) + "/examples/globins.aln",
             dir.file("out")});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    const auto info = msakit_tool_test::run_tool({"info", dir.file("out.nex")}, dir.path());
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("format: nexus\nrows: 6\n"), std::string::npos) << info.out;
}

}  // namespace
