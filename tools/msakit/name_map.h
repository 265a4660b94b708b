// Name maps: the two-column file (new name TAB original name) that --name-map writes when the
// tool renames rows, and that `msakit rename` reads to put the original names back into a tree.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "msakit.h"
#include "tool.h"

namespace msakit_tool {

// Writes text where `output` says, as the tool writes every output.
void write_text(const Output &output, const std::string &text);

// The names of the rows not marked deleted, in row order.
std::vector<std::string> row_names(const MSA *msa);

// One "new<TAB>original\n" line per row not marked deleted of `renamed`, paired in row order
// with `original` (row_names of the record before it was renamed), written to the file `path`.
void write_name_map(const std::string &path, const std::vector<std::string> &original,
                    const MSA *renamed);
// The same from the new names themselves.
void write_name_map(const std::string &path, const std::vector<std::string> &original,
                    const std::vector<std::string> &names);

// The map in `path`: new name to original name. A line without a TAB is a usage error naming
// the file and the line.
std::unordered_map<std::string, std::string> read_name_map(const std::string &path);

// The names writephylip_strict writes for msa (MSAuniquenames(copy, 10)), paired with the
// original names, in a map file at `path`. msa is renamed for a moment and left as it was.
void write_strict_phylip_name_map(const std::string &path, MSA *msa);

}  // namespace msakit_tool
