// msakit explode: every row to a FASTA file of its own, named from a '|' field of its name
// (writefasta_explode), in the current folder or the one given with -C. The library writes
// into a private folder first, so that files already there are replaced only with --force.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tool.h"

namespace msakit_tool {
namespace {

struct ExplodeOptions {
    std::string input;
    int field = 1;
    std::string directory;
    bool force = false;
};

namespace fs = std::filesystem;

void run(const ExplodeOptions &options) {
    require_at_least("--field", options.field, 1);
    if (!options.directory.empty() && !std::filesystem::is_directory(options.directory)) {
        throw UsageError("-C " + options.directory + ": no such folder");
    }
    Record msa = load(options.input, true);
    const fs::path target = options.directory.empty() ? fs::path(".") : fs::path(options.directory);
    // The library names the files relative to the working folder: let it work in a private one.
    const std::string staging = scratch_dir();
    const int here = ::open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || ::chdir(staging.c_str()) != 0) {
        tool_failure(std::string("cannot change folder: ") + std::strerror(errno));
    }
    writefasta_explode(msa.get(), options.field);
    std::fflush(stdout);
    if (::fchdir(here) != 0) {
        tool_failure(std::string("cannot change folder back: ") + std::strerror(errno));
    }
    ::close(here);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(staging))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::error_code error;
        if (!options.force && fs::exists(fs::symlink_status(target / name, error))) {
            throw UsageError("output file '" + (target / name).string() +
                             "' exists; use --force to replace it");
        }
    }
    for (const std::string &name : names) {
        std::error_code error;
        fs::copy_file(fs::path(staging) / name, target / name, fs::copy_options::overwrite_existing,
                      error);
        if (error)
            tool_failure("cannot write " + (target / name).string() + ": " + error.message());
    }
}

}  // namespace

void add_explode(CLI::App &app) {
    auto options = std::make_shared<ExplodeOptions>();
    CLI::App *command = add_command(
        app, "explode", "Write every row to a FASTA file of its own, without gaps",
        "msakit explode IN [--field K] [-C DIR] [--force]",
        "  msakit explode examples/globins.aln --field 1 -C .\n"
        "\nEach file is named after field K (counted from 1) of the row's name, fields being\n"
        "separated by '|', with '.fst' appended; rows that share the field share a file, and\n"
        "the last of them stays. The library prints the fields it looks at.\n");
    command->add_option("IN", options->input, "input file ('-' for standard input)")->required();
    command
        ->add_option("--field", options->field,
                     "the field of the name that names the file (default 1)")
        ->type_name("K");
    command->add_option("-C", options->directory, "write the files into this folder")
        ->type_name("DIR");
    command->add_flag("--force", options->force, "replace files of the same names");
    command->callback([options] { run(*options); });
}

}  // namespace msakit_tool
