// The NEXUS distance writer: a TAXA block and a DISTANCES block holding the lower triangle with
// its diagonal. Every row is written, whatever its flags, under its whole name (quoted where
// NEXUS needs it).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/fixed_decimal.h"
#include "write/nexus_names.h"
#include "write/output.h"
#include "write/parallel_lines.h"

namespace {

// " %10.5f" each.
constexpr size_t kDistanceBytes = 11;

}  // namespace

extern "C" {

void writenexd(MSA *msa, const char *base) {
    msakit::check_distance_record(msa, "writenexd");
    char path[msakit::kOutputPathBytes];
    msakit::OutputFile out;
    msakit::open_output(out, path, base, ".nex", "writenexd", 21);
    out.text("#NEXUS\n\nbegin taxa;\n");
    out.format("    dimensions ntax=%d;\n", msa->seqnum);
    out.text("    taxlabels\n");
    // The same whole, quoted-where-needed word in the list and the matrix, whose names stand
    // left-aligned in one field for all rows.
    const msakit::NexusNames names = msakit::nexus_names(
        msa, std::vector<bool>(static_cast<size_t>(std::max(msa->seqnum, 0)), true));
    for (const std::string &name : names.words) {
        out.text("        ");
        out.write(name.data(), name.size());
        out.put('\n');
    }
    out.text("    ;\nend;\n\n");
    out.text("begin distances;\n    format\n        triangle=lower;\n    matrix\n");
    const msakit::FixedDecimalRow values(" ", 5, 10);
    const msakit::OutputPieces pieces = msakit::cut_into_pieces(msa->seqnum, [&](int i) {
        return (static_cast<size_t>(i) + 1) * kDistanceBytes + names.field + 9;
    });
    msakit::write_pieces_in_order(out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
        for (int i = first; i < last; ++i) {
            const std::string &name = names.words[static_cast<size_t>(i)];
            sink.blanks(8);
            sink.write(name.data(), name.size());
            sink.blanks(names.field - name.size());
            values.append(sink, msa->dist[i], static_cast<size_t>(i) + 1);
            sink.put('\n');
        }
    });
    out.text("    ;\nend;\n\n");
    // Closed before the line on stdout, so a failed close is never announced as written.
    out.close();
    msakit::progress("\n NEXUS file '%s' written out. \n", out.name());
}

}  // extern "C"
