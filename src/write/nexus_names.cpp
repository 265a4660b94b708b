// Quoting NEXUS names for the writers, and the name field that fits the longest of them.
#include "write/nexus_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace msakit {

namespace {

// Filled at compile time and indexed by byte value, so a name costs one lookup per byte. Entries
// from 0x80 up stay false: such bytes alone never cause quoting.
struct QuoteTable {
    bool needs[256];
    constexpr QuoteTable() : needs() {
        for (int c = 0; c <= ' '; ++c) needs[c] = true;
        needs[0x7f] = true;
        for (unsigned char c : std::string_view("()[]{}/\\,;:=*'\"`+-<>")) needs[c] = true;
    }
};
constexpr QuoteTable kQuoteTable;

bool needs_quotes(const char *name, size_t length) {
    // Plain char may be signed, and a byte above 0x7f would then index the table negatively.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(name);
    return length == 0 ||
           std::any_of(bytes, bytes + length, [](unsigned char c) { return kQuoteTable.needs[c]; });
}

}  // namespace

// Must count exactly what put_nexus_word writes, since nexus_word allocates by it: a'b gives 3 + 2
// + 1 = 6, for 'a''b'.
size_t nexus_word_size(const char *name, size_t length) {
    if (!needs_quotes(name, length)) return length;
    return length + 2 + static_cast<size_t>(std::count(name, name + length, '\''));
}

// Writes no terminating NUL.
char *put_nexus_word(char *p, const char *name, size_t length) {
    if (!needs_quotes(name, length)) {
        std::memcpy(p, name, length);
        return p + length;
    }
    *p++ = '\'';
    for (size_t k = 0; k < length; ++k) {
        if (name[k] == '\'') *p++ = '\'';
        *p++ = name[k];
    }
    *p++ = '\'';
    return p;
}

std::string nexus_word(const char *name) {
    const size_t length = std::strlen(name);
    std::string word(nexus_word_size(name, length), '\0');
    put_nexus_word(word.data(), name, length);
    return word;
}

// `selected` needs an entry for each row; it is indexed unchecked.
NexusNames nexus_names(const MSA *msa, const std::vector<bool> &selected) {
    NexusNames names;
    names.words.resize(static_cast<size_t>(std::max(msa->seqnum, 0)));
    for (size_t i = 0; i < names.words.size(); ++i) {
        if (!selected[i]) continue;
        names.words[i] = nexus_word(msa->name[i]);
        // The field only grows, so writenexd's unsigned padding, field minus word size, cannot
        // wrap.
        names.field = std::max(names.field, names.words[i].size());
    }
    return names;
}

}  // namespace msakit
