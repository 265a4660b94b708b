// The write calls that return errors: msakit_write_path, _fd, _memory and _explode. Each runs a
// format's writer, as the table gives it, with the call's destination set, inside a checked
// call, so the writer's own reports come back as the error record.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "msakit.h"
#include "records/checked.h"
#include "records/fatal.h"
#include "records/format_names.h"
#include "write/destination.h"
#include "write/formats.h"
#include "write/output.h"

namespace msakit {
namespace {

// Used by write_to when the caller passes no options.
constexpr msakit_write_options kDefaultOptions = MSAKIT_WRITE_OPTIONS_INIT;

// Runs inside run_checked, so a null argument comes back as the error record. Callers use the
// pointer straight after this, which relies on fatal_report not returning.
void require(const void *argument, const char *what, const char *function) {
    if (argument == nullptr) {
        fatal_report(nullptr, "\n ERROR138: function %s() was given NULL for %s. \n\n", function,
                     what);
    }
}

// Looks the name up in the format table; an unknown name is reported together with the list of
// valid ones, and the reference returned is never to a null entry.
const OutputFormat &named_format(const char *name) {
    const OutputFormat *format = find_output_format(name);
    if (format == nullptr) {
        fatal_report(nullptr,
                     "\n ERROR131: no output format is named \"%s\"; the formats are %s \n\n", name,
                     output_format_names().c_str());
    }
    return *format;
}

// The writer of `format` over the part of the record the options choose. The base name is
// empty: the thread's destination takes the place of base name plus extension.
void write_record(const OutputFormat &format, MSA *msa, const msakit_write_options &options) {
    // A distance matrix has no window or single row, so such a request is refused rather than
    // ignored. The test is len >= 0, so even len 0 counts as a window; start 0, len -1, row -1
    // passes. The width option is not checked here.
    if (format.write_distances != nullptr) {
        if (options.start != 0 || options.len >= 0 || options.row >= 0) {
            fatal_report(nullptr,
                         "\n ERROR132: the %s format writes a whole distance matrix: expected "
                         "start 0, a negative len and a negative row, got start %d, len %d, row "
                         "%d. \n\n",
                         format.info.name, options.start, options.len, options.row);
        }
        format.write_distances(msa, "");
        return;
    }
    // Row 0 is a real row, so only a negative row means the whole record.
    if (options.row >= 0) {
        if (format.one_row_function == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR135: the %s format has no one-row form: expected a negative "
                         "row, got row %d. \n\n",
                         format.info.name, options.row);
        }
        // A row cannot be combined with a window: row 3 with len 10 is reported, row 3 with len -1
        // is written.
        if (options.start != 0 || options.len >= 0) {
            fatal_report(nullptr,
                         "\n ERROR134: the one-row form writes the whole length: expected start "
                         "0 and a negative len with row %d, got start %d and len %d. \n\n",
                         options.row, options.start, options.len);
        }
        // write_one_row supplies the record and window to write; the lambda adds the width, which
        // its callback does not carry.
        write_one_row(msa, options.row, format.one_row_function,
                      [&](MSA *record, int start, int len) {
                          format.write_window(record, start, len, options.width, "");
                      });
        return;
    }
    // Checked before the length is worked out from it; the writer's own report.
    check_window_start(msa, options.start, format.function);
    // A negative len means everything from start on: seqlen 100, start 30 and len -1 give 70. A
    // len of 0 or more is passed on as given, and the writer cuts it to the record, as writealn
    // does with cut_window.
    const int len = options.len < 0 ? msa->seqlen - options.start : options.len;
    format.write_window(msa, options.start, len, options.width, "");
}

// Shared by the path, descriptor and memory calls. The arguments and the format name are checked
// before the destination is set, so a bad call never touches the thread's current destination.
void write_to(OutputDestination &destination, MSA *msa, const char *format,
              const msakit_write_options *options, const char *function) {
    require(msa, "the record", function);
    require(format, "the format", function);
    const OutputFormat &chosen = named_format(format);
    // Must live until write_record returns: the writer picks the destination up through
    // claim_destination, and the scope's end puts back whatever the thread had before.
    const DestinationScope scope(destination);
    write_record(chosen, msa, options != nullptr ? *options : kDefaultOptions);
}

// An open folder, closed when the call ends.
class OpenFolder {
public:
    // O_DIRECTORY makes the open fail for anything that is not a folder, and an open interrupted
    // by a signal is tried again.
    explicit OpenFolder(const char *path) {
        do {
            fd_ = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            fatal_report(kPerror,
                         "\n ERROR137: cannot open folder \"%s\" for the files of function "
                         "writefasta_explode(). \n\n",
                         path);
        }
    }
    ~OpenFolder() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace
}  // namespace msakit

extern "C" {

int msakit_write_path(MSA *msa, const char *path, const char *format,
                      const msakit_write_options *options, msakit_error *err) {
    return msakit::run_checked(err, "msakit_write_path", path, [&] {
        msakit::require(path, "the path", "msakit_write_path");
        msakit::OutputDestination destination;
        destination.kind = msakit::OutputDestination::Kind::exact_path;
        destination.name = path;
        // Only this call reads keep_existing; the descriptor and memory calls have no file to
        // replace.
        destination.keep_existing = options != nullptr && options->keep_existing != 0;
        msakit::write_to(destination, msa, format, options, "msakit_write_path");
    });
}

int msakit_write_fd(MSA *msa, int fd, const char *name, const char *format,
                    const msakit_write_options *options, msakit_error *err) {
    // Declared outside the lambda so that a name taken from it stays valid for the whole checked
    // call.
    const msakit::DescriptorName fallback(fd, STDOUT_FILENO, "standard output");
    name = msakit::descriptor_name(name, fallback);
    return msakit::run_checked(err, "msakit_write_fd", name, [&] {
        msakit::OutputDestination destination;
        destination.kind = msakit::OutputDestination::Kind::descriptor;
        destination.name = name;
        destination.fd = fd;
        msakit::write_to(destination, msa, format, options, "msakit_write_fd");
    });
}

int msakit_write_memory(MSA *msa, const char *format, const msakit_write_options *options,
                        char **data, size_t *size, msakit_error *err) {
    // Cleared before anything can fail, so a failed call leaves null and 0 behind. The pointers
    // themselves are checked only inside the checked call, hence the null tests here.
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    const char *name = options != nullptr && options->name != nullptr ? options->name : "<memory>";
    return msakit::run_checked(err, "msakit_write_memory", name, [&] {
        msakit::require(data, "data", "msakit_write_memory");
        msakit::require(size, "size", "msakit_write_memory");
        msakit::OutputDestination destination;
        destination.kind = msakit::OutputDestination::Kind::memory;
        destination.name = name;
        msakit::write_to(destination, msa, format, options, "msakit_write_memory");
        size_t written = 0;
        // Moves the buffer out of destination, whose destructor then frees nothing; the caller
        // owns it and releases it with free(). A NUL follows the bytes but is not counted: 5 bytes
        // written give size 5 in a buffer of at least 6. Empty output still yields a buffer, so
        // null means failure.
        char *taken = destination.take_memory(&written);
        if (taken == nullptr) {
            // take_memory can fail on a size overflow without setting errno, which the kPerror
            // report relies on.
            errno = ENOMEM;
            msakit::fatal_report(msakit::kPerror,
                                 "\n ERROR59: could not allocate memory in function %s(). \n\n",
                                 "msakit_write_memory");
        }
        *data = taken;
        *size = written;
    });
}

int msakit_write_explode(MSA *msa, int field, const char *folder, msakit_error *err) {
    return msakit::run_checked(err, "msakit_write_explode", folder, [&] {
        msakit::require(msa, "the record", "msakit_write_explode");
        // Without a folder no destination is set here, and writefasta_explode names its files by
        // its own rules.
        if (folder == nullptr || *folder == '\0') {
            writefasta_explode(msa, field);
            return;
        }
        // Declared before the scope, so it is destroyed after it: the descriptor stays open as
        // long as the destination is in use. A folder destination is not cleared when claimed, so
        // every file of the export goes there.
        const msakit::OpenFolder open_folder(folder);
        msakit::OutputDestination destination;
        destination.kind = msakit::OutputDestination::Kind::folder;
        destination.name = folder;
        destination.fd = open_folder.fd();
        const msakit::DestinationScope scope(destination);
        writefasta_explode(msa, field);
    });
}

}  // extern "C"
