// The thread count of the library's parallel work, from MSAKIT_THREADS or the hardware, and
// the fresh pages of rows given out on several threads.
#include "records/threads.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace msakit {

int work_threads() {
    const char *setting = std::getenv("MSAKIT_THREADS");
    if (setting != nullptr && *setting != '\0') {
        char *end = nullptr;
        const long wanted = std::strtol(setting, &end, 10);
        if (*end == '\0' && wanted >= 1)
            return static_cast<int>(std::min<long>(wanted, kWorkThreadsMax));
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(hardware), 1, kWorkThreadsMax);
}

namespace {

int fresh_page_threads(size_t bytes) { return bytes < kFreshPagesBytes ? 1 : work_threads(); }

}  // namespace

FreshPages::FreshPages(size_t bytes)
    : pieces_(fresh_page_threads(bytes)), worth_it_(pieces_.count() > 1) {}

void FreshPages::touch_buffer(void *buffer, size_t bytes) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t end = start + bytes;
    // The first byte, then the first byte of every later page the buffer reaches.
    for (uintptr_t at = start; at < end; at = (at | (page - 1)) + 1)
        *reinterpret_cast<volatile char *>(at) = 0;
}

}  // namespace msakit
