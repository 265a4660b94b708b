// The subcommands that only read and report: common (the longest shared run), checksum (GCG
// checksums) and print (MSAprint).
#include "tool.h"

namespace msakit_tool {
namespace {

// Paths of the two alignments, filled in by the parser before the command's callback runs.
struct CommonOptions {
    std::string a, b;
};

// Gets the run from msakit_seqeq and builds the whole report in text, so print_data writes it in
// one go once both loads and the search are done. Progress lines must be moved off standard output
// before the first load, or they would mix with the report.
void run_common(const CommonOptions &options) {
    keep_stdout_for_data();
    // Passing true makes load throw a UsageError for a distance matrix, which has no residues to
    // compare.
    Record a = load(options.a, true);
    Record b = load(options.b, true);
    msakit_segment run{};
    checked(msakit_seqeq, a.get(), b.get(), &run);
    std::string text = "length\t" + std::to_string(run.length) + "\n";
    // With no shared run the output is the single line "length 0" (tab-separated), and the row
    // indexes are not used.
    if (run.length > 0) {
        // Rows and columns counted from 1, as the tool counts them everywhere.
        text += "a\t" + std::to_string(run.seq1 + 1) + "\t" + a->name[run.seq1] + "\t" +
                std::to_string(run.start1 + 1) + "\t" + std::to_string(run.end1 + 1) + "\n";
        // The library's indexes count from 0: seq2 = 2, start2 = 4, end2 = 9 prints row 3, columns
        // 5 and 10. The name is looked up with the index before 1 is added.
        text += "b\t" + std::to_string(run.seq2 + 1) + "\t" + b->name[run.seq2] + "\t" +
                std::to_string(run.start2 + 1) + "\t" + std::to_string(run.end2 + 1) + "\n";
    }
    print_data(text);
}

struct ChecksumOptions {
    std::string input;
    bool rows = false;
};

// Prints the optional row lines first and the alignment's checksum last, alone on its line without
// a name, so the last line has the same meaning with or without --rows.
void run_checksum(const ChecksumOptions &options) {
    keep_stdout_for_data();
    Record msa = load(options.input, true);
    std::string text;
    if (options.rows) {
        for (int i = 0; i < msa->seqnum; ++i) {
            int sum = 0;
            checked(msakit_msfchecksum, msa.get(), i, &sum);
            text += std::to_string(sum) + "\t" + msa->name[i] + "\n";
        }
    }
    // The total comes from its own library call, not from adding up the row values above.
    int sum = 0;
    checked(msakit_msfmultichecksum, msa.get(), &sum);
    text += std::to_string(sum) + "\n";
    print_data(text);
}

}  // namespace

void add_common(CLI::App &app) {
    // The parser keeps references to these fields and the callback holds a copy of the shared
    // pointer, so the options outlive this function.
    auto options = std::make_shared<CommonOptions>();
    CLI::App *command = add_command(
        app, "common", "Find the longest run of residues that a row of A and a row of B share",
        "msakit common A B",
        "  msakit common examples/globins.aln examples/globins.phy\n"
        "\nPrints 'length N', then for A and for B: the row (counted from 1), its name and the\n"
        "columns where the run starts and ends (counted from 1), tab-separated. Gaps inside the\n"
        "run may differ between the rows; the end column is where the run stopped.\n");
    command->add_option("A", options->a, "first alignment")->required();
    command->add_option("B", options->b, "second alignment")->required();
    command->callback([options] { run_common(*options); });
}

void add_checksum(CLI::App &app) {
    auto options = std::make_shared<ChecksumOptions>();
    CLI::App *command = add_command(
        app, "checksum",
        "Print the GCG checksum of the alignment (and of every row), gaps counted as '.'",
        "msakit checksum IN [--rows]",
        "  msakit checksum examples/globins.aln\n"
        "  msakit checksum examples/globins.aln --rows\n");
    command->add_option("IN", options->input, "input file ('-' for standard input)")->required();
    command->add_flag("--rows", options->rows,
                      "first one line per row: its checksum and its name, tab-separated");
    command->callback([options] { run_checksum(*options); });
}

void add_print(CLI::App &app) {
    auto input = std::make_shared<std::string>();
    CLI::App *command = add_command(app, "print", "Print the record as the library shows it",
                                    "msakit print IN", "  msakit print examples/globins.aln\n");
    command->add_option("IN", *input, "input file ('-' for standard input)")->required();
    command->callback([input] {
        // The record is the data here: the reader's own lines go to standard error.
        keep_stdout_for_data();
        // Passing false lets a distance matrix through, so it can be printed too.
        Record msa = load(*input, false);
        // MSAprint writes through stdio itself, so print_library_data flushes around the call and
        // turns a failed write into an error exit.
        print_library_data([&] { MSAprint(msa.get()); });
    });
}

}  // namespace msakit_tool
