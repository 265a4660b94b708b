// readphylipd on arbitrary bytes; then the two steps a host may call, phylip_dist_format and
// phylip_dist, on the same bytes as a text, with a record of (first byte % 8) taxa.
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    msakit_fuzz::run_reader(readphylipd, data, size);  // also installs the fatal-report hook
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    const int len = static_cast<int>(text.size());
    MSA *msa = MSAinit();
    MSAalloc(msa, data[0] % 8, 0, 8192);
    msa->seqlen = 0;
    DISTalloc(msa);
    try {
        phylip_dist(msa, text.data(), len, phylip_dist_format(msa, text.data(), len));
    } catch (const msakit_fuzz::FatalReport &) {
    }
    MSAdestroy(&msa);
    return 0;
}
