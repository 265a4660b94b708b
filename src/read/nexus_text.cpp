// Loading a NEXUS file for the keyword-driven readers: comments dropped in place, quoted words
// kept whole and noted, the text cut at a byte 255; keyword search in any case that passes over
// quoted words, and the NEXUS name token.
#include "read/nexus_text.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "read/byte_scan.h"
#include "read/readers.h"
#include "records/fatal.h"

namespace msakit {

namespace {
std::atomic<bool> nexus_avx512_allowed{true};
}  // namespace

bool have_nexus_avx512() {
#if defined(__SSE2__)
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("popcnt");
    }();
    return avx512 && nexus_avx512_allowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void allow_nexus_avx512(bool allowed) {
    nexus_avx512_allowed.store(allowed, std::memory_order_relaxed);
}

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

#if defined(__SSE2__)
// next_special with AVX-512: 64 bytes a step, the five compares giving a bit mask each. Returns
// where the 64-byte steps end: the byte found, or fewer than 64 bytes before end.
__attribute__((target(MSAKIT_NEXUS_AVX512))) const char *next_special_avx512(const char *p,
                                                                             const char *end) {
    for (; end - p >= 64; p += 64) {
        const __m512i bytes = _mm512_loadu_si512(p);
        const __mmask64 hits =
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('[')) |
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\'')) |
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')) |
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(0xff))) |
            _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512());
        if (hits != 0) return p + _tzcnt_u64(hits);
    }
    return p;
}
#endif

// The first byte at or after p (before end) that the comment pass must look at: '[', a quote,
// a byte 255 or a NUL, or end. One pass over the text finds all five, 32 bytes at a time (64
// with AVX-512).
const char *next_special(const char *p, const char *end) {
#if defined(__SSE2__)
    if (have_nexus_avx512()) {
        p = next_special_avx512(p, end);
        if (end - p >= 64) return p;
    }
    const __m128i open = _mm_set1_epi8('[');
    const __m128i single = _mm_set1_epi8('\'');
    const __m128i double_quote = _mm_set1_epi8('"');
    const __m128i stop = _mm_set1_epi8(static_cast<char>(0xff));
    const __m128i zero = _mm_setzero_si128();
    auto hits = [&](const char *at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i quotes =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, single), _mm_cmpeq_epi8(bytes, double_quote));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, stop), _mm_cmpeq_epi8(bytes, zero));
        return _mm_or_si128(_mm_or_si128(quotes, ends), _mm_cmpeq_epi8(bytes, open));
    };
    for (; end - p >= 32; p += 32) {
        const __m128i low = hits(p);
        const __m128i high = hits(p + 16);
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(low)) |
                          static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
        return p + __builtin_ctz(bits);
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '[' || c == '\'' || c == '"' || c == 0xff || c == 0) return p;
    }
    return end;
}

bool holds(const char *bytes, size_t from, size_t to, unsigned char c) {
    return std::memchr(bytes + from, c, to - from) != nullptr;
}

