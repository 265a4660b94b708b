// Loading a NEXUS file for the keyword-driven readers: comments dropped in place, quoted words
// kept whole and noted, the text cut at a byte 255, its ASCII letters lower-cased; keyword
// search that passes over quoted words, and the NEXUS name token.
#include "read/nexus_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "read/byte_scan.h"
#include "read/readers.h"
#include "records/fatal.h"

namespace msakit {

void report_no_nexus_text_memory() {
    fatal_report(kPerror,
                 "\n ERROR74: could not allocate memory in for filestr in function readnex(). "
                 "\n\n");
}

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The offset of the quote that closes the quoted word opening at bytes[open], or kNone when a
// line end (or the end of the bytes) comes first. A doubled quote inside stands for one quote.
size_t closing_quote(const char *bytes, size_t open, size_t size) {
    const char quote = bytes[open];
    size_t at = open + 1;
    for (;;) {
        const void *found = std::memchr(bytes + at, quote, size - at);
        const size_t close =
            found != nullptr ? static_cast<size_t>(static_cast<const char *>(found) - bytes) : size;
        if (std::memchr(bytes + at, '\n', close - at) != nullptr ||
            std::memchr(bytes + at, '\r', close - at) != nullptr || found == nullptr)
            return kNone;
        if (close + 1 < size && bytes[close + 1] == quote) {
            at = close + 2;
            continue;
        }
        return close;
    }
}

size_t line_end(const char *bytes, size_t from, size_t size) {
    size_t end = size;
    for (const char c : {'\n', '\r'})
        if (const void *p = std::memchr(bytes + from, c, end - from); p != nullptr)
            end = static_cast<size_t>(static_cast<const char *>(p) - bytes);
    return end;
}

// Drops every '[' ... ']' comment in place, keeps quoted words whole, notes where those stand
// in the kept text, and returns the length kept. Comments do not nest: the first ']' closes
// one, and a comment never closed drops the rest. A byte 255 ends the text where it stands,
// also inside a comment. A quote that its line does not close is an ordinary byte, and so is
// every later quote of its kind on that line. Text is moved down with memmove only once a
// comment has been dropped, so a file without comments is not copied at all.
size_t drop_comments(char *bytes, size_t size, std::vector<QuotedSpan> *quoted) {
    if (const void *stop = std::memchr(bytes, 0xff, size); stop != nullptr)
        size = static_cast<size_t>(static_cast<const char *>(stop) - bytes);
    // The next '[', '\'' and '"' at or after the reading position, found again once passed.
    static constexpr std::array<char, 3> kSpecial = {'[', '\'', '"'};
    std::array<size_t, 3> next = {0, 0, 0};
    std::array<size_t, 3> plain_until = {0, 0, 0};  // quotes before this are ordinary bytes
    bool stale[3] = {true, true, true};
    size_t kept = 0;
    size_t at = 0;
    auto keep = [&](size_t run) {
        if (kept != at) std::memmove(bytes + kept, bytes + at, run);
        kept += run;
        at += run;
    };
    while (at < size) {
        size_t nearest = size;
        size_t which = 0;
        for (size_t k = 0; k < kSpecial.size(); ++k) {
            if (stale[k] || next[k] < at) {
                const void *p = std::memchr(bytes + at, kSpecial[k], size - at);
                next[k] =
                    p != nullptr ? static_cast<size_t>(static_cast<const char *>(p) - bytes) : size;
                stale[k] = false;
            }
            if (next[k] < nearest) {
                nearest = next[k];
                which = k;
            }
        }
        keep(nearest - at);
        if (at == size) break;
        if (which == 0) {  // a comment
            const void *close = std::memchr(bytes + at, ']', size - at);
            if (close == nullptr) break;
            at = static_cast<size_t>(static_cast<const char *>(close) - bytes) + 1;
            continue;
        }
        const size_t close = at < plain_until[which] ? kNone : closing_quote(bytes, at, size);
        if (close == kNone) {
            if (at >= plain_until[which]) plain_until[which] = line_end(bytes, at, size);
            keep(1);
            continue;
        }
        const size_t begin = kept;
        keep(close + 1 - at);
        quoted->push_back({begin, kept});
    }
    return kept;
}

// Lower-cases the ASCII letters of the bytes, as the host's strtolower does (other bytes stay).
// Eight bytes at a time: a word is written back only when it holds an upper-case letter, so the
// pages of a mapped file in lower case stay shared with the page cache instead of being copied.
void lower_case_ascii(char *bytes, size_t size) {
    constexpr uint64_t kHigh = 0x80 * kEveryByte;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = load_word(bytes + at);
        // Per byte, on its low seven bits: the high bit of the first sum is set from 'A' up, of
        // the second above 'Z'; bytes from 0x80 up are no letters.
        const uint64_t low = word & ~kHigh;
        const uint64_t from_a = low + (0x80 - 'A') * kEveryByte;
        const uint64_t above_z = low + (0x7f - 'Z') * kEveryByte;
        const uint64_t upper = (from_a ^ above_z) & ~word & kHigh;
        if (upper == 0) continue;
        word |= upper >> 2;  // 0x80 >> 2 is the case bit 0x20
        std::memcpy(bytes + at, &word, 8);
    }
    for (; at < size; ++at) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c >= 'A' && c <= 'Z') bytes[at] = static_cast<char>(c - 'A' + 'a');
    }
}

