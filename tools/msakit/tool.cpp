// Shared mechanics of the subcommands: library calls and their failures, loading (detection or
// the reader --from names, standard input read as it comes), the output rules (-o, -o -, the
// default name, --force), atomic file outputs and the routing of the library's progress lines.
#include "tool.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "cleanup.h"
#include "records/threads.h"

namespace msakit_tool {
namespace {

namespace fs = std::filesystem;

// Where the library's progress lines go: standard output, standard error, or nowhere (-1).
int progress_fd = STDOUT_FILENO;
bool quiet = false;
// The library's progress lines start with their newline and end without one ("\nseqnum:2
// seqlen:4"): set while the last one written has not been ended.
bool progress_line_open = false;

// --from of the running command; empty: the library detects the format.
std::string &from_option() {
    static std::string name;
    return name;
}

// A progress line as the library made it, written unbuffered so that it keeps its place among
// the library's reports on standard error. A line that cannot be written is dropped, as the
// library drops it: progress is never worth a failure.
void write_progress(const char *line, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(progress_fd, line, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        line += n;
        size -= static_cast<std::size_t>(n);
    }
}

void on_progress(const char *line, void *) {
    if (progress_fd < 0) return;
    const std::size_t size = std::strlen(line);
    if (size == 0) return;
    write_progress(line, size);
    progress_line_open = line[size - 1] != '\n';
}

// The mode a new file gets from open(..., 0666): mkstemp makes its files 0600.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whether the target is a stream rather than a file: a FIFO, a device or a socket (a named pipe,
// /dev/null), or an open descriptor seen through /proc (/dev/stdout, /dev/fd/N, the /dev/fd/N
// of a process substitution). Replacing it would not write to the stream, and would put a file
// in the place of /dev/stdout.
bool stands_for_a_stream(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return true;
    }
    char link[6];
    if (::readlink(path.c_str(), link, sizeof link) == 6 && std::memcmp(link, "/proc/", 6) == 0) {
        return true;
    }
    const std::string folder = fs::path(path).parent_path().string();
    struct statfs where {};
    return ::statfs(folder.empty() ? "." : folder.c_str(), &where) == 0 &&
           where.f_type == PROC_SUPER_MAGIC;
}

// A file output: a hidden name in the target's own folder (made with O_EXCL, so nobody can
// have put a link there first), registered for removal until it is renamed into place. The
// tool makes this file itself rather than leave it to msakit_write_path, because a command
// ended by SIGINT or SIGTERM while it writes must remove it, and only the tool's signal
// handler can, knowing its name.
void write_file_output(const Output &output,
                       const std::function<void(int fd, const char *name)> &write) {
    const std::string folder = fs::path(output.path).parent_path().string();
    std::string name = (folder.empty() ? "" : folder + "/") + ".msakit-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
    const int slot = remember_temporary(name, false);
    if (::fchmod(fd, new_file_mode()) != 0) {
        tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
    }
    write(fd, output.path.c_str());
    if (::close(fd) != 0) tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
    place_file(name, output.path, output.force);
    forget_temporary(slot);
}

std::map<std::string, std::string> &synopses() {
    static std::map<std::string, std::string> table;
    return table;
}

}  // namespace

void library_failure(msakit_error &err) { library_failure_naming(err, "", ""); }

void library_failure_naming(msakit_error &err, const std::string &written,
                            const std::string &shown) {
    std::string text = err.text != nullptr ? err.text : "";
    msakit_error_clear(&err);
    for (std::size_t at = 0; !written.empty() && (at = text.find(written, at)) != text.npos;
         at += shown.size()) {
        text.replace(at, written.size(), shown);
    }
    std::fflush(stdout);
    // The library's reports start on a line of their own ("\n ERROR..."); any other text
    // must not trail a progress line.
    if (!text.empty() && text[0] != '\n') end_progress_line();
    std::fputs(text.c_str(), stderr);
    std::exit(1);
}

