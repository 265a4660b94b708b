// Copies of a record's names made distinct within a field, for the PHYLIP writers.
#include "write/unique_names.h"

#include <algorithm>
#include <cstring>

namespace msakit {

UniqueNames::UniqueNames(const MSA *msa, int width) : view_(*msa) {
    const size_t rows = static_cast<size_t>(std::max(msa->seqnum, 0));
    // MSAuniquenames needs width + 1 bytes for a name it cuts and numbers. The copies lie in one
    // buffer, so that a million rows cost their names' bytes and a pointer each.
    const auto room = [&](size_t r) {
        return std::max(std::strlen(msa->name[r]), static_cast<size_t>(width)) + 1;
    };
    size_t bytes = 0;
    for (size_t r = 0; r < rows; ++r) bytes += room(r);
    buffer_.assign(bytes, '\0');
    names_.resize(rows);
    size_t at = 0;
    for (size_t r = 0; r < rows; ++r) {
        names_[r] = buffer_.data() + at;
        std::strcpy(names_[r], msa->name[r]);
        at += room(r);
    }
    view_.name = names_.data();
    MSAuniquenames(&view_, width);
}

}  // namespace msakit