bool in_quoted_span(const NexusText &text, size_t offset, size_t *span_end) {
    const auto &spans = text.quoted;
    auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                               [](size_t o, const QuotedSpan &s) { return o < s.begin; });
    if (it == spans.begin()) return false;
    --it;
    if (offset >= it->end) return false;
    *span_end = it->end;
    return true;
}

}  // namespace

void take_nexus_text(FileText &loaded, NexusText *text) {
    FileText &file = text->text;
    file = std::move(loaded);
    char *bytes = file.edit_data();
    const size_t kept = drop_comments(bytes, file.size(), &text->quoted);
    // Every later step searches the text as a C string, so a NUL byte ends it too.
    file.truncate(strnlen(bytes, kept));
    while (!text->quoted.empty() && text->quoted.back().end > file.size()) text->quoted.pop_back();
    if (file.size() == 0)
        fatal_report(nullptr, "\n ERROR332: NEXUS file does not contain data \n\n");
    lower_case_ascii(bytes, file.size());
}

const char *find_keyword(const NexusText &text, const char *from, const char *to,
                         const char *word) {
    const char *base = text.text.data();
    const size_t length = std::strlen(word);
    const char *end = base + text.text.size();
    while (from < to) {
        // The text is NUL-terminated (and holds no NUL), so a search to its end is a strstr,
        // the fastest search the C library has for a long text.
        const char *hit = to == end ? std::strstr(from, word)
                                    : static_cast<const char *>(memmem(
                                          from, static_cast<size_t>(to - from), word, length));
        if (hit == nullptr) return nullptr;
        size_t span_end = 0;
        if (text.quoted.empty() ||
            !in_quoted_span(text, static_cast<size_t>(hit - base), &span_end))
            return hit;
        from = base + span_end;
    }
    return nullptr;
}

const char *find_keyword(const NexusText &text, const char *from, const char *word) {
    return find_keyword(text, from, text.text.data() + text.text.size(), word);
}

const char *find_block_end(const NexusText &text, const char *from) {
    const char *end = text.text.data() + text.text.size();
    for (const char *at = find_keyword(text, from, "end"); at != nullptr;
         at = find_keyword(text, at + 3, "end")) {
        const std::string_view after(at + 3, static_cast<size_t>(end - at - 3));
        if (after.starts_with(";") || after.starts_with("block;")) return at;
    }
    return nullptr;
}

std::string printable(std::string_view text) {
    std::string shown(text);
    for (char &c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_space(byte))
            c = ' ';
        else if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return shown;
}

std::string list_blocks(const NexusText &text) {
    constexpr int kShown = 8;      // a report names this many blocks at most
    constexpr size_t kWidth = 40;  // and this much of each 'begin' statement
    const char *end = text.text.data() + text.text.size();
    std::string list;
    int count = 0;
    for (const char *at = find_keyword(text, text.text.data(), "begin"); at != nullptr;
         at = find_keyword(text, at + 5, "begin")) {
        if (++count > kShown) {
            list += ", ...";
            break;
        }
        const void *semicolon = std::memchr(at, ';', static_cast<size_t>(end - at));
        size_t length = semicolon != nullptr
                            ? static_cast<size_t>(static_cast<const char *>(semicolon) - at) + 1
                            : static_cast<size_t>(end - at);
        length = std::min(length, kWidth);
        if (!list.empty()) list += ", ";
        list += '\'' + printable(std::string_view(at, length)) + '\'';
    }
    return list.empty() ? "no 'begin' statement" : list;
}

std::string_view take_quoted_name(std::string_view rest, char *quoted, size_t capacity,
                                  size_t *consumed) {
    const size_t close = closing_quote(rest.data(), 0, rest.size());
    // A quote its line does not close is an ordinary character of an unquoted token.
    if (close == kNone) return take_plain_name(rest, consumed);
    size_t stored = 0;
    for (size_t k = 1; k < close; ++k) {
        if (stored + 1 < capacity) quoted[stored++] = rest[k];
        if (rest[k] == rest[0]) ++k;  // the second quote of a doubled pair
    }
    quoted[stored] = '\0';
    *consumed = close + 1;
    return {quoted, stored};
}

}  // namespace msakit
