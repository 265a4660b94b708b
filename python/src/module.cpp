// The extension msakit._msakit: read(), merge(), combine(), the format lists and the version,
// and the two classes. Every call goes through the library's msakit_ functions, which hand a
// failure back (raised here as msakit.Error) and print nothing.
#include <pybind11/stl.h>

#include <optional>

#include "classes.h"

namespace msakit_python {
namespace {

// A caller's bytes-like object, held (so it cannot be resized) while the library reads it.
class HeldBuffer {
public:
    // Both throws come after a failed PyObject_GetBuffer, so no view is held when the constructor
    // fails and the destructor does not run.
    explicit HeldBuffer(py::handle source) {
        if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) != 0) {
            // A non-contiguous view: read a contiguous copy.
            PyErr_Clear();
            // PyBytes_FromObject gathers the scattered bytes in order: memoryview(b"abcdef")[::2]
            // becomes b"ace". An object with no buffer at all raises from here or from the call
            // below.
            copy_ = py::reinterpret_steal<py::object>(PyBytes_FromObject(source.ptr()));
            if (!copy_) throw py::error_already_set();
            if (PyObject_GetBuffer(copy_.ptr(), &view_, PyBUF_SIMPLE) != 0) {
                throw py::error_already_set();
            }
        }
    }
    HeldBuffer(const HeldBuffer &) = delete;
    HeldBuffer &operator=(const HeldBuffer &) = delete;
    // Needs the GIL, so a HeldBuffer must live outside the call that runs without it. The view is
    // released before copy_, the object it may point into, is dropped.
    ~HeldBuffer() { PyBuffer_Release(&view_); }
    const void *data() const { return view_.buf; }
    size_t size() const { return static_cast<size_t>(view_.len); }

private:
    Py_buffer view_{};
    // Empty unless the contiguous copy was needed.
    py::object copy_;
};

// Bytes are not a path here: read_input takes them as the contents of a file.
bool is_path(py::handle source) {
    return py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__");
}

// The order of the tests decides: a path first, then an object with read() but no buffer, then a
// buffer. An object with both, such as an mmap, is therefore read as a buffer from its first byte,
// not from its file position.
py::object read_input(py::handle source, std::optional<std::string> format,
                      std::optional<std::string> name) {
    // Points into format, which outlives the library call; null leaves the choice of reader to the
    // library.
    const char *wanted = format ? format->c_str() : nullptr;
    ErrorRecord error;
    MSA *msa = nullptr;
    const char *format_read = nullptr;
    int status = MSAKIT_OK;
    if (is_path(source)) {
        // Converted while the GIL is still held, since the call below must not touch Python
        // objects.
        const std::string path = path_bytes(source);
        status = without_gil([&] {
            return msakit_read_path(path.c_str(), wanted, &msa, &format_read, &error.error);
        });
    } else if (!PyObject_CheckBuffer(source.ptr()) && py::hasattr(source, "read")) {
        // A file object: its contents from where it stands (read here, so what its buffer
        // already holds is not skipped), named as the object names itself.
        py::object contents = source.attr("read")();
        // A file opened as text lands here: its read() gives a str, which has no buffer.
        if (!PyObject_CheckBuffer(contents.ptr())) {
            throw py::type_error(
                "msakit.read takes a binary file object: this one's read() "
                "gives " +
                std::string(py::str(py::type::handle_of(contents).attr("__name__"))) +
                " (open the file with \"rb\")");
        }
        // A name given by the caller wins. The object's own name counts only when it is a str:
        // open(0).name is the integer 0 and is ignored.
        if (!name && py::hasattr(source, "name")) {
            py::object own = source.attr("name");
            if (py::isinstance<py::str>(own)) name = py::cast<std::string>(own);
        }
        // The contents have a buffer, so bytes go straight to the branch below, with the name
        // found here.
        return read_input(contents, format, name);
    } else if (PyObject_CheckBuffer(source.ptr())) {
        std::string label = name ? *name : std::string();
        // Held across the whole call without the GIL, when other Python threads may run, and
        // released at the end of this branch, before check can raise.
        HeldBuffer buffer(source);
        status = without_gil([&] {
            return msakit_read_memory(buffer.data(), buffer.size(), name ? label.c_str() : nullptr,
                                      wanted, &msa, &format_read, &error.error);
        });
    } else {
        throw py::type_error(
            "msakit.read takes a path (str or os.PathLike), the file's bytes or a binary file "
            "object, not " +
            std::string(py::str(py::type::handle_of(source).attr("__name__"))));
    }
    // Only a successful call reaches adopt, which takes over msa.
    check(status, error);
    return adopt(msa, format_read);
}

