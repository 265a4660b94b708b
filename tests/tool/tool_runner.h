// Runs the msakit binary (built beside the test executable) in a child process, in a given
// working folder, with its output captured; shared by the tool's end-to-end tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace msakit_tool_test {

// Two rows of A2M and the tool's CLUSTAL output of them.
inline const std::string kTwoRows = ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n";
inline const std::string kTwoRowsClustal =
    "CLUSTAL W (1.83) multiple sequence alignment\n\n\n"
    "alpha                 ACGT-ACGT\n"
    "beta                  ACG--ACGT\n\n\n";

// The msakit binary next to this test executable.
inline std::string tool_path() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "msakit").string();
}

// In a child process: becomes msakit with `args` (exit status 127 when it cannot).
[[noreturn]] inline void exec_tool(const std::vector<std::string> &args) {
    const std::string binary = tool_path();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("msakit"));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    _exit(127);
}

// Runs msakit with `args` in folder `cwd`; standard input comes from `stdin_file` when it is
// not empty, from /dev/null otherwise; TMPDIR is `tmpdir` when that is not empty.
inline msakit_test::ChildResult run_tool(const std::vector<std::string> &args,
                                         const std::string &cwd, const std::string &stdin_file = "",
                                         const std::string &tmpdir = "") {
    return msakit_test::run_in_child([&] {
        if (!tmpdir.empty()) ::setenv("TMPDIR", tmpdir.c_str(), 1);
        const int in = ::open(stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
        exec_tool(args);
    });
}

// The file's bytes, or "<missing>" when it does not exist.
inline std::string file_or_missing(const std::string &path) {
    if (!std::filesystem::exists(path)) return "<missing>";
    return msakit_test::read_file(path);
}

}  // namespace msakit_tool_test
