// The owned record, its locks, msakit.Error from a failed call, the text conversions and the
// write calls shared by Alignment and DistanceMatrix.
#include "record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace msakit_python {
namespace {

// Takes over a new reference, or raises the Python exception already set when object is null.
py::str steal_str(PyObject *object) {
    if (object == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(object);
}

// The bytes of a bytes object, refused when they hold a NUL (the library's strings end there).
std::string c_string_of(const py::bytes &value, const char *what) {
    char *data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(value.ptr(), &data, &size) != 0) throw py::error_already_set();
    // Copied by size, not up to the first NUL, so that the search below can find one: b"a\0b"
    // gives 3 bytes and is refused instead of being cut to "a".
    std::string text(data, static_cast<size_t>(size));
    if (text.find('\0') != std::string::npos) {
        throw py::value_error(std::string(what) + " holds a NUL character");
    }
    return text;
}

std::string encoded(py::handle value, const char *what, bool latin1) {
    if (PyBytes_Check(value.ptr()))
        return c_string_of(py::reinterpret_borrow<py::bytes>(value), what);
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error(std::string(what) + " must be str or bytes, not " +
                             std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    }
    PyObject *bytes = latin1 ? PyUnicode_AsLatin1String(value.ptr())
                             : PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape");
    if (bytes == nullptr) throw py::error_already_set();
    return c_string_of(py::reinterpret_steal<py::bytes>(bytes), what);
}

// The buffer comes from the library, so it goes back through MyFree and not delete.
struct ReleaseWithMyFree {
    void operator()(char *data) const { MyFree(data); }
};

}  // namespace

// Needs the GIL, so callers leave their GIL-free block first. The texts are copied into Python
// objects before the throw, since the caller's ErrorRecord clears them as the stack unwinds.
void raise_error(int status, const msakit_error &error) {
    py::object error_type = py::module_::import("msakit._types").attr("Error");
    const char *text = error.text != nullptr ? error.text : "";
    py::str full = name_text(text, std::strlen(text));
    // The message is the trimmed text and full keeps it whole: " bad row\n" gives "bad row". A
    // text of nothing but whitespace falls back to the status's own text.
    py::object message = full.attr("strip")();
    if (py::len(message) == 0) message = py::str(msakit_status_text(status));
    py::object file = py::none();
    if (error.file != nullptr && error.file[0] != '\0') {
        file = name_text(error.file, std::strlen(error.file));
    }
    // A line of 0 or less means no line is known and becomes None.
    py::object line = error.line > 0 ? py::object(py::int_(error.line)) : py::object(py::none());
    py::object raised = error_type(message, error.number, file, line, status, full);
    PyErr_SetObject(error_type.ptr(), raised.ptr());
    throw py::error_already_set();
}

namespace {

// A tuple of one str per row, made by text(row) (a new reference, or null with an exception).
template <class Text>
py::object tuple_of_rows(int count, Text text) {
    // The tuple is owned from the start, so if a later row fails, the strings already placed are
    // released with it.
    py::object tuple = py::reinterpret_steal<py::object>(PyTuple_New(count));
    if (!tuple) throw py::error_already_set();
    for (int i = 0; i < count; ++i) {
        PyObject *item = text(i);
        if (item == nullptr) throw py::error_already_set();
        // Takes over the reference to item, so item is not released here.
        PyTuple_SET_ITEM(tuple.ptr(), i, item);
    }
    return tuple;
}

}  // namespace

// The caller holds the record's lock. Later calls hand out the same tuple until changed() drops
// it.
py::tuple Record::names() {
    if (!names_) {
        names_ = tuple_of_rows(msa_->seqnum, [&](int i) {
            const char *name = msa_->name[i];
            return PyUnicode_DecodeUTF8(name, static_cast<Py_ssize_t>(std::strlen(name)),
                                        "surrogateescape");
        });
    }
    return py::reinterpret_borrow<py::tuple>(names_);
}

// Latin-1 maps each byte to one character, so character i is column i and no byte fails to decode.
// Each row is measured by row_length, as it may end before seqlen.
py::tuple Record::rows() {
    if (!rows_) {
        rows_ = tuple_of_rows(msa_->seqnum, [&](int i) {
            return PyUnicode_DecodeLatin1(msa_->seq[i],
                                          static_cast<Py_ssize_t>(row_length(msa_, i)), nullptr);
        });
    }
    return py::reinterpret_borrow<py::tuple>(rows_);
}

// Must follow an edit of names or rows, or the old strings would still be handed out. Tuples given
// out earlier stay valid through their own references.
void Record::changed() {
    names_ = py::object();
    rows_ = py::object();
}

// Sorts its own copy, so the caller's order stands. Repeats are dropped because a std::mutex must
// not be locked twice by one thread: records B, A, B become A, B if A has the lower address.
Locks::Locks(std::vector<Record *> records) {
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    held_.reserve(records.size());
    for (Record *record : records) {
        // A free lock is taken at once, without giving up the GIL.
        std::unique_lock<std::mutex> lock(record->mutex(), std::try_to_lock);
        if (!lock.owns_lock()) {
            // The holder may need the GIL back before it can unlock, so waiting here with the GIL
            // held would block both threads for good.
            py::gil_scoped_release without_gil;
            lock.lock();
        }
        held_.push_back(std::move(lock));
    }
}

