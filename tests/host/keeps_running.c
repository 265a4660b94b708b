/* A C host on libmsakit.so: it reads a broken file, gets the error with its number and text,
 * and goes on to read good files in the same process, with nothing written to its standard
 * output or standard error by the library. argv[1]: a scratch folder; argv[2]: a PHYLIP file. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "msakit.h"

static int failures;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(int argc, char **argv) {
    char broken[4096], captured[4096];
    msakit_error err = MSAKIT_ERROR_INIT;
    MSA *msa = NULL;
    const char *format = NULL;
    int saved_out, saved_err, capture, status;
    FILE *file;
    if (argc != 3) return 2;
    snprintf(broken, sizeof broken, "%s/broken.fasta", argv[1]);
    snprintf(captured, sizeof captured, "%s/streams", argv[1]);
    file = fopen(broken, "w");
    fputs(">a\nACGT\n>b\nAC\n", file);
    fclose(file);

    /* Both of the host's streams go to one file while the library works. */
    fflush(stdout);
    fflush(stderr);
    saved_out = dup(1);
    saved_err = dup(2);
    capture = open(captured, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(capture, 1);
    dup2(capture, 2);

    status = msakit_read_path(broken, NULL, &msa, NULL, &err);
    expect(status == MSAKIT_E_FORMAT && err.status == MSAKIT_E_FORMAT, "status of a broken file");
    expect(msa == NULL, "no record for a broken file");
    expect(err.number == 80, "message number 80");
    expect(err.text != NULL && strstr(err.text, "\n ERROR80: file \"") == err.text &&
               strstr(err.text, "sequence 2 has 2 characters, expected 4") != NULL,
           "the reader's message");
    expect(err.file != NULL && strcmp(err.file, broken) == 0, "the file of the error");

    status = msakit_read_path(argv[2], NULL, &msa, &format, &err);
    expect(status == MSAKIT_OK && msa != NULL && err.text == NULL, "a good file after it");
    expect(format != NULL && strcmp(format, "phylip") == 0, "its format");
    expect(msa != NULL && msa->seqnum > 0 && msa->seq[0][0] != '\0', "its rows");
    MSAdestroy(&msa);

    status = msakit_read_memory("#NEXUS\n", 7, "memory", "nexus", &msa, NULL, &err);
    expect(status != MSAKIT_OK && err.number > 0, "a broken NEXUS text");
    msakit_error_clear(&err);
    expect(err.text == NULL && err.number == 0, "a cleared error record");

    fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    expect(lseek(capture, 0, SEEK_END) == 0, "nothing on standard output or standard error");
    close(capture);
    if (failures == 0) printf("a broken file, then good ones: all as expected\n");
    return failures == 0 ? 0 : 1;
}
