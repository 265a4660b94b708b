// The GCG MSF writer: the header with the alignment's checksum, a Name/Len/Check/Weight line per
// row, the "//" line, then blocks of 50 columns in groups of ten, gaps written as GCG's '.'.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "edit/checksum.h"
#include "msakit.h"
#include "records/fatal.h"
#include "write/aligned_rows.h"
#include "write/blocks.h"
#include "write/output.h"
#include "write/parallel_lines.h"

namespace {

constexpr long long kMsfBlock = 50;
constexpr long long kMsfGroup = msakit::kGroupColumns;
constexpr int kMsfModulus = 10000;
// The blanks between the name field and the residues.
constexpr char kMsfAfterName[] = "  ";
constexpr size_t kMsfNameGap = sizeof kMsfAfterName - 1;

// The letters of a row's window, and how many of them are A, C, G, T, U or N (either case).
struct LetterCounts {
    long long letters = 0;
    long long nucleotides = 0;
};

LetterCounts count_letters(const MSA *msa, int j, long long from, long long to,
                           const std::vector<int> &lengths) {
    LetterCounts seen;
    const long long stop = to < lengths[j] ? to : lengths[j];
    if (stop <= from) return seen;
    const char *text = msa->seq[j] + from;
    const size_t count = static_cast<size_t>(stop - from);
    msakit::NucleotideCounts row;
    msakit::count_nucleotide_text(text, count, row);
    if (row.other == 0) {
        // Bases and gaps only: every letter is a nucleotide.
        seen.letters = seen.nucleotides = row.a + row.c + row.g + row.t + row.u + row.n;
        return seen;
    }
    long long counts[256] = {};
    msakit::count_bytes(text, count, counts);
    for (int c = 0; c < 256; ++c) {
        if (!std::isalpha(c)) continue;
        seen.letters += counts[c];
        seen.nucleotides += std::strchr("ACGTUN", std::toupper(c)) != nullptr ? counts[c] : 0;
    }
    return seen;
}

// The row's window as written (gaps as '.', padded to the window), for its checksum. A row that
// fills the window is summed where it stands; only a row that ends early is copied and padded.
int window_checksum(const char *text, long long length, long long from, long long to,
                    std::string &scratch) {
    if (length >= to) return msakit::gcg_msf_checksum(text + from, static_cast<int>(to - from));
    scratch.assign(static_cast<size_t>(to - from), '.');
    const long long stop = to < length ? to : length;
    for (long long k = from; k < stop; ++k) scratch[static_cast<size_t>(k - from)] = text[k];
    return msakit::gcg_msf_checksum(scratch.data(), static_cast<int>(scratch.size()));
}

// The column numbers over a block: its first column at the left, its last right-aligned over
// the block's last residue (at least one blank between them).
void write_position_line(msakit::OutputFile &out, size_t indent, long long first, long long n) {
    out.blanks(indent);
    const std::string left = std::to_string(first + 1);
    out.text(left.c_str());
    if (n > 1) {
        const std::string right = std::to_string(first + n);
        const long long line = n + (n - 1) / kMsfGroup;
        const long long room = line - static_cast<long long>(left.size() + right.size());
        out.blanks(static_cast<size_t>(room > 1 ? room : 1));
        out.text(right.c_str());
    }
    out.put('\n');
}

}  // namespace

