// msakit widen: every column repeated K times.
#include "tool.h"

namespace msakit_tool {
namespace {

struct WidenOptions {
    std::string input;
    int factor = 1;
    OutputOptions out;
};

void run(const WidenOptions &options) {
    // Zero passes here, while -1 ends the command as a usage error before any input is read.
    require_at_least("--factor", options.factor, 0);
    const msakit_format &format = format_option(options.out.to);
    const Output output =
        choose_output(options.out.output, options.input, format.extension, options.out.force);
    // Has to come before the load and the widening, whose progress lines would otherwise mix with
    // the alignment on standard output.
    if (output.to_stdout) keep_stdout_for_data();
    Record msa = load(options.input, true);
    // The library releases the record it widens once the wider one is made.
    MSA *wider = nullptr;
    checked(msakit_mult, msa.get(), options.factor, &wider);
    // Gives up the pointer without destroying it; reset() here would free the record a second
    // time.
    msa.release();
    const Record widened(wider);
    write_record(widened.get(), format, output);
}

}  // namespace

void add_widen(CLI::App &app) {
    // CLI11 fills these fields during parsing, after this function has returned, so the callback's
    // copy of the shared pointer keeps them alive until run reads them.
    auto options = std::make_shared<WidenOptions>();
    CLI::App *command =
        add_command(app, "widen", "Repeat every column K times",
                    "msakit widen IN --factor K --to FMT [-o OUT] [--force]",
                    "  msakit widen examples/globins.aln --factor 3 --to a2m -o -\n");
    command->add_option("IN", options->input, "input file ('-' for standard input)")->required();
    command->add_option("--factor", options->factor, "how often each column stands (0 or more)")
        ->type_name("K")
        ->required();
    add_output_options(*command, options->out);
    command->callback([options] { run(*options); });
}

}  // namespace msakit_tool
