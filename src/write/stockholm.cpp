// The Stockholm writer: the "# STOCKHOLM 1.0" line, one line per row (its name padded to the
// longest, then the window's residues as stored) and the "//" line.
#include "msakit.h"
#include "records/fatal.h"
#include "write/aligned_rows.h"
#include "write/output.h"
#include "write/parallel_lines.h"

extern "C" {

void writestockholm(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writestockholm", [&] {
        char path[msakit::kOutputPathBytes];
        msakit::OutputFile out;
        std::vector<int> lengths;
        len = msakit::open_aligned_output(out, path, msa, start, len, base, ".sto",
                                          "writestockholm", lengths);
        out.text("# STOCKHOLM 1.0\n\n");
        // A Stockholm name is one word: blanks inside a name are written as '_'.
        const size_t width = msakit::longest_written_name(msa, msa->allgap) + 1;
        const long long end = static_cast<long long>(start) + len;
        msakit::OutputPieces pieces = msakit::cut_into_pieces(msa->seqnum, [&](int j) -> size_t {
            return msakit::row_is_written(msa, j, msa->allgap)
                       ? width + static_cast<size_t>(len) + 1
                       : 0;
        });
        pieces.copies = true;
        msakit::write_pieces_in_order(
            out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
                for (int j = first; j < last; ++j) {
                    if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                    msakit::put_one_word_name(sink, msa->name[j], width);
                    // Every row is written to the window's full length: Stockholm readers refuse
                    // rows of different lengths, so a row that ends early is filled with '-'.
                    msakit::put_row_window(sink, msa->seq[j], lengths[j], start, end, '-');
                    sink.put('\n');
                }
            });
        out.text("//\n");
        out.close();
    });
}

}  // extern "C"
