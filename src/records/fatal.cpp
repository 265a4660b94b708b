// The fatal report: perror line, message, exit status 1. Kept in one place so every message
// goes to stderr the same way and a fuzz build can catch the exit.
#include "records/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace msakit {

#ifdef MSAKIT_FATAL_HOOK
namespace {
void (*g_fatal_hook)() = nullptr;
}
void set_fatal_hook(void (*hook)()) { g_fatal_hook = hook; }
#endif

void fatal_report(const char *perror_tag, const char *format, ...) {
    if (perror_tag != nullptr) std::perror(perror_tag);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
#ifdef MSAKIT_FATAL_HOOK
    if (g_fatal_hook != nullptr) g_fatal_hook();
#endif
    std::exit(1);
}

}  // namespace msakit
