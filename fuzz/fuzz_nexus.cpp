// readnex on arbitrary bytes. The first byte picks whether the bytes stand alone or follow one
// of a few valid block headers, so that the fuzzer reaches the matrix without first having to
// spell out every keyword.
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kHeaders[] = {
        "",
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format gap=-; matrix\n",
        "#NEXUS\nbegin characters; dimensions ntax=3 nchar=10; format interleave gap=?; matrix\n",
        "#NEXUS\nbegin data; dimensions ntax=1 nchar=0; format; matrix\n",
        // ntax from the TAXA block, a match character, quoted names in a later block.
        "#NEXUS\nbegin taxa; dimensions ntax=3; end;\nbegin characters; dimensions nchar=8; "
        "format matchchar=. gap=-; matrix\n'a b' ",
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=6; format interleave matchchar=*; matrix\n"
        "'it''s' acg\n\"b\" *t*\n",
    };
    if (size == 0) return 0;
    std::string text = kHeaders[data[0] % (sizeof kHeaders / sizeof kHeaders[0])];
    text.append(reinterpret_cast<const char *>(data) + 1, size - 1);
    msakit_fuzz::run_reader(readnex, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    return 0;
}
