// readphylip on arbitrary bytes. Whatever layout the rule picks, a file that loads holds
// seqnum rows of exactly seqlen residues: the fuzzer stops on any other outcome.
#include <cstring>

#include "harness.h"

namespace {

bool is_residue(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '?' || c == '.';
}

void check_loaded(const MSA *msa) {
    for (int r = 0; r < msa->seqnum; ++r) {
        const char *row = msa->seq[r];
        if (std::strlen(row) != static_cast<size_t>(msa->seqlen)) std::abort();
        for (int i = 0; i < msa->seqlen; ++i)
            if (!is_residue(static_cast<unsigned char>(row[i]))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MSA *msa = MSAinit();
    bool loaded = false;
    msakit_fuzz::run_on_path(
        [&](const char *path) {
            readphylip(path, msa);
            loaded = true;
        },
        data, size);
    if (loaded) check_loaded(msa);
    MSAdestroy(&msa);
    return 0;
}
