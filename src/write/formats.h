// The output formats: the one table that knows, per format, its name and aliases, the extension
// of its files, the writer that writes it and which forms (window, line width, one row) it has.
#pragma once

#include <string>

#include "msakit.h"

namespace msakit {

struct OutputFormat {
    msakit_format info;
    // The writer's name, as its reports name it.
    const char *function;
    // Alignments: writes columns start .. start+len-1 into the file of base; width is the line
    // width of the formats that have one. Null for distance matrices.
    void (*write_window)(MSA *msa, int start, int len, int width, const char *base);
    // Distance matrices: writes the whole matrix into the file of base. Null for alignments.
    void (*write_distances)(MSA *msa, const char *base);
    // The function the one-row form's reports name; null when the format has no one-row form.
    const char *one_row_function;
};

// The entry a name or an alias stands for, in any letter case; null for none.
const OutputFormat *find_output_format(const char *name);

// Every entry; `count` receives their number.
const OutputFormat *output_format_table(int *count);

// "fasta (fa, afa), a2m, clustal (aln), ...": the names for a message.
std::string output_format_names();

}  // namespace msakit
