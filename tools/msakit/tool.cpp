// Shared mechanics of the subcommands: library calls and their failures, loading (detection or
// the reader --from names, standard input read as it comes), the output rules (-o, -o -, the
// default name, --force), atomic file outputs, streaming to standard output, and the tool's data
// channel there.
#include "tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "cleanup.h"
#include "shown_names.h"

namespace msakit_tool {
namespace {

namespace fs = std::filesystem;

// The tool's own output goes here; it is not 1 once the library's lines are moved away.
int data_fd = STDOUT_FILENO;
bool quiet = false;

// --from of the running command; empty: getmsa detects the format.
std::string &from_option() {
    static std::string name;
    return name;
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

// Copies what `in` delivers to `out` until its end. Returns 0, or the errno of a failed write;
// after a failed write the rest is read and dropped, so that a writer on the other end of a
// FIFO can finish. A failed read ends with a message naming `source`.
int copy_fd(int in, int out, const std::string &source) {
    std::vector<char> buffer(1 << 20);
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            tool_failure("cannot read " + source + ": " + std::strerror(errno));
        }
        if (n == 0) return failure;
        for (ssize_t done = 0; failure == 0 && done < n;) {
            const ssize_t w =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) failure = w < 0 ? errno : EIO;
            done += w;
        }
    }
}

// The mode a new file gets from open(..., 0666): mkstemps makes its files 0600.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Streams the writer's bytes to `out` (named `shown` in the library's lines, `what` in the
// tool's messages: "cannot write <what>"): the writer opens a FIFO in
// a private folder, which goes as soon as it is open; a thread copies the bytes on as they
// come, so `| head` ends the command at once and no copy of the output is ever stored.
void stream_output(const char *extension, const std::function<void(const std::string &base)> &write,
                   int out, const std::string &shown, const std::string &what) {
    int folder_slot = -1;
    const std::string base = new_private_folder(temporary_parent(), &folder_slot) + "/out";
    const std::string fifo = base + extension;
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        tool_failure("cannot write " + what + ": " + std::strerror(errno));
    }
    show_name_as(fifo, shown);
    int failure = 0;
    std::thread copier([&] {
        int in;
        do {
            in = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        } while (in < 0 && errno == EINTR);
        remove_temporary(folder_slot);
        if (in < 0) {
            failure = errno;
            return;
        }
        // A FIFO of 64 KB switches between writer and copier for every block: 1 MB (the usual
        // limit for an unprivileged process) makes streaming as fast as writing a file.
        ::fcntl(in, F_SETPIPE_SZ, 1 << 20);
        failure = copy_fd(in, out, "the output");
        ::close(in);
    });
    write(base);
    // A writer that never opened its file would leave the copier waiting: release it.
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0) ::close(release);
    copier.join();
    std::fflush(stdout);
    if (failure != 0) tool_failure("cannot write " + what + ": " + std::strerror(failure));
}

// Writes a file output atomically: a hidden name in the target's own folder (made with
// O_EXCL, so nobody can have put a link there first), renamed into place when complete. A
// target that is a FIFO, a device or a socket (a named pipe, /dev/null, the /dev/fd/N of a
// process substitution) cannot be replaced and is written through instead.
void write_file_output(const Output &output, const char *extension,
                       const std::function<void(const std::string &base)> &write) {
    struct stat info {};
    if (::stat(output.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
        const int out = ::open(output.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out < 0) tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
        stream_output(extension, write, out, output.path, output.path);
        if (::close(out) != 0) {
            tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
        }
        return;
    }
    const fs::path target(output.path);
    const std::string folder = target.parent_path().string();
    std::string name = (folder.empty() ? "" : folder + "/") + ".msakit-XXXXXX" + extension;
    const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(extension)));
    if (fd < 0) tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
    const int slot = remember_temporary(name, false);
    if (::fchmod(fd, new_file_mode()) != 0 || ::close(fd) != 0) {
        tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
    }
    show_name_as(name, output.path);
    write(name.substr(0, name.size() - std::strlen(extension)));
    std::fflush(stdout);
    place_file(name, output.path, output.force);
    forget_temporary(slot);
}

