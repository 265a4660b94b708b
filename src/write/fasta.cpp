// The aligned FASTA writer: a ">name" line per row and the window's characters as stored, in
// lines of a chosen width or one line per row; every row has the window's length.
#include <algorithm>
#include <string>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/aligned_rows.h"
#include "write/output.h"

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
        std::string padded;
        const long long piece = width == 0 ? (end > start ? end - start : 1) : width;
        for (int j = 0; j < msa->seqnum; ++j) {
            if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
            msakit::put_name_line(out, msa->name[j]);
            // An aligned FASTA reader wants rows of one length: a row that ends before the
            // window does is filled with '-' (its NUL is never written).
            const long long stop = std::max<long long>(
                start, std::min<long long>(end, lengths[static_cast<size_t>(j)]));
            const char *text = msa->seq[j];
            long long from = start;
            if (stop < end) {
                padded.assign(msa->seq[j] + start, static_cast<size_t>(stop - start));
                padded.resize(static_cast<size_t>(end - start), '-');
                text = padded.data();
                from = 0;
            }
            out.pieces(text, from, from + (end - start), piece, '\n');
            // pieces ends each full line itself; only a last, partial line needs its line feed.
            if ((end - start) % piece != 0) out.put('\n');
        }
        out.close();
    });
}

}  // extern "C"
