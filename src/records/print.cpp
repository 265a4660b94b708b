// Printing records for people: the counts, then one line per row that is not deleted.
#include <cstdio>

#include "msakit.h"

extern "C" {

void MSAprint(MSA *msa) {
    std::printf("\n msa->seqnum = %d \n", msa->seqnum);
    std::printf(" msa->seqlen = %d \n\n", msa->seqlen);
    for (int i = 0; i < msa->seqnum; ++i) {
        if (msa->deleted[i] != 0) continue;
        // Names are shown in a 16-column field, cut when longer, so the rows line up.
        std::printf("%3d: %-16.16s %s\n", i, msa->name[i], msa->seq[i]);
    }
    std::printf("\n");
    std::fflush(nullptr);
}

void MSAmultiprint(MSAA *msaa) {
    for (int i = 0; i < msaa->msanum; ++i) {
        std::fprintf(stderr, "\n msas[%d]:", i);
        MSAprint(msaa->msa[i]);
    }
}

}  // extern "C"
