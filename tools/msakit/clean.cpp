// msakit clean: the library's row and column removals and PHYLIP name fixing, applied in one
// fixed order, then the result written in the chosen format.
#include <cstdlib>

#include "name_map.h"
#include "tool.h"

namespace msakit_tool {
namespace {

// Filled by the option parser and read by run() only once parsing is over. The defaults stand for
// an absent option: false skips a step, and an empty string means that no window or no map file
// was asked for.
struct CleanOptions {
    std::string input;
    OutputOptions out;
    bool drop_gap_columns = false;
    bool drop_empty_columns = false;
    // The value alone does not tell whether the step runs; run() gets that as max_gap_given, so an
    // explicit 1.0 still counts as a request.
    double max_gap = 1.0;
    std::string columns;
    std::string rows;
    bool dedup = false;
    bool phylip_names = false;
    std::string name_map;
};

// A window "A:B" counted from 1, both ends included; an empty side means the first or last.
struct Window {
    // May be last + 1, which stands for an empty window.
    int first;
    int last;
};

// `count` serves both as the default for an empty B and as the limit for A. With 80 columns, "5:"
// gives 5 to 80, ":20" gives 1 to 20 and ":" gives 1 to 80.
Window parse_window(const std::string &text, const char *option, int count) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        throw UsageError(std::string(option) + " takes A:B (counted from 1), not '" + text + "'");
    }
    auto number = [&](const std::string &part, int fallback) {
        if (part.empty()) return fallback;
        // Nine digits at most keep the value at or below 999999999, so neither atoi nor the last +
        // 1 below can overflow an int. Signs, blanks and a second colon fail the digit test.
        if (part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError(std::string(option) + " takes A:B (counted from 1), not '" + text +
                             "'");
        }
        return std::atoi(part.c_str());
    };
    Window window{number(text.substr(0, colon), 1), number(text.substr(colon + 1), count)};
    // A may be one past B, so "5:4" is accepted as empty while "6:4" is refused. With 80 columns
    // "81:" is likewise empty (81 to 80), and "82:" is refused.
    if (window.first < 1 || window.first > window.last + 1 || window.first > count + 1) {
        // The third character of the option's name picks the noun: 'c' in "--columns", 'r' in
        // "--rows".
        throw UsageError(std::string(option) + " " + text + " is not a window of the " +
                         std::to_string(count) + (option[2] == 'c' ? " columns" : " rows"));
    }
    return window;
}

void run(const CleanOptions &options, bool max_gap_given) {
    // The format comes first because its extension goes into the choice of output. Both are
    // settled before the input is loaded, so a bad choice ends the command early.
    const msakit_format &format = format_option(options.out.to);
    const Output output =
        choose_output(options.out.output, options.input, format.extension, options.out.force);
    if (output.to_stdout) keep_stdout_for_data();
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (max_gap_given && !(options.max_gap >= 0.0 && options.max_gap <= 1.0)) {
        throw UsageError("--max-gap takes a fraction from 0 to 1");
    }
    Record msa = load(options.input, true);
    if (options.dedup) checked(msakit_deldups, msa.get());
    if (max_gap_given) {
        // Parsed before this function removes any column, so A:B counts columns as loaded,
        // whatever the later steps drop.
        const Window columns = options.columns.empty()
                                   ? Window{1, msa->seqlen}
                                   : parse_window(options.columns, "--columns", msa->seqlen);
        const Window rows = options.rows.empty()
                                ? Window{1, msa->seqnum}
                                : parse_window(options.rows, "--rows", msa->seqnum);
        // An empty row window leaves no cells to take a gap share of, so it is refused here; an
        // empty column window is let through.
        if (rows.first > rows.last) throw UsageError("--rows " + options.rows + " holds no row");
        checked(msakit_delallgaps, msa.get(), columns.first, columns.last, rows.first, rows.last,
                options.max_gap);
    }
    // Depends on the marks set by --dedup: a column whose only residue is in a marked row goes
    // here, but --drop-empty-columns alone would keep it.
    if (options.drop_gap_columns) checked(msakit_delgap, msa.get());
    if (options.drop_empty_columns) checked(msakit_mingap, msa.get());
    if (options.phylip_names) {
        // Fixing names for PHYLIP leaves equal the names it does not compare with earlier rows,
        // and PHYLIP programs refuse those; making names unique resolves what remains.
        const std::vector<std::string> original = row_names(msa.get());
        // The names were copied out above because this call and the next one change them in the
        // record.
        checked(msakit_fixnamesphy, msa.get());
        checked(msakit_uniquenames, msa.get(), 10);
        // Comes after both renaming calls, so the map holds the final names, the same ones
        // write_record puts out.
        if (!options.name_map.empty()) write_name_map(options.name_map, original, msa.get());
    }
    write_record(msa.get(), format, output);
}

}  // namespace

