// The distance matrix layouts as the distance tests write and expect them: which cells a
// layout's rows hold, a PHYLIP file of a layout, and the matrix such a file stands for.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "msakit.h"
#include "read/phylip_distances.h"

namespace msakit_test {

using Matrix = std::vector<std::vector<double>>;

// Whether row i of a layout of n taxa holds column j.
inline bool layout_holds(int format, int i, int j, int n) {
    const msakit::RowColumns columns = msakit::row_columns(format, i, n);
    return j >= columns.first && j <= columns.last;
}

// A layout's PHYLIP file of n taxa: the count, then each row's name ("t<i>" in a field of ten,
// or, long_names, "taxon_number_<i>") and the tokens token_at(i, j) of the cells it holds.
template <class Token>
std::string phylip_layout_text(int format, int n, Token token_at, bool long_names = false) {
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        char name[32];
        if (long_names)
            std::snprintf(name, sizeof name, "taxon_number_%d", i);
        else
            std::snprintf(name, sizeof name, "%-10s", ("t" + std::to_string(i)).c_str());
        text += name;
        for (int j = 0; j < n; ++j)
            if (layout_holds(format, i, j, n)) text += " " + token_at(i, j);
        text += "\n";
    }
    return text;
}

// The matrix such a file stands for: a square as written; a triangle's values at their place
// and their mirror's, the diagonal 0 unless the layout holds it.
template <class Value>
Matrix layout_matrix(int format, int n, Value value_at) {
    Matrix m(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (layout_holds(format, i, j, n)) {
                m[static_cast<size_t>(i)][static_cast<size_t>(j)] = value_at(i, j);
                if (format != MSA_DIST_SQUARE)
                    m[static_cast<size_t>(j)][static_cast<size_t>(i)] = value_at(i, j);
            }
    return m;
}

}  // namespace msakit_test
