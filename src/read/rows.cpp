// The row-length report and the int count check shared by the alignment readers.
#include "read/rows.h"

#include <cerrno>
#include <climits>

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

}  // namespace msakit
