// The opening steps, names as one word and rows padded to the window, for the MSF, Stockholm
// and aligned FASTA writers.
#include "write/aligned_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace msakit {

// The start is checked before the output is opened, so a bad start is reported without opening a
// file. Lengths are measured before the marking, which reads them.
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

// Returns 0 when no row is selected. The marks must be those the writer later selects rows with,
// or the name field may not fit.
size_t longest_written_name(const MSA *msa, const int *marks) {
    size_t width = 0;
    for (int j = 0; j < msa->seqnum; ++j) {
        if (!row_is_written(msa, j, marks)) continue;
        const size_t length = std::strlen(msa->name[j]);
        if (length > width) width = length;
    }
    return width;
}

std::string one_word_name(const char *name) {
    std::string word = name;
    // The cast matters: isspace is undefined for negative values, which bytes above 127 have where
    // char is signed.
    for (char &c : word) c = std::isspace(static_cast<unsigned char>(c)) ? '_' : c;
    return word;
}

void put_one_word_name(OutputFile &out, const char *name, size_t width) {
    const std::string word = one_word_name(name);
    // Reserves the larger of name and field: "a b" with width 5 becomes "a_b" and two blanks,
    // while a longer name takes its own length.
    char *p = out.room(std::max(word.size(), width));
    std::memcpy(p, word.data(), word.size());
    if (word.size() < width) std::memset(p + word.size(), ' ', width - word.size());
    out.commit(p + std::max(word.size(), width));
}

void copy_dashes_as_dots(char *to, const char *from, size_t count) {
    size_t k = 0;
    // For 19 characters this handles two words of 8 and leaves 3 to the loop below. Going through
    // memcpy allows any alignment.
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + k, sizeof word);
        word = dashes_as_dots(word);
        std::memcpy(to + k, &word, sizeof word);
    }
    for (; k < count; ++k) to[k] = from[k] == '-' ? '.' : from[k];
}

// Needs to >= from, as the padding count is cast to an unsigned size.
char *put_row_window_at(char *p, const char *text, long long length, long long from, long long to,
                        char gap) {
    // Clamped to lie between from and to. With from 5 and to 10, a length of 7 gives stop 7, so 2
    // characters and 3 gaps; a length of 3 gives stop 5, so 5 gaps and nothing read from the row.
    const long long stop = std::max(from, std::min(to, length));
    const size_t stored = static_cast<size_t>(stop - from);
    // Stored dashes are already the wanted gap here, so the characters can be copied unchanged.
    if (gap == '-') {
        if (stored > 0) std::memcpy(p, text + from, stored);
    } else if (gap == '.') {
        copy_dashes_as_dots(p, text + from, stored);
    } else {
        for (size_t k = 0; k < stored; ++k) p[k] = text[from + k] == '-' ? gap : text[from + k];
    }
    std::memset(p + stored, gap, static_cast<size_t>(to - stop));
    return p + (to - from);
}

}  // namespace msakit
