// msakit convert: an alignment, a window of its columns or one of its rows in another format;
// a distance matrix as NEXUS distances or as a square PHYLIP matrix.
#include <algorithm>
#include <cstring>
#include <vector>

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

// The library's report for a format that has no one-row form (psib, whose writer keeps its
// all-gap marks in the deleted flags).
constexpr int kNoOneRowForm = 135;

// Marks every row of msa but `row` as deleted while it lives, and puts the flags back after:
// the one-row outputs need a record showing that row alone, and marking the loaded record in
// place keeps them from copying the whole alignment first.
class OnlyRowShown {
public:
    OnlyRowShown(MSA *msa, int row) : msa_(msa), saved_(msa->deleted, msa->deleted + msa->seqnum) {
        for (int i = 0; i < msa->seqnum; ++i) msa->deleted[i] = i == row ? 0 : 1;
    }
    ~OnlyRowShown() { std::copy(saved_.begin(), saved_.end(), msa_->deleted); }
    OnlyRowShown(const OnlyRowShown &) = delete;
    OnlyRowShown &operator=(const OnlyRowShown &) = delete;

private:
    MSA *msa_;
    std::vector<int> saved_;
};

// Row options.row of msa in `format`: the library's one-row form, or for a format without one,
// a record holding that row alone, written whole.
void write_one_row(MSA *msa, const msakit_format &format, const msakit_write_options &options,
                   int fd, const char *name) {
    msakit_error err = MSAKIT_ERROR_INIT;
    if (msakit_write_fd(msa, fd, name, format.name, &options, &err) == MSAKIT_OK) return;
    if (err.number != kNoOneRowForm) write_failure(fd, err);
    msakit_error_clear(&err);
    MSA *alone = nullptr;
    {
        const OnlyRowShown shown(msa, options.row);
        checked(msakit_duplicate_noflags, msa, &alone);
    }
    const Record single(alone);
    msakit_write_options whole = MSAKIT_WRITE_OPTIONS_INIT;
    whole.width = options.width;
    write_to(single.get(), fd, name, format, whole);
}

void run(const ConvertOptions &options, bool window) {
    require_at_least("--start", options.start, 1);
    if (options.has_len) require_at_least("--len", options.len, 0);
    const msakit_format &format = format_option(options.out.to);
    const bool fasta = std::strcmp(format.name, "fasta") == 0;
    if (options.has_width) {
        require_at_least("--width", options.width, 0);
        if (!fasta) throw UsageError("--width applies to --to fasta");
    }
    Output output =
        choose_output(options.out.output, options.input, format.extension, options.out.force);
    if (output.to_stdout) keep_stdout_for_data();
    if (!options.name_map.empty() && std::strcmp(format.name, "phylip-strict") != 0) {
        throw UsageError("--name-map goes with --to phylip-strict");
    }
    Record msa = load(options.input, false);
    if (!options.name_map.empty() && !msa->isdist) {
        if (!options.row.empty()) {
            const OnlyRowShown shown(msa.get(),
                                     row_reference(msa.get(), options.row, options.input));
            write_strict_phylip_name_map(options.name_map, msa.get());
        } else {
            write_strict_phylip_name_map(options.name_map, msa.get());
        }
    }
    if (msa->isdist) {
        if (window || !options.row.empty()) {
            throw UsageError("--start, --len and --row apply to alignments, not distance matrices");
        }
        // Named after the input, a matrix takes its own format's extension (".dist" for a
        // square PHYLIP matrix).
        const msakit_format *form = distance_form(format);
        if (form != nullptr && !output.to_stdout && options.out.output.empty()) {
            output = choose_output("", options.input, form->extension, options.out.force);
        }
        write_record(msa.get(), format, output);
        return;
    }
    msakit_write_options written = MSAKIT_WRITE_OPTIONS_INIT;
    written.width = options.width;
    if (!options.row.empty()) {
        written.row = row_reference(msa.get(), options.row, options.input);
        write_output(output, [&](int fd, const char *name) {
            write_one_row(msa.get(), format, written, fd, name);
        });
        return;
    }
    written.start = options.start - 1;
    if (written.start > msa->seqlen) {
        throw UsageError("--start " + std::to_string(options.start) + " lies beyond the " +
                         std::to_string(msa->seqlen) + " columns of " + options.input);
    }
    written.len = options.has_len ? options.len : msa->seqlen - written.start;
    write_record(msa.get(), format, output, written);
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