extern "C" {

void writemsf(MSA *msa, int start, int len, const char *base) {
    msakit::without_exceptions("writemsf", [&] {
        char path[msakit::kOutputPathBytes];
        msakit::OutputFile out;
        std::vector<int> lengths;
        len = msakit::open_aligned_output(out, path, msa, start, len, base, ".msf", "writemsf",
                                          lengths);
        const long long from = start;
        const long long to = from + len;

        // Each written row's checksum and letters, rows apart (on several threads for a large
        // record); the checksums are kept for the Name lines, the letters added up per range
        // (sums, the same in any order).
        std::vector<int> checks(static_cast<size_t>(msa->seqnum), 0);
        LetterCounts all;
        std::mutex adding;
        msakit::run_in_parallel(
            msa->seqnum, static_cast<size_t>(msa->seqnum) * static_cast<size_t>(len),
            [&](int first, int last) {
                std::string scratch;
                LetterCounts range;
                for (int j = first; j < last; ++j) {
                    if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                    checks[j] = window_checksum(msa->seq[j], lengths[j], from, to, scratch);
                    const LetterCounts row = count_letters(msa, j, from, to, lengths);
                    range.letters += row.letters;
                    range.nucleotides += row.nucleotides;
                }
                const std::lock_guard<std::mutex> held(adding);
                all.letters += range.letters;
                all.nucleotides += range.nucleotides;
            });
        long long total = 0;
        for (int j = 0; j < msa->seqnum; ++j) total += checks[j];
        // Nucleotide data when at least 80 % of the letters written are A, C, G, T, U or N
        // (either case); anything else, an alignment without letters included, is protein.
        const bool nucleotide = all.letters > 0 && all.nucleotides * 5 >= all.letters * 4;
        // The header names the file written: its last path component, or the name of the
        // descriptor or buffer written to.
        const char *file_name = std::strrchr(out.name(), '/');
        file_name = file_name == nullptr ? out.name() : file_name + 1;
        out.text(nucleotide ? "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n"
                            : "!!AA_MULTIPLE_ALIGNMENT 1.0\n\n");
        out.format(" %s MSF: %d Type: %c Check: %d ..\n\n", file_name, len, nucleotide ? 'N' : 'P',
                   static_cast<int>(total % kMsfModulus));

        const size_t width = msakit::longest_written_name(msa, msa->allgap);
        for (int j = 0; j < msa->seqnum; ++j) {
            if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
            out.text(" Name: ");
            msakit::put_one_word_name(out, msa->name[j], width);
            out.format(" Len: %d Check: %d Weight: 1.00\n", len, checks[j]);
        }
        out.text("\n//\n");

        // Each name goes on every block's line, one word padded to the longest and the gap
        // after it (blanks in a name made '_', as in the Name: lines).
        const msakit::NameField names(msa, msa->allgap, width, kMsfAfterName);
        // Each block needs only the names and the rows, so runs of blocks, or of a large block's
        // rows, are formatted apart.
        const size_t line_bytes =
            names.line_head() + static_cast<size_t>(kMsfBlock + kMsfBlock / kMsfGroup) + 1;
        const size_t block_bytes =
            line_bytes * static_cast<size_t>(msakit::count_written_rows(msa, msa->allgap) + 1) + 1;
        const int blocks = static_cast<int>((to - from + kMsfBlock - 1) / kMsfBlock);
        const msakit::BlockParts parts(msa, msa->allgap, lengths, blocks, line_bytes);
        const msakit::OutputPieces pieces = parts.pieces([&](int) { return block_bytes; });
        msakit::write_pieces_in_order(
            out, pieces, [&](int first, int last, msakit::OutputFile &sink) {
                for (int part = first; part < last; ++part) {
                    const msakit::BlockParts::Part rows = parts[part];
                    const long long block = from + static_cast<long long>(rows.block) * kMsfBlock;
                    const long long end = block + kMsfBlock < to ? block + kMsfBlock : to;
                    if (rows.starts_block) {
                        sink.put('\n');
                        write_position_line(sink, width + kMsfNameGap, block - from, end - block);
                    }
                    for (int j = rows.first_row; j < rows.end_row; ++j) {
                        if (!msakit::row_is_written(msa, j, msa->allgap)) continue;
                        msakit::prefetch_block_ahead(msa, lengths, j, block);
                        // The name padded to the field, the gap, the block's columns with a blank
                        // between groups, the line end.
                        char *p = sink.room(names.line_head() +
                                            static_cast<size_t>(kMsfBlock + kMsfBlock) + 1);
                        p = names.put_head(p, j);
                        if (lengths[j] >= end) {
                            // A row that fills the block: no padding to work out. The groups are
                            // parted by blanks, so a full last group loses the blank after it.
                            const size_t n = static_cast<size_t>(end - block);
                            p = msakit::put_groups<true>(p, msa->seq[j] + block, n);
                            if (n % msakit::kGroupColumns == 0) --p;
                        } else {
                            for (long long group = block; group < end; group += kMsfGroup) {
                                if (group != block) *p++ = ' ';
                                const long long stop =
                                    group + kMsfGroup < end ? group + kMsfGroup : end;
                                p = msakit::put_row_window_at(p, msa->seq[j], lengths[j], group,
                                                              stop, '.');
                            }
                        }
                        *p++ = '\n';
                        sink.commit(p);
                    }
                }
            });
        out.close();
    });
}

}  // extern "C"
