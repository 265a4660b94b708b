/* A C host that defines its own MyFree and links libmsakit.so alone: the library must call the
 * host's MyFree, not the one of libmsakit_host.so that it names as its dependency, and still
 * find the routines the host leaves out (mystrncpy, in MSAduplicate) there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "msakit.h"

static int host_frees;

void MyFree(void *ptr) {
    ++host_frees;
    free(ptr);
}

int main(void) {
    MSA *msa = MSAinit();
    MSA *copy;
    MSAalloc(msa, 2, 4, 8);
    strcpy(msa->seq[0], "ACGT");
    strcpy(msa->name[0], "s1");
    copy = MSAduplicate(msa);
    if (strcmp(copy->seq[0], "ACGT") != 0 || strcmp(copy->name[0], "s1") != 0) {
        fprintf(stderr, "MSAduplicate lost the row\n");
        return 1;
    }
    MSAdestroy(&copy);
    MSAdestroy(&msa);
    /* Each record: filename, 2 rows and their array, 2 names and their array, 3 flag arrays
     * and the record itself. */
    if (host_frees < 2 * 11) {
        fprintf(stderr, "the host's MyFree was called %d times, expected at least 22\n",
                host_frees);
        return 1;
    }
    printf("own MyFree called %d times\n", host_frees);
    return 0;
}
