// msakit: the command line over the library. Each subcommand reads, edits or writes through
// the public C interface only; this file registers them and turns usage errors into exit 2.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "cleanup.h"
#include "tool.h"

namespace {

// Set when main returns. A process that ends inside a command instead (a library failure, or a
// failed write) still holds its records, which is no leak: LeakSanitizer is told to check only
// runs that return from main.
bool returned_from_main = false;

int finish(int status) {
    returned_from_main = true;
    return status;
}

const char *const kCommands[] = {"convert", "info",   "clean",    "merge", "combine", "widen",
                                 "explode", "common", "checksum", "print", "rename"};

// The subcommand named on the command line, or "" when there is none.
std::string named_command(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char *command : kCommands) {
            if (std::strcmp(argv[i], command) == 0) return command;
        }
    }
    return "";
}

// One line with the reason, then the usage; exit status 2.
int usage_error(const std::string &command, const std::string &reason) {
    const std::string synopsis = msakit_tool::command_synopsis(command);
    std::fflush(stdout);
    msakit_tool::end_progress_line();
    std::fprintf(stderr, "msakit%s%s: %s\n", command.empty() ? "" : " ", command.c_str(),
                 reason.c_str());
    if (synopsis.empty()) {
        std::fputs(
            "usage: msakit COMMAND ARGS... (commands: convert, info, clean, merge, combine, "
            "widen, explode, common, checksum, print, rename)\nRun 'msakit --help' for more "
            "information.\n",
            stderr);
    } else {
        std::fprintf(stderr, "usage: %s\nRun 'msakit %s --help' for more information.\n",
                     synopsis.c_str(), command.c_str());
    }
    return 2;
}

}  // namespace

extern "C" int __lsan_is_turned_off() { return returned_from_main ? 0 : 1; }

int main(int argc, char **argv) {
    msakit_tool::install_cleanup();
    msakit_tool::send_progress_lines();
    CLI::App app{
        "msakit: read, edit, compare and write multiple sequence alignments and distance "
        "matrices (A2M/FASTA, CLUSTAL, PHYLIP, NEXUS, GCG MSF)."};
    app.name("msakit");
    app.set_version_flag("--version", "msakit " MSAKIT_VERSION);
    app.require_subcommand(1, 1);
    // -q is taken before or after the command's name.
    app.fallthrough();
    app.add_flag_callback(
        "-q,--quiet", [] { msakit_tool::set_quiet(); },
        "print none of the library's progress lines (the data and the messages stay)");
    app.add_option_function<long>(
           "-j,--threads", [](long threads) { msakit_tool::set_threads(threads); },
           "threads for the work that runs in parallel (sets MSAKIT_THREADS; default: "
           "MSAKIT_THREADS, else up to 8 of the machine's cores); the output is the same")
        ->type_name("N");
    app.footer(
        "\nInput formats are detected from the first line, or named with --from: " +
        msakit_tool::input_format_names() + ".\nOutput formats (--to): " +
        msakit_tool::output_format_names() + "; names in any letter case" +
        ".\n-o - writes to standard output; without -o the output is named after the input, "
        "with the\nformat's extension, in the current folder; an existing file is replaced only "
        "with --force.\nExit status: 0 done, 1 the library (or the system) failed, 2 usage "
        "error.\n\nExample:\n  msakit convert examples/globins.aln --to nexus -o -\n");
    msakit_tool::add_convert(app);
    msakit_tool::add_info(app);
    msakit_tool::add_clean(app);
    msakit_tool::add_merge(app);
    msakit_tool::add_combine(app);
    msakit_tool::add_widen(app);
    msakit_tool::add_explode(app);
    msakit_tool::add_common(app);
    msakit_tool::add_checksum(app);
    msakit_tool::add_print(app);
    msakit_tool::add_rename(app);
    if (argc > 1 && argv[1][0] != '-' && named_command(2, argv).empty()) {
        return finish(usage_error("", std::string("unknown command '") + argv[1] + "'"));
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return finish(app.exit(e));
    } catch (const CLI::CallForAllHelp &e) {
        return finish(app.exit(e));
    } catch (const CLI::CallForVersion &e) {
        return finish(app.exit(e));
    } catch (const CLI::ParseError &e) {
        return finish(usage_error(named_command(argc, argv), e.what()));
    } catch (const msakit_tool::UsageError &e) {
        return finish(usage_error(named_command(argc, argv), e.what()));
    }
    std::fflush(stdout);
    return finish(0);
}
