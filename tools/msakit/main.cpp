// msakit: the command line over the library. Subcommands are registered here; each one reads,
// edits or writes through the public C interface only.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "msakit.h"

int main(int argc, char **argv) {
    CLI::App app{
        "msakit: read, edit, compare and write multiple sequence alignments and "
        "distance matrices (A2M/FASTA, CLUSTAL, PHYLIP, NEXUS)"};
    app.name("msakit");
    app.set_version_flag("--version", "msakit " MSAKIT_VERSION);
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Usage errors exit 2; --help and --version exit 0 through the same path.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stdout);
    }
    return 0;
}
