// The thread count of the library's parallel work, from MSAKIT_THREADS or the hardware.
#include "records/threads.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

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

}  // namespace msakit
