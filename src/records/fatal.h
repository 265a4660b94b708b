// The one way the library fails, and the one way it writes progress lines. A fatal function
// reports with an optional perror line and a numbered message on stderr and exit status 1; inside
// a checked call (records/checked.h) the same report is thrown as a Failure instead, so the
// msakit_ functions hand it back to the host and the process goes on.
#pragma once

#include <new>
#include <string>

namespace msakit {

// The perror prefixes the messages use; most reports take kPerror, a few readers kPerrorWide.
inline constexpr const char *kPerror = "\n ERROR";
inline constexpr const char *kPerrorWide = "\n  ERROR";

// Writes perror(perror_tag) when perror_tag is not null, then the formatted message to stderr,
// and ends the process with status 1; inside a checked call, throws the same text as a Failure.
[[noreturn]] void fatal_report(const char *perror_tag, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The same for a report about one line of the input (from 1): a checked call hands the line on.
[[noreturn]] void fatal_report_at_line(long line, const char *perror_tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// A report on its way to a checked call: the exact text the fatal function would have written,
// its message number and the input line it names (0 when none).
struct Failure {
    std::string text;
    int number = 0;
    long line = 0;
};

// Whether this thread runs inside a checked call. A scope object marks the call; scopes nest
// (a checked call that calls another stays checked until the outer one ends).
bool reports_are_thrown();
class ThrownReports {
public:
    ThrownReports();
    ~ThrownReports();
    ThrownReports(const ThrownReports &) = delete;
    ThrownReports &operator=(const ThrownReports &) = delete;
};

// A progress line ("\nseqnum:%d seqlen:%d" and the like): on stdout from a fatal function, to
// the host's progress callback (or nowhere) inside a checked call.
void progress(const char *format, ...) __attribute__((format(printf, 1, 2)));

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
