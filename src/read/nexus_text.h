// The NEXUS readers' view of a file: its bytes without bracket comments, cut at a byte 255 or a
// NUL, lower-cased, ready for keyword search, with the places of its quoted words; and the
// NEXUS name token. Shared by readnex and readnexd.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "read/text.h"

namespace msakit {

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
// comments are dropped.
void take_nexus_text(FileText &loaded, NexusText *text);

// The first occurrence of word in [from, to) that does not stand inside a quoted word, or null.
const char *find_keyword(const NexusText &text, const char *from, const char *to, const char *word);
// The same up to the end of the text.
const char *find_keyword(const NexusText &text, const char *from, const char *word);

// Where the block whose keywords begin at `from` ends: its 'end;' or 'endblock;' (both close a
// block), or null when neither follows.
const char *find_block_end(const NexusText &text, const char *from);

// text as a report shows it: every whitespace byte a blank, every other control byte '?'.
std::string printable(std::string_view text);

// The blocks the text opens, for a report that the wanted block is missing: each 'begin'
// statement as written ("'begin taxa;', 'begin trees;'"), or "no 'begin' statement".
std::string list_blocks(const NexusText &text);

// The name token at the start of rest, and in *consumed the bytes it takes. A token that opens
// with a quote closed on the same line is the text inside the quotes, a doubled quote made
// one: that text is written to quoted (capacity bytes, cut to fit) and the view shows it. Any
// other token runs to the next whitespace or ';', and the view is the token in rest itself.
inline std::string_view take_plain_name(std::string_view rest, size_t *consumed) {
    size_t length = 0;
    while (length < rest.size() && !is_space(static_cast<unsigned char>(rest[length])) &&
           rest[length] != ';')
        ++length;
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

// Whether a later block's name token names the same taxon as a stored name: equal, with '_'
// and blank counted as the same character (an unquoted '_' is a blank in NEXUS).
inline bool is_nexus_blank(char c) { return c == '_' || c == ' '; }
inline bool same_nexus_name(std::string_view stored, std::string_view token) {
    if (stored.size() != token.size()) return false;
    for (size_t k = 0; k < stored.size(); ++k)
        if (stored[k] != token[k] && !(is_nexus_blank(stored[k]) && is_nexus_blank(token[k])))
            return false;
    return true;
}

}  // namespace msakit