// A progress line of the library, written unbuffered where standard output stands now, so that
// it keeps its place among the library's reports. A line that cannot be written is dropped, as
// the library drops it: progress is never worth a failure.
void on_progress(const char *line, void *) {
    for (std::size_t size = std::strlen(line); size > 0;) {
        const ssize_t n = ::write(STDOUT_FILENO, line, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        line += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::map<std::string, std::string> &synopses() {
    static std::map<std::string, std::string> table;
    return table;
}

}  // namespace

void tool_failure(const std::string &message) {
    std::fprintf(stderr, "msakit: %s\n", message.c_str());
    std::exit(1);
}

std::string private_folder() {
    int slot = -1;
    return new_private_folder(temporary_parent(), &slot);
}

void library_failure(msakit_error &err) {
    std::fflush(stdout);
    std::fputs(err.text != nullptr ? err.text : "", stderr);
    msakit_error_clear(&err);
    std::exit(1);
}

Loaded load_with_format(const std::string &path, bool need_alignment) {
    const char *from = from_option().empty() ? nullptr : find_input_format(from_option())->name;
    MSA *msa = nullptr;
    const char *format = nullptr;
    if (path == "-") {
        checked(msakit_read_fd, STDIN_FILENO, "standard input", from, &msa, &format);
    } else {
        checked(msakit_read_path, path.c_str(), from, &msa, &format);
    }
    Loaded loaded{Record(msa), format != nullptr ? format : "unknown"};
    if (need_alignment && loaded.msa->isdist) {
        const std::string shown = path == "-" ? "standard input" : path;
        throw UsageError(shown + " holds a distance matrix, not an alignment");
    }
    return loaded;
}

Record load(const std::string &path, bool need_alignment) {
    return load_with_format(path, need_alignment).msa;
}

Record duplicate(MSA *msa) {
    MSA *copy = nullptr;
    checked(msakit_duplicate, msa, &copy);
    return Record(copy);
}

void send_progress_lines() { msakit_set_progress(on_progress, nullptr); }

std::string read_text(const std::string &path, const std::string &what) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError("cannot read " + what + " " + path);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (!standard_input) ::close(fd);
            throw UsageError("cannot read " + what + " " + path);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standard_input) ::close(fd);
    return text;
}

void add_from_option(CLI::App &command) {
    command
        .add_option("--from", from_option(),
                    "read the input(s) as this format, without detection: " + input_format_names())
        ->type_name("FMT")
        ->check([](const std::string &name) {
            return find_input_format(name) != nullptr
                       ? std::string()
                       : "unknown input format '" + name + "' (formats: " + input_format_names() +
                             ")";
        });
}

Output choose_output(const std::string &option, const std::string &input, const char *extension,
                     bool force) {
    Output output;
    output.force = force;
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
    return output;
}

void keep_stdout_for_data() {
    if (data_fd != STDOUT_FILENO) return;
    std::fflush(stdout);
    data_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int lines = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : STDERR_FILENO;
    if (data_fd < 0 || lines < 0 || ::dup2(lines, STDOUT_FILENO) < 0) {
        tool_failure(std::string("cannot set up standard output: ") + std::strerror(errno));
    }
    if (quiet) {
        ::close(lines);
    } else {
        // The library's lines now share standard error with its messages: keep them in order.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
}

void set_quiet() {
    quiet = true;
    keep_stdout_for_data();
}

void restore_stdout() {
    if (data_fd == STDOUT_FILENO) return;
    std::fflush(stdout);
    ::dup2(data_fd, STDOUT_FILENO);
}

void place_file(const std::string &path, const std::string &target, bool force) {
    int status = 0;
    if (force) {
        status = ::rename(path.c_str(), target.c_str());
    } else {
        status = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (status != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link is just as unable to replace.
            status = ::link(path.c_str(), target.c_str());
            if (status == 0) ::unlink(path.c_str());
        }
    }
    if (status == 0) return;
    const int error = errno;
    ::unlink(path.c_str());
    if (error == EEXIST) {
        throw UsageError("output file '" + target + "' exists; use --force to replace it");
    }
    tool_failure("cannot write " + target + ": " + std::strerror(error));
}

void write_output(const Output &output, const char *extension,
                  const std::function<void(const std::string &base)> &write) {
    if (output.to_stdout) {
        stream_output(extension, write, data_fd, "standard output", "to standard output");
    } else {
        write_file_output(output, extension, write);
    }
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

void print_library_data(const std::function<void()> &call) {
    std::fflush(stdout);
    const int lines = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (lines < 0 || ::dup2(data_fd, STDOUT_FILENO) < 0) {
        tool_failure(std::string("cannot set up standard output: ") + std::strerror(errno));
    }
    call();
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int error = errno;
    ::dup2(lines, STDOUT_FILENO);
    ::close(lines);
    if (!written)
        tool_failure("cannot write to standard output: " + std::string(std::strerror(error)));
}

CLI::App *add_command(CLI::App &app, const char *name, const char *description,
                      const char *synopsis, const char *examples) {
    CLI::App *command = app.add_subcommand(name, description);
    synopses()[name] = synopsis;
    command->footer(std::string("\nUsage: ") + synopsis + "\n\nExamples:\n" + examples);
    // Every command reads at least one input.
    add_from_option(*command);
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
