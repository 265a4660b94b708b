// The opening steps, names as one word and rows padded to the window, for the MSF, Stockholm
// and aligned FASTA writers.
#include "write/aligned_rows.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace msakit {

int open_aligned_output(OutputFile &out, char *path, MSA *msa, int start, int len, const char *base,
                        const char *extension, const char *function, std::vector<int> &lengths) {
    check_window_start(msa, start, function);
    open_output(out, path, base, extension, function, kAlignedOpenError);
    len = cut_window(msa, start, len);
    if (len < 0) len = 0;
    lengths = row_lengths(msa);
    mark_all_gap_rows(msa, start, len, msa->allgap, lengths);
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
    const size_t length = std::strlen(name);
    char *p = out.room(std::max(length, width));
    for (size_t k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        p[k] = std::isspace(c) ? '_' : static_cast<char>(c);
    }
    if (length < width) std::memset(p + length, ' ', width - length);
    out.commit(p + std::max(length, width));
}

char *put_row_window_at(char *p, const char *text, long long length, long long from, long long to,
                        char gap) {
    const long long stop = std::max(from, std::min(to, length));
    const size_t stored = static_cast<size_t>(stop - from);
    if (stored > 0) std::memcpy(p, text + from, stored);
    if (gap != '-') {
        for (size_t k = 0; k < stored; ++k) p[k] = p[k] == '-' ? gap : p[k];
    }
    std::memset(p + stored, gap, static_cast<size_t>(to - stop));
    return p + (to - from);
}

}  // namespace msakit
