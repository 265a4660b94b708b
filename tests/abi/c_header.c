/* The public header compiled as C: the record layouts are fixed (hosts and other languages
 * bind to them), and a record can be made, printed and released from C. */
#include <stddef.h>
#include <stdio.h>

#include "msakit.h"

/* A failed check prints its own source text and returns 1 from the enclosing function, so the
   first failure ends the test and the macro fits only functions that return int. */
#define CHECK(cond)                                              \
    do {                                                         \
        if (!(cond)) {                                           \
            fprintf(stderr, "layout check failed: %s\n", #cond); \
            return 1;                                            \
        }                                                        \
    } while (0)

int main(void) {
    MSA *msa;
    MSAA *msaa;
    /* These offsets hold only where pointers take 8 bytes: the int seqlen at 24 is followed by 4
       bytes of padding, which puts the checksum pointer at 32. */
    CHECK(offsetof(MSA, filename) == 0);
    CHECK(offsetof(MSA, isdist) == 8);
    CHECK(offsetof(MSA, maxseqnum) == 12);
    CHECK(offsetof(MSA, maxseqlen) == 16);
    CHECK(offsetof(MSA, seqnum) == 20);
    CHECK(offsetof(MSA, seqlen) == 24);
    CHECK(offsetof(MSA, checksum) == 32);
    CHECK(offsetof(MSA, multichecksum) == 40);
    CHECK(offsetof(MSA, deleted) == 48);
    CHECK(offsetof(MSA, allgap) == 56);
    CHECK(offsetof(MSA, seq) == 64);
    CHECK(offsetof(MSA, name) == 72);
    CHECK(offsetof(MSA, dist) == 80);
    CHECK(sizeof(MSA) == 88);
    CHECK(offsetof(MSAA, msanum) == 0);
    CHECK(offsetof(MSAA, msaflag) == 8);
    CHECK(offsetof(MSAA, msa) == 16);
    CHECK(sizeof(MSAA) == 24);
    CHECK(MSA_DIST_UNRECOGNISED == 0 && MSA_DIST_LOWER_DIAGONAL == 5);
    CHECK(MSAKIT_VERSION_MAJOR >= 0 && MSAKIT_VERSION_MINOR >= 0 && MSAKIT_VERSION_PATCH >= 0);
    CHECK(msakit_version() != NULL && msakit_version()[0] != '\0');

    msa = MSAinit();
    MSAalloc(msa, 2, 4, 32);
    msa->seq[0][0] = 'A';
    /* Doubling 4 columns gives 8, with the 'A' of column 0 expected in columns 0 and 1: residues
       repeat in place, where appending the whole row would put the second at column 4. */
    msa = MSAmult(msa, 2);
    CHECK(msa->seqlen == 8 && msa->seq[0][0] == 'A' && msa->seq[0][1] == 'A');
    /* Destroying takes the pointer's address because it must also reset the caller's variable to
       NULL. */
    MSAdestroy(&msa);
    CHECK(msa == NULL);
    msaa = MSAAalloc(2);
    CHECK(msaa->msanum == 2 && msaa->msa[1] != NULL);
    MSAAdestroy(&msaa);
    CHECK(msaa == NULL);
    return 0;
}
