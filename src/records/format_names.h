// What the input and output format tables share: matching a name or an alias in any letter
// case, the list of names for a message, and the name a descriptor goes by in messages.
#pragma once

#include <cstddef>
#include <string>

#include "msakit.h"

namespace msakit {

// Whether `wanted` is the format's name or one of its blank-separated aliases, in any case.
bool is_format_named(const msakit_format &format, const char *wanted);

// Appends "name" or "name (alias, alias)" to list, behind ", " when list is not empty.
void append_format_name(std::string &list, const msakit_format &format);

// The entry of a table (entries with an `info` member) that `name` stands for, or null.
template <class Entry>
const Entry *find_named_format(const Entry *table, size_t count, const char *name) {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < count; ++i)
        if (is_format_named(table[i].info, name)) return &table[i];
    return nullptr;
}

// "a2m (fasta, fa), clustal (aln), ...": every entry's names, for a message.
template <class Entry>
std::string format_name_list(const Entry *table, size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i) append_format_name(list, table[i].info);
    return list;
}

// The name messages give a descriptor: `given` when not null, `standard_name` for the standard
// descriptor `standard_fd`, otherwise "<fd N>".
struct DescriptorName {
    char text[32];
    DescriptorName(int fd, int standard_fd, const char *standard_name);
};
inline const char *descriptor_name(const char *given, const DescriptorName &fallback) {
    return given != nullptr ? given : fallback.text;
}

}  // namespace msakit
