// getmsa (detection and every reader it hands files to) and the probes on arbitrary bytes. A
// fatal report inside getmsa leaves its record behind (getmsa owns it until it returns).
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    msakit_fuzz::run_getmsa(data, size);
    return 0;
}
