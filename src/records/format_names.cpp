// Format names and aliases as both format tables match and list them.
#include "records/format_names.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace msakit {

bool is_format_named(const msakit_format &format, const char *wanted) {
    if (strcasecmp(wanted, format.name) == 0) return true;
    const size_t length = std::strlen(wanted);
    for (const char *word = format.aliases; *word != '\0';) {
        const size_t n = std::strcspn(word, " ");
        // Equal lengths are required first, so "fast" does not match the alias "fasta"; n > 0
        // keeps an empty wanted from matching at a leading blank.
        if (n == length && n > 0 && strncasecmp(word, wanted, n) == 0) return true;
        word += n;
        word += std::strspn(word, " ");
    }
    return false;
}

void append_format_name(std::string &list, const msakit_format &format) {
    if (!list.empty()) list += ", ";
    list += format.name;
    if (format.aliases[0] == '\0') return;
    list += " (";
    for (const char *c = format.aliases; *c != '\0'; ++c) {
        // Each blank becomes a separator, so "fasta fa" is listed as "(fasta, fa)" and a doubled
        // blank would show as an empty entry.
        if (*c == ' ')
            list += ", ";
        else
            list += *c;
    }
    list += ")";
}

DescriptorName::DescriptorName(int fd, int standard_fd, const char *standard_name) {
    // text holds 31 characters and the terminator: a longer standard_name is cut, while any "<fd
    // N>" fits.
    if (fd == standard_fd)
        std::snprintf(text, sizeof text, "%s", standard_name);
    else
        std::snprintf(text, sizeof text, "<fd %d>", fd);
}

}  // namespace msakit
