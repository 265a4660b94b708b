// The seven utility routines the library takes from the program that loads it. libmsakit.so
// leaves them undefined; msakit_host (host/) supplies them for programs that have none.
#pragma once

#include <cstddef>
#include <cstdio>

extern "C" {
void MyFree(void *ptr);
char *mystrncpy(char *dst, const char *src, size_t n);
char *slurpfile(FILE *stream);
void skipspace(FILE *stream);
int getfilesize(FILE *stream);
char *strtoupper(char *text);
char *strtolower(char *text);
}
