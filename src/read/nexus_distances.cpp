// readnexd: the DISTANCES block of a NEXUS file, found by keyword search in the lower-cased text
// without comments, its layout taken from the block's "triangle" and "nodiagonal"
// declarations; nexus_dist reads the rows of its matrix, one name and the row's values each.
#include <cstring>
#include <memory>
#include <string_view>

#include "msakit.h"
#include "read/nexus_text.h"
#include "read/phylip_distances.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"

namespace msakit {
namespace {

// The layout code for the triangle word ("lower;", "upper", "both" ...): only its start counts.
int layout_of(std::string_view word, bool diagonal) {
    if (word.starts_with("both")) return MSA_DIST_SQUARE;
    if (word.starts_with("upper")) return diagonal ? MSA_DIST_UPPER_DIAGONAL : MSA_DIST_UPPER;
    if (word.starts_with("lower")) return diagonal ? MSA_DIST_LOWER_DIAGONAL : MSA_DIST_LOWER;
    return MSA_DIST_UNRECOGNISED;
}

bool ends_name(int c) { return is_space(c) || c == ';'; }

// A row's name: the bytes up to whitespace or the ';' that ends the matrix, cut to the name
// storage (128 characters); the whole token is consumed. Empty when no name is left.
void read_row_name(TextCursor &cursor, char *name) {
    const std::string_view rest = cursor.rest();
    size_t length = 0;
    while (length < rest.size() && !ends_name(static_cast<unsigned char>(rest[length]))) ++length;
    cursor.advance(length);
    copy_view(name, kNexusNameCapacity + 1, rest.substr(0, length));
}

}  // namespace
}  // namespace msakit

extern "C" {

void nexus_dist(MSA *msa, char *text, int len, int format) {
    using namespace msakit;
    TextCursor cursor(text, bounded_length(text, len));
    cursor.skip_space();
    read_distance_rows(msa, cursor, format, read_row_name);
}

void readnexd(const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readnexd", [&] {
        FileText text;
        load_nexus_text(path, &text);
        char *all = text.edit_data();
        const char *end = all + text.size();
        // ntax may stand anywhere before, normally in the TAXA block.
        char *after = nullptr;
        const int ntax = getvali(all, "ntax", '=', &after);
        if (after == all)
            fatal_report(nullptr, "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n");
        const char *block = std::strstr(all, "begin distances");
        if (block == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR333: NEXUS file does not contain a valid distances block: "
                         "\n           no 'begin distances;'' \n\n");
        }
        // The block's declarations stand before its "matrix": "format", "triangle" and
        // "nodiagonal" are looked for there only, so that a later block's declarations never
        // decide how this block's matrix is read.
        const char *matrix = std::strstr(block, "matrix");
        const char *declarations_end = matrix != nullptr ? matrix : end;
        const char *format = find_between(block, declarations_end, "format");
        if (format == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR334: NEXUS file does not contain a valid 'format' declaration "
                         "\n\n");
        }
        const char *format_text = format + std::strlen("format");
        const char *triangle = find_between(format_text, declarations_end, "triangle");
        if (triangle == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR336: NEXUS file does not specify format of distance matrix: no "
                         "'triangle' declaration \n\n");
        }
        const bool diagonal = find_between(format_text, declarations_end, "nodiagonal") == nullptr;
        if (matrix == nullptr)
            fatal_report(nullptr, "\n ERROR337: NEXUS file has no \"matrix\" data \n\n");
        // The matrix text runs to the ';' that ends the matrix statement, that ';' included (it
        // may stand right behind the last value). Names and values are never taken from what
        // follows, so a row missing from the matrix is reported instead of being named "end".
        char *matrix_text = const_cast<char *>(matrix) + std::strlen("matrix");
        const char *statement_end = std::strchr(matrix_text, ';');
        const char *matrix_end = statement_end != nullptr ? statement_end + 1 : end;
        const int matrix_length =
            count_to_int(static_cast<size_t>(matrix_end - matrix_text), "readnexd");
        // Refused before any storage is made: every taxon needs a name in the matrix.
        if (ntax < 0 || ntax > matrix_length) {
            fatal_report(nullptr,
                         "\n ERROR87: NEXUS file \"%s\" declares NTAX=%d, expected 0 to %d for a "
                         "distance matrix of that length \n\n",
                         path, ntax, matrix_length);
        }
        msa->maxseqnum = ntax;
        msa->maxseqlen = 0;
        msa->isdist = 1;
        MSAalloc(msa, ntax, 0, kNexusNameCapacity);
        DISTalloc(msa);
        char *triangle_at = const_cast<char *>(triangle);
        char *word = getvals(triangle_at, "triangle", '=', nullptr);
        // The word is released also when a fatal report unwinds (fuzz builds); when no word
        // follows, getvals gave its own argument back and there is nothing to release.
        const std::unique_ptr<char, void (*)(char *)> owned(word != triangle_at ? word : nullptr,
                                                            [](char *p) { MyFree(p); });
        nexus_dist(msa, matrix_text, matrix_length, layout_of(word, diagonal));
        msa->seqnum = msa->maxseqnum;
        msa->seqlen = msa->maxseqlen;
    });
}

}  // extern "C"
