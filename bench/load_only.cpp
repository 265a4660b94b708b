// msakit_load_only FILE: reads FILE as the tool reads its inputs (msakit_read_path, the format
// detected) and ends, writing nothing but a refusal; bench/memory.sh takes its peak memory
// as the cost of loading alone. Exit status 0 loaded, 1 refused (the library's report on
// standard error), 2 usage.
#include <cstdio>

#include "msakit.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: msakit_load_only FILE\n", stderr);
        return 2;
    }
    MSA *msa = nullptr;
    msakit_error err = MSAKIT_ERROR_INIT;
    if (msakit_read_path(argv[1], nullptr, &msa, nullptr, &err) != MSAKIT_OK) {
        std::fputs(err.text != nullptr ? err.text : "", stderr);
        msakit_error_clear(&err);
        return 1;
    }
    MSAdestroy(&msa);
    return 0;
}
