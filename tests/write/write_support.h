// Helpers of the writer tests: the windowed writers as a table, writing a record into a
// scratch folder and reading the file back, and running a writer where a fatal report is due.
#pragma once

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

// The flags of a record, row by row.
inline std::vector<int> flags(const int *entries, int rows) {
    return std::vector<int>(entries, entries + rows);
}

}  // namespace msakit_test
