// Stockholm in blocks of 60 columns, as HMMER and Pfam tools wrap it (the library's writer puts
// each row on one line): the file the blocked-Stockholm reader and memory benchmarks load.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "msakit.h"

namespace msakit_bench {

// Writes msa's rows to path in blocks of 60 columns, names padded to 12, a blank line after
// each block.
inline void write_stockholm_blocks(const MSA *msa, const std::string &path) {
    FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fputs("# STOCKHOLM 1.0\n#=GF ID generated\n\n", out);
    for (int c = 0; c < msa->seqlen; c += 60) {
        for (int i = 0; i < msa->seqnum; ++i)
            std::fprintf(out, "%-12s %.60s\n", msa->name[i], msa->seq[i] + c);
        std::fputc('\n', out);
    }
    std::fputs("//\n", out);
    if (std::fclose(out) != 0) std::abort();
}

}  // namespace msakit_bench
