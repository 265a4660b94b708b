// The two Python classes of the module, Alignment and DistanceMatrix: each owns one record.
// Their methods are defined in alignment.cpp and distances.cpp.
#pragma once

#include <memory>

#include "record.h"

namespace msakit_python {

// The owner of one record, with the record's lock; what both classes are.
class Owner {
public:
    explicit Owner(std::unique_ptr<Record> record) : record_(std::move(record)) {}
    Record &record() const { return *record_; }
    MSA *msa() const { return record_->msa(); }

private:
    std::unique_ptr<Record> record_;
};

class Alignment : public Owner {
public:
    using Owner::Owner;
};

class DistanceMatrix : public Owner {
public:
    using Owner::Owner;
    // The matrix as one block of rows, for the buffer protocol (the record keeps each row
    // apart); made on the first request: the values never change.
    std::vector<double> block;
};

// Runs a library call without the GIL and returns its status.
template <class Call>
int without_gil(Call &&call) {
    py::gil_scoped_release released;
    return call();
}

// A new Python object owning msa (released with it): a DistanceMatrix for a record with a
// distance matrix, else an Alignment. format is the format it was read as, or null.
py::object adopt(MSA *msa, const char *format);

// What both classes show the same way: names, the format read, len().
template <class Class>
void define_common(py::class_<Class> &cls, const char *names_doc) {
    cls.def_property_readonly(
        "names",
        [](Class &self) {
            Locks lock({&self.record()});
            return py::list(self.record().names());
        },
        names_doc);
    cls.def_property_readonly(
        "format",
        [](const Class &self) -> py::object {
            const std::string &format = self.record().format();
            return format.empty() ? py::object(py::none()) : py::object(py::str(format));
        },
        "The format it was read as, or None.");
    cls.def("__len__", [](Class &self) {
        Locks lock({&self.record()});
        return self.msa()->seqnum;
    });
}

// The bytes of each name of an iterable, as name_bytes gives them.
std::vector<std::string> encode_names(const py::iterable &names);

void define_alignment(py::module_ &module);
void define_distance_matrix(py::module_ &module);

}  // namespace msakit_python
