// msakit.Alignment: rows and names of a record, indexing and slicing by rows and columns, the
// writers, the library's edits and checksums as methods, and the Biopython conversions.
#include <malloc.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "classes.h"

namespace msakit_python {
namespace {

// Which rows or columns an index takes: count of them, from first, step apart.
struct Span {
    // Positions run from first to first + (count - 1) * step. step may be negative, and first
    // means nothing when count is 0, so loops go by count and never by an end position.
    Py_ssize_t first = 0;
    Py_ssize_t step = 1;
    Py_ssize_t count = 0;
};

// Lets Python resolve omitted, negative and out-of-range bounds against size. With size 5, [1:3]
// gives first 1, step 1, count 2 and [::-1] gives first 4, step -1, count 5. A slice Python
// rejects, such as one with step 0, has already set its error, which is rethrown as it stands.
Span span_of(const py::slice &slice, Py_ssize_t size) {
    Span span;
    Py_ssize_t stop = 0;
    if (!slice.compute(size, &span.first, &stop, &span.step, &span.count)) {
        throw py::error_already_set();
    }
    return span;
}

// A new record of the chosen rows and columns of msa: names, deleted flags and the file name
// go along; the checksums too when every column does (they are of the whole row).
MSA *sub_record(const MSA *msa, const Span &rows, const Span &columns) {
    // True only for every column in its original order. A reversed slice of 5 columns also has
    // count 5, but its first is 4 and its step -1, so the checksums are not carried over.
    const bool whole_rows = columns.first == 0 && columns.step == 1 && columns.count == msa->seqlen;
    // The first pass finds the name length to ask msakit_new for, never below 127, because the
    // strcpy further down has no bound of its own.
    int longest_name = 127;
    for (Py_ssize_t k = 0; k < rows.count; ++k) {
        const char *name = msa->name[rows.first + k * rows.step];
        longest_name = std::max(longest_name, static_cast<int>(std::strlen(name)));
    }
    ErrorRecord error;
    MSA *sub = nullptr;
    check(msakit_new(static_cast<int>(rows.count), static_cast<int>(columns.count), longest_name,
                     &sub, &error.error),
          error);
    for (Py_ssize_t k = 0; k < rows.count; ++k) {
        // k numbers the rows of the new record and from those of the source. For rows [::-1] of 4,
        // k = 0 reads row 3.
        const int from = static_cast<int>(rows.first + k * rows.step);
        const char *row = msa->seq[from];
        // A row may end before seqlen, so what can be copied is measured for each row and not
        // taken from the record's width.
        const Py_ssize_t length = static_cast<Py_ssize_t>(row_length(msa, from));
        char *out = sub->seq[k];
        if (columns.step == 1) {
            // Columns 5 to 11 of a row of length 8 leave 3 available characters against a count of
            // 7, so 3 are copied. A row that ends before the first column gives 0 and not a
            // negative size. No terminator is written here: the row's end rests on what msakit_new
            // left in the buffer.
            const Py_ssize_t available = std::max<Py_ssize_t>(0, length - columns.first);
            std::memcpy(out, row + columns.first,
                        static_cast<size_t>(std::min(columns.count, available)));
        } else {
            // A row that ends early gives only the columns it has.
            for (Py_ssize_t j = 0; j < columns.count; ++j) {
                const Py_ssize_t column = columns.first + j * columns.step;
                // out moves only when a character is written, so skipped columns leave no hole.
                // Columns 0, 3, 6 and 9 of a row of length 8 give three adjacent characters.
                if (column < length) *out++ = row[column];
            }
        }
        std::strcpy(sub->name[k], msa->name[from]);
        sub->deleted[k] = msa->deleted[from];
        // A checksum covers a full row, so one taken from the source would not describe a row cut
        // down to some of its columns.
        if (whole_rows) sub->checksum[k] = msa->checksum[from];
    }
    std::memcpy(sub->filename, msa->filename, std::strlen(msa->filename) + 1);
    return sub;
}

// The characters of one column over the chosen rows (rows that end before it give none).
py::str column_text(const MSA *msa, const Span &rows, Py_ssize_t column) {
    std::string text;
    text.reserve(static_cast<size_t>(rows.count));
    for (Py_ssize_t k = 0; k < rows.count; ++k) {
        const int row = static_cast<int>(rows.first + k * rows.step);
        // The text can be shorter than rows.count: column 9 of rows with lengths 10, 8 and 10
        // gives two characters, and the second one belongs to the third row. A character's place
        // in the result is therefore not a row number.
        if (static_cast<size_t>(column) < row_length(msa, row)) text += msa->seq[row][column];
    }
    return row_text(text.data(), text.size());
}

// Picks the kind of result from the index: one row gives a string or part of one, a slice of rows
// with a single column gives that column's string, and a slice of rows alone or with a slice of
// columns gives a new alignment. The lock is held throughout, because msa and the row strings are
// read up to the return.
py::object get_item(Alignment &self, py::handle index) {
    Locks lock({&self.record()});
    const MSA *msa = self.msa();
    const Py_ssize_t nrows = msa->seqnum;
    if (py::isinstance<py::tuple>(index)) {
        py::tuple pair = py::reinterpret_borrow<py::tuple>(index);
        if (pair.size() != 2) throw py::index_error("an alignment takes [rows] or [rows, columns]");
        py::handle rows = pair[0];
        py::handle columns = pair[1];
        // Whatever is not a slice counts as a single position, and position_of has to accept or
        // refuse it.
        const bool many_rows = py::isinstance<py::slice>(rows);
        const bool many_columns = py::isinstance<py::slice>(columns);
        if (!many_rows) {
            // A single row is served from the row strings the record keeps, so no new record is
            // built. The column bound is then the length of that string, whereas the branches for
            // several rows use seqlen.
            py::object row = self.record().rows()[position_of(rows, nrows, "row index")];
            if (!many_columns) {
                return row.attr("__getitem__")(position_of(columns, py::len(row), "column index"));
            }
            return row.attr("__getitem__")(columns);
        }
        const Span row_span = span_of(py::reinterpret_borrow<py::slice>(rows), nrows);
        if (!many_columns) {
            return column_text(msa, row_span, position_of(columns, msa->seqlen, "column index"));
        }
        // The slice is resolved against the record's width and not against each row. sub_record
        // deals with rows that end sooner, so all rows are cut at the same columns.
        const Span column_span = span_of(py::reinterpret_borrow<py::slice>(columns), msa->seqlen);
        return adopt(sub_record(msa, row_span, column_span), self.record().format().c_str());
    }
    if (py::isinstance<py::slice>(index)) {
        const Span row_span = span_of(py::reinterpret_borrow<py::slice>(index), nrows);
        // The span of all columns makes sub_record treat this as whole rows, so slicing by rows
        // alone keeps the checksums.
        return adopt(sub_record(msa, row_span, Span{0, 1, msa->seqlen}),
                     self.record().format().c_str());
    }
    return self.record().rows()[position_of(index, nrows, "row index")];
}

// Gives every name of rows 0..seqnum-1 a buffer of at least needed(length) bytes: the renaming
// edits write into the names in place, and a record read from a file may hold no more than
// its longest name. Every name buffer comes from malloc (the record does not store its name
// capacity, so the allocator is asked what one holds, as the library's own copies do).
template <class Needed>
void make_room_in_names(MSA *msa, Needed needed) {
    for (int i = 0; i < msa->seqnum; ++i) {
        const size_t length = std::strlen(msa->name[i]);
        // needed may return less than the name already occupies. The present buffer holds at least
        // length + 1 bytes, so it then passes the test below and stays. A replacement is therefore
        // always larger than length, and the memcpy fits.
        const size_t bytes = needed(length);
        if (bytes <= malloc_usable_size(msa->name[i])) continue;
        // The new buffer is obtained before the old one is freed, so a failed allocation leaves
        // the row with its old name. calloc's zeros supply the terminator, as only length bytes
        // are copied.
        char *name = static_cast<char *>(std::calloc(bytes, 1));
        if (name == nullptr) throw std::bad_alloc();
        std::memcpy(name, msa->name[i], length);
        MyFree(msa->name[i]);
        msa->name[i] = name;
    }
}

// Runs an edit on the record without the GIL; `reshapes` when it changes rows or names.
template <class Call>
void edit(Alignment &self, bool reshapes, Call &&call) {
    // The record's lock outlasts the release of the GIL below. Other Python threads can run during
    // the edit, and this lock is what keeps methods that take it away from the half-edited record.
    Locks lock({&self.record()});
    ErrorRecord error;
    MSA *msa = self.msa();
    // call runs without the GIL, so the lambdas passed to edit must not touch Python objects. They
    // use only the record, the error and plain C++ values converted beforehand.
    const int status = without_gil([&] { return call(msa, &error.error); });
    // Reported before check can throw, so an edit that fails after altering part of the record is
    // still announced.
    if (reshapes) self.record().changed();
    check(status, error);
}

template <class Call>
int checksum_of(Alignment &self, Call &&call) {
    // Unlike edit, this keeps the GIL during the call and does not report a change, since rows and
    // names stay as they were. sum is returned only once check has accepted the status.
    Locks lock({&self.record()});
    ErrorRecord error;
    int sum = 0;
    check(call(self.msa(), &sum, &error.error), error);
    return sum;
}

using RowChecksum = int (*)(MSA *, int, int *, msakit_error *);

// Binds row to fit the shape checksum_of expects. The number goes to the library as given, without
// the position_of step that indexing uses.
int row_checksum_of(Alignment &self, RowChecksum call, int row) {
    return checksum_of(
        self, [&](MSA *msa, int *sum, msakit_error *error) { return call(msa, row, sum, error); });
}

// The record keeps flags as ints, and any nonzero value becomes True. The list is a snapshot:
// changing it does not reach the record, so deleted has to be assigned as a whole.
py::list flags(const int *values, int count) {
    py::list list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)] = py::bool_(values[i] != 0);
    return list;
}

