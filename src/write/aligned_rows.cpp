// The opening steps, names as one word and rows padded to the window, for the MSF, Stockholm
// and aligned FASTA writers.
#include "write/aligned_rows.h"

#include <cctype>
#include <cstring>

namespace msakit {

int open_aligned_output(OutputFile &out, char *path, MSA *msa, int start, int len, const char *base,
                        const char *extension, const char *function) {
    check_window_start(msa, start, function);
    open_output(out, path, base, extension, function, kAlignedOpenError);
    len = cut_window(msa, start, len);
    if (len < 0) len = 0;
    mark_all_gap_rows(msa, start, len, msa->allgap);
    return len;
}

size_t longest_written_name(const MSA *msa, const int *marks) {
    size_t width = 0;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!row_is_written(msa, j, marks)) continue;
        const size_t length = std::strlen(msa->name[j]);
        if (length > width) width = length;
    }
    return width;
}

void put_one_word_name(OutputFile &out, const char *name, size_t width) {
    size_t length = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c) {
        out.put(std::isspace(*c) ? '_' : static_cast<char>(*c));
        ++length;
    }
    if (length < width) out.blanks(width - length);
}

void put_row_window(OutputFile &out, const char *text, long long length, long long from,
                    long long to, char gap) {
    long long k = from;
    for (; k < to && k < length; ++k) out.put(text[k] == '-' ? gap : text[k]);
    for (; k < to; ++k) out.put(gap);
}

}  // namespace msakit
