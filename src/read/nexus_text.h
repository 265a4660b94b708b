// The NEXUS readers' view of a file: its bytes without bracket comments, cut at a byte 255 or a
// NUL, with the places of its quoted words, searched for keywords in any case; and the NEXUS
// name token. Shared by readnex and readnexd, which hand out names and residues lower-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "read/text.h"

namespace msakit {

// The instructions of the AVX-512 builds of the NEXUS scans (x86 only), and whether the scans
// take them: this CPU has them (asked once) and they are allowed.
#define MSAKIT_NEXUS_AVX512 "avx512f,avx512bw,avx512vbmi2,bmi,popcnt"
bool have_nexus_avx512();
// Lets the tests run the portable scans on a CPU that has AVX-512 too (allowed by default);
// set it between reads, not during one.
void allow_nexus_avx512(bool allowed);

// Name capacity of the records both NEXUS readers fill.
inline constexpr int kNexusNameCapacity = 128;

// A quoted word ('...' or "...") of the loaded text: its offsets, quotes included.
struct QuotedSpan {
    size_t begin;
    size_t end;  // one past the closing quote
};

// The loaded text and where its quoted words stand, in order, so that a keyword inside a
// quoted taxon name ('begin data', 'end;') is not taken for the keyword itself.
struct NexusText {
    FileText text;
    std::vector<QuotedSpan> quoted;
};

// Takes over a loaded file's text and makes it the text above. A quote opens a quoted word only
// when the same quote closes it on the same line; inside one a '[' is not a comment and a
// doubled quote stands for one quote. Ends the process with ERROR332 when nothing is left once
// comments are dropped. The text keeps its case: it is not rewritten, so the pages of a mapped
// file stay shared with the page cache (only dropped comments move bytes).
void take_nexus_text(FileText &loaded, NexusText *text);

// NEXUS is case-insensitive: the readers see every ASCII letter in lower case (other bytes as
// they stand), in keywords, names, residues and the text their reports quote.
inline char fold_case(char c) {
    return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c + ('a' - 'A')) : c;
}
// The bytes [from, from + n) lower-cased into to (which may be from).
void copy_folded(char *to, const char *from, size_t n);
inline std::string folded(std::string_view text) {
    std::string copy(text);
    copy_folded(copy.data(), copy.data(), copy.size());
    return copy;
}

// The first occurrence of word (lower case) in [from, to), in any case, that does not stand
// inside a quoted word, or null.
const char *find_keyword(const NexusText &text, const char *from, const char *to, const char *word);
// The same up to the end of the text.
const char *find_keyword(const NexusText &text, const char *from, const char *word);

// Where the block whose keywords begin at `from` ends: its 'end;' or 'endblock;' (both close a
// block), or null when neither follows.
const char *find_block_end(const NexusText &text, const char *from);

// Whether find_block_end would find a block's end from `from`, without crossing the text from
// there: the text is searched from its end.
bool block_end_follows(const NexusText &text, const char *from);

// What follows a keyword found at `at` (key_length bytes), as getvalc and getvals take a value:
// any mix of whitespace and sep passed over, never past the text's terminating NUL.
const char *value_after_keyword(const char *at, size_t key_length, char sep);
// The graphic character there, lower-cased, or 0 (getvalc).
char char_after_keyword(const char *at, size_t key_length, char sep);

// text as a report shows it: lower-cased, every whitespace byte a blank, every other control
// byte '?'.
std::string printable(std::string_view text);

// The blocks the text opens, for a report that the wanted block is missing: each 'begin'
// statement as written ("'begin taxa;', 'begin trees;'"), or "no 'begin' statement".
std::string list_blocks(const NexusText &text);

// The first byte in [p, end) that is whitespace or ';', or end; and the first that is no
// whitespace, or end. Row lines hold a name and blanks between residue groups: both are scanned
// 16 bytes at a time.
const char *nexus_token_end(const char *p, const char *end);
const char *skip_nexus_space(const char *p, const char *end);

// The name token at the start of rest, and in *consumed the bytes it takes. A token that opens
// with a quote closed on the same line is the text inside the quotes, a doubled quote made
// one: that text is written to quoted (capacity bytes, cut to fit) and the view shows it. Any
// other token runs to the next whitespace or ';', and the view is the token in rest itself.
inline std::string_view take_plain_name(std::string_view rest, size_t *consumed) {
    const char *begin = rest.data();
    const auto length = static_cast<size_t>(nexus_token_end(begin, begin + rest.size()) - begin);
    *consumed = length;
    return rest.substr(0, length);
}
std::string_view take_quoted_name(std::string_view rest, char *quoted, size_t capacity,
                                  size_t *consumed);
inline std::string_view take_nexus_name(std::string_view rest, char *quoted, size_t capacity,
                                        size_t *consumed) {
    if (!rest.empty() && (rest[0] == '\'' || rest[0] == '"'))
        return take_quoted_name(rest, quoted, capacity, consumed);
    return take_plain_name(rest, consumed);
}

// Whether the n bytes at a and b are equal: inline, 8 bytes at a time, for the short strings
// compared on every row line of an interleaved matrix (a call to memcmp costs more).
inline bool same_bytes(const char *a, const char *b, size_t n) {
    size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) return false;
    }
    for (; at < n; ++at)
        if (a[at] != b[at]) return false;
    return true;
}

// Whether a later block's name token names the same taxon as a stored (lower-cased) name: equal
// in any case, with '_' and blank counted as the same character (an unquoted '_' is a blank in
// NEXUS).
inline bool is_nexus_blank(char c) { return c == '_' || c == ' '; }
inline bool same_nexus_name(std::string_view stored, std::string_view token) {
    if (stored.size() != token.size()) return false;
    // Most files repeat the names as the first block has them.
    if (same_bytes(stored.data(), token.data(), stored.size())) return true;
    for (size_t k = 0; k < stored.size(); ++k) {
        const char t = fold_case(token[k]);
        if (stored[k] != t && !(is_nexus_blank(stored[k]) && is_nexus_blank(t))) return false;
    }
    return true;
}

}  // namespace msakit