// Goes through the iterable once, so a generator works too, and copies each row's bytes so that
// nothing depends on the Python objects afterwards.
std::vector<std::string> encode_rows(const py::iterable &rows) {
    std::vector<std::string> out;
    for (py::handle row : rows) out.push_back(row_bytes(row));
    return out;
}

}  // namespace

// Defined outside the unnamed namespace, so it can be linked from other source files, unlike
// encode_rows.
std::vector<std::string> encode_names(const py::iterable &names) {
    std::vector<std::string> out;
    for (py::handle name : names) out.push_back(name_bytes(name));
    return out;
}

void define_alignment(py::module_ &module) {
    py::class_<Alignment> cls(module, "Alignment", R"(An alignment: named rows of one length.

Alignment(names, rows) builds one from strings (rows: one character per column, Latin-1);
msakit.read() gives one from a file or bytes. The record is the library's own, released with
the object; edits change it in place. aln[i] is row i, aln[1:3] and aln[:, 10:20] are new
alignments of those rows or columns, aln[:, j] is column j as a string.)");
    cls.def(py::init([](const py::iterable &names, const py::iterable &rows) {
                // Both iterables are converted before new_record runs, so an entry that cannot be
                // converted throws while there is no record to release.
                MSA *msa = new_record(encode_names(names), encode_rows(rows));
                return std::make_unique<Alignment>(std::make_unique<Record>(msa, nullptr));
            }),
            py::arg("names"), py::arg("rows"));

    define_common(cls, "The row names, in row order.");
    cls.def_property_readonly(
        "rows",
        [](Alignment &self) {
            Locks lock({&self.record()});
            return py::list(self.record().rows());
        },
        "The rows as strings, deleted ones included (the strings are built once and kept).");
    cls.def_property_readonly("nrows", [](Alignment &self) {
        Locks lock({&self.record()});
        return self.msa()->seqnum;
    });
    cls.def_property_readonly("ncols", [](Alignment &self) {
        Locks lock({&self.record()});
        return self.msa()->seqlen;
    });
    cls.def_property(
        "deleted",
        [](Alignment &self) {
            Locks lock({&self.record()});
            return flags(self.msa()->deleted, self.msa()->seqnum);
        },
        [](Alignment &self, const py::sequence &values) {
            Locks lock({&self.record()});
            MSA *msa = self.msa();
            // The length is checked before the first flag is written, so a sequence of the wrong
            // size changes nothing.
            if (py::len(values) != static_cast<size_t>(msa->seqnum)) {
                throw py::value_error("deleted takes one flag per row (" +
                                      std::to_string(msa->seqnum) + ")");
            }
            // Only flags change here. The kept row strings include deleted rows, so they still
            // hold and the record is not told of a change.
            for (int i = 0; i < msa->seqnum; ++i) {
                msa->deleted[i] = py::cast<bool>(values[static_cast<size_t>(i)]) ? 1 : 0;
            }
        },
        "One flag per row: rows marked deleted are left out by the writers, the checksums of "
        "the whole alignment and to_biopython().");
    cls.def_property_readonly(
        "allgap",
        [](Alignment &self) {
            Locks lock({&self.record()});
            return flags(self.msa()->allgap, self.msa()->seqnum);
        },
        "One flag per row: set by the last windowed write for rows that were all gaps there.");
    cls.def_property_readonly(
        "filename",
        [](Alignment &self) {
            Locks lock({&self.record()});
            return name_text(self.msa()->filename, std::strlen(self.msa()->filename));
        },
        "The file name the reader stored in the record (\"\" for none).");
    cls.def("__getitem__", &get_item);
    cls.def("__iter__", [](Alignment &self) {
        Locks lock({&self.record()});
        // The lock covers only the making of the iterator. Later steps read the kept Python
        // strings and not the record's memory.
        return py::iter(self.record().rows());
    });
    cls.def("__repr__", [](Alignment &self) {
        Locks lock({&self.record()});
        // Four rows of 120 columns give "<msakit.Alignment of 4 rows x 120 columns>", with the
        // format in parentheses before the closing bracket when the record has one.
        std::string text = "<msakit.Alignment of " + std::to_string(self.msa()->seqnum) +
                           " rows x " + std::to_string(self.msa()->seqlen) + " columns";
        if (!self.record().format().empty()) text += " (" + self.record().format() + ")";
        return text + ">";
    });
    cls.def(
        "copy",
        [](Alignment &self) {
            // Full spans in both directions make sub_record carry the checksums as well. The
            // allgap flags are not among the things it copies.
            Locks lock({&self.record()});
            return adopt(sub_record(self.msa(), Span{0, 1, self.msa()->seqnum},
                                    Span{0, 1, self.msa()->seqlen}),
                         self.record().format().c_str());
        },
        "A new alignment with the same rows, names, flags and checksums.");
    // Looks copy up on the object, so a Python subclass that overrides copy() has its version used
    // by copy.copy() too.
    cls.def("__copy__", [](py::object self) { return self.attr("copy")(); });

    define_writers(cls, "alignment");

    // Passes false because only deleted flags change: no row text or name differs afterwards, so
    // the kept strings remain right.
    cls.def(
        "deldups", [](Alignment &self) { edit(self, false, msakit_deldups); },
        "Marks deleted every row equal to a later row (the last of each group stays).");
    cls.def(
        "delgap", [](Alignment &self) { edit(self, true, msakit_delgap); },
        "Drops the columns that are '-' in every row not marked deleted.");
    cls.def(
        "mingap", [](Alignment &self) { edit(self, true, msakit_mingap); },
        "Drops the columns that are '-' in every row, deleted rows included.");
    cls.def(
        "delallgaps",
        [](Alignment &self, double gapfrac, int startcol, std::optional<int> endcol, int startseq,
           std::optional<int> endseq) {
            // The order differs from the Python signature: gapfrac comes first there and last in
            // the library call. An end left as None is passed as INT_MAX. Since counting starts at
            // 1 and includes both ends, the columns of aln[:, 0:10] are startcol 1 and endcol 10
            // here.
            edit(self, true, [&](MSA *msa, msakit_error *error) {
                return msakit_delallgaps(msa, startcol, endcol ? *endcol : INT_MAX, startseq,
                                         endseq ? *endseq : INT_MAX, gapfrac, error);
            });
        },
        py::arg("gapfrac"), py::arg("startcol") = 1, py::arg("endcol") = py::none(),
        py::arg("startseq") = 1, py::arg("endseq") = py::none(),
        "Drops each column of startcol..endcol whose share of '-' among rows startseq..endseq "
        "is above gapfrac. Columns and rows count from 1 and both ends are included, as in the "
        "library; None is the last.");
    cls.def(
        "uniquenames",
        [](Alignment &self, int width) {
            edit(self, true, [&](MSA *msa, msakit_error *error) {
                // A repeated name becomes "<prefix>_<k>" within width: at most 11 more bytes.
                if (width > 0) {
                    // The final 1 is for the terminator. A name of 8 characters with width 30
                    // needs min(30, 20) + 1 = 21 bytes, and one of 20 characters with width 10
                    // needs 11, which its buffer already has. A width of 0 or less skips this step
                    // and goes straight to the library.
                    make_room_in_names(msa, [&](size_t length) {
                        return std::min(static_cast<size_t>(width), length + 12) + 1;
                    });
                }
                return msakit_uniquenames(msa, width, error);
            });
        },
        py::arg("width"),
        "Makes the names of the rows not marked deleted distinct and at most width characters.");
    cls.def(
        "fixnamesphy",
        [](Alignment &self) {
            edit(self, true, [&](MSA *msa, msakit_error *error) {
                // Ten characters and a terminator make 11 bytes. Names of ten or more characters
                // already have that much, so only buffers of shorter names may be replaced.
                make_room_in_names(msa, [](size_t) { return size_t{11}; });
                return msakit_fixnamesphy(msa, error);
            });
        },
        "Rewrites every name for a ten-character PHYLIP name field, in place.");
    cls.def(
        "checksum",
        [](Alignment &self, int row) { return row_checksum_of(self, msakit_checksum, row); },
        py::arg("row"), "The GCG checksum of a row (also stored in the record).");
    cls.def(
        "multichecksum", [](Alignment &self) { return checksum_of(self, msakit_multichecksum); },
        "The GCG checksum of the rows not marked deleted.");
    cls.def(
        "msfchecksum",
        [](Alignment &self, int row) { return row_checksum_of(self, msakit_msfchecksum, row); },
        py::arg("row"), "The checksum an MSF file declares for a row.");
    cls.def(
        "msfmultichecksum",
        [](Alignment &self) { return checksum_of(self, msakit_msfmultichecksum); },
        "The checksum an MSF file declares for the rows not marked deleted.");
    cls.def(
        "common_segment",
        [](Alignment &self, Alignment &other) {
            // Both records are held for the whole comparison, because the GIL is released while
            // their rows are read.
            Locks lock({&self.record(), &other.record()});
            ErrorRecord error;
            msakit_segment segment{};
            const int status = without_gil(
                [&] { return msakit_seqeq(self.msa(), other.msa(), &segment, &error.error); });
            // Checked before segment is read, so a failed comparison raises and does not return a
            // zeroed Segment. The fields are then passed by position, so their order must match
            // the constructor of msakit._types.Segment.
            check(status, error);
            return py::module_::import("msakit._types")
                .attr("Segment")(segment.length, segment.seq1, segment.start1, segment.end1,
                                 segment.seq2, segment.start2, segment.end2);
        },
        py::arg("other"),
        "The longest run of equal residues a row of this alignment shares with a row of "
        "other, as an msakit.Segment.");

    // The helper module is imported when the method is called, so Biopython is not needed just to
    // load this class.
    cls.def(
        "to_biopython",
        [](py::object self) {
            return py::module_::import("msakit._biopython").attr("to_biopython")(self);
        },
        "A Bio.Align.MultipleSeqAlignment of the rows not marked deleted (needs Biopython).");
    // Static, as there is no alignment yet. The Alignment class is looked up in msakit at call
    // time and handed to the helper, which builds the result with it.
    cls.def_static(
        "from_biopython",
        [](py::object alignment) {
            return py::module_::import("msakit._biopython")
                .attr("from_biopython")(alignment, py::module_::import("msakit").attr("Alignment"));
        },
        py::arg("alignment"),
        "An Alignment of a Bio.Align.MultipleSeqAlignment, an iterable of SeqRecord or a "
        "Bio.Align.Alignment (needs Biopython).");
}

}  // namespace msakit_python
