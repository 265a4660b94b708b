// Shared mechanics of the subcommands: loading through getmsa, the output rules (-o, -o -,
// the default name, --force), scratch folders for writers that name their own files, and
// the tool's data channel on standard output.
#include "tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace msakit_tool {
namespace {

namespace fs = std::filesystem;

// The tool's own output goes here; it is not 1 once the library's lines are moved away.
int data_fd = STDOUT_FILENO;

// Scratch folders are removed at exit, also when a library failure ends the process there.
std::vector<std::string> &scratch_dirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

void remove_scratch_dirs() {
    for (const std::string &dir : scratch_dirs()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

// A private folder (mode 0700) for files the library writes under a name of its choosing.
// The writers take base names of at most 251 characters, so a long TMPDIR falls back to /tmp.
std::string new_private_folder() {
    std::string parent = "/tmp";
    if (const char *tmpdir = std::getenv("TMPDIR");
        tmpdir && *tmpdir && std::strlen(tmpdir) < 180) {
        parent = tmpdir;
    }
    std::string pattern = parent + "/msakit.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        tool_failure("cannot make a scratch folder in " + parent + ": " + std::strerror(errno));
    }
    if (scratch_dirs().empty()) std::atexit(remove_scratch_dirs);
    // Absolute, so that it is still found after explode's change of folder.
    std::error_code error;
    const fs::path absolute = fs::absolute(buffer.data(), error);
    scratch_dirs().emplace_back(error ? std::string(buffer.data()) : absolute.string());
    return scratch_dirs().back();
}

void write_all(int fd, const char *data, std::size_t size, const std::string &what) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            tool_failure("cannot write " + what + ": " + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Copies a file's bytes to an open descriptor.
void copy_to_fd(const std::string &from, int fd, const std::string &what) {
    const int in = ::open(from.c_str(), O_RDONLY);
    if (in < 0) tool_failure("cannot read " + from + ": " + std::strerror(errno));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            tool_failure("cannot read " + from + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        write_all(fd, buffer.data(), static_cast<std::size_t>(n), what);
    }
    ::close(in);
}

bool ends_with(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::map<std::string, std::string> &synopses() {
    static std::map<std::string, std::string> table;
    return table;
}

}  // namespace

std::string scratch_dir() { return new_private_folder(); }

void tool_failure(const std::string &message) {
    std::fprintf(stderr, "msakit: %s\n", message.c_str());
    std::exit(1);
}

std::string detected_format(const std::string &path) {
    const char *name = msaformat(path.c_str());
    return name != nullptr ? name : "unknown";
}

std::string readable_path(const std::string &path) {
    if (path != "-") return path;
    // The readers open files by name: standard input is saved to a private file first.
    const std::string file = scratch_dir() + "/stdin";
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) tool_failure("cannot write " + file + ": " + std::strerror(errno));
    copy_to_fd("/dev/stdin", out, file);
    if (::close(out) != 0) tool_failure("cannot write " + file + ": " + std::strerror(errno));
    return file;
}

Record load(const std::string &path, bool need_alignment) {
    Record msa(getmsa(readable_path(path).c_str()));
    const std::string shown = path == "-" ? "standard input" : path;
    if (need_alignment && msa->isdist) {
        throw UsageError(shown + " holds a distance matrix, not an alignment");
    }
    return msa;
}

Output choose_output(const std::string &option, const std::string &input, const char *extension,
                     bool force) {
    Output output;
    if (option == "-") {
        output.to_stdout = true;
        return output;
    }
    if (option.empty()) {
        if (input == "-") throw UsageError("reading standard input needs -o OUT (or -o -)");
        output.path = fs::path(input).stem().string() + extension;
    } else {
        output.path = option;
    }
    std::error_code error;
    if (!force && fs::exists(fs::symlink_status(output.path, error))) {
        throw UsageError("output file '" + output.path + "' exists; use --force to replace it");
    }
    return output;
}

void keep_stdout_for_data() {
    if (data_fd != STDOUT_FILENO) return;
    std::fflush(stdout);
    data_fd = ::dup(STDOUT_FILENO);
    if (data_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        tool_failure(std::string("cannot set up standard output: ") + std::strerror(errno));
    }
    // The library's lines now share standard error with its messages: keep them in order.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void write_output(const Output &output, const char *extension,
                  const std::function<void(const std::string &base)> &write) {
    if (!output.to_stdout && ends_with(output.path, extension)) {
        // The writer names the file itself: give it the path without its extension.
        write(output.path.substr(0, output.path.size() - std::strlen(extension)));
        return;
    }
    const std::string base = scratch_dir() + "/out";
    write(base);
    std::fflush(stdout);
    const std::string written = base + extension;
    if (output.to_stdout) {
        copy_to_fd(written, data_fd, "to standard output");
        return;
    }
    const int out = ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
    copy_to_fd(written, out, output.path);
    if (::close(out) != 0)
        tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
}

void write_record(MSA *msa, const Format &format, const Output &output) {
    if (msa->isdist) {
        if (std::strcmp(format.name, "nexus") != 0) {
            throw UsageError("a distance matrix is written only as nexus (--to nexus)");
        }
        write_output(output, ".nex",
                     [&](const std::string &base) { writenexd(msa, base.c_str()); });
        return;
    }
    write_output(output, format.extension,
                 [&](const std::string &base) { format.write(msa, 0, msa->seqlen, base.c_str()); });
}

const Format &format_option(const std::string &name) {
    const Format *format = find_format(name);
    if (!format) {
        throw UsageError("unknown format '" + name + "' (formats: " + format_names() + ")");
    }
    return *format;
}

int row_reference(MSA *msa, const std::string &reference, const std::string &input) {
    for (int row = 0; row < msa->seqnum; ++row) {
        if (reference == msa->name[row]) return row;
    }
    const bool number = !reference.empty() && reference.size() < 10 &&
                        reference.find_first_not_of("0123456789") == std::string::npos;
    if (number) {
        const int row = std::atoi(reference.c_str());
        if (row >= 1 && row <= msa->seqnum) return row - 1;
    }
    throw UsageError("no row named or numbered '" + reference + "' in " + input + " (it has " +
                     std::to_string(msa->seqnum) + " rows)");
}

void require_at_least(const char *option, long value, long minimum) {
    if (value < minimum) {
        throw UsageError(std::string(option) + " must be " + std::to_string(minimum) +
                         " or more, not " + std::to_string(value));
    }
}

void print_data(const std::string &text) {
    std::fflush(stdout);
    write_all(data_fd, text.data(), text.size(), "to standard output");
}

CLI::App *add_command(CLI::App &app, const char *name, const char *description,
                      const char *synopsis, const char *examples) {
    CLI::App *command = app.add_subcommand(name, description);
    synopses()[name] = synopsis;
    command->footer(std::string("\nUsage: ") + synopsis + "\n\nExamples:\n" + examples);
    return command;
}

std::string command_synopsis(const std::string &name) {
    const auto found = synopses().find(name);
    return found == synopses().end() ? std::string() : found->second;
}

void add_output_options(CLI::App &command, OutputOptions &options) {
    command.add_option("--to", options.to, "output format: " + format_names())
        ->type_name("FMT")
        ->required();
    command
        .add_option("-o,--output", options.output,
                    "output file; '-' for standard output (default: the input's name with "
                    "the format's extension, in the current folder)")
        ->type_name("OUT");
    command.add_flag("--force", options.force, "replace an existing output file");
}

}  // namespace msakit_tool
