// The row-length report and the int count check shared by the alignment readers.
#include "read/rows.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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

void store_named_rows(const char *path, MSA *msa, const std::vector<std::string_view> &names,
                      const std::vector<std::string> &rows, size_t columns, const char *function) {
    size_t longest_name = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].size() != columns) report_row_length(path, i + 1, rows[i].size(), columns);
        longest_name = std::max(longest_name, names[i].size());
    }
    const size_t name_capacity = std::max(longest_name + 1, kMinNameCapacity);
    MSAalloc(msa, count_to_int(rows.size(), function), count_to_int(columns, function),
             count_to_int(name_capacity, function));
    for (size_t i = 0; i < rows.size(); ++i) {
        copy_view(msa->name[i], name_capacity + 2, names[i]);
        std::memcpy(msa->seq[i], rows[i].data(), columns);
    }
}

}  // namespace msakit
