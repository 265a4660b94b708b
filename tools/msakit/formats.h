// The formats the tool offers, taken from the library's own tables: output formats for --to
// (the alignment writers), input formats for --from, and their names as help texts list them.
// Names are matched in any letter case, by the library.
#pragma once

#include <string>

#include "msakit.h"

namespace msakit_tool {

// The line width of FASTA output when --width is not given.
inline constexpr int kDefaultFastaWidth = 60;

// The alignment output format named `name` (or one of its aliases), or null. Distance matrix
// writers are not offered by name: a matrix goes to the distance form of the format asked for.
const msakit_format *find_output_format(const std::string &name);

// The distance writer of the same family as an alignment format ("nexus" writes a matrix as
// "nexus-distances"), or null when the family has none.
const msakit_format *distance_form(const msakit_format &format);

// "fasta (fa, afa), a2m, clustal (aln), ..." for help texts and messages.
std::string output_format_names();

// The input format named `name` (or one of its aliases), or null.
const msakit_format *find_input_format(const std::string &name);

// "a2m (fasta, fa, afa), clustal (aln), ..." for help texts and messages.
std::string input_format_names();

}  // namespace msakit_tool
