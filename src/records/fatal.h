// The one way the library fails: an optional perror line, the numbered message on stderr and
// exit status 1. Every reader, writer and edit reports through fatal_report.
#pragma once

#include <new>

namespace msakit {

// The perror prefixes the messages use; most reports take kPerror, a few readers kPerrorWide.
inline constexpr const char *kPerror = "\n ERROR";
inline constexpr const char *kPerrorWide = "\n  ERROR";

// Writes perror(perror_tag) when perror_tag is not null, then the formatted message to stderr,
// and ends the process with status 1.
[[noreturn]] void fatal_report(const char *perror_tag, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Runs f and turns a failed allocation inside it (std::bad_alloc from a container) into the
// ERROR59-style report naming `function`, so no exception reaches a C caller.
template <class F>
decltype(auto) without_exceptions(const char *function, F &&f) {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                     function);
    }
}

#ifdef MSAKIT_FATAL_HOOK
// Fuzz builds only: called after the message is written, instead of exit(1), so a harness can
// jump back and go on with its next input. A hook that returns lets the process exit.
void set_fatal_hook(void (*hook)());
#endif

}  // namespace msakit
