// Loading a NEXUS file for the keyword-driven readers: comments dropped in place, the text cut
// at a byte 255, lower-cased with the host's strtolower.
#include "read/nexus_text.h"

#include <cstring>
#include <string_view>

#include "records/fatal.h"
#include "records/host.h"

namespace msakit {
namespace {

[[noreturn]] void report_no_text_memory() {
    fatal_report(kPerror,
                 "\n ERROR74: could not allocate memory in for filestr in function readnex(). "
                 "\n\n");
}

// Drops every '[' ... ']' comment in place and returns the length kept. Comments do not nest:
// the first ']' closes one, and a comment never closed drops the rest. A byte 255 ends the text
// where it stands, also inside a comment. Text between comments is moved down with memmove, so
// a file without comments is not copied at all.
size_t drop_comments(char *bytes, size_t size) {
    if (const void *stop = std::memchr(bytes, 0xff, size); stop != nullptr)
        size = static_cast<size_t>(static_cast<const char *>(stop) - bytes);
    size_t kept = 0;
    size_t at = 0;
    while (at < size) {
        const void *open = std::memchr(bytes + at, '[', size - at);
        const size_t run = open != nullptr
                               ? static_cast<size_t>(static_cast<const char *>(open) - bytes) - at
                               : size - at;
        if (kept != at) std::memmove(bytes + kept, bytes + at, run);
        kept += run;
        at += run;
        if (open == nullptr) break;
        const void *close = std::memchr(bytes + at, ']', size - at);
        if (close == nullptr) break;
        at = static_cast<size_t>(static_cast<const char *>(close) - bytes) + 1;
    }
    return kept;
}

}  // namespace

void load_nexus_text(const char *path, FileText *text) {
    if (!text->load(path, report_no_text_memory))
        fatal_report(kPerror, "\n ERROR15: file \"%s\" not found. \n\n", path);
    char *bytes = text->edit_data();
    const size_t kept = drop_comments(bytes, text->size());
    // Every later step searches the text as a C string, so a NUL byte ends it too.
    text->truncate(strnlen(bytes, kept));
    if (text->size() == 0)
        fatal_report(nullptr, "\n ERROR332: NEXUS file does not contain data \n\n");
    strtolower(bytes);
}

const char *find_between(const char *from, const char *to, const char *word) {
    const std::string_view range(from, static_cast<size_t>(to - from));
    const size_t at = range.find(word);
    return at == std::string_view::npos ? nullptr : from + at;
}

}  // namespace msakit