// Drops every '[' ... ']' comment in place, keeps quoted words whole, notes where those stand
// in the kept text, and returns the length kept. Comments do not nest: the first ']' closes
// one, and a comment never closed drops the rest. A byte 255 ends the text where it stands,
// also inside a comment or a quoted word; so does a NUL outside comments (every later step reads
// the text as a C string), also inside a quoted word, which is then not noted. A quote that its
// line does not close is an ordinary byte, and so is every later quote of its kind on that line.
// Text is moved down with memmove only once a comment has been dropped, so a file without
// comments is not copied at all.
size_t drop_comments(FileText &file, std::vector<QuotedSpan> *quoted) {
    const char *const bytes = file.data();
    const size_t size = file.size();
    std::array<size_t, 2> plain_until = {0, 0};  // quotes ('\'', '"') before this are ordinary
    size_t kept = 0;
    size_t at = 0;
    // The text is asked for as rewritten only once a comment has been dropped: an untouched
    // mapped text can still give its pages back as it is read.
    char *moved = nullptr;
    auto keep = [&](size_t run) {
        if (kept != at) {
            if (moved == nullptr) moved = file.edit_data();
            std::memmove(moved + kept, moved + at, run);
        }
        kept += run;
        at += run;
    };
    while (at < size) {
        keep(static_cast<size_t>(next_special(bytes + at, bytes + size) - (bytes + at)));
        if (at == size) break;
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c == 0xff || c == 0) break;
        if (c == '[') {
            const void *close = std::memchr(bytes + at, ']', size - at);
            if (close == nullptr) break;
            const auto after = static_cast<size_t>(static_cast<const char *>(close) - bytes) + 1;
            if (holds(bytes, at, after, 0xff)) break;
            at = after;
            continue;
        }
        const size_t which = c == '"' ? 1 : 0;
        size_t close = at < plain_until[which] ? kNone : closing_quote(bytes, at, size);
        // A byte 255 before the closing quote ends the text, so the quote does not close there.
        if (close != kNone && holds(bytes, at, close, 0xff)) close = kNone;
        if (close == kNone) {
            if (at >= plain_until[which]) plain_until[which] = line_end(bytes, at, size);
            keep(1);
            continue;
        }
        const size_t begin = kept;
        if (const void *nul = std::memchr(bytes + at, 0, close + 1 - at); nul != nullptr) {
            keep(static_cast<size_t>(static_cast<const char *>(nul) - (bytes + at)));
            break;
        }
        keep(close + 1 - at);
        quoted->push_back({begin, kept});
    }
    return kept;
}

// Whether the lower-case word stands at p in any case: a letter of word matches itself and its
// capital, every other byte only itself.
bool folded_match(const char *p, std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k)
        if (fold_case(p[k]) != word[k]) return false;
    return true;
}

// The first place in [from, to) where the lower-case word stands in any case, or null. Over a
// long text (a block's end is searched for past its whole matrix) 16 bytes are tested at a
// time for the word's first two bytes; only those places are compared whole.
const char *find_folded(const char *from, const char *to, std::string_view word) {
    const size_t n = word.size();
    if (n == 0) return from;
    if (static_cast<size_t>(to - from) < n) return nullptr;
    const char *last = to - n;  // the last place the word can start
    const char *p = from;
#if defined(__SSE2__)
    // OR-ing 0x20 into a byte folds a capital onto its letter; used only where the word's byte
    // is a letter, since it would fold other bytes onto each other too.
    auto case_bit = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
    const char second = n > 1 ? word[1] : word[0];
    const __m128i first_fold = _mm_set1_epi8(case_bit(word[0]));
    const __m128i second_fold = _mm_set1_epi8(case_bit(second));
    const __m128i first_byte = _mm_set1_epi8(word[0]);
    const __m128i second_byte = _mm_set1_epi8(second);
    const size_t shift = n > 1 ? 1 : 0;
    while (to - p >= 17) {
        const __m128i a =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), first_fold);
        const __m128i b = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + shift)), second_fold);
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first_byte), _mm_cmpeq_epi8(b, second_byte))));
        for (; hits != 0; hits &= hits - 1) {
            const char *at = p + __builtin_ctz(hits);
            if (at > last) return nullptr;
            if (folded_match(at, word)) return at;
        }
        p += 16;
    }
#endif
    for (; p <= last; ++p)
        if (folded_match(p, word)) return p;
    return nullptr;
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
    file.truncate(drop_comments(file, &text->quoted));
    if (file.size() == 0)
        fatal_report(nullptr, "\n ERROR332: NEXUS file does not contain data \n\n");
}

