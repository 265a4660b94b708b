// Copies of a record's names made distinct within a field, for the PHYLIP writers.
#include "write/unique_names.h"

#include <algorithm>
#include <cstring>

namespace msakit {

UniqueNames::UniqueNames(const MSA *msa, int width) : view_(*msa) {
    const size_t rows = static_cast<size_t>(std::max(msa->seqnum, 0));
    buffers_.resize(rows);
    names_.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
        const size_t length = std::strlen(msa->name[r]);
        // MSAuniquenames needs width + 1 bytes for a name it cuts and numbers.
        buffers_[r].assign(std::max(length, static_cast<size_t>(width)) + 1, '\0');
        std::memcpy(buffers_[r].data(), msa->name[r], length);
        names_[r] = buffers_[r].data();
    }
    view_.name = names_.data();
    MSAuniquenames(&view_, width);
}

}  // namespace msakit
