// What the module's classes share: the owned record with its lock, the conversion of a failed
// call into msakit.Error, the text conversions of names and rows, and the write calls.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "msakit.h"

namespace msakit_python {

namespace py = pybind11;

// An error record released whatever way the call ends.
struct ErrorRecord {
    msakit_error error = MSAKIT_ERROR_INIT;
    ErrorRecord() = default;
    ErrorRecord(const ErrorRecord &) = delete;
    ErrorRecord &operator=(const ErrorRecord &) = delete;
    ~ErrorRecord() { msakit_error_clear(&error); }
};

// Raises msakit.Error from a failed call's error record (status is what the call returned).
[[noreturn]] void raise_error(int status, const msakit_error &error);

// Raises msakit.Error when status is not MSAKIT_OK.
inline void check(int status, const ErrorRecord &record) {
    if (status != MSAKIT_OK) raise_error(status, record.error);
}

// A record owned by a Python object: released with MSAdestroy when the object goes. Calls that
// run without the GIL (reading and writing) hold `mutex`, and so does every access to the
// record, so another thread never sees it half changed or released.
class Record {
public:
    Record(MSA *msa, const char *format) : msa_(msa), format_(format ? format : "") {}
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    ~Record() { MSAdestroy(&msa_); }

    MSA *msa() const { return msa_; }
    const std::string &format() const { return format_; }
    std::mutex &mutex() { return mutex_; }

    // The names and rows as Python strings, built once and kept until the record changes.
    py::tuple names();
    py::tuple rows();
    // Drops the kept strings after an edit.
    void changed();

private:
    MSA *msa_;
    std::string format_;
    std::mutex mutex_;
    py::object names_;
    py::object rows_;
};

// Holds the locks of one or more records for the lifetime of the object. Each lock is taken
// in address order (two threads locking the same records never wait on each other in a
// circle) and waited for without the GIL, so a thread writing without it can finish.
class Locks {
public:
    explicit Locks(std::vector<Record *> records);
    Locks(const Locks &) = delete;
    Locks &operator=(const Locks &) = delete;

private:
    std::vector<std::unique_lock<std::mutex>> held_;
};

// A Python index (negative from the end) into size entries, checked: IndexError naming `what`
// outside, TypeError for an index that is no integer.
Py_ssize_t position_of(py::handle index, Py_ssize_t size, const char *what);

// The length of a row as stored: up to seqlen or its terminator.
size_t row_length(const MSA *msa, int row);

// Names are UTF-8 with undecodable bytes kept as surrogates, so they go back byte for byte;
// rows are Latin-1, one character per column.
py::str name_text(const char *text, size_t size);
py::str row_text(const char *text, size_t size);
// The bytes of a str (encoded as above) or of a bytes-like object.
std::string name_bytes(py::handle value);
std::string row_bytes(py::handle value);

// A new record of the given names and rows, which must all be of one length.
MSA *new_record(const std::vector<std::string> &names, const std::vector<std::string> &rows);

// The window and row options of the write calls, from the methods' keyword arguments.
msakit_write_options write_options(int start, std::optional<int> length, std::optional<int> row,
                                   int width);
// Writes the record to a path or into memory, without the GIL.
void write_path(Record &record, const std::string &path, const std::string &format,
                const msakit_write_options &options);
// The bytes (as_text false) or the text (decoded as names are) a write into memory gives.
py::object write_memory(Record &record, const std::string &format,
                        const msakit_write_options &options, bool as_text);
// The file-system bytes of a str or os.PathLike path.
std::string path_bytes(py::handle path);

// The three write methods (write, to_string, to_bytes) of a class holding a Record.
template <class Class>
void define_writers(py::class_<Class> &cls, const char *what) {
    cls.def(
        "write",
        [](Class &self, py::handle path, const std::string &format, int start,
           std::optional<int> length, std::optional<int> row, int width) {
            write_path(self.record(), path_bytes(path), format,
                       write_options(start, length, row, width));
        },
        py::arg("path"), py::arg("format"), py::arg("start") = 0, py::arg("length") = py::none(),
        py::arg("row") = py::none(), py::arg("width") = 60,
        (std::string("Writes the ") + what +
         " to path in an output format (msakit.output_formats()), exactly as the library's "
         "writer does: columns start .. start+length-1 (length None: to the end), every row "
         "or only `row`, FASTA lines of `width` (0: one line). The file is written under a "
         "temporary name and renamed into place.")
            .c_str());
    auto in_memory = [](bool as_text) {
        return [as_text](Class &self, const std::string &format, int start,
                         std::optional<int> length, std::optional<int> row, int width) {
            return write_memory(self.record(), format, write_options(start, length, row, width),
                                as_text);
        };
    };
    cls.def("to_bytes", in_memory(false), py::arg("format"), py::arg("start") = 0,
            py::arg("length") = py::none(), py::arg("row") = py::none(), py::arg("width") = 60,
            "The bytes write() would put in the file.");
    cls.def("to_string", in_memory(true), py::arg("format"), py::arg("start") = 0,
            py::arg("length") = py::none(), py::arg("row") = py::none(), py::arg("width") = 60,
            "The text write() would put in the file (UTF-8, undecodable bytes as surrogates).");
}

}  // namespace msakit_python
