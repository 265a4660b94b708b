// The row-length report and the int count check shared by the alignment readers, and the row
// buffers that the MSF and Stockholm readers build and hand to the record.
#include "read/rows.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "read/text.h"
#include "records/fatal.h"

namespace msakit {

namespace {
int clamp_to_int(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }
}  // namespace

void report_row_length(const char *path, size_t row, size_t length, size_t expected) {
    fatal_report(nullptr,
                 "\n ERROR80: file \"%s\": sequence %d has %d characters, expected %d \n\n", path,
                 clamp_to_int(row), clamp_to_int(length), clamp_to_int(expected));
}

int count_to_int(size_t count, const char *function) {
    // Rows are sized with MSAalloc's int counts plus two bytes.
    if (count > static_cast<size_t>(INT_MAX) - 2) {
        errno = EFBIG;
        fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                     function);
    }
    return static_cast<int>(count);
}

RowBuffers::~RowBuffers() {
    for (Row &row : rows_) std::free(row.data);
}

void RowBuffers::reallocate(Row &row, size_t capacity) {
    void *grown = std::realloc(row.data, capacity);
    if (grown == nullptr)
        fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                     function_);
    row.data = static_cast<char *>(grown);
    row.capacity = capacity;
}

char *RowBuffers::room(size_t index, size_t n) {
    Row &row = rows_[index];
    const size_t needed = row.size + n + 2;
    if (needed > row.capacity) {
        // Rows of a known length are allocated once; others grow by half, so that a row of
        // many short lines is copied a few times only.
        size_t capacity = std::max(needed, row.capacity + row.capacity / 2);
        if (expected_ + 2 >= needed) capacity = expected_ + 2;
        reallocate(row, capacity);
    }
    return row.data + row.size;
}

void RowBuffers::append(size_t row, const char *bytes, size_t n) {
    std::memcpy(room(row, n), bytes, n);
    grow(row, n);
}

char *RowBuffers::release(size_t index, size_t columns) {
    Row &row = rows_[index];
    // The rows the file's length promised are exact already; others give back their spare room.
    if (row.capacity != columns + 2) reallocate(row, columns + 2);
    row.data[columns] = '\0';
    row.data[columns + 1] = '\0';
    char *data = row.data;
    row = Row{};
    return data;
}

void store_named_rows(const char *path, MSA *msa, const std::vector<std::string_view> &names,
                      RowBuffers &rows, size_t columns, const char *function) {
    size_t longest_name = 0;
    size_t beyond = 0;
    for (size_t i = 0; i < rows.count(); ++i) {
        if (rows.length(i) != columns) report_row_length(path, i + 1, rows.length(i), columns);
        longest_name = std::max(longest_name, names[i].size());
        beyond += chars_beyond_least(names[i].size());
    }
    const NamePlan plan = plan_names(rows.count(), longest_name, beyond);
    size_record(msa, count_to_int(rows.count(), function), count_to_int(columns, function),
                count_to_int(plan.capacity, function), RowBytes::kNone);
    for (size_t i = 0; i < rows.count(); ++i) {
        if (!fit_name(plan, msa, static_cast<int>(i), names[i].size()))
            fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                         function);
        copy_view(msa->name[i], names[i].size() + 1, names[i]);
        msa->seq[i] = rows.release(i, columns);
    }
}

}  // namespace msakit
