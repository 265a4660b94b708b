// The read calls on arbitrary bytes from memory: recognised as getmsa recognises a file, or, by
// the first byte, read by one named reader. Every failure must come back as an error record
// (never an exit, a crash or a record left behind).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "msakit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int count = 0;
    const msakit_format *formats = msakit_input_formats(&count);
    const char *format = nullptr;
    if (size > 0 && static_cast<int>(data[0]) < count) {
        format = formats[data[0]].name;
        ++data;
        --size;
    }
    msakit_error err = MSAKIT_ERROR_INIT;
    MSA *msa = nullptr;
    const int status = msakit_read_memory(data, size, "fuzz", format, &msa, nullptr, &err);
    if ((status == MSAKIT_OK) != (msa != nullptr) || (status != MSAKIT_OK && err.text == nullptr))
        std::abort();
    MSAdestroy(&msa);
    msakit_error_clear(&err);
    return 0;
}
