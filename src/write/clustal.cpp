// The CLUSTAL writer and its one-row form: a CLUSTAL W header, then blocks of 60 columns with
// the name in a 16-character field and 6 blanks on every line.
#include "msakit.h"
#include "records/fatal.h"
#include "write/blocks.h"
#include "write/output.h"

namespace {

constexpr msakit::BlockLayout kClustalLayout = {16, "      ", true, true};

}  // namespace

extern "C" {

void writealn(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writealn", [&] {
        msakit::check_window_start(msa, start, "writealn");
        msakit::HeapPath path(24, "writealn");
        msakit::OutputFile out;
        msakit::open_output(out, path.get(), base, ".aln", "writealn", 25);
        out.text("CLUSTAL W (1.83) multiple sequence alignment\n\n\n");
        len = msakit::cut_window(msa, start, len);
        const std::vector<int> lengths = msakit::row_lengths(msa);
        msakit::mark_all_gap_rows(msa, start, len, msa->allgap, lengths);
        msakit::write_blocks(out, msa, start, len, kClustalLayout, msa->allgap, lengths);
        out.put('\n');
        out.close();
    });
}

void writealn_seq(MSA *msa, int row, const char *base) {
    msakit::write_one_row(msa, row, base, writealn, "writealn_seq");
}

}  // extern "C"
