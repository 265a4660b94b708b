// msakit_host: the seven host routines (declared in msakit.h) for programs that have none of
// their own. libmsakit.so names this library as a dependency; a program's own definitions
// still come first in the dynamic symbol lookup, so a host with its own routines keeps them.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "msakit.h"

extern "C" {

void MyFree(void *ptr) { std::free(ptr); }

// Copies src with its terminator, n bytes in all at the most: a longer source is cut to n - 1
// characters and still terminated. Nothing is written behind the terminator.
char *mystrncpy(char *dst, const char *src, size_t n) {
    if (n == 0) return dst;
    size_t i = 0;
    for (; i + 1 < n && src[i] != '\0'; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

// The whole file from its first byte, whatever the stream's position, NUL-terminated; null
// when memory runs out or the stream cannot be read. Streams that cannot seek (pipes) are read
// from where they stand.
char *slurpfile(FILE *stream) {
    std::rewind(stream);
    size_t capacity = 1 << 16;
    size_t length = 0;
    char *text = static_cast<char *>(std::malloc(capacity + 1));
    if (text == nullptr) return nullptr;
    for (;;) {
        length += std::fread(text + length, 1, capacity - length, stream);
        if (length < capacity) break;
        capacity *= 2;
        char *grown = static_cast<char *>(std::realloc(text, capacity + 1));
        if (grown == nullptr) {
            std::free(text);
            return nullptr;
        }
        text = grown;
    }
    if (std::ferror(stream)) {
        std::free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

// Consumes whitespace and the first other character after it (or stops at the end).
void skipspace(FILE *stream) {
    int c;
    while ((c = std::getc(stream)) != EOF && std::isspace(static_cast<unsigned char>(c))) {
    }
}

// The file's size in bytes; -1 when the stream cannot seek, INT_MAX for files of 2 GiB or more.
int getfilesize(FILE *stream) {
    if (std::fseek(stream, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(stream);
    std::rewind(stream);
    if (size < 0) return -1;
    return size > 0x7fffffffL ? 0x7fffffff : static_cast<int>(size);
}

char *strtoupper(char *text) {
    for (char *p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'a' && c <= 'z') *p = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

char *strtolower(char *text) {
    for (char *p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') *p = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // extern "C"
