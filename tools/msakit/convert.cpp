// msakit convert: an alignment, a window of its columns or one of its rows in another format;
// a distance matrix as NEXUS distances or as a square PHYLIP matrix.
#include <cstring>

#include "name_map.h"
#include "tool.h"

namespace msakit_tool {
namespace {

struct ConvertOptions {
    std::string input;
    OutputOptions out;
    int start = 1;  // first column, counted from 1
    int len = 0;    // with has_len; otherwise up to the last column
    bool has_len = false;
    std::string row;
    std::string name_map;            // --to phylip-strict only
    int width = kDefaultFastaWidth;  // FASTA line width; 0: one line per row
    bool has_width = false;
};

// The format's writer over a window, with the line width where the format takes one.
void write_window(MSA *msa, int start, int len, const Format &format, int width,
                  const std::string &base) {
    if (format.write_width) {
        format.write_width(msa, start, len, width, base.c_str());
    } else {
        format.write(msa, start, len, base.c_str());
    }
}

// A distance matrix as NEXUS distances (--to nexus) or as a square PHYLIP matrix (--to phylip,
// ".dist" when the output name is the input's).
void write_distances(MSA *msa, const Format &format, const ConvertOptions &options, Output output) {
    if (std::strcmp(format.name, "phylip") != 0) {
        write_record(msa, format, output);
        return;
    }
    if (!output.to_stdout && options.out.output.empty())
        output = choose_output("", options.input, ".dist", options.out.force);
    write_output(output, ".dist",
                 [&](const std::string &base) { writephylipd(msa, base.c_str()); });
}

// Writes the single row `row` of msa in `format`: through the format's one-row writer where it
// has one, otherwise by writing a record that holds only that row.
void write_one_row(MSA *msa, int row, const Format &format, int width, const Output &output) {
    if (format.write_width) {
        Record marked(MSAduplicate(msa));
        for (int i = 0; i < marked->seqnum; ++i) marked->deleted[i] = i == row ? 0 : 1;
        write_output(output, format.extension, [&](const std::string &base) {
            write_window(marked.get(), 0, marked->seqlen, format, width, base);
        });
        return;
    }
    if (format.write_row) {
        write_output(output, format.extension,
                     [&](const std::string &base) { format.write_row(msa, row, base.c_str()); });
        return;
    }
    Record marked(MSAduplicate(msa));
    for (int i = 0; i < marked->seqnum; ++i) marked->deleted[i] = i == row ? 0 : 1;
    Record single(MSAduplicate_noflags(marked.get()));
    write_record(single.get(), format, output);
}

void run(const ConvertOptions &options, bool window) {
    require_at_least("--start", options.start, 1);
    if (options.has_len) require_at_least("--len", options.len, 0);
    const Format &format = format_option(options.out.to);
    if (options.has_width) {
        require_at_least("--width", options.width, 0);
        if (!format.write_width) throw UsageError("--width applies to --to fasta");
    }
    const Output output =
        choose_output(options.out.output, options.input, format.extension, options.out.force);
    if (output.to_stdout) keep_stdout_for_data();
    if (!options.name_map.empty() && std::strcmp(format.name, "phylip-strict") != 0) {
        throw UsageError("--name-map goes with --to phylip-strict");
    }
    Record msa = load(options.input, false);
    if (!options.name_map.empty() && !msa->isdist) {
        if (!options.row.empty()) {
            Record one(MSAduplicate(msa.get()));
            const int row = row_reference(one.get(), options.row, options.input);
            for (int i = 0; i < one->seqnum; ++i) one->deleted[i] = i == row ? 0 : 1;
            write_strict_phylip_name_map(options.name_map, one.get());
        } else {
            write_strict_phylip_name_map(options.name_map, msa.get());
        }
    }
    if (msa->isdist) {
        if (window || !options.row.empty()) {
            throw UsageError("--start, --len and --row apply to alignments, not distance matrices");
        }
        write_distances(msa.get(), format, options, output);
        return;
    }
    if (!options.row.empty()) {
        write_one_row(msa.get(), row_reference(msa.get(), options.row, options.input), format,
                      options.width, output);
        return;
    }
    const int start = options.start - 1;
    if (start > msa->seqlen) {
        throw UsageError("--start " + std::to_string(options.start) + " lies beyond the " +
                         std::to_string(msa->seqlen) + " columns of " + options.input);
    }
    const int len = options.has_len ? options.len : msa->seqlen - start;
    write_output(output, format.extension, [&](const std::string &base) {
        write_window(msa.get(), start, len, format, options.width, base);
    });
}

}  // namespace

void add_convert(CLI::App &app) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App *command = add_command(
        app, "convert", "Write an alignment (or a window of it, or one row) in another format",
        "msakit convert IN --to FMT [-o OUT] [--force] [--start N] [--len N | --row ROW] "
        "[--width N] [--name-map FILE]",
        "  msakit convert examples/globins.aln --to nexus -o -\n"
        "  msakit convert examples/globins.aln --to phylip --start 11 --len 40\n"
        "  msakit convert examples/globins.aln --to a2m --row 2 -o second.a2m\n"
        "  msakit convert examples/globins.aln --to fasta --width 0 -o -\n"
        "  msakit convert examples/carnivores.dist --to nexus\n"
        "  msakit convert examples/carnivores_distances.nex --to phylip -o infile\n"
        "  msakit convert examples/dna_taxa.aln --to phylip-strict --name-map names.tsv\n"
        "\nA distance matrix converts to nexus or, as a square matrix for PHYLIP's neighbor,\n"
        "to phylip (names fit into ten distinct characters).\n");
    command->add_option("IN", options->input, "input file ('-' for standard input)")->required();
    add_output_options(*command, options->out);
    CLI::Option *start = command->add_option("--start", options->start,
                                             "first column written, counted from 1 (default 1)");
    CLI::Option *len =
        command->add_option("--len", options->len, "number of columns (default: to the end)");
    CLI::Option *row = command->add_option(
        "--row", options->row, "write only this row: its name, or its number counted from 1");
    command
        ->add_option("--name-map", options->name_map,
                     "with --to phylip-strict: write 'new name<TAB>original name' lines to FILE "
                     "(for msakit rename)")
        ->type_name("FILE");
    CLI::Option *width = command->add_option(
        "--width", options->width, "fasta: residues per line, 0 for one line per row (default 60)");
    width->type_name("N");
    start->type_name("N");
    len->type_name("N");
    row->type_name("ROW")->excludes(start)->excludes(len);
    command->callback([options, start, len, width] {
        options->has_len = len->count() > 0;
        options->has_width = width->count() > 0;
        run(*options, start->count() > 0 || options->has_len);
    });
}

}  // namespace msakit_tool
