// msakit explode: every row to a FASTA file of its own, named from a '|' field of its name
// (writefasta_explode), in the current folder or the one given with -C.
#include <unistd.h>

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
};

void run(const ExplodeOptions &options) {
    require_at_least("--field", options.field, 1);
    if (!options.directory.empty() && !std::filesystem::is_directory(options.directory)) {
        throw UsageError("-C " + options.directory + ": no such folder");
    }
    Record msa = load(options.input, true);
    // The library names the files relative to the working folder.
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) {
        throw UsageError("-C " + options.directory + ": " + std::strerror(errno));
    }
    writefasta_explode(msa.get(), options.field);
}

}  // namespace

void add_explode(CLI::App &app) {
    auto options = std::make_shared<ExplodeOptions>();
    CLI::App *command = add_command(
        app, "explode", "Write every row to a FASTA file of its own, without gaps",
        "msakit explode IN [--field K] [-C DIR]",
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
    command->callback([options] { run(*options); });
}

}  // namespace msakit_tool
