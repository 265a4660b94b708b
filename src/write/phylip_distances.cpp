// The PHYLIP distance writer: the taxon count, then per taxon a ten-character name field and its
// full row of the square matrix, as PHYLIP's neighbor and fitch read it.
#include <cstring>

#include "msakit.h"
#include "records/fatal.h"
#include "write/output.h"
#include "write/unique_names.h"

namespace {

// PHYLIP's programs read the first ten characters of a line as the name and find taxa by it, so
// the names are made fit and distinct by MSAuniquenames, as in strict PHYLIP alignments.
constexpr int kPhylipNameWidth = 10;

// "  %.6f": six decimals keep distances exact to a millionth.
void write_distance(msakit::OutputFile &out, double value) {
    out.write("  ", 2);
    out.fixed(value, 6, 0);
}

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
        for (int i = 0; i < msa->seqnum; ++i) {
            out.left_field(names.name(i), kPhylipNameWidth);
            for (int j = 0; j < msa->seqnum; ++j) write_distance(out, msa->dist[i][j]);
            out.put('\n');
        }
        out.close();
    });
}

}  // extern "C"
