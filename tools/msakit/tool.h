// What every subcommand shares: usage errors, loading an input through the library (--from),
// choosing and writing the output file (or standard output) and the tool's data channel.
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

// A new private folder (mode 0700) in $TMPDIR, removed when the command ends, however it ends.
std::string private_folder();

// Hands the library's progress lines to the tool, which writes them where standard output
// stands (moved to standard error or nowhere by keep_stdout_for_data and set_quiet).
void send_progress_lines();

// Sends the library's own standard output lines to standard error (or nowhere, with -q), so
// that standard output carries only the tool's data (used with -o - and for reports).
void keep_stdout_for_data();

// -q: the library's progress lines on standard output go nowhere.
void set_quiet();

// Standard output as it came, for --help and --version after -q.
void restore_stdout();

// Places `path` at `target` (renames it): over an existing target only with `force`; without
// it, an existing target is refused as a usage error and `path` is removed. The refusal and
// the rename are one step, so nothing can slip in between.
void place_file(const std::string &path, const std::string &target, bool force);

// Runs `write(base)`, a library writer that appends `extension` to base. A file output is
// written under a hidden temporary name in the target's folder and renamed into place when
// complete; standard output receives the bytes through a FIFO as the writer makes them.
void write_output(const Output &output, const char *extension,
                  const std::function<void(const std::string &base)> &write);

// Writes an alignment (or a distance matrix, as NEXUS distances) in `format` to `output`.
void write_record(MSA *msa, const Format &format, const Output &output);

// The format named by --to, or a usage error listing the names.
const Format &format_option(const std::string &name);

// A row given as its name or as a number counted from 1; a usage error when neither fits.
int row_reference(MSA *msa, const std::string &reference, const std::string &input);

// A usage error unless value >= minimum: "--start must be 1 or more, not 0".
void require_at_least(const char *option, long value, long minimum);

// Writes text to standard output (the tool's own data), checking the write.
void print_data(const std::string &text);

// The whole of a text file, or of standard input for "-"; a usage error naming `what` ("the
// tree") when it cannot be read.
std::string read_text(const std::string &path, const std::string &what);

// Runs a library call whose standard output lines are the tool's data (MSAprint), and checks
// that they reached standard output.
void print_library_data(const std::function<void()> &call);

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
