// The NEXUS distance writer: a TAXA block and a DISTANCES block holding the lower triangle with
// its diagonal. Every row is written, whatever its flags, under its whole name (quoted where
// NEXUS needs it).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/nexus_names.h"
#include "write/output.h"

namespace {

// " %10.5f": to_chars rounds exactly as printf does and is several times faster on a matrix
// of millions of values; printf keeps the spelling of infinities and NaNs.
void write_distance(msakit::OutputFile &out, double value) {
    constexpr size_t kWidth = 10;
    char digits[400];  // the largest double in fixed notation with 5 decimals needs 316
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5);
    if (!std::isfinite(value) || result.ec != std::errc()) {
        out.format(" %10.5f", value);
        return;
    }
    const size_t length = static_cast<size_t>(result.ptr - digits);
    out.put(' ');
    if (length < kWidth) out.blanks(kWidth - length);
    out.write(digits, length);
}

}  // namespace

extern "C" {

void writenexd(MSA *msa, const char *base) {
    if (msa->seqnum > 0 && (msa->isdist != 1 || msa->dist == nullptr)) {
        msakit::fatal_report(nullptr,
                             "\n ERROR102: the record holds no distance matrix in function "
                             "writenexd(). \n\n");
    }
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
    for (int i = 0; i < msa->seqnum; ++i) {
        out.text("        ");
        const std::string &name = names.words[static_cast<size_t>(i)];
        out.write(name.data(), name.size());
        out.blanks(names.field - name.size());
        for (int j = 0; j <= i; ++j) write_distance(out, msa->dist[i][j]);
        out.put('\n');
    }
    out.text("    ;\nend;\n\n");
    // Closed before the line on stdout, so a failed close is never announced as written.
    out.close();
    std::printf("\n NEXUS file '%s' written out. \n", path);
}

}  // extern "C"
