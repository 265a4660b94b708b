// The fatal report and the progress lines: written to stderr and stdout by the fatal functions,
// thrown to (or handed to the host from) a checked call. Kept in one place so every message is
// built the same way whichever way it goes.
#include "records/fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "msakit.h"

namespace msakit {

namespace {

thread_local int t_checked_depth = 0;

#ifdef MSAKIT_FATAL_HOOK
void (*g_fatal_hook)() = nullptr;
#endif

// The host's progress callback, set for every thread.
std::mutex g_progress_mutex;
msakit_progress_fn g_progress = nullptr;
void *g_progress_user = nullptr;

void append_formatted(std::string &text, const char *format, va_list args) {
    char small[1024];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        text.append(small, static_cast<size_t>(n));
    } else if (n > 0) {
        const size_t start = text.size();
        text.resize(start + static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data() + start, static_cast<size_t>(n) + 1, format, again);
        text.resize(start + static_cast<size_t>(n));
    }
    va_end(again);
}

// The number of the first "ERROR<digits>" of a report (leading zeros read as decimal: ERROR010
// is 10), 0 when it has none.
int first_message_number(const std::string &text) {
    for (size_t at = text.find("ERROR"); at != std::string::npos; at = text.find("ERROR", at + 1)) {
        size_t k = at + 5;
        if (k >= text.size() || text[k] < '0' || text[k] > '9') continue;
        long number = 0;
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9' && number < 100000; ++k)
            number = number * 10 + (text[k] - '0');
        return static_cast<int>(number);
    }
    return 0;
}

// The report as a checked call receives it: perror's own line ("<tag>: <reason>\n") when there
// is a tag, then the message.
Failure thrown_report(long line, const char *perror_tag, const char *format, va_list args) {
    const int saved_errno = errno;
    Failure failure;
    try {
        if (perror_tag != nullptr) {
            failure.text = perror_tag;
            failure.text += ": ";
            failure.text += std::strerror(saved_errno);
            failure.text += '\n';
        }
        append_formatted(failure.text, format, args);
    } catch (const std::bad_alloc &) {
        failure.text.clear();
    }
    failure.number = first_message_number(failure.text);
    failure.line = line;
    return failure;
}

[[noreturn]] void written_report(const char *perror_tag, const char *format, va_list args) {
    if (perror_tag != nullptr) std::perror(perror_tag);
    std::vfprintf(stderr, format, args);
#ifdef MSAKIT_FATAL_HOOK
    if (g_fatal_hook != nullptr) g_fatal_hook();
#endif
    std::exit(1);
}

}  // namespace

#ifdef MSAKIT_FATAL_HOOK
void set_fatal_hook(void (*hook)()) { g_fatal_hook = hook; }
#endif

void fatal_report(const char *perror_tag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (t_checked_depth == 0) written_report(perror_tag, format, args);
    Failure failure = thrown_report(0, perror_tag, format, args);
    va_end(args);
    throw failure;
}

void fatal_report_at_line(long line, const char *perror_tag, const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (t_checked_depth == 0) written_report(perror_tag, format, args);
    Failure failure = thrown_report(line, perror_tag, format, args);
    va_end(args);
    throw failure;
}

bool reports_are_thrown() { return t_checked_depth > 0; }
ThrownReports::ThrownReports() { ++t_checked_depth; }
ThrownReports::~ThrownReports() { --t_checked_depth; }

void progress(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (t_checked_depth == 0) {
        std::vprintf(format, args);
        va_end(args);
        return;
    }
    msakit_progress_fn callback;
    void *user;
    {
        std::lock_guard<std::mutex> lock(g_progress_mutex);
        callback = g_progress;
        user = g_progress_user;
    }
    if (callback != nullptr) {
        std::string line;
        try {
            append_formatted(line, format, args);
        } catch (const std::bad_alloc &) {
            line.clear();  // a progress line is never worth a failure
        }
        callback(line.c_str(), user);
    }
    va_end(args);
}

}  // namespace msakit

extern "C" void msakit_set_progress(msakit_progress_fn progress, void *user) {
    std::lock_guard<std::mutex> lock(msakit::g_progress_mutex);
    msakit::g_progress = progress;
    msakit::g_progress_user = user;
}
