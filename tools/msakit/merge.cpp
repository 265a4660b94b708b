// msakit merge and combine: alignments made into one, by stacking rows of equal-length
// alignments or by joining two alignments on a row they share.
#include "tool.h"

namespace msakit_tool {
namespace {

// Owns an alignment array and releases it with MSAAdestroy.
struct ArrayDeleter {
    void operator()(MSAA *msaa) const { MSAAdestroy(&msaa); }
};
using Array = std::unique_ptr<MSAA, ArrayDeleter>;

// A new array of n empty records.
Array new_array(int n) {
    MSAA *msaa = nullptr;
    checked(msakit_array_new, n, &msaa);
    return Array(msaa);
}

// Puts a loaded record into a slot, in place of the empty record MSAAalloc left there.
void fill_slot(MSAA *msaa, int slot, Record msa) {
    MSAdestroy(&msaa->msa[slot]);
    msaa->msa[slot] = msa.release();
}

struct MergeOptions {
    std::vector<std::string> inputs;
    OutputOptions out;
};

void run_merge(const MergeOptions &options) {
    const msakit_format &format = format_option(options.out.to);
    const Output output = choose_output(options.out.output, options.inputs.front(),
                                        format.extension, options.out.force);
    if (output.to_stdout) keep_stdout_for_data();
    Array msaa = new_array(static_cast<int>(options.inputs.size()));
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        fill_slot(msaa.get(), static_cast<int>(i), load(options.inputs[i], true));
    }
    // The inputs are not needed once merged: their rows become the merged record's.
    MSA *merged = nullptr;
    checked(msakit_merge_moving, msaa.get(), &merged);
    const Record owned(merged);
    write_record(merged, format, output);
}

struct CombineOptions {
    std::string a, ref_a, b, ref_b;
    OutputOptions out;
};

void run_combine(const CombineOptions &options) {
    const msakit_format &format = format_option(options.out.to);
    const Output output =
        choose_output(options.out.output, options.a, format.extension, options.out.force);
    if (output.to_stdout) keep_stdout_for_data();
    Array msaa = new_array(3);
    fill_slot(msaa.get(), 0, load(options.a, true));
    fill_slot(msaa.get(), 1, load(options.b, true));
    const int ref_a = row_reference(msaa->msa[0], options.ref_a, options.a);
    const int ref_b = row_reference(msaa->msa[1], options.ref_b, options.b);
    // The inputs are not needed once combined: their rows become the combined record's.
    checked(msakit_combine_moving, msaa.get(), 0, 1, ref_a, ref_b, 2);
    write_record(msaa->msa[2], format, output);
}

}  // namespace

void add_merge(CLI::App &app) {
    auto options = std::make_shared<MergeOptions>();
    CLI::App *command = add_command(
        app, "merge",
        "Stack the rows of alignments of equal length; drop all-gap columns and repeated rows",
        "msakit merge IN... --to FMT [-o OUT] [--force]",
        "  msakit merge examples/globins.aln examples/globins.fasta --to clustal -o both.aln\n"
        "\nWithout -o the output is named after the first input.\n");
    command->add_option("IN", options->inputs, "input files")->required();
    add_output_options(*command, options->out);
    command->callback([options] { run_merge(*options); });
}

void add_combine(CLI::App &app) {
    auto options = std::make_shared<CombineOptions>();
    CLI::App *command = add_command(
        app, "combine", "Join two alignments on a sequence both contain",
        "msakit combine A REF_A B REF_B --to FMT [-o OUT] [--force]",
        "  msakit combine examples/globins.aln Aquila_g1 examples/globins.phy Aquila_g1 --to "
        "clustal -o joined.aln\n"
        "  msakit combine examples/globins.aln 1 examples/globins.fasta 1 --to a2m -o -\n"
        "\nA reference is a row name or a row number counted from 1 (a name is tried first).\n"
        "Without -o the output is named after A. B's copy of the shared row is left out.\n");
    command->add_option("A", options->a, "first alignment")->required();
    command->add_option("REF_A", options->ref_a, "the shared row in A")->required();
    command->add_option("B", options->b, "second alignment")->required();
    command->add_option("REF_B", options->ref_b, "the shared row in B")->required();
    add_output_options(*command, options->out);
    command->callback([options] { run_combine(*options); });
}

}  // namespace msakit_tool
