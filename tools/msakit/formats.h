// The formats the tool knows: one table of output formats (names, aliases, file extensions and
// the library writers behind them), and the library's own table of input formats, used by
// every subcommand. Names are matched in any letter case.
#pragma once

#include <string>
#include <vector>

#include "msakit.h"

namespace msakit_tool {

struct Format {
    const char *name;                   // the name shown in help and messages
    std::vector<const char *> aliases;  // further names accepted by --to
    const char *extension;              // what the library's writer appends to a base name
    void (*write)(MSA *, int start, int len, const char *base);
    void (*write_row)(MSA *, int row, const char *base);  // null: no one-row writer
    // The writer that takes a line width (convert --width); null: the format has none.
    void (*write_width)(MSA *, int start, int len, int width, const char *base) = nullptr;
};

// The line width of FASTA output when --width is not given.
inline constexpr int kDefaultFastaWidth = 60;

// Every output format in the order the help lists them.
const std::vector<Format> &formats();

// The output format named `name` (or one of its aliases) in any letter case, or null.
const Format *find_format(const std::string &name);

// "a2m (fasta), clustal (aln), ..." for help texts and messages.
std::string format_names();

// The input format named `name` (or one of its aliases) in any letter case, or null: the
// library's own table.
const msakit_format *find_input_format(const std::string &name);

// "a2m (fasta, fa, afa), clustal (aln), ..." for help texts and messages.
std::string input_format_names();

}  // namespace msakit_tool
