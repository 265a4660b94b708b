// Row names as the NEXUS writers put them: whole, and in single quotes when NEXUS would
// otherwise split them or read them as punctuation. Shared by the alignment and distance writers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "msakit.h"

namespace msakit {

// The names of a NEXUS matrix are written in a field of at least this many characters,
// widened to the longest written name so the columns stay aligned.
inline constexpr size_t kNexusNameField = 16;

// The name as one NEXUS word. A name holding a blank or any other byte up to ' ' (tab, line
// end, control bytes), DEL, or one of the punctuation marks ()[]{}/\,;:=*'"`+-<>, and the empty
// name, are written in single quotes with every ' doubled; any other name is written as it is.
// Underscores stay: a reader that turns an unquoted '_' into a blank gets the same name back.
std::string nexus_word(const char *name);
// The size of the NEXUS word of name[0, length), and the word put at p (that many bytes; the
// end returned), for a writer that makes it line by line.
size_t nexus_word_size(const char *name, size_t length);
char *put_nexus_word(char *p, const char *name, size_t length);

// The written word of every row that `selected` marks (an empty string for the others) and the
// name field: kNexusNameField or the longest of those words, whichever is wider.
struct NexusNames {
    std::vector<std::string> words;
    size_t field = kNexusNameField;
};
NexusNames nexus_names(const MSA *msa, const std::vector<bool> &selected);

}  // namespace msakit
