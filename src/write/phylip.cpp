// The interleaved PHYLIP writer: the counts line, then blocks of 60 columns with the name in a
// 20-character field and a blank on the lines of the first block only.
#include "msakit.h"
#include "records/fatal.h"
#include "write/blocks.h"
#include "write/output.h"

namespace {

constexpr msakit::BlockLayout kPhylipLayout = {20, " ", false, false};

}  // namespace

extern "C" {

void writephylip(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writephylip", [&] {
        msakit::check_window_start(msa, start, "writephylip");
        // The allocation message names writealn(): both writers have always shared it.
        msakit::HeapPath path(24, "writealn");
        msakit::OutputFile out;
        msakit::open_output(out, path.get(), base, ".phy", "writephylip", 25);
        len = msakit::cut_window(msa, start, len);
        msakit::mark_all_gap_rows(msa, start, len, msa->allgap);
        out.format("%d %d\n", msakit::count_written_rows(msa, msa->allgap), len);
        msakit::write_blocks(out, msa, start, len, kPhylipLayout, msa->allgap,
                             msakit::row_lengths(msa));
        out.put('\n');
        out.close();
    });
}

}  // extern "C"