// Eight bytes at a time; bytes from 0x80 up are no letters and stay as they are.
void copy_folded(char *to, const char *from, size_t n) {
    constexpr uint64_t kHigh = 0x80 * kEveryByte;
    size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        uint64_t word = load_word(from + at);
        // Per byte, on its low seven bits: the high bit of the first sum is set from 'A' up, of
        // the second above 'Z'.
        const uint64_t low = word & ~kHigh;
        const uint64_t from_a = low + (0x80 - 'A') * kEveryByte;
        const uint64_t above_z = low + (0x7f - 'Z') * kEveryByte;
        const uint64_t upper = (from_a ^ above_z) & ~word & kHigh;
        word |= upper >> 2;  // 0x80 >> 2 is the case bit 0x20
        std::memcpy(to + at, &word, 8);
    }
    for (; at < n; ++at) to[at] = fold_case(from[at]);
}

const char *find_keyword(const NexusText &text, const char *from, const char *to,
                         const char *word) {
    const char *base = text.text.data();
    const std::string_view wanted(word);
    while (from < to) {
        const char *hit = find_folded(from, to, wanted);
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

namespace {
// Whether the 'end' (in any case) at `at` closes a block: 'end;' or 'endblock;', the
// keyword in any letter case like every other.
bool closes_block(const char *at, const char *end) {
    const std::string_view after(at + 3, static_cast<size_t>(end - at - 3));
    return after.starts_with(";") ||
           (after.size() >= 6 && folded_match(after.data(), "block") && after[5] == ';');
}
}  // namespace

const char *find_block_end(const NexusText &text, const char *from) {
    const char *end = text.text.data() + text.text.size();
    for (const char *at = find_keyword(text, from, "end"); at != nullptr;
         at = find_keyword(text, at + 3, "end")) {
        if (closes_block(at, end)) return at;
    }
    return nullptr;
}

bool block_end_follows(const NexusText &text, const char *from) {
    // The last 'end;' or 'endblock;' of the text outside quoted words, looked for from the text's
    // end: it stands close to it in any file that has one, where a search from `from` would
    // cross the whole matrix.
    const char *base = text.text.data();
    const char *end = base + text.text.size();
    for (size_t left = 3; left <= static_cast<size_t>(end - from); ++left) {
        const char *at = end - left;
        if (!folded_match(at, "end") || !closes_block(at, end)) continue;
        size_t span_end = 0;
        if (text.quoted.empty() || !in_quoted_span(text, static_cast<size_t>(at - base), &span_end))
            return true;
    }
    return false;
}

#if defined(__SSE2__)
namespace {
// A bit per byte of the 16 at p: whitespace ('\t' to '\r' and the blank), and ';' when asked.
unsigned space_bits(const char *p, bool semicolon) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // '\t' to '\r' by a signed compare of the bytes shifted to the bottom of the range.
    __m128i hits =
        _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 5), _mm_add_epi8(bytes, _mm_set1_epi8(0x80 - 9)));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    if (semicolon) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
}  // namespace
#endif

const char *nexus_token_end(const char *p, const char *end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (const unsigned bits = space_bits(p, true); bits != 0) return p + __builtin_ctz(bits);
#endif
    while (p < end && !is_space(static_cast<unsigned char>(*p)) && *p != ';') ++p;
    return p;
}

const char *skip_nexus_space(const char *p, const char *end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (const unsigned bits = ~space_bits(p, false) & 0xffffu; bits != 0)
            return p + __builtin_ctz(bits);
#endif
    while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

const char *value_after_keyword(const char *at, size_t key_length, char sep) {
    const char *p = at + key_length;
    while (*p != '\0' && (is_space(static_cast<unsigned char>(*p)) || *p == sep)) ++p;
    return p;
}

char char_after_keyword(const char *at, size_t key_length, char sep) {
    const auto c = static_cast<unsigned char>(*value_after_keyword(at, key_length, sep));
    return c > ' ' && c < 0x7f ? fold_case(static_cast<char>(c)) : 0;
}

std::string printable(std::string_view text) {
    std::string shown = folded(text);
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
