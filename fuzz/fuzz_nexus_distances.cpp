// readnexd on arbitrary bytes. The first byte picks whether the bytes stand alone or follow one
// of a few valid block headers (each layout), so that the fuzzer reaches the matrix rows.
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kHeaders[] = {
        "",
        "#NEXUS\nbegin distances; dimensions ntax=3; format triangle=lower; matrix\n",
        "#NEXUS\nbegin distances; dimensions ntax=3; format triangle=lower nodiagonal; matrix\n",
        "#NEXUS\nbegin distances; dimensions ntax=2; format triangle=upper; matrix\n",
        "#NEXUS\nbegin distances; dimensions ntax=4; format triangle=upper nodiagonal; matrix\n",
        "#NEXUS\nbegin distances; dimensions ntax=2; format triangle=both; matrix\n",
        // No triangle declaration (lower), quoted names.
        "#NEXUS\nbegin taxa; dimensions ntax=3; end;\nbegin distances; format; matrix\n'a;b' ",
    };
    if (size == 0) return 0;
    std::string text = kHeaders[data[0] % (sizeof kHeaders / sizeof kHeaders[0])];
    text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
    msakit_fuzz::run_reader(readnexd, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    return 0;
}
