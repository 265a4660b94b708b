// The aligned FASTA writer: a ">name" line per row and the window's characters as stored, in
// lines of a chosen width or one line per row; every row has the window's length.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/aligned_rows.h"
#include "write/output.h"
#include "write/parallel_lines.h"

extern "C" {

void writefasta(MSA *msa, int start, int len, int width, const char *base) {
    msakit::without_exceptions("writefasta", [&] {
        if (width < 0) {
            msakit::fatal_report(nullptr,
                                 "\n ERROR180: line width %d in function writefasta(): expected "
                                 "0 (one line per row) or more. \n\n",
                                 width);
        }
        char path[msakit::kOutputPathBytes];
        msakit::OutputFile out;
        std::vector<int> lengths;
        len = msakit::open_aligned_output(out, path, msa, start, len, base, ".fasta", "writefasta",
                                          lengths);
        const long long end = static_cast<long long>(start) + len;
        const long long piece = width == 0 ? (end > start ? end - start : 1) : width;
        const long long columns = end - start;
        msakit::OutputPieces pieces = msakit::cut_into_pieces(msa->seqnum, [&](int j) -> size_t {
            if (!msakit::row_is_written(msa, j, msa->allgap)) return 0;
            return std::strlen(msa->name[j]) + 3 + static_cast<size_t>(columns + columns / piece);
        });
        pieces.copies = true;
        msakit::write_pieces_in_order(
            out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
                std::string padded;
                for (int j = first; j < last; ++j) {
                    if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                    msakit::put_name_line(sink, msa->name[j]);
                    // An aligned FASTA reader wants rows of one length: a row that ends before the
                    // window does is filled with '-' (its NUL is never written).
                    const long long stop = std::max<long long>(
                        start, std::min<long long>(end, lengths[static_cast<size_t>(j)]));
                    const char *text = msa->seq[j];
                    long long from = start;
                    if (stop < end) {
                        padded.assign(msa->seq[j] + start, static_cast<size_t>(stop - start));
                        padded.resize(static_cast<size_t>(columns), '-');
                        text = padded.data();
                        from = 0;
                    }
                    sink.pieces(text, from, from + columns, piece, '\n');
                    // pieces ends each full line itself; only a last, partial line needs its line
                    // feed.
                    if (columns % piece != 0) sink.put('\n');
                }
            });
        out.close();
    });
}

}  // extern "C"
