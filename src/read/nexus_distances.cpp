// readnexd: the DISTANCES block of a NEXUS file, found by keyword search in the lower-cased text
// without comments, its layout taken from the block's "triangle" and "nodiagonal"
// declarations; nexus_dist reads the rows of its matrix, one name and the row's values each.
#include <cstring>
#include <memory>
#include <string_view>

#include "msakit.h"
#include "read/nexus_text.h"
#include "read/phylip_distances.h"
#include "read/readers.h"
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

// A row's name: a quoted name is the text inside its quotes, any other token the bytes up to
// whitespace or the ';' that ends the matrix; cut to the name storage (128 characters), the
// whole token consumed. Empty when no name is left.
void read_row_name(TextCursor &cursor, char *name) {
    size_t consumed = 0;
    const std::string_view token =
        take_nexus_name(cursor.rest(), name, kNexusNameCapacity + 1, &consumed);
    // A quoted name is already in place; an unquoted one is still a view of the text.
    if (token.data() != name) copy_view(name, kNexusNameCapacity + 1, token);
    cursor.advance(consumed);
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

}  // extern "C"

void msakit::read_nexus_distances_text(FileText &loaded, const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readnexd", [&] {
        NexusText text;
        take_nexus_text(loaded, &text);
        char *all = text.text.edit_data();
        const char *end = all + text.text.size();
        // ntax may stand anywhere before, normally in the TAXA block.
        const char *ntax_at = find_keyword(text, all, "ntax");
        char *after = nullptr;
        const int ntax =
            ntax_at != nullptr ? getvali(const_cast<char *>(ntax_at), "ntax", '=', &after) : 0;
        if (after == ntax_at)
            fatal_report(nullptr, "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n");
        const char *block = find_keyword(text, all, "begin distances");
        if (block == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR333: NEXUS file does not contain a valid distances block: "
                         "\n           no 'begin distances;'' \n\n"
                         " ERROR151: NEXUS file \"%s\" holds %s \n\n",
                         path, list_blocks(text).c_str());
        }
        // The block's declarations stand before its "matrix": "format", "triangle" and
        // "nodiagonal" are looked for there only, so that a later block's declarations never
        // decide how this block's matrix is read.
        const char *matrix = find_keyword(text, block, "matrix");
        const char *declarations_end = matrix != nullptr ? matrix : end;
        const char *format = find_keyword(text, block, declarations_end, "format");
        if (format == nullptr) {
            fatal_report(nullptr,
                         "\n ERROR334: NEXUS file does not contain a valid 'format' declaration "
                         "\n\n");
        }
        const char *format_text = format + std::strlen("format");
        // Without a TRIANGLE declaration the matrix is lower-triangular, the NEXUS default.
        const char *triangle = find_keyword(text, format_text, declarations_end, "triangle");
        const bool diagonal =
            find_keyword(text, format_text, declarations_end, "nodiagonal") == nullptr;
        if (matrix == nullptr)
            fatal_report(nullptr, "\n ERROR337: NEXUS file has no \"matrix\" data \n\n");
        // The matrix text runs to the ';' that ends the matrix statement, that ';' included (it
        // may stand right behind the last value). Names and values are never taken from what
        // follows, so a row missing from the matrix is reported instead of being named "end".
        char *matrix_text = const_cast<char *>(matrix) + std::strlen("matrix");
        const char *statement_end = find_keyword(text, matrix_text, ";");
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
        if (triangle == nullptr) {
            nexus_dist(msa, matrix_text, matrix_length, layout_of("lower", diagonal));
        } else {
            char *triangle_at = const_cast<char *>(triangle);
            char *word = getvals(triangle_at, "triangle", '=', nullptr);
            // The word is released also when a fatal report unwinds (fuzz builds); when no word
            // follows, getvals gave its own argument back and there is nothing to release.
            const std::unique_ptr<char, void (*)(char *)> owned(
                word != triangle_at ? word : nullptr, [](char *p) { MyFree(p); });
            nexus_dist(msa, matrix_text, matrix_length, layout_of(word, diagonal));
        }
        msa->seqnum = msa->maxseqnum;
        msa->seqlen = msa->maxseqlen;
    });
}

extern "C" void readnexd(const char *path, MSA *msa) {
    using namespace msakit;
    without_exceptions("readnexd", [&] {
        load_and_read(path, msa, kNexusDistancesLoading, OpenFailure::kNotFound15,
                      read_nexus_distances_text);
    });
}
