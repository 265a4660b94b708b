// readnex: a NEXUS DATA or CHARACTERS block, sequential or interleaved, found by keyword search
// in the lower-cased text without comments. Rows are filled block by block until the last row
// holds nchar characters; every row must then hold exactly nchar.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"
#include "read/nexus_text.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {
namespace {

// A row name keeps at most kNexusNameMax characters: longer tokens are cut, and a later
// block's token is compared in its cut form.
constexpr size_t kNexusNameMax = 127;

[[noreturn]] void report_unexpected_end() {
    fatal_report(nullptr,
                 "\n ERROR666: NEXUS file has an unexpected terminating ';' "
                 "\n           (perhaps incorrect NTAX or NCHAR?)         \n");
}

// Row lines end at a carriage return, line feed or form feed; blanks, tabs and vertical tabs
// inside them are passed over.
bool ends_row_line(int c) { return c == '\r' || c == '\n' || c == '\f'; }

struct Header {
    char gap = 0;
    int ntax = 0;
    int nchar = 0;
    const char *matrix = nullptr;  // right after the keyword "matrix"
};

Header read_header(const char *path, const FileText &text) {
    const char *all = text.data();
    const char *end = all + text.size();
    const char *block = std::strstr(all, "begin data");
    if (block == nullptr) {
        const char *characters = std::strstr(all, "characters");
        const char *semicolon = characters != nullptr ? std::strchr(characters, ';') : nullptr;
        if (semicolon == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR333: NEXUS file does not contain a valid data or characters "
                         "block: \n           no 'begin data;' or 'begin characters;' \n\n");
        }
        block = semicolon + 1;
    }
    const char *format = std::strstr(block, "format");
    if (format == nullptr) {
        fatal_report(nullptr,
                     "\n ERROR334: NEXUS file does not contain a valid 'format' declaration \n\n");
    }
    const char *dimensions = std::strstr(block, "dimensions");
    if (dimensions == nullptr) {
        fatal_report(nullptr,
                     "\n ERROR335: NEXUS file does not contain a valid 'dimensions' declaration "
                     "\n\n");
    }
    char *dims = const_cast<char *>(dimensions) + std::strlen("dimensions");
    if (std::strstr(dims, "end;") == nullptr) {
        fatal_report(nullptr,
                     "\n ERROR336: NEXUS file does not contain a valid data block: no 'end;' \n\n");
    }
    Header h;
    // The gap declaration is looked for from "format" to the end of the whole text, so without
    // one a later "gap" anywhere may supply it.
    h.gap = getvalc(const_cast<char *>(format) + std::strlen("format"), "gap", '=', nullptr);
    // ntax and nchar come from the dimensions statement alone (up to its ';'): a later block's
    // "ntax" must not size this block's matrix.
    const char *statement_end = std::strchr(dims, ';');
    std::string statement(static_cast<const char *>(dims),
                          statement_end != nullptr ? statement_end : end);
    char *counts = statement.data();
    char *after = nullptr;
    h.ntax = getvali(counts, "ntax", '=', &after);
    if (after == counts)
        fatal_report(nullptr, "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n");
    h.nchar = getvali(counts, "nchar", '=', &after);
    if (after == counts)
        fatal_report(nullptr, "\n ERROR57: NEXUS file does not contain NCHAR dimensions \n\n");
    // Counts are checked before any storage is made: the matrix needs a row at least, and it
    // cannot hold more taxa, or residues, than the text has characters.
    if (h.ntax < 1 || h.nchar < 0) {
        fatal_report(nullptr,
                     "\n ERROR85: NEXUS file \"%s\" declares NTAX=%d and NCHAR=%d, expected NTAX "
                     "of 1 or more and NCHAR of 0 or more \n\n",
                     path, h.ntax, h.nchar);
    }
    const long long size = static_cast<long long>(end - all);
    if (h.ntax > size || static_cast<long long>(h.ntax) * h.nchar > size) {
        fatal_report(nullptr,
                     "\n ERROR86: NEXUS file \"%s\" declares NTAX=%d and NCHAR=%d, more than its "
                     "%lld characters of text can hold \n\n",
                     path, h.ntax, h.nchar, size);
    }
    const char *matrix = std::strstr(dims, "matrix");
    if (matrix == nullptr)
        fatal_report(nullptr, "\n ERROR337: NEXUS file has no \"matrix\" data \n\n");
    h.matrix = matrix + std::strlen("matrix");
    return h;
}

// The name token of a row line: the bytes up to the next whitespace. A ';' in it means the
// matrix ended before the rows did, and so does the end of the text.
std::string_view read_name_token(TextCursor &cursor) {
    cursor.skip_space();
    if (cursor.at_end()) report_unexpected_end();
    const std::string_view rest = cursor.rest();
    size_t length = 0;
    while (length < rest.size() && !is_space(static_cast<unsigned char>(rest[length]))) {
        if (rest[length] == ';') report_unexpected_end();
        ++length;
    }
    cursor.advance(length);
    return rest.substr(0, length);
}