// An integer too large for Py_ssize_t is an IndexError too, and is not clipped.
Py_ssize_t position_of(py::handle index, Py_ssize_t size, const char *what) {
    // Any integer-like index (__index__); a float or a string is a TypeError, as for a list.
    Py_ssize_t position = PyNumber_AsSsize_t(index.ptr(), PyExc_IndexError);
    // -1 is both a valid index and the failure mark; only a pending exception tells them apart.
    if (position == -1 && PyErr_Occurred()) throw py::error_already_set();
    // With size 5, -1 becomes 4, while -6 becomes -1 and is refused like 5. With size 0 no index
    // passes.
    if (position < 0) position += size;
    if (position < 0 || position >= size)
        throw py::index_error(std::string(what) + " out of range");
    return position;
}

// The search stops at seqlen, so a row that fills its columns needs no terminator: with seqlen 6,
// "ACG" and a NUL give 3, and six characters without a NUL give 6. A negative seqlen counts as 0.
size_t row_length(const MSA *msa, int row) {
    const char *text = msa->seq[row];
    const size_t limit = msa->seqlen > 0 ? static_cast<size_t>(msa->seqlen) : 0;
    const void *end = std::memchr(text, '\0', limit);
    return end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - text) : limit;
}

py::str name_text(const char *text, size_t size) {
    return steal_str(PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "surrogateescape"));
}

py::str row_text(const char *text, size_t size) {
    return steal_str(PyUnicode_DecodeLatin1(text, static_cast<Py_ssize_t>(size), nullptr));
}

std::string name_bytes(py::handle value) { return encoded(value, "a name", false); }

std::string row_bytes(py::handle value) { return encoded(value, "a row", true); }

// os.fsencode applies Python's file-system encoding and calls __fspath__ where needed.
std::string path_bytes(py::handle path) {
    py::object bytes = py::module_::import("os").attr("fsencode")(path);
    return c_string_of(py::reinterpret_borrow<py::bytes>(bytes), "the path");
}

// The caller owns the result and should hand it to a Record at once. No rows gives a record of
// zero columns.
MSA *new_record(const std::vector<std::string> &names, const std::vector<std::string> &rows) {
    if (names.size() != rows.size()) {
        throw py::value_error(std::to_string(names.size()) + " names for " +
                              std::to_string(rows.size()) + " rows");
    }
    const size_t columns = rows.empty() ? 0 : rows[0].size();
    size_t longest_name = 127;  // the capacity the readers give, so every edit has room
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size() != columns) {
            throw py::value_error("row " + std::to_string(i) + " has " +
                                  std::to_string(rows[i].size()) + " characters, expected " +
                                  std::to_string(columns) + " (the first row's)");
        }
        // Names of 10 and 200 bytes give 200; names of 127 bytes or fewer leave it at 127.
        longest_name = std::max(longest_name, names[i].size());
    }
    // Checked before the casts to int below: the largest size accepted is 2147483645.
    constexpr size_t kIntMax = 2147483647 - 2;
    if (rows.size() > kIntMax || columns > kIntMax || longest_name > kIntMax) {
        throw py::value_error("the alignment is too large for one record");
    }
    ErrorRecord error;
    MSA *msa = nullptr;
    check(msakit_new(static_cast<int>(rows.size()), static_cast<int>(columns),
                     static_cast<int>(longest_name), &msa, &error.error),
          error);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Exactly columns bytes, which the loop above proved each row has. No terminator is
        // copied, so the ends of the strings rely on what msakit_new left in the buffers.
        std::memcpy(msa->seq[i], rows[i].data(), columns);
        std::memcpy(msa->name[i], names[i].data(), names[i].size());
    }
    return msa;
}

msakit_write_options write_options(int start, std::optional<int> length, std::optional<int> row,
                                   int width) {
    // -1 stands for every row in the options, so a caller's row=-1 is refused instead of silently
    // writing them all.
    if (row && *row < 0) throw py::value_error("row must be 0 or more");
    // Starts from the library's initial values, then sets the four fields the methods offer.
    msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
    options.start = start;
    options.len = length ? *length : -1;
    options.row = row ? *row : -1;
    options.width = width;
    return options;
}

void write_path(Record &record, const std::string &path, const std::string &format,
                const msakit_write_options &options) {
    // Taken before the GIL is let go and kept until the function ends, so no other thread edits
    // the record during the write.
    Locks lock({&record});
    ErrorRecord error;
    int status = MSAKIT_OK;
    {
        py::gil_scoped_release without_gil;
        status =
            msakit_write_path(record.msa(), path.c_str(), format.c_str(), &options, &error.error);
    }
    // Outside the block above, because raising needs the GIL back.
    check(status, error);
}

py::object write_memory(Record &record, const std::string &format,
                        const msakit_write_options &options, bool as_text) {
    Locks lock({&record});
    ErrorRecord error;
    char *data = nullptr;
    size_t size = 0;
    int status = MSAKIT_OK;
    {
        py::gil_scoped_release without_gil;
        status =
            msakit_write_memory(record.msa(), format.c_str(), &options, &data, &size, &error.error);
    }
    // Owned before the status check, so the buffer is released if the call failed, if the
    // conversion raises, and after a normal return.
    std::unique_ptr<char, ReleaseWithMyFree> owned(data);
    check(status, error);
    // Both results are copies, so they outlive the library's buffer. The text is decoded as UTF-8
    // with surrogates, even though it may hold rows.
    if (as_text) return name_text(data, size);
    PyObject *bytes = PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(bytes);
}

}  // namespace msakit_python
