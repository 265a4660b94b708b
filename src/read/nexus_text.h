// The NEXUS readers' view of a file: its bytes without bracket comments, cut at a byte 255 or a
// NUL, lower-cased, ready for keyword search. Shared by readnex and readnexd.
#pragma once

#include <cstddef>

#include "read/text.h"

namespace msakit {

// Name capacity of the records both NEXUS readers fill.
inline constexpr int kNexusNameCapacity = 128;

// Loads path into text as above. Ends the process with ERROR15 (cannot be opened), ERROR74 (no
// memory for the text) or ERROR332 (nothing left once comments are dropped).
void load_nexus_text(const char *path, FileText *text);

// The first occurrence of word in text[from, to), or null; the NUL-terminated NEXUS text makes
// `to` the end of a search that should not run into a later block.
const char *find_between(const char *from, const char *to, const char *word);

}  // namespace msakit
