// reada2m and reada2m2 on arbitrary bytes.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    msakit_fuzz::run_reader(reada2m, data, size);
    msakit_fuzz::run_reader(reada2m2, data, size);
    return 0;
}
