// The NEXUS alignment writer and its one-row form: one DATA block with an interleaved matrix in
// blocks of 60 columns, a blank after every tenth column, and a data type guessed from the rows.
#include <algorithm>

#include "msakit.h"
#include "records/fatal.h"
#include "write/blocks.h"
#include "write/output.h"

namespace {

// Names stand right-aligned in a field of 16, cut to 16, then two blanks.
constexpr size_t kNexusNameWidth = 16;
// Columns between the blanks of a matrix line, counted from the window start.
constexpr long long kNexusGroup = 10;

// How the data type guess sees each byte; the rules are checked in this order: a protein letter
// (e, f, i, l, p, q, z) or a digit ends the scan, a, c, g, t count as nucleotides, and everything
// but '-', '?' and '.' counts as a residue. NUL ends the row. Letters count in either case:
// alignments are often stored in capitals (the CLUSTAL reader upper-cases), and a DNA alignment
// declared "protein" would be analysed as protein by the program that reads the file.
enum ByteClass : unsigned char { kResidue, kGap, kNucleotide, kProtein, kDigit, kEnd };

struct DatatypeClasses {
    ByteClass of[256];
    constexpr DatatypeClasses() : of() {
        for (int c = 0; c < 256; ++c) of[c] = kResidue;
        for (unsigned char c : {'-', '?', '.'}) of[c] = kGap;
        for (unsigned char c : {'a', 'c', 'g', 't'}) of[c] = of[c - 'a' + 'A'] = kNucleotide;
        for (unsigned char c : {'e', 'f', 'i', 'l', 'p', 'q', 'z'})
            of[c] = of[c - 'a' + 'A'] = kProtein;
        for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
        of[0] = kEnd;
    }
};
constexpr DatatypeClasses kDatatypeClasses;

// The data type from every row over its whole length (not only the window), deleted and
// all-gap rows included. A row that ends early is scanned up to its NUL.
const char *guess_datatype(const MSA *msa) {
    long long acgt = 0;
    long long residues = 0;
    for (int i = 0; i < msa->seqnum; ++i) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(msa->seq[i]);
        for (int k = 0; k < msa->seqlen; ++k) {
            const ByteClass c = kDatatypeClasses.of[row[k]];
            if (c >= kProtein) {
                if (c == kProtein) return "protein";
                if (c == kDigit) return "standard";
                break;  // the row's NUL
            }
            acgt += c == kNucleotide;
            residues += c != kGap;
        }
    }
    // No residue at all: 0/0 is not a number and the comparison fails, so "protein".
    if (residues > 0 && static_cast<double>(acgt) / static_cast<double>(residues) > 0.8) {
        return "dna";
    }
    return "protein";
}

}  // namespace

extern "C" {

void writenex(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writenex", [&] {
        msakit::check_window_start(msa, start, "writenex");
        msakit::HeapPath path(20, "writenex");
        msakit::OutputFile out;
        msakit::open_output(out, path.get(), base, ".nex", "writenex", 21);
        len = msakit::cut_window(msa, start, len);
        msakit::mark_all_gap_rows(msa, start, len, msa->allgap);
        const int ntax = msakit::count_written_rows(msa, msa->allgap);
        out.text("#NEXUS\n\nBegin data;\n");
        out.format("    Dimensions ntax=%d nchar=%d;\n", ntax, len);
        out.format("    Format datatype=%s interleave=yes gap=-;\n", guess_datatype(msa));
        out.text("    Matrix");

        const std::vector<int> lengths = msakit::row_lengths(msa);
        const long long window_end =
            std::min<long long>(static_cast<long long>(start) + len, msa->seqlen);
        const int blocks = msakit::block_count(len);
        for (int b = 0; b < blocks; ++b) {
            const long long c0 =
                static_cast<long long>(start) + static_cast<long long>(b) * msakit::kBlockColumns;
            const long long c1 = std::min(window_end, c0 + msakit::kBlockColumns);
            for (int j = 0; j < msa->seqnum; ++j) {
                if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                msakit::prefetch_block_ahead(msa, lengths, j, c0);
                out.put('\n');
                out.right_field(msa->name[j], kNexusNameWidth);
                out.text("  ");
                // Blocks start at multiples of 60 from the window start, so the groups of ten
                // start at c0; a group is followed by a blank when it is full.
                const long long stop = std::min<long long>(c1, lengths[static_cast<size_t>(j)]);
                out.pieces(msa->seq[j], c0, stop, kNexusGroup, ' ');
            }
            out.put('\n');
        }
        out.text("    ;\nEnd;\n\n");
        out.close();
    });
}

void writenex_seq(MSA *msa, int row, const char *base) {
    msakit::write_one_row(msa, row, base, writenex, "writenex_seq");
}

}  // extern "C"
