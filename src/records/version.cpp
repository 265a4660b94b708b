// msakit_version(): the version this library was built as, from the configured header's
// numbers, so that a host can compare it with the MSAKIT_VERSION_* macros it compiled against.
#include "msakit.h"

#define MSAKIT_STRINGIFY_(x) #x
#define MSAKIT_STRINGIFY(x) MSAKIT_STRINGIFY_(x)

extern "C" const char *msakit_version(void) {
    return MSAKIT_STRINGIFY(MSAKIT_VERSION_MAJOR) "." MSAKIT_STRINGIFY(
        MSAKIT_VERSION_MINOR) "." MSAKIT_STRINGIFY(MSAKIT_VERSION_PATCH);
}
