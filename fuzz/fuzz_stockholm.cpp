// readstockholm on arbitrary bytes.
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    msakit_fuzz::run_reader(readstockholm, data, size);
    return 0;
}
