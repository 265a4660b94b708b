// The A2M writer and its one-row form: a name line per row and the row's characters, as
// stored, on lines of 59.
#include <algorithm>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/output.h"

namespace {

// A2M residue lines hold 59 characters, not 60.
constexpr long long kA2mLine = 59;

}  // namespace

extern "C" {

void writea2m(MSA *msa, int start, int len, const char *base) {
    msakit::check_window_start(msa, start, "writea2m");
    char path[msakit::kOutputPathBytes];
    msakit::OutputFile out;
    msakit::open_output(out, path, base, ".a2m", "writea2m", 19);
    // The marking works on the uncut window; the rows below stop at seqlen all the same.
    const long long window_end = static_cast<long long>(start) + len;
    const std::vector<int> lengths = msakit::row_lengths(msa, window_end);
    msakit::mark_all_gap_rows(msa, start, len, msa->allgap, lengths);
    const long long end = window_end < msa->seqlen ? window_end : msa->seqlen;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
        msakit::put_name_line(out, msa->name[j]);
        // A row that ends before the window does ends there: its NUL is never written.
        const long long stop = std::min<long long>(end, lengths[static_cast<size_t>(j)]);
        out.pieces(msa->seq[j], start, stop, kA2mLine, '\n');
        out.put('\n');
    }
    out.put('\n');
    out.close();
}

void writea2m_seq(MSA *msa, int row, const char *base) {
    msakit::write_one_row(msa, row, base, writea2m, "writea2m_seq");
}

}  // extern "C"
