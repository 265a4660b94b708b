// The read calls that hand failures back: an alignment or distance matrix from a path, an open
// descriptor or bytes in memory, recognised as getmsa recognises a file or read by the reader a
// name picks; and the table of input formats by name.
#include <cstdio>
#include <cstring>
#include <string>

#include "msakit.h"
#include "read/readers.h"
#include "read/text.h"
#include "records/checked.h"
#include "records/fatal.h"
#include "records/format_names.h"
#include "records/records.h"

namespace msakit {
namespace {

// A null result means the name matched no entry. The two callers treat that differently:
// named_input_format ends the read with ERROR130, while msakit_input_format passes the null on.
const InputFormat *find_input_format(const char *name) {
    size_t count = 0;
    const InputFormat *formats = input_formats(&count);
    return find_named_format(formats, count, name);
}

std::string input_format_list() {
    size_t count = 0;
    const InputFormat *formats = input_formats(&count);
    return format_name_list(formats, count);
}

// Relies on fatal_report not coming back, so the dereference at the end is reached only with an
// entry in hand.
const InputFormat &named_input_format(const char *name) {
    const InputFormat *format = find_input_format(name);
    if (format == nullptr)
        fatal_report(nullptr,
                     "\n ERROR130: no input format is named \"%s\"; the formats are %s \n\n", name,
                     input_format_list().c_str());
    return *format;
}

// Where a read call's text comes from, and the name its reports give it.
struct Source {
    const char *name;
    // Loads the whole input as `how` says; false (errno set) when it cannot be read.
    bool (*load)(const Source &, FileText &, const TextLoading &);
    // Also the mark of a path source: read_source tests it for null to choose its way when no
    // format is named, so descriptor and memory sources must leave it null.
    const char *path;
    int fd;
    const void *data;
    size_t size;
};

bool load_path(const Source &source, FileText &text, const TextLoading &how) {
    return load_text(text, source.path, how);
}

bool load_descriptor(const Source &source, FileText &text, const TextLoading &how) {
    // A report set in `how` takes precedence; without one, the function name is handed to load_fd
    // instead.
    return how.report != nullptr ? text.load_fd(source.fd, source.name, how.report)
                                 : text.load_fd(source.fd, source.name, how.function);
}

bool load_bytes(const Source &source, FileText &text, const TextLoading &how) {
    text.load_memory(source.data, source.size, source.name, how.function, how.report);
    // Always true, so for bytes in memory read_source never reaches its open-failure or not-found
    // reports.
    return true;
}

// The record from the source, with getmsa's recognition and reports when format is null, else
// with the named reader's loading and reports. A path without a format is exactly getmsa.
MSA *read_source(const Source &source, const char *format_name, const char **format_read) {
    RecordGuard guard(nullptr);
    const InputFormat *format = nullptr;
    FileText text;
    if (format_name != nullptr) {
        format = &named_input_format(format_name);
        if (!source.load(source, text, format->loading))
            report_open_failure(source.name, format->open_failure);
    } else if (source.path != nullptr) {
        // This branch leaves `text` and `guard` empty and never calls source.load:
        // read_recognised_path gets the path itself, and format_read is handed on to it.
        return read_recognised_path(source.path, format_read);
    } else {
        if (!source.load(source, text, TextLoading{"getmsa", nullptr}))
            report_not_found(source.name);
        // Filled during detection so that the report for unrecognised input can draw on them.
        FirstLineFacts facts{};
        format = detect_loaded(text, &facts);
        if (format == nullptr) report_unrecognised_input(source.name, facts);
    }
    // The record is made only once the text is loaded and the format known, so earlier failures
    // have none to give up. The guard holds it while the reader runs, until release() hands it to
    // the caller.
    guard.reset(MSAinit());
    // Set before read_text, so the reader already sees the record marked as a distance matrix.
    if (format->preset_isdist) guard.get()->isdist = 1;
    format->read_text(text, source.name, guard.get());
    if (format_read != nullptr) *format_read = format->info.name;
    return guard.release();
}

int read_checked(const Source &source, const char *format, MSA **msa, const char **format_read,
                 msakit_error *err) {
    // Both outputs are cleared before anything can fail, so after an error the caller finds null
    // and not a stale pointer.
    if (msa != nullptr) *msa = nullptr;
    if (format_read != nullptr) *format_read = nullptr;
    MSA *result = nullptr;
    const char *read_as = nullptr;
    // The read fills only the locals; they are copied out once the status is MSAKIT_OK, so a read
    // that fails halfway leaves the caller's outputs null.
    const int status = run_checked(err, "msakit_read", source.name,
                                   [&] { result = read_source(source, format, &read_as); });
    if (status != MSAKIT_OK) return status;
    // Ownership passes to the caller here. With a null msa the record is destroyed instead, so a
    // call can simply test whether the input reads.
    if (msa != nullptr)
        *msa = result;
    else
        MSAdestroy(&result);
    if (format_read != nullptr) *format_read = read_as;
    return status;
}

}  // namespace
}  // namespace msakit