// Walking the iterable can run Python code, so the locks are taken only after it ends. An
// alignment given twice stays twice in slots, though Locks locks its record once.
py::object merge(const py::iterable &alignments) {
    std::vector<py::object> kept;  // the alignments stay alive until the merge is done
    std::vector<Record *> records;
    std::vector<MSA *> slots;
    for (py::handle item : alignments) {
        kept.push_back(py::reinterpret_borrow<py::object>(item));
        if (!py::isinstance<Alignment>(item)) {
            throw py::type_error("msakit.merge takes msakit.Alignment objects, not " +
                                 std::string(py::str(py::type::handle_of(item).attr("__name__"))));
        }
        Alignment &alignment = py::cast<Alignment &>(item);
        records.push_back(&alignment.record());
        slots.push_back(alignment.msa());
    }
    // One entry more than there are alignments, to match the null added to slots: 3 alignments
    // give 4 slots and 4 flags, but a count of 3.
    std::vector<int> flags(slots.size() + 1, 0);
    slots.push_back(nullptr);
    // The array only lends the records to the call: it is not released.
    MSAA array{static_cast<int>(kept.size()), flags.data(), slots.data()};
    Locks lock(records);
    ErrorRecord error;
    MSA *merged = nullptr;
    check(without_gil([&] { return msakit_merge(&array, &merged, &error.error); }), error);
    return adopt(merged, nullptr);
}

// Slots 0 and 1 lend the inputs and slot 2, null at first, receives the result. The same alignment
// may be both first and second, as Locks drops the repeat.
py::object combine(Alignment &first, Alignment &second, int ref1, int ref2) {
    Locks lock({&first.record(), &second.record()});
    std::vector<MSA *> slots = {first.msa(), second.msa(), nullptr};
    std::vector<int> flags(3, 0);
    MSAA array{3, flags.data(), slots.data()};
    ErrorRecord error;
    const int status =
        without_gil([&] { return msakit_combine2(&array, 0, 1, ref1, ref2, 2, &error.error); });
    // Slot 2 is read whatever the status, so a result left there by a failed call is released
    // before the error is raised. The first two slots still belong to their records.
    MSA *combined = slots[2];
    if (status != MSAKIT_OK) {
        MSAdestroy(&combined);
        raise_error(status, error.error);
    }
    return adopt(combined, nullptr);
}

// The table function returns the array and sets count through its argument.
py::list format_names(const msakit_format *(*table)(int *)) {
    int count = 0;
    const msakit_format *formats = table(&count);
    py::list names;
    for (int i = 0; i < count; ++i) names.append(formats[i].name);
    return names;
}

}  // namespace

// The record owns msa before the Python object is made, so a failure on the way still releases it.
// Reading isdist afterwards is valid: moving the record pointer does not destroy the record.
py::object adopt(MSA *msa, const char *format) {
    auto record = std::make_unique<Record>(msa, format);
    if (msa->isdist == 1) return py::cast(std::make_unique<DistanceMatrix>(std::move(record)));
    return py::cast(std::make_unique<Alignment>(std::move(record)));
}

}  // namespace msakit_python

PYBIND11_MODULE(_msakit, module) {
    namespace py = pybind11;
    using namespace msakit_python;
    module.doc() = "The msakit library's calls that return errors, for the msakit package.";
    // The classes are registered before the functions, so the signatures pybind11 writes for
    // combine show the Python class name, not the C++ one.
    define_alignment(module);
    define_distance_matrix(module);
    for (const char *name : {"Alignment", "DistanceMatrix"}) {
        // The types then show as msakit.Alignment and msakit.DistanceMatrix, not under the
        // extension's own name.
        module.attr(name).attr("__module__") = "msakit";
    }
    module.def("read", &read_input, py::arg("source"), py::arg("format") = py::none(),
               py::arg("name") = py::none(),
               R"(Reads one alignment (an Alignment) or distance matrix (a DistanceMatrix).

source is a path (str or os.PathLike), the file's contents (bytes, bytearray, memoryview) or
a binary file object (read from where it stands, e.g. sys.stdin.buffer);
gzip-compressed input is unpacked. format names the reader (msakit.input_formats(), any
letter case); None recognises the format from the text. name is what messages call bytes
(default "<memory>"). Raises msakit.Error on an unreadable or malformed input.)");
    module.def("merge", &merge, py::arg("alignments"),
               "A new alignment of the rows of every alignment in turn (all of one length), "
               "with the all-gap columns dropped and repeated rows marked deleted.");
    module.def("combine", &combine, py::arg("first"), py::arg("second"), py::arg("ref1"),
               py::arg("ref2"),
               "A new alignment joining first and second on the sequence they share in rows "
               "ref1 and ref2 (from 0); second's copy of it is marked deleted.");
    module.def(
        "input_formats", [] { return format_names(msakit_input_formats); },
        "The names of the formats read() takes.");
    module.def(
        "output_formats", [] { return format_names(msakit_output_formats); },
        "The names of the formats write() and to_string() take.");
    module.def(
        "version", [] { return std::string(msakit_version()); },
        "The version of the msakit library that is loaded.");
}
