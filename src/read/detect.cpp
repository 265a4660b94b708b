// Format detection: getmsa, which picks the reader from a file's first line, and the probes
// isnexdist and ismsf, which look for words in its line pieces (at most 254 characters each, as
// fgets with a limit of 255 takes them).
#include <climits>
#include <cstdio>
#include <cstring>

#include "msakit.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"

namespace msakit {
namespace {

// The first line of a file, and every piece a probe looks at, is read into 256 bytes with a
// limit of 255.
constexpr size_t kPieceBytes = 256;
constexpr size_t kPieceLimit = 255;

[[noreturn]] void report_not_found(const char *path) {
    fatal_report(kPerror, "\n ERROR5: file \"%s\" not found. \n\n", path);
}

// The number of the first piece that holds `word` and, when given, `also` (after lower-casing
// the piece when asked); 0 when none does. A match in piece 0 also gives 0.
// Piece numbers past what an int holds (files of more than 2 GiB) are given as INT_MAX.
int first_piece_with(const char *path, const char *function, bool lower_case, const char *word,
                     const char *also) {
    FileText file;
    if (!file.load(path, function)) report_not_found(path);
    TextCursor cursor(file);
    char piece[kPieceBytes];
    for (size_t k = 0; cursor.read_piece(piece, kPieceLimit); ++k) {
        if (lower_case) strtolower(piece);
        if (std::strstr(piece, word) != nullptr && (also == nullptr || std::strstr(piece, also)))
            return k > INT_MAX ? INT_MAX : static_cast<int>(k);
    }
    return 0;
}

}  // namespace
}  // namespace msakit

extern "C" {

MSA *getmsa(const char *path) {
    // The record is released if the reader's fatal report unwinds instead of exiting (fuzz
    // builds); the caller owns it once getmsa returns.
    struct RecordGuard {
        MSA *msa;
        ~RecordGuard() { MSAdestroy(&msa); }
    } guard{MSAinit()};
    MSA *msa = guard.msa;
    char first[msakit::kPieceBytes];
    {
        // Only the bytes the first line can take are read here; the reader loads the file.
        msakit::FileText head;
        if (!head.load_head(path, msakit::kPieceLimit - 1, "getmsa"))
            msakit::report_not_found(path);
        msakit::TextCursor cursor(head);
        cursor.read_piece(first, msakit::kPieceLimit);
    }
    // The tests in this order; only whether sscanf stores its values matters, not the values.
    int value = 0;
    if (first[0] == '>') {
        reada2m(path, msa);
    } else if (std::strncmp(first, "CLUSTAL", 7) == 0) {
        readaln(path, msa);
    } else if (std::strncmp(first, "#NEXUS", 6) == 0) {
        if (isnexdist(path) != 0)
            readnexd(path, msa);
        else
            readnex(path, msa);
    } else if (std::sscanf(first, "%*d %d", &value) == 1) {
        readphylip(path, msa);
    } else if (std::sscanf(first, "%d", &value) == 1) {
        msa->isdist = 1;
        readphylipd(path, msa);
    } else if (std::strncmp(first, "!!AA_MULTIPLE_ALIGNMENT", 23) == 0 || ismsf(path) != 0) {
        readmsf(path, msa);
    } else {
        msakit::fatal_report(nullptr,
                             "\n ERROR6: file does not seem to be A2M, CLUSTAL, NEXUS, PHYLIP, or "
                             "MSF format. \n\n");
    }
    guard.msa = nullptr;
    return msa;
}

int isnexdist(const char *path) {
    return msakit::first_piece_with(path, "isnexdist", /*lower_case=*/true, "begin", "distances");
}

int ismsf(const char *path) {
    return msakit::first_piece_with(path, "ismsf", /*lower_case=*/false, "MSF:", nullptr);
}

}  // extern "C"