// Residues left on a row line once the row is full: a surplus would be taken as the next row's
// name, so it is counted for the ragged-row report instead. A ';' ends the matrix.
long surplus_on_line(TextCursor cursor) {
    long surplus = 0;
    for (int c = cursor.get(); c != -1 && !ends_row_line(c) && c != ';'; c = cursor.get())
        if (!is_space(c)) ++surplus;
    return surplus;
}

// How the residue loop treats each byte value: most are stored as they stand.
enum ResidueClass : unsigned char { kStore, kSkip, kLineEnd, kMatrixEnd, kGap };

std::array<unsigned char, 256> residue_classes(char gap) {
    std::array<unsigned char, 256> classes{};  // kStore
    for (const unsigned char c : {' ', '\t', '\v'}) classes[c] = kSkip;
    for (const unsigned char c : {'\r', '\n', '\f'}) classes[c] = kLineEnd;
    classes[static_cast<unsigned char>('_')] = kGap;
    if (gap != 0) classes[static_cast<unsigned char>(gap)] = kGap;
    // Set last: a ';' ends the matrix even when it was declared the gap character.
    classes[static_cast<unsigned char>(';')] = kMatrixEnd;
    return classes;
}

// Appends the residues of one row line to row, which holds l of them, until the line ends or
// the row holds nchar; returns the new length. Blanks, tabs and vertical tabs are passed over,
// the gap character and '_' stored as '-', and a ';' ends the process (the matrix ended early).
int read_residues(TextCursor &cursor, const std::array<unsigned char, 256> &classes, int nchar,
                  char *row, int l) {
    const std::string_view line = cursor.rest();
    size_t k = 0;
    while (k < line.size() && l < nchar) {
        const unsigned char c = static_cast<unsigned char>(line[k]);
        const unsigned char kind = classes[c];
        if (kind == kStore) {
            row[l++] = static_cast<char>(c);
            ++k;
            continue;
        }
        if (kind == kLineEnd) break;
        ++k;
        if (kind == kMatrixEnd) report_unexpected_end();
        if (kind == kGap) row[l++] = '-';
    }
    cursor.advance(k);
    return l;
}

void read_matrix(const char *path, MSA *msa, const Header &h, TextCursor &cursor) {
    std::vector<int> filled(static_cast<size_t>(h.ntax), 0);
    const std::array<unsigned char, 256> classes = residue_classes(h.gap);
    for (int block = 0; filled.back() < h.nchar; ++block) {
        for (int r = 0; r < h.ntax; ++r) {
            int l = filled[static_cast<size_t>(r)];
            const int before = l;
            const std::string_view token = read_name_token(cursor).substr(0, kNexusNameMax);
            if (block == 0) {
                copy_view(msa->name[r], kNexusNameMax + 1, token);
            } else if (token != msa->name[r]) {
                fatal_report(nullptr,
                             "\n ERROR336: NEXUS file has a taxon name problem: \n"
                             "\n           '%s' from first block vs. '%.*s' from block %d \n\n",
                             msa->name[r], static_cast<int>(token.size()), token.data(), block);
            }
            cursor.skip_space();
            l = read_residues(cursor, classes, h.nchar, msa->seq[r], l);
            msa->seq[r][l] = '\0';
            if (l == h.nchar && before < h.nchar) {
                const long surplus = surplus_on_line(cursor);
                if (surplus > 0)
                    report_row_length(path, static_cast<size_t>(r) + 1,
                                      static_cast<size_t>(l + surplus),
                                      static_cast<size_t>(h.nchar));
            }
            filled[static_cast<size_t>(r)] = l;
        }
    }
    for (int r = 0; r < h.ntax; ++r)
        if (filled[static_cast<size_t>(r)] != h.nchar)
            report_row_length(path, static_cast<size_t>(r) + 1,
                              static_cast<size_t>(filled[static_cast<size_t>(r)]),
                              static_cast<size_t>(h.nchar));
}

}  // namespace
}  // namespace msakit

extern "C" void readnex(const char *path, MSA *msa) {
    msakit::without_exceptions("readnex", [&] {
        msakit::FileText text;
        msakit::load_nexus_text(path, &text);
        const msakit::Header h = msakit::read_header(path, text);
        msa->maxseqnum = h.ntax;
        msa->maxseqlen = h.nchar;
        MSAalloc(msa, h.ntax, h.nchar, msakit::kNexusNameCapacity);
        const char *all = text.data();
        msakit::TextCursor cursor(h.matrix, text.size() - static_cast<size_t>(h.matrix - all));
        msakit::read_matrix(path, msa, h, cursor);
        msa->seqnum = msa->maxseqnum;
        msa->seqlen = msa->maxseqlen;
    });
}