void add_clean(CLI::App &app) {
    // Shared ownership, because the options bound below and the callback use this struct after
    // add_clean has returned.
    auto options = std::make_shared<CleanOptions>();
    CLI::App *command = add_command(
        app, "clean",
        "Drop duplicate rows and gappy columns, fix names for PHYLIP, and write the result",
        "msakit clean IN --to FMT [-o OUT] [--force] [--dedup] [--max-gap FRAC [--columns A:B] "
        "[--rows A:B]] [--drop-gap-columns] [--drop-empty-columns] [--phylip-names [--name-map "
        "FILE]]",
        "  msakit clean examples/globins.aln --to phylip --drop-gap-columns --phylip-names\n"
        "  msakit clean examples/globins.aln --to a2m --max-gap 0.5 --columns 1:80 -o -\n"
        "  msakit clean examples/globins.aln --to phylip --phylip-names --name-map names.tsv\n"
        "\nThe steps run in this order, each only when asked for: --dedup, --max-gap,\n"
        "--drop-gap-columns, --drop-empty-columns, --phylip-names. Rows that --dedup marks\n"
        "are left out of the output and of what --drop-gap-columns looks at.\n");
    command->add_option("IN", options->input, "input file ('-' for standard input)")->required();
    add_output_options(*command, options->out);
    command->add_flag("--dedup", options->dedup,
                      "mark every row that repeats a later row (the last copy stays)");
    CLI::Option *max_gap = command->add_option(
        "--max-gap", options->max_gap,
        "drop the columns whose share of '-' is above FRAC (0 to 1) over the row window");
    max_gap->type_name("FRAC");
    // needs() makes the parser refuse a window without --max-gap, so run() can read the windows
    // inside that step alone.
    command
        ->add_option("--columns", options->columns,
                     "column window of --max-gap, A:B counted from 1 (default: all)")
        ->type_name("A:B")
        ->needs(max_gap);
    command
        ->add_option("--rows", options->rows,
                     "rows whose gaps --max-gap counts, A:B counted from 1 (default: all)")
        ->type_name("A:B")
        ->needs(max_gap);
    command->add_flag("--drop-gap-columns", options->drop_gap_columns,
                      "drop the columns that are '-' in every row not marked deleted");
    command->add_flag("--drop-empty-columns", options->drop_empty_columns,
                      "drop the columns that are '-' in every row");
    CLI::Option *phylip_names = command->add_flag(
        "--phylip-names", options->phylip_names,
        "cut names to 10 characters, replace blanks, |*-.():;,[]' by '_', make every name "
        "distinct");
    command
        ->add_option("--name-map", options->name_map,
                     "with --phylip-names: write 'new name<TAB>original name' lines to FILE "
                     "(for msakit rename)")
        ->type_name("FILE")
        ->needs(phylip_names);
    // count() is read when the callback runs, after parsing; at registration it would still be
    // zero. The lambda's copy of the shared pointer keeps the options alive until then.
    command->callback([options, max_gap] { run(*options, max_gap->count() > 0); });
}

}  // namespace msakit_tool
