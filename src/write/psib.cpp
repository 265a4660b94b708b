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
        msakit::HeapPath path(23, "writepsib");
        msakit::OutputFile out;
        msakit::open_output(out, path.get(), base, ".psib", "writepsib", 25);
        len = msakit::cut_window(msa, start, len);
        // The marks replace the caller's deleted flags: a row deleted before but holding
        // residues in the window is written, and allgap is left as it was.
        const std::vector<int> lengths = msakit::row_lengths(msa);
        msakit::mark_all_gap_rows(msa, start, len, msa->deleted, lengths);
        msakit::write_blocks(out, msa, start, len, kPsibLayout, msa->deleted, lengths);
        out.close();
    });
}

}  // extern "C"