extern "C" {

const msakit_format *msakit_input_formats(int *count) {
    size_t n = 0;
    const msakit_format *entries = msakit::public_input_formats(&n);
    if (count != nullptr) *count = static_cast<int>(n);
    return entries;
}

const msakit_format *msakit_input_format(const char *name) {
    const msakit::InputFormat *format = msakit::find_input_format(name);
    if (format == nullptr) return nullptr;
    size_t n = 0;
    const msakit::InputFormat *formats = msakit::input_formats(&n);
    // Works because the public table keeps the order of input_formats: an entry found at index 3
    // there is answered with index 3 here. The two tables must stay parallel.
    return msakit::public_input_formats(&n) + (format - formats);
}

int msakit_read_path(const char *path, const char *format, MSA **msa, const char **format_read,
                     msakit_error *err) {
    // A null path is replaced by a string because read_source recognises a path source by its
    // non-null path; otherwise a call without a format would go to detection on loaded text.
    const msakit::Source source{path != nullptr ? path : "",
                                msakit::load_path,
                                path != nullptr ? path : "",
                                -1,
                                nullptr,
                                0};
    return msakit::read_checked(source, format, msa, format_read, err);
}

int msakit_read_fd(int fd, const char *name, const char *format, MSA **msa,
                   const char **format_read, msakit_error *err) {
    // A local of this function, so a name taken from it stays valid until read_checked returns.
    const msakit::DescriptorName fallback(fd, 0, "standard input");
    const msakit::Source source{
        msakit::descriptor_name(name, fallback), msakit::load_descriptor, nullptr, fd, nullptr, 0};
    return msakit::read_checked(source, format, msa, format_read, err);
}

int msakit_read_memory(const void *data, size_t size, const char *name, const char *format,
                       MSA **msa, const char **format_read, msakit_error *err) {
    const msakit::Source source{
        name != nullptr ? name : "<memory>", msakit::load_bytes, nullptr, -1, data, size};
    return msakit::read_checked(source, format, msa, format_read, err);
}

int msakit_detect_path(const char *path, const char **format, msakit_error *err) {
    if (format != nullptr) *format = nullptr;
    const char *found = nullptr;
    const int status =
        msakit::run_checked(err, "msaformat", path, [&] { found = msaformat(path); });
    if (status == MSAKIT_OK && format != nullptr) *format = found;
    return status;
}

int msakit_detect_memory(const void *data, size_t size, const char *name, const char **format,
                         msakit_error *err) {
    if (format != nullptr) *format = nullptr;
    const char *shown = name != nullptr ? name : "<memory>";
    const char *found = nullptr;
    const int status = msakit::run_checked(err, "msaformat", shown, [&] {
        msakit::FileText text;
        text.load_memory(data, size, shown, "msaformat", nullptr);
        // No facts are asked for, since nothing is reported here: unrecognised input is a success
        // that leaves *format null, whereas read_source reports it as a failure.
        const msakit::InputFormat *detected = msakit::detect_loaded(text, nullptr);
        // The name belongs to the format entry, not to `text`, which is gone when the lambda ends.
        found = detected != nullptr ? detected->info.name : nullptr;
    });
    if (status == MSAKIT_OK && format != nullptr) *format = found;
    return status;
}

}  // extern "C"
