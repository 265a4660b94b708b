// What every subcommand shares: usage errors, library calls whose failure ends the command
// with the library's report, loading inputs (--from), the output rules and the writing of
// outputs, and where the library's progress lines go.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "formats.h"
#include "msakit.h"

namespace msakit_tool {

// A mistake in how the tool was called: reported as one line and the usage, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns a record from the library and releases it with MSAdestroy.
struct RecordDeleter {
    void operator()(MSA *msa) const { MSAdestroy(&msa); }
};
using Record = std::unique_ptr<MSA, RecordDeleter>;

// Ends the command after a failed library call: the report on standard error exactly as the
// library made it (what its fatal function would have printed), exit status 1.
[[noreturn]] void library_failure(msakit_error &err);
// The same with every `written` in the report replaced by `shown`: a report about a temporary
// file then names the file it stands for.
[[noreturn]] void library_failure_naming(msakit_error &err, const std::string &written,
                                         const std::string &shown);

// Calls call(args..., &err), a library call that returns a status; a failure ends the command
// through library_failure. checked(msakit_delgap, msa) stands for MSAdelgap(msa).
template <class Call, class... Args>
void checked(Call call, Args &&...args) {
    msakit_error err = MSAKIT_ERROR_INIT;
    if (call(std::forward<Args>(args)..., &err) != MSAKIT_OK) library_failure(err);
}

// A record as read, and the name of the format the library read it as ("clustal",
// "phylip-distances" ...: --from's format when given, else what detection found).
struct Loaded {
    Record msa;
    std::string format;
};

// Reads `path` ("-" reads standard input as it comes; messages call it "standard input") with
// --from's reader, or with the format the library detects. A distance matrix is a usage error
// when `need_alignment` is set.
Loaded load_with_format(const std::string &path, bool need_alignment);
Record load(const std::string &path, bool need_alignment);

// A copy of msa with its flags.
Record duplicate(MSA *msa);

// Registers --from FMT on a command that reads inputs; the format applies to all of them.
void add_from_option(CLI::App &command);

// Where an output goes: standard output, or a file that --force allows to replace.
struct Output {
    bool to_stdout = false;
    std::string path;
    bool force = false;
};

// -o as given ("-" is standard output); without -o, the input's file name with `extension`
// in place of its own, in the current folder.
Output choose_output(const std::string &option, const std::string &input, const char *extension,
                     bool force);

// A failure of the system around the library (a file that cannot be written, say): the
// message on standard error after "msakit: ", exit status 1.
[[noreturn]] void tool_failure(const std::string &message);

// The library's progress lines go to standard output until keep_stdout_for_data, to standard
// error after it (standard output then carries only the tool's data), nowhere after set_quiet.
void send_progress_lines();
void keep_stdout_for_data();
void set_quiet();
// Ends the last progress line with a newline when the library left it open, so that what the
// tool writes next (its data, its own messages) starts on a line of its own. The data and
// message functions here call it; other output of the tool calls it first.
void end_progress_line();

// Places `path` at `target` (renames it): over an existing target only with `force`; without
// it, an existing target is refused as a usage error and `path` is removed. The refusal and
// the rename are one step, so nothing can slip in between.
void place_file(const std::string &path, const std::string &target, bool force);

// Runs write(fd, name) with fd open on the output and name what messages call it. Standard
// output is written as it is; a FIFO, a device or a socket at the target is written through;
// any other target is made under a hidden temporary name in its folder and placed when write
// returns, so a file under the target's name is never partial (place_file's rules).
void write_output(const Output &output, const std::function<void(int fd, const char *name)> &write);

// Ends the command after a failed write to fd: of SIGPIPE when fd is a pipe or a socket whose
// reader has gone, as a command in a pipeline ends; otherwise through library_failure.
[[noreturn]] void write_failure(int fd, msakit_error &err);

// Writes msa in `format` with `options` to fd, which messages call `name`; a failure ends the
// command through write_failure.
void write_to(MSA *msa, int fd, const char *name, const msakit_format &format,
              const msakit_write_options &options);

// Writes msa in `format` with `options` (its window, its one row); a distance matrix in the
// distance form of the format, a usage error when the format has none.
void write_record(MSA *msa, const msakit_format &format, const Output &output,
                  const msakit_write_options &options = MSAKIT_WRITE_OPTIONS_INIT);

// The output format named by --to, or a usage error listing the names.
const msakit_format &format_option(const std::string &name);

// A row given as its name or as a number counted from 1; a usage error when neither fits.
int row_reference(MSA *msa, const std::string &reference, const std::string &input);

// A usage error unless value >= minimum: "--start must be 1 or more, not 0".
void require_at_least(const char *option, long value, long minimum);

// Writes text to `fd`, checking the write: a failure ends the command naming `what` ("cannot
// write <what>: <reason>").
void write_all(int fd, const std::string &text, const std::string &what);

// Writes text to standard output (the tool's own data), checking the write.
void print_data(const std::string &text);

// Runs a library call whose standard output lines are the tool's data (MSAprint), and checks
// that they reached standard output.
void print_library_data(const std::function<void()> &call);

// The whole of a text file, or of standard input for "-"; a usage error naming `what` ("the
// tree") when it cannot be read.
std::string read_text(const std::string &path, const std::string &what);

// -j N: sets MSAKIT_THREADS to N for the library and the tool alike (a usage error unless N is
// 1 or more). Runs while the command line is parsed, before any command uses the library.
void set_threads(long threads);

// The threads the tool's own work may use: MSAKIT_THREADS when it holds a whole number of 1 or
// more, otherwise the machine's cores, at most as many as the library's own work takes.
int worker_threads();

// The subcommands; each registers its options and the callback that runs it.
void add_convert(CLI::App &app);
void add_info(CLI::App &app);
void add_clean(CLI::App &app);
void add_merge(CLI::App &app);
void add_combine(CLI::App &app);
void add_widen(CLI::App &app);
void add_explode(CLI::App &app);
void add_common(CLI::App &app);
void add_checksum(CLI::App &app);
void add_print(CLI::App &app);
void add_rename(CLI::App &app);

// Registers a subcommand with its one-line synopsis (shown with usage errors and in --help)
// and its examples (shown in --help).
CLI::App *add_command(CLI::App &app, const char *name, const char *description,
                      const char *synopsis, const char *examples);
// The synopsis registered for `name`, or "" for an unknown name.
std::string command_synopsis(const std::string &name);

// The common options of the subcommands that write one alignment.
struct OutputOptions {
    std::string to;
    std::string output;
    bool force = false;
};
void add_output_options(CLI::App &command, OutputOptions &options);

}  // namespace msakit_tool
