// The PSI-BLAST style block writer: blocks of 60 columns with the name in a 30-character field
// and 6 blanks on every line. Its all-gap marks go to `deleted`, which they replace.
#include "msakit.h"
#include "records/fatal.h"
#include "write/blocks.h"
#include "write/output.h"

namespace {

constexpr msakit::BlockLayout kPsibLayout = {30, "      ", true, false};

}  // namespace

extern "C" {

void writepsib(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writepsib", [&] {
        msakit::check_window_start(msa, start, "writepsib");
        msakit::HeapPath path;
        if (!path) {
            msakit::fatal_report(msakit::kPerror,
                                 "\n ERROR23: Could not allocate memory for outfile_name in "
                                 "function writepsib(). \n\n");
        }
        msakit::build_output_path(path.get(), base, ".psib", "writepsib");
        msakit::OutputFile out;
        if (!out.open(path.get(), "writepsib")) {
            msakit::fatal_report(msakit::kPerror, "\n ERROR25: file \"%s\" not found. \n\n",
                                 path.get());
        }
        len = msakit::cut_window(msa, start, len);
        // The marks replace the caller's deleted flags: a row deleted before but holding
        // residues in the window is written, and allgap is left as it was.
        msakit::mark_all_gap_rows(msa, start, len, msa->deleted);
        msakit::write_blocks(out, msa, start, len, kPsibLayout, msa->deleted,
                             msakit::row_lengths(msa));
        out.close();
    });
}

}  // extern "C"
