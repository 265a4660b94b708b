// Builds small records from literal rows for the record tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "msakit.h"

namespace msakit_test {

struct Row {
    std::string name;
    std::string seq;
};

// A record from MSAinit + MSAalloc(rows, columns, namelen) holding the given rows.
inline MSA *make_record(const std::vector<Row> &rows, int columns, int namelen = 32) {
    MSA *msa = MSAinit();
    MSAalloc(msa, static_cast<int>(rows.size()), columns, namelen);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::strcpy(msa->name[i], rows[i].name.c_str());
        std::strcpy(msa->seq[i], rows[i].seq.c_str());
    }
    return msa;
}

// Rows of "AC" under the given names, with room for 128 characters per name: the name tests'
// record.
inline MSA *record_named(const std::vector<std::string> &names) {
    std::vector<Row> rows;
    for (const std::string &name : names) rows.push_back({name, "AC"});
    return make_record(rows, 2, 128);
}

}  // namespace msakit_test
