/* A tiny C host of an installed msakit: make a record, copy it, release both. */
#include <stdio.h>
#include <string.h>

#include <msakit.h>

int main(void) {
    MSA *msa = MSAinit();
    MSA *copy;
    MSAalloc(msa, 1, 3, 32);
    strcpy(msa->seq[0], "AC-");
    strcpy(msa->name[0], "s1");
    copy = MSAduplicate(msa);
    if (strcmp(copy->seq[0], "AC-") != 0 || strcmp(copy->name[0], "s1") != 0) return 1;
    MSAdestroy(&copy);
    MSAdestroy(&msa);
    puts("consumer ok");
    return 0;
}
