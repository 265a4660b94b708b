// The NEXUS distance writer: a TAXA block and a DISTANCES block holding the lower triangle with
// its diagonal. Every row is written, whatever its flags.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "msakit.h"
#include "records/fatal.h"
#include "write/output.h"

namespace {

// Names in the matrix stand left-aligned in a field of 16, cut to 16.
constexpr size_t kDistanceNameWidth = 16;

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
    for (int i = 0; i < msa->seqnum; ++i) {
        out.text("        ");
        out.text(msa->name[i]);
        out.put('\n');
    }
    out.text("    ;\nend;\n\n");
    out.text("begin distances;\n    format\n        triangle=lower;\n    matrix\n");
    for (int i = 0; i < msa->seqnum; ++i) {
        out.text("        ");
        out.left_field(msa->name[i], kDistanceNameWidth);
        for (int j = 0; j <= i; ++j) write_distance(out, msa->dist[i][j]);
        out.put('\n');
    }
    out.text("    ;\nend;\n\n");
    // Closed before the line on stdout, so a failed close is never announced as written.
    out.close();
    std::printf("\n NEXUS file '%s' written out. \n", path);
}

}  // extern "C"
