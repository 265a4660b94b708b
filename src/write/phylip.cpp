// The interleaved PHYLIP writers: the counts line, then blocks of 60 columns with the names in
// the first block only. Relaxed PHYLIP writes names in a 20-character field and a blank (wider
// for longer names); strict PHYLIP in exactly ten characters and a blank, made distinct, as
// PHYLIP's own programs read them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/blocks.h"
#include "write/output.h"
#include "write/unique_names.h"

namespace {

constexpr msakit::BlockLayout kPhylipLayout = {20, " ", false, false};
// PHYLIP's programs read the first ten characters of a row as its name and skip blanks among
// the residues, so one blank after the field costs them nothing; it lets the programs that read
// a name as the first word (RAxML, PhyML) read the file too, where a ten-character name glued
// to its residues would take them in.
constexpr int kStrictNameWidth = 10;
constexpr msakit::BlockLayout kStrictLayout = {kStrictNameWidth, " ", false, false};

void write_phylip(MSA *msa, int start, int len, const char *base, bool strict,
                  const char *function) {
    msakit::check_window_start(msa, start, function);
    // The allocation message names writealn(): the relaxed writer has always shared it.
    msakit::HeapPath path(24, strict ? function : "writealn");
    msakit::OutputFile out;
    msakit::open_output(out, path.get(), base, ".phy", function, 25);
    len = msakit::cut_window(msa, start, len);
    const std::vector<int> lengths = msakit::row_lengths(msa);
    msakit::mark_all_gap_rows(msa, start, len, msa->allgap, lengths);
    out.format("%d %d\n", msakit::count_written_rows(msa, msa->allgap), len);
    if (strict) {
        const msakit::UniqueNames names(msa, kStrictNameWidth);
        msakit::write_blocks(out, names.view(), start, len, kStrictLayout, msa->allgap, lengths);
    } else {
        msakit::write_blocks(out, msa, start, len, kPhylipLayout, msa->allgap, lengths);
    }
    out.put('\n');
    out.close();
}

}  // namespace

extern "C" {

void writephylip(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writephylip",
                               [&] { write_phylip(msa, start, len, base, false, "writephylip"); });
}

void writephylip_strict(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writephylip_strict", [&] {
        write_phylip(msa, start, len, base, true, "writephylip_strict");
    });
}

}  // extern "C"
