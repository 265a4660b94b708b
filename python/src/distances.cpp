// msakit.DistanceMatrix: the names and values of a record with a distance matrix, as lists and
// through the buffer protocol (memoryview, numpy), and the distance writers.
#include <pybind11/stl.h>

#include <cstring>

#include "classes.h"

namespace msakit_python {
namespace {

// Every value is turned into C++ doubles before a record exists, so a bad row raises with no
// record to undo. No names with no values gives a record of no taxa.
std::unique_ptr<Record> new_matrix(const std::vector<std::string> &names,
                                   const py::sequence &values) {
    const size_t count = names.size();
    if (py::len(values) != count) {
        throw py::value_error(std::to_string(count) + " names for " +
                              std::to_string(py::len(values)) + " rows of values");
    }
    std::vector<std::vector<double>> rows;
    for (size_t i = 0; i < count; ++i) {
        rows.push_back(py::cast<std::vector<double>>(values[i]));
        // With 3 names, a second row of 2 values gives "row 1 has 2 values, expected 3". The
        // memcpy below reads count values from each row and relies on this check.
        if (rows.back().size() != count) {
            throw py::value_error("row " + std::to_string(i) + " has " +
                                  std::to_string(rows.back().size()) + " values, expected " +
                                  std::to_string(count));
        }
    }
    // The rows are empty strings, so new_record makes a record with names and zero columns. Record
    // owns it from here, so a failed allocation below still releases it.
    auto record =
        std::make_unique<Record>(new_record(names, std::vector<std::string>(count)), nullptr);
    MSA *msa = record->msa();
    ErrorRecord error;
    check(msakit_alloc_distances(msa, &error.error), error);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(msa->dist[i], rows[i].data(), count * sizeof(double));
    }
    return record;
}

// Callers hold the record's lock while they use the result, which points straight into the record.
// An empty matrix passes even with a null dist, as it has no row to read; with taxa, a null dist
// is a ValueError.
const MSA *matrix_of(const DistanceMatrix &self) {
    const MSA *msa = self.msa();
    if (msa->isdist != 1 || (msa->seqnum > 0 && msa->dist == nullptr)) {
        throw py::value_error("the record holds no distance matrix");
    }
    return msa;
}

}  // namespace

void define_distance_matrix(py::module_ &module) {
    py::class_<DistanceMatrix> cls(module, "DistanceMatrix", py::buffer_protocol(),
                                   R"(A matrix of distances between named taxa.

DistanceMatrix(names, values) builds one (values: one row of len(names) numbers per name);
msakit.read() gives one from a PHYLIP or NEXUS distance file. dm[i] is row i, dm[i, j] one
value; memoryview(dm) (and numpy.asarray(dm)) is a read-only n x n view of doubles.)");
    cls.def(py::init([](const py::iterable &names, const py::sequence &values) {
                return std::make_unique<DistanceMatrix>(new_matrix(encode_names(names), values));
            }),
            py::arg("names"), py::arg("values"));
    define_common(cls, "The taxa's names, in row order.");
    cls.def_property_readonly(
        "values",
        [](DistanceMatrix &self) {
            Locks lock({&self.record()});
            const MSA *msa = matrix_of(self);
            // The lists are new on each read, so changing them does not touch the record.
            py::list rows(static_cast<size_t>(msa->seqnum));
            for (int i = 0; i < msa->seqnum; ++i) {
                py::list row(static_cast<size_t>(msa->seqnum));
                for (int j = 0; j < msa->seqnum; ++j) {
                    row[static_cast<size_t>(j)] = py::float_(msa->dist[i][j]);
                }
                rows[static_cast<size_t>(i)] = row;
            }
            return rows;
        },
        "The matrix as a list of rows, each a list of floats.");
    cls.def("__getitem__", [](DistanceMatrix &self, py::handle index) -> py::object {
        Locks lock({&self.record()});
        const MSA *msa = matrix_of(self);
        // Negative indexes count from the end: with 4 taxa, dm[1, -1] reads dist[1][3] and dm[4]
        // is an IndexError.
        auto position = [&](py::handle value) {
            return position_of(value, msa->seqnum, "taxon index");
        };
        if (py::isinstance<py::tuple>(index)) {
            py::tuple pair = py::reinterpret_borrow<py::tuple>(index);
            if (pair.size() != 2) throw py::index_error("a matrix takes [i] or [i, j]");
            return py::float_(msa->dist[position(pair[0])][position(pair[1])]);
        }
        const double *row = msa->dist[position(index)];
        // The row is copied while the lock is held, so no pointer into the record leaves this
        // method.
        return py::cast(std::vector<double>(row, row + msa->seqnum));
    });
    cls.def("__repr__", [](DistanceMatrix &self) {
        Locks lock({&self.record()});
        // seqnum is read without matrix_of, so showing the object does not raise for want of a
        // matrix. A matrix built from Python has an empty format, and that part is left out.
        std::string text =
            "<msakit.DistanceMatrix of " + std::to_string(self.msa()->seqnum) + " taxa";
        if (!self.record().format().empty()) text += " (" + self.record().format() + ")";
        return text + ">";
    });
    cls.def_buffer([](DistanceMatrix &self) {
        Locks lock({&self.record()});
        const MSA *msa = matrix_of(self);
        const size_t n = static_cast<size_t>(msa->seqnum);
        // Filled only when the size differs from n * n: later requests reuse the block, so the
        // memory that earlier views point to does not move.
        if (self.block.size() != n * n) {
            self.block.resize(n * n);
            for (size_t i = 0; i < n; ++i) {
                std::memcpy(&self.block[i * n], msa->dist[i], n * sizeof(double));
            }
        }
        // Strides are in bytes: with 3 taxa and 8-byte doubles a row takes 24, so [2, 1] lies at 2
        // * 24 + 8 = 56, which is block[7]. The last argument makes the view read-only.
        return py::buffer_info(self.block.data(), static_cast<py::ssize_t>(sizeof(double)),
                               py::format_descriptor<double>::format(), 2,
                               {static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)},
                               {static_cast<py::ssize_t>(n * sizeof(double)),
                                static_cast<py::ssize_t>(sizeof(double))},
                               true);
    });
    define_writers(cls, "matrix");
    cls.def(
        "to_biopython",
        [](py::object self) {
            // Imported at the call, so the extension itself loads without this helper.
            return py::module_::import("msakit._biopython").attr("distances_to_biopython")(self);
        },
        "A Bio.Phylo.TreeConstruction.DistanceMatrix of the lower triangle (needs Biopython).");
}

}  // namespace msakit_python
