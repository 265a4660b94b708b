// Helpers of the writer tests: the windowed writers as a table, writing a record into a
// scratch folder and reading the file back, and running a writer where a fatal report is due.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "msakit.h"
#include "support.h"

namespace msakit_test {

using WindowedWriter = void (*)(MSA *, int, int, const char *);
using OneRowWriter = void (*)(MSA *, int, const char *);

struct WriterCase {
    const char *function;
    const char *extension;
    WindowedWriter write;
};

// Every writer that takes a window, with the extension it appends.
inline const std::vector<WriterCase> &windowed_writers() {
    static const std::vector<WriterCase> writers = {
        {"writea2m", ".a2m", writea2m},       {"writealn", ".aln", writealn},
        {"writephylip", ".phy", writephylip}, {"writepsib", ".psib", writepsib},
        {"writenex", ".nex", writenex},
    };
    return writers;
}

// Writes columns start .. start+len-1 of msa with `write` to a fresh scratch file and returns
// the file's bytes.
inline std::string written(WindowedWriter write, const char *extension, MSA *msa, int start,
                           int len) {
    ScratchDir dir;
    const std::string base = dir.file("out");
    write(msa, start, len, base.c_str());
    return read_file(base + extension);
}

inline std::string written(const WriterCase &writer, MSA *msa, int start, int len) {
    return written(writer.write, writer.extension, msa, start, len);
}

// A distance record (names of up to 64 characters) whose matrix is the symmetric fill of
// `lower`, the lower triangle with its diagonal row by row.
inline MSA *distance_record(const std::vector<std::string> &names,
                            const std::vector<double> &lower) {
    MSA *msa = MSAinit();
    MSAalloc(msa, static_cast<int>(names.size()), 0, 64);
    DISTalloc(msa);
    size_t next = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        std::snprintf(msa->name[i], 65, "%s", names[i].c_str());
        for (size_t j = 0; j <= i; ++j) msa->dist[i][j] = msa->dist[j][i] = lower.at(next++);
    }
    return msa;
}

// The flags of a record, row by row.
inline std::vector<int> flags(const int *entries, int rows) {
    return std::vector<int>(entries, entries + rows);
}

}  // namespace msakit_test
