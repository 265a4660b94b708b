// The keyword scanners on arbitrary text: the first byte is the separator, the bytes up to the
// first NUL after it the key, the rest the text searched.
#include <cstring>
#include <string>

#include "harness.h"
#include "records/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const char sep = static_cast<char>(data[0]);
    const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t split = rest.find('\0');
    const std::string key = rest.substr(0, split);
    std::string text = split == std::string::npos ? std::string() : rest.substr(split + 1);
    char *end = nullptr;
    getvali(text.data(), key.c_str(), sep, &end);
    if (end < text.data() || end > text.data() + text.size()) std::abort();
    getvald(text.data(), key.c_str(), sep, &end);
    if (end < text.data() || end > text.data() + text.size()) std::abort();
    getvalc(text.data(), key.c_str(), sep, nullptr);
    char *word = getvals(text.data(), key.c_str(), sep, nullptr);
    if (word != text.data()) {
        if (std::strlen(word) == 0 || std::strlen(word) >= text.size() + 1) std::abort();
        MyFree(word);
    }
    return 0;
}