void tool_failure(const std::string &message) {
    std::fflush(stdout);
    end_progress_line();
    std::fprintf(stderr, "msakit: %s\n", message.c_str());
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

void add_from_option(CLI::App &command) {
    command
        .add_option("--from", from_option(),
                    "read the input(s) as this format, without detection: " + input_format_names())
        ->type_name("FMT")
        ->check([](const std::string &name) {
            return find_input_format(name) ? std::string()
                                           : "unknown input format '" + name +
                                                 "' (formats: " + input_format_names() + ")";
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

void send_progress_lines() { msakit_set_progress(on_progress, nullptr); }

void end_progress_line() {
    if (progress_fd < 0 || !progress_line_open) return;
    write_progress("\n", 1);
    progress_line_open = false;
}

void keep_stdout_for_data() {
    if (!quiet) progress_fd = STDERR_FILENO;
}

void set_quiet() {
    quiet = true;
    progress_fd = -1;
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

void write_output(const Output &output,
                  const std::function<void(int fd, const char *name)> &write) {
    if (output.to_stdout) {
        std::fflush(stdout);
        end_progress_line();
        write(STDOUT_FILENO, "standard output");
        return;
    }
    if (stands_for_a_stream(output.path)) {
        const int out = ::open(output.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out < 0) tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
        write(out, output.path.c_str());
        if (::close(out) != 0) {
            tool_failure("cannot write " + output.path + ": " + std::strerror(errno));
        }
        return;
    }
    write_file_output(output, write);
}

void write_failure(int fd, msakit_error &err) {
    // The library holds SIGPIPE back, so that a host is never killed by it; a command in a
    // pipeline whose reader has gone (| head) ends of it all the same, quietly, as others do.
    pollfd output{fd, 0, 0};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) &&
        ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0) {
        std::fflush(stderr);
        ::raise(SIGPIPE);  // returns only when SIGPIPE is ignored: then the report follows
    }
    library_failure(err);
}

void write_to(MSA *msa, int fd, const char *name, const msakit_format &format,
              const msakit_write_options &options) {
    msakit_error err = MSAKIT_ERROR_INIT;
    if (msakit_write_fd(msa, fd, name, format.name, &options, &err) != MSAKIT_OK) {
        write_failure(fd, err);
    }
}

void write_record(MSA *msa, const msakit_format &format, const Output &output,
                  const msakit_write_options &options) {
    const msakit_format *written = &format;
    if (msa->isdist) {
        written = distance_form(format);
        if (written == nullptr) {
            throw UsageError("a distance matrix is written only as nexus (--to nexus)");
        }
    }
    write_output(output,
                 [&](int fd, const char *name) { write_to(msa, fd, name, *written, options); });
}

const msakit_format &format_option(const std::string &name) {
    const msakit_format *format = find_output_format(name);
    if (!format) {
        throw UsageError("unknown format '" + name + "' (formats: " + output_format_names() + ")");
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

void write_all(int fd, const std::string &text, const std::string &what) {
    const char *data = text.data();
    for (std::size_t size = text.size(); size > 0;) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            tool_failure("cannot write " + what + ": " + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void print_data(const std::string &text) {
    std::fflush(stdout);
    end_progress_line();
    write_all(STDOUT_FILENO, text, "to standard output");
}

void print_library_data(const std::function<void()> &call) {
    std::fflush(stdout);
    end_progress_line();
    call();
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!written) {
        tool_failure("cannot write to standard output: " + std::string(std::strerror(errno)));
    }
}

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

void set_threads(long threads) {
    require_at_least("-j", threads, 1);
    ::setenv("MSAKIT_THREADS", std::to_string(threads).c_str(), 1);
}

int worker_threads() {
    // More threads than this only wait on memory.
    constexpr long kMostThreads = 256;
    const char *setting = std::getenv("MSAKIT_THREADS");
    if (setting != nullptr && *setting != 0) {
        char *end = nullptr;
        errno = 0;
        const long threads = std::strtol(setting, &end, 10);
        if (*end == 0 && errno == 0 && threads >= 1) {
            return static_cast<int>(std::min(threads, kMostThreads));
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : std::min(static_cast<int>(cores), msakit::kWorkThreadsMax);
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
    command.add_option("--to", options.to, "output format: " + output_format_names())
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
