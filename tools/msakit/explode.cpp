// msakit explode: every row to a FASTA file of its own, named from a '|' field of its name,
// in the current folder or the one given with -C. The library writes into a private folder
// inside the target folder; each file is then renamed into place, so files already there are
// replaced only with --force and never written through.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "cleanup.h"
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

// The file name the library's FASTA export gives row `row`: its field, '/' made '_', and
// ".fst". The field is scanned by the library's own scan_fasta_name, whose printed lines are
// dropped here (the export traces them once more).
std::string file_name_of(MSA *msa, int row, int field) {
    char buffer[64] = {};
    char *text = buffer;
    scan_fasta_name(msa->name[row], &text, field);
    std::string name(buffer);
    std::replace(name.begin(), name.end(), '/', '_');
    return name.empty() ? name : name + ".fst";
}

// A row without the field would make a hidden ".fst", and two rows of one name would leave
// only the last: both are refused before anything is written.
void check_file_names(MSA *msa, int field) {
    std::fflush(stdout);
    const int lines = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (lines < 0 || nowhere < 0 || ::dup2(nowhere, STDOUT_FILENO) < 0) {
        tool_failure(std::string("cannot set up standard output: ") + std::strerror(errno));
    }
    ::close(nowhere);
    std::vector<std::string> names;
    for (int row = 0; row < msa->seqnum; ++row) names.push_back(file_name_of(msa, row, field));
    std::fflush(stdout);
    ::dup2(lines, STDOUT_FILENO);
    ::close(lines);
    const auto shown = [&](int row) {
        return "row " + std::to_string(row + 1) + " ('" + msa->name[row] + "')";
    };
    std::map<std::string, int> first_row;
    for (int row = 0; row < msa->seqnum; ++row) {
        const std::string &name = names[static_cast<std::size_t>(row)];
        if (name.empty()) {
            throw UsageError(shown(row) + " has no field " + std::to_string(field) +
                             " to name its file");
        }
        const auto [at, added] = first_row.emplace(name, row);
        if (!added) {
            throw UsageError(shown(at->second) + " and " + shown(row) +
                             " both give the file name '" + name + "'");
        }
    }
}

void run(const ExplodeOptions &options) {
    require_at_least("--field", options.field, 1);
    if (!options.directory.empty() && !std::filesystem::is_directory(options.directory)) {
        throw UsageError("-C " + options.directory + ": no such folder");
    }
    Record msa = load(options.input, true);
    check_file_names(msa.get(), options.field);
    const fs::path target = options.directory.empty() ? fs::path(".") : fs::path(options.directory);
    int slot = -1;
    const std::string staging = new_private_folder(target.string(), &slot);
    msakit_error err = MSAKIT_ERROR_INIT;
    if (msakit_write_explode(msa.get(), options.field, staging.c_str(), &err) != MSAKIT_OK) {
        // The writer names the file it failed on inside the private folder; the message names
        // the file it was to become.
        const std::string shown = options.directory.empty() ? "" : target.string() + "/";
        library_failure_naming(err, staging + "/", shown);
    }
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(staging))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // All or nothing without --force: every name is checked before the first is placed (the
    // rename itself still refuses a file that appears meanwhile).
    for (const std::string &name : names) {
        std::error_code error;
        if (!options.force && fs::exists(fs::symlink_status(target / name, error))) {
            throw UsageError("output file '" + (target / name).string() +
                             "' exists; use --force to replace it");
        }
    }
    for (const std::string &name : names) {
        place_file(fs::path(staging) / name, target / name, options.force);
    }
    remove_temporary(slot);
}

}  // namespace

void add_explode(CLI::App &app) {
    auto options = std::make_shared<ExplodeOptions>();
    CLI::App *command = add_command(
        app, "explode", "Write every row to a FASTA file of its own, without gaps",
        "msakit explode IN [--field K] [-C DIR] [--force]",
        "  msakit explode examples/globins.aln --field 1 -C .\n"
        "\nEach file is named after field K (counted from 1) of the row's name, fields being\n"
        "separated by '|', with '.fst' appended. A row without that field, or two rows that\n"
        "give one file name, are refused before anything is written. The library prints the\n"
        "fields it looks at.\n");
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
