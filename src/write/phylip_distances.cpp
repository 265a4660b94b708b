// The PHYLIP distance writer: the taxon count, then per taxon a ten-character name field and its
// full row of the square matrix, as PHYLIP's neighbor and fitch read it.
#include <algorithm>
#include <cstring>

#include "msakit.h"
#include "records/fatal.h"
#include "write/fixed_decimal.h"
#include "write/output.h"
#include "write/parallel_lines.h"
#include "write/unique_names.h"

namespace {

// PHYLIP's programs read the first ten characters of a line as the name and find taxa by it, so
// the names are made fit and distinct by MSAuniquenames, as in strict PHYLIP alignments.
constexpr int kPhylipNameWidth = 10;

// "  %.6f": six decimals keep distances exact to a millionth.
constexpr size_t kDistanceBytes = 10;

}  // namespace

extern "C" {

void writephylipd(MSA *msa, const char *base) {
    msakit::without_exceptions("writephylipd", [&] {
        msakit::check_distance_record(msa, "writephylipd");
        char path[msakit::kOutputPathBytes];
        msakit::OutputFile out;
        // ERROR181: the open failure of the other writers added with this one.
        msakit::open_output(out, path, base, ".dist", "writephylipd", 181);
        const msakit::UniqueNames names(msa, kPhylipNameWidth);
        out.format("%5d\n", msa->seqnum);
        const size_t rows = static_cast<size_t>(std::max(msa->seqnum, 0));
        const msakit::FixedDecimalRow values("  ", 6, 0);
        const msakit::OutputPieces pieces = msakit::cut_into_pieces(
            msa->seqnum, [&](int) { return rows * kDistanceBytes + kPhylipNameWidth + 1; });
        msakit::write_pieces_in_order(out, pieces,
                                      [&](int first, int last, msakit::OutputFile &sink) {
                                          for (int i = first; i < last; ++i) {
                                              // The name cut and padded to the field: "%-10.10s".
                                              const char *name = names.name(i);
                                              const size_t shown = strnlen(name, kPhylipNameWidth);
                                              sink.write(name, shown);
                                              sink.blanks(kPhylipNameWidth - shown);
                                              values.append(sink, msa->dist[i], rows);
                                              sink.put('\n');
                                          }
                                      });
        out.close();
    });
}

}  // extern "C"
