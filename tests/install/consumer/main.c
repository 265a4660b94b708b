/* A tiny C host of an installed msakit: make a record, copy it, release both; the version
 * macros match the library loaded, and the host routines are declared by the header. */
#include <stdio.h>
#include <string.h>

#include <msakit.h>

#define STR_(x) #x
#define STR(x) STR_(x)

int main(void) {
    MSA *msa = MSAinit();
    MSA *copy;
    char word[] = "acgt";
    MSAalloc(msa, 1, 3, 32);
    strcpy(msa->seq[0], "AC-");
    strcpy(msa->name[0], "s1");
    copy = MSAduplicate(msa);
    if (strcmp(copy->seq[0], "AC-") != 0 || strcmp(copy->name[0], "s1") != 0) return 1;
    MSAdestroy(&copy);
    MSAdestroy(&msa);
    if (strcmp(strtoupper(word), "ACGT") != 0) return 1;
    if (strcmp(msakit_version(), STR(MSAKIT_VERSION_MAJOR) "." STR(MSAKIT_VERSION_MINOR) "." STR(
                                     MSAKIT_VERSION_PATCH)) != 0) {
        fprintf(stderr, "library %s, headers %d.%d.%d\n", msakit_version(), MSAKIT_VERSION_MAJOR,
                MSAKIT_VERSION_MINOR, MSAKIT_VERSION_PATCH);
        return 1;
    }
    printf("consumer ok: msakit %s\n", msakit_version());
    return 0;
}
