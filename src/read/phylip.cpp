// Interleaved PHYLIP alignment reader readphylip: a first line "rows length", a first block of
// one line per row that starts with the row's name, then blocks that continue the rows in the
// same order, with or without the names. Residues are taken by character class.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {
namespace {

constexpr int kPhylipNameCapacity = 128;
// Lines are taken in pieces of at most 4095 bytes; a longer line reads as several.
constexpr size_t kLineBytes = 4096;

bool is_residue(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '?' || c == '.';
}

// The next line that holds a token; blank lines (between blocks, or after the first line) are
// passed over. False at the end of the file.
bool next_row_line(TextCursor &cursor, std::string_view *line, std::string_view *token) {
    while (cursor.next_piece(kLineBytes, line)) {
        *token = first_token(*line);
        if (!token->empty()) return true;
    }
    return false;
}

struct PhylipRows {
    explicit PhylipRows(size_t n) : names(n), lengths(n) {}
    std::vector<std::string> names;  // the whole first-block tokens
    std::vector<size_t> lengths;     // residues seen per row, also past the declared length
};

// Appends the residues of line from index `from` (counted from the line's start) to row r:
// stored while the row has room, counted always.
void take_residues(std::string_view line, size_t from, size_t r, size_t declared, MSA *msa,
                   PhylipRows &rows) {
    size_t length = rows.lengths[r];
    char *row = msa != nullptr ? msa->seq[r] : nullptr;
    for (size_t i = from; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (!is_residue(c)) continue;
        if (row != nullptr && length < declared) row[length] = static_cast<char>(c);
        ++length;
    }
    rows.lengths[r] = length;
}

// The blocks, in order. Each row continues at its own end, so a block whose rows end at
// different columns never overwrites what an earlier line gave. With msa null only the
// lengths are found.
void walk_blocks(TextCursor cursor, size_t declared, MSA *msa, PhylipRows &rows) {
    const size_t n = rows.names.size();
    std::string_view line;
    std::string_view token;
    for (size_t r = 0; r < n; ++r) {
        if (!next_row_line(cursor, &line, &token)) return;
        rows.names[r].assign(token);
        if (msa != nullptr) copy_view(msa->name[r], kPhylipNameCapacity + 2, token);
        // The scan starts at the token's length counted from the line start: the same place
        // as the token's end when the name stands in the first column, as PHYLIP writes it.
        take_residues(line, token.size(), r, declared, msa, rows);
    }
    // A later block starts when the last row has not yet reached the declared length.
    while (!cursor.at_end() && rows.lengths[n - 1] < declared) {
        for (size_t r = 0; r < n; ++r) {
            if (!next_row_line(cursor, &line, &token)) return;
            // Names repeated in later blocks are recognised by the whole first-block token,
            // so names longer than what the record stores are passed over too.
            const size_t from = token == rows.names[r] ? token.size() : 0;
            take_residues(line, from, r, declared, msa, rows);
        }
    }
}

void check_lengths(const char *path, const PhylipRows &rows, size_t declared) {
    for (size_t r = 0; r < rows.lengths.size(); ++r)
        if (rows.lengths[r] != declared) report_row_length(path, r + 1, rows.lengths[r], declared);
}

void read_phylip(const char *path, MSA *msa) {
    FileText file;
    if (!file.load(path, "readphylip"))
        fatal_report(kPerror, "\n ERROR15: file \"%s\" not found. \n\n", path);
    TextCursor cursor(file);
    char first_line[kLineBytes];
    cursor.read_piece(first_line, sizeof first_line);
    // What "%d %d" stores; a line that does not yield both leaves the rest as it was.
    std::sscanf(first_line, "%d %d", &msa->seqnum, &msa->seqlen);
    std::printf("\nseqnum:%d seqlen:%d", msa->seqnum, msa->seqlen);
    msa->maxseqnum = msa->seqnum;
    if (msa->seqnum <= 0)
        fatal_report(nullptr, "\n ERROR: Phylip file \"%s\" appears to have no data \n\n", path);
    const int n = msa->seqnum;
    const int declared = msa->seqlen;

    // The header's row count is checked before storage is sized from it: every row needs a
    // line of its own in the first block.
    size_t row_lines = 0;
    {
        TextCursor counter = cursor;
        std::string_view line;
        std::string_view token;
        while (row_lines < static_cast<size_t>(n) && next_row_line(counter, &line, &token))
            ++row_lines;
    }
    if (row_lines < static_cast<size_t>(n))
        fatal_report(nullptr,
                     "\n ERROR84: PHYLIP file \"%s\" declares %d sequences but holds only %d "
                     "lines for them \n\n",
                     path, n, static_cast<int>(row_lines));

    without_exceptions("readphylip", [&] {
        PhylipRows rows(static_cast<size_t>(n));
        // Rows of the declared length cannot all be there when the file has fewer bytes than
        // they would fill: find the faulty row before sizing storage from the header.
        if (declared > 0 && static_cast<size_t>(n) > file.size() / static_cast<size_t>(declared)) {
            walk_blocks(cursor, static_cast<size_t>(declared), nullptr, rows);
            check_lengths(path, rows, static_cast<size_t>(declared));
            rows = PhylipRows(static_cast<size_t>(n));
        }
        MSAalloc(msa, n, declared, kPhylipNameCapacity);
        walk_blocks(cursor, static_cast<size_t>(declared), msa, rows);
        check_lengths(path, rows, static_cast<size_t>(declared));
    });
    msa->seqlen = declared;
    msa->seqnum = n;
}

}  // namespace
}  // namespace msakit

extern "C" void readphylip(const char *path, MSA *msa) { msakit::read_phylip(path, msa); }
