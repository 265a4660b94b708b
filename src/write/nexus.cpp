// The NEXUS alignment writer and its one-row form: one DATA block with an interleaved matrix in
// blocks of 60 columns, a blank after every tenth column, names whole (quoted where NEXUS needs
// it) in one field, and a data type guessed from the rows.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/aligned_rows.h"
#include "write/blocks.h"
#include "write/nexus_names.h"
#include "write/output.h"
#include "write/parallel_lines.h"

namespace {

// The most a matrix line holds after the name: a block's residues and a blank after each group
// of ten, the groups counted from the window start.
constexpr size_t kLineResidues =
    msakit::kBlockColumns + msakit::kBlockColumns / msakit::kGroupColumns;

// How the data type guess sees each byte. A protein letter (e, f, i, l, p, q, z) or a digit ends
// the scan; every other byte but the gaps '-', '?' and '.' is a residue, counted in its class.
// NUL ends the row. Letters count in either case: alignments are often stored in capitals (the
// CLUSTAL reader upper-cases), and a DNA alignment declared "protein" would be analysed as
// protein by the program that reads the file.
enum ByteClass : unsigned char {
    kGap,
    kOtherResidue,
    kAcg,        // a, c, g
    kT,          // t
    kU,          // u, RNA's t
    kN,          // n, any base
    kAmbiguity,  // the other IUPAC codes r y k m s w b d h v
    kCounted,    // the classes above are counted; those below end the scan or the row
    kProtein = kCounted,
    kDigit,
    kEnd,
};

struct DatatypeClasses {
    ByteClass of[256];
    constexpr DatatypeClasses() : of() {
        for (int c = 0; c < 256; ++c) of[c] = kOtherResidue;
        for (unsigned char c : {'-', '?', '.'}) of[c] = kGap;
        const auto letters = [this](const char *lower, ByteClass cls) {
            for (; *lower != 0; ++lower) {
                const unsigned char c = static_cast<unsigned char>(*lower);
                of[c] = of[c - 'a' + 'A'] = cls;
            }
        };
        letters("acg", kAcg);
        letters("t", kT);
        letters("u", kU);
        letters("n", kN);
        letters("rykmswbdhv", kAmbiguity);
        letters("efilpqz", kProtein);
        for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
        of[0] = kEnd;
    }
};
constexpr DatatypeClasses kDatatypeClasses;

// Adds row i's classes to count; the answer of the row when it holds a protein letter or a
// digit ("protein" or "standard", whichever comes first in it), else nullptr.
const char *classify_row(const MSA *msa, int i, long long length, long long *count) {
    const unsigned char *row = reinterpret_cast<const unsigned char *>(msa->seq[i]);
    long long row_count[kEnd + 1] = {};
    msakit::NucleotideCounts nucleotides;
    msakit::count_nucleotide_text(msa->seq[i], static_cast<size_t>(length), nucleotides);
    if (nucleotides.other == 0) {
        // Bases and gaps only, the usual row: no byte of it needs a class of its own.
        row_count[kAcg] = nucleotides.a + nucleotides.c + nucleotides.g;
        row_count[kT] = nucleotides.t;
        row_count[kU] = nucleotides.u;
        row_count[kN] = nucleotides.n;
        row_count[kGap] = nucleotides.gaps;
    } else {
        long long bytes[256] = {};
        msakit::count_bytes(msa->seq[i], static_cast<size_t>(length), bytes);
        for (int c = 0; c < 256; ++c) row_count[kDatatypeClasses.of[c]] += bytes[c];
    }
    if (row_count[kProtein] > 0 || row_count[kDigit] > 0) {
        for (long long k = 0; k < length; ++k) {
            const ByteClass c = kDatatypeClasses.of[row[k]];
            if (c == kProtein) return "protein";
            if (c == kDigit) return "standard";
        }
    }
    for (int c = 0; c < kCounted; ++c) count[c] += row_count[c];
    return nullptr;
}

// The data type from every row over its whole length (not only the window), deleted and
// all-gap rows included. A row that ends early is scanned up to its NUL.
//
// The rule: "protein" when a protein letter comes before any digit in the scan, "standard" when
// a digit comes first. Otherwise the rows are nucleotides when the nucleotide letters (a, c, g,
// t, u, n and the IUPAC codes r y k m s w b d h v) are more than 80 % of the residues and the
// codes r y k m s w b d h v are fewer than the unambiguous bases a, c, g, t, u: a protein
// without e, f, i, l, p, q and z is still spelled in those letters, but mostly in the codes
// (d, h, k, m, r, s, v, w, y), while in DNA they are the exception. Nucleotides are "rna" when
// u occurs and t does not, "dna" otherwise; anything else is "protein". With only a, c, g, t
// among the letters this is the plain rule: a, c, g, t more than 80 % of the residues.
//
// Each row's bases and gaps are counted first (count_nucleotide_text), its bytes by value
// (count_bytes) only when it holds other bytes; only a row holding a protein letter or a digit
// is walked byte by byte, to see which comes first.
const char *guess_datatype(const MSA *msa, const std::vector<int> &lengths) {
    // Rows are classified in ranges (on several threads for a large record); a range stops at
    // its first row holding a protein letter or a digit, and the first such row of all decides.
    // Without one, the counts of all rows decide, whatever order they were added in.
    long long count[kCounted] = {};
    int answer_row = INT_MAX;  // the first row of all that holds a protein letter or a digit
    const char *answer = nullptr;
    std::mutex adding;
    size_t bytes = 0;
    for (const int length : lengths) bytes += static_cast<size_t>(length);
    msakit::run_in_parallel(msa->seqnum, bytes, [&](int first, int last) {
        long long range_count[kCounted] = {};
        const char *range_answer = nullptr;
        int i = first;
        for (; i < last && range_answer == nullptr; ++i)
            range_answer = classify_row(msa, i, lengths[static_cast<size_t>(i)], range_count);
        const std::lock_guard<std::mutex> held(adding);
        for (int c = 0; c < kCounted; ++c) count[c] += range_count[c];
        if (range_answer != nullptr && i - 1 < answer_row) {
            answer_row = i - 1;
            answer = range_answer;
        }
    });
    if (answer != nullptr) return answer;
    const long long bases = count[kAcg] + count[kT] + count[kU];
    const long long nucleotides = bases + count[kN] + count[kAmbiguity];
    const long long residues = nucleotides + count[kOtherResidue];
    // No residue at all: 0/0 is not a number and the comparison fails, so "protein".
    if (residues > 0 && static_cast<double>(nucleotides) / static_cast<double>(residues) > 0.8 &&
        count[kAmbiguity] < bases) {
        return count[kU] > 0 && count[kT] == 0 ? "rna" : "dna";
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
        const std::vector<int> lengths = msakit::row_lengths(msa);
        msakit::mark_all_gap_rows(msa, start, len, msa->allgap, lengths);
        const int ntax = msakit::count_written_rows(msa, msa->allgap);
        // Every name whole and right-aligned in one field for all rows, each line after the line
        // end of the one before.
        const msakit::NameField names(msa, msa->allgap, msakit::kNexusNameField, "  ",
                                      msakit::NameWords::nexus);
        out.text("#NEXUS\n\nBegin data;\n");
        out.format("    Dimensions ntax=%d nchar=%d;\n", ntax, len);
        out.format("    Format datatype=%s interleave gap=-;\n", guess_datatype(msa, lengths));
        out.text("    Matrix");

        const long long window_end =
            std::min<long long>(static_cast<long long>(start) + len, msa->seqlen);
        const int blocks = std::max(msakit::block_count(len), 0);
        // Each block needs only the names and the rows, so runs of blocks, or of a large block's
        // rows, are formatted apart.
        const size_t line_bytes = names.line_head() + kLineResidues;
        const size_t block_bytes = static_cast<size_t>(ntax) * line_bytes + 1;
        const msakit::BlockParts parts(msa, msa->allgap, lengths, blocks, line_bytes);
        const msakit::OutputPieces pieces = parts.pieces([&](int) { return block_bytes; });
        msakit::write_pieces_in_order(
            out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
                for (int part = first; part < last; ++part) {
                    const msakit::BlockParts::Part rows = parts[part];
                    const long long c0 = static_cast<long long>(start) +
                                         static_cast<long long>(rows.block) * msakit::kBlockColumns;
                    const long long c1 = std::min(window_end, c0 + msakit::kBlockColumns);
                    for (int j = rows.first_row; j < rows.end_row; ++j) {
                        if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                        msakit::prefetch_block_ahead(msa, lengths, j, c0);
                        char *p = names.put_head(sink.room(line_bytes), j);
                        // Blocks start at multiples of 60 from the window start, so the groups of
                        // ten start at c0; a group is followed by a blank when it is full.
                        const long long stop =
                            std::min<long long>(c1, lengths[static_cast<size_t>(j)]);
                        if (stop > c0) {
                            p = msakit::put_groups<false>(p, msa->seq[j] + c0,
                                                          static_cast<size_t>(stop - c0));
                        }
                        sink.commit(p);
                    }
                    if (rows.ends_block) sink.put('\n');
                }
            });
        out.text("    ;\nEnd;\n\n");
        out.close();
    });
}

void writenex_seq(MSA *msa, int row, const char *base) {
    msakit::write_one_row(msa, row, base, writenex, "writenex_seq");
}

}  // extern "C"
