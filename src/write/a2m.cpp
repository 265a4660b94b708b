// The A2M writer and its one-row form: a name line per row and the row's characters, as
// stored, on lines of 59.
#include <algorithm>
#include <cstring>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/output.h"
#include "write/parallel_lines.h"

namespace {

// A2M residue lines hold 59 characters, not 60.
constexpr long long kA2mLine = 59;

}  // namespace

extern "C" {

void writea2m(MSA *msa, int start, int len, const char *base) {
    // A failed allocation (the row lengths, a piece formatted on another thread) ends with
    // ERROR59, as in the other writers.
    msakit::without_exceptions("writea2m", [&] {
        msakit::check_window_start(msa, start, "writea2m");
        char path[msakit::kOutputPathBytes];
        msakit::OutputFile out;
        msakit::open_output(out, path, base, ".a2m", "writea2m", 19);
        // The marking works on the uncut window; the rows below stop at seqlen all the same.
        const long long window_end = static_cast<long long>(start) + len;
        const std::vector<int> lengths = msakit::row_lengths(msa, window_end);
        msakit::mark_all_gap_rows(msa, start, len, msa->allgap, lengths);
        const long long end = window_end < msa->seqlen ? window_end : msa->seqlen;
        // A row that ends before the window does ends there: its NUL is never written.
        const auto stop = [&](int j) {
            return std::min<long long>(end, lengths[static_cast<size_t>(j)]);
        };
        msakit::OutputPieces pieces = msakit::cut_into_pieces(msa->seqnum, [&](int j) -> size_t {
            if (!msakit::row_is_written(msa, j, msa->allgap)) return 0;
            const long long residues = std::max<long long>(stop(j) - start, 0);
            return std::strlen(msa->name[j]) + 3 +
                   static_cast<size_t>(residues + residues / kA2mLine);
        });
        pieces.copies = true;
        msakit::write_pieces_in_order(
            out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
                for (int j = first; j < last; ++j) {
                    if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                    msakit::put_name_line(sink, msa->name[j]);
                    sink.pieces(msa->seq[j], start, stop(j), kA2mLine, '\n');
                    sink.put('\n');
                }
            });
        out.put('\n');
        out.close();
    });
}

void writea2m_seq(MSA *msa, int row, const char *base) {
    msakit::write_one_row(msa, row, base, writea2m, "writea2m_seq");
}

}  // extern "C"
