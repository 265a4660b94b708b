// The names a writer puts in a fixed field of PHYLIP's programs: copies of the record's names,
// made distinct within the field by MSAuniquenames, so that the tool's name maps (made the same
// way) agree with the file. The record's own names are never changed.
#pragma once

#include <cstddef>
#include <vector>

#include "msakit.h"

namespace msakit {

// A view of msa whose names are distinct within `width` characters over every row not deleted
// (not only the rows a window writes): exactly what MSAuniquenames(copy, width) gives.
class UniqueNames {
public:
    UniqueNames(const MSA *msa, int width);
    const MSA *view() const { return &view_; }
    const char *name(int row) const { return names_[static_cast<size_t>(row)]; }

private:
    std::vector<char> buffer_;  // every copy, one after another
    std::vector<char *> names_;
    MSA view_;
};

}  // namespace msakit
