// readnex: a NEXUS DATA or CHARACTERS block, sequential or interleaved, found by keyword search
// in any case in the text without comments (quoted words are passed over); names and residues
// are stored lower-cased. A matrix without
// INTERLEAVE is first read row after row over any number of lines; otherwise, or when that
// does not fit, rows are filled block by block until the last row holds nchar characters.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"
#include "read/keywords.h"
#include "read/nexus_text.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/threads.h"

namespace msakit {
namespace {

// A row name keeps at most kNexusNameMax characters: longer tokens are cut, and a later
// block's token is compared in its cut form.
constexpr size_t kNexusNameMax = 127;

// Whitespace before a name and between a name and its residues.
void skip_space(TextCursor &cursor) {
    const std::string_view rest = cursor.rest();
    const char *begin = rest.data();
    cursor.advance(static_cast<size_t>(skip_nexus_space(begin, begin + rest.size()) - begin));
}

[[noreturn]] void report_unexpected_end() {
    fatal_report(nullptr,
                 "\n ERROR666: NEXUS file has an unexpected terminating ';' "
                 "\n           (perhaps incorrect NTAX or NCHAR?)         \n");
}

// Row lines end at a carriage return, line feed or form feed; blanks, tabs and vertical tabs
// inside them are passed over.
bool ends_row_line(int c) { return c == '\r' || c == '\n' || c == '\f'; }

struct Header {
    char gap = 0;
    char match = 0;           // MATCHCHAR: stands for the first row's residue in its column
    bool interleave = false;  // FORMAT declares INTERLEAVE (or INTERLEAVE=YES)
    int ntax = 0;
    int nchar = 0;
    const char *matrix = nullptr;  // right after the keyword "matrix"
};

[[noreturn]] void report_no_block(const char *path, const NexusText &text) {
    fatal_report(nullptr,
                 "\n ERROR333: NEXUS file does not contain a valid data or characters "
                 "block: \n           no 'begin data;' or 'begin characters;' \n\n"
                 " ERROR151: NEXUS file \"%s\" holds %s \n\n",
                 path, list_blocks(text).c_str());
}

// The report when neither 'end;' nor 'endblock;' follows "dimensions": what the text ends with
// instead, most often an 'end' whose ';' is missing.
[[noreturn]] void report_no_end(const char *path, const NexusText &text) {
    const std::string_view all = text.text.view();
    size_t last = all.size();
    while (last > 0 && is_space(static_cast<unsigned char>(all[last - 1]))) --last;
    size_t first = last;
    while (first > 0 && last - first < 40 && !is_space(static_cast<unsigned char>(all[first - 1])))
        --first;
    fatal_report(nullptr,
                 "\n ERROR336: NEXUS file does not contain a valid data block: no 'end;' \n\n"
                 " ERROR150: NEXUS file \"%s\": no 'end;' or 'endblock;' closes the block; "
                 "its text ends with '%s' \n\n",
                 path, printable(all.substr(first, last - first)).c_str());
}

// The statement that starts at `from`, up to its ';' (or the end of the text), lower-cased, as a
// string the keyword scanners may read: a later block's "ntax" must not size this block's
// matrix.
std::string statement_at(const NexusText &text, const char *from) {
    const char *end = find_keyword(text, from, ";");
    return folded(std::string_view(
        from,
        static_cast<size_t>((end != nullptr ? end : text.text.data() + text.text.size()) - from)));
}

// The count after key in statement; false when no number follows the key or there is no key.
// A count that does not fit in an int is refused (place names it), never wrapped.
bool read_count(const char *path, const std::string &statement, const char *key, const char *place,
                int *count) {
    const DeclaredCount declared = declared_count_after(statement.c_str(), key, '=');
    if (declared.found && !declared.fits)
        report_count_too_large("NEXUS", path, place, declared.digits);
    *count = declared.value;
    return declared.found;
}

// A CHARACTERS block may leave NTAX to the TAXA block (Mesquite, PAUP*, MacClade write it so):
// the ntax of that block's own DIMENSIONS statement.
bool ntax_of_taxa_block(const char *path, const NexusText &text, int *ntax) {
    const char *taxa = find_keyword(text, text.text.data(), "begin taxa");
    if (taxa == nullptr) return false;
    const char *taxa_end = find_block_end(text, taxa);
    if (taxa_end == nullptr) taxa_end = text.text.data() + text.text.size();
    const char *dims = find_keyword(text, taxa, taxa_end, "dimensions");
    if (dims == nullptr) return false;
    const std::string statement = statement_at(text, dims + std::strlen("dimensions"));
    return read_count(path, statement, "ntax", "NTAX in the TAXA block's DIMENSIONS statement",
                      ntax);
}

// The character after `key` in the statement that starts at `from` (up to its ';'), or 0.
char declared_char(const NexusText &text, const char *from, const char *key) {
    const char *end = find_keyword(text, from, ";");
    const char *at =
        find_keyword(text, from, end != nullptr ? end : text.text.data() + text.text.size(), key);
    return at != nullptr ? char_after_keyword(at, std::strlen(key), '=') : 0;
}

// The words of the FORMAT statement: whether it declares INTERLEAVE, and the matrices this
// reader would take apart wrongly, refused before any row is read: TRANSPOSE (taxa as
// columns), TOKENS and DATATYPE=CONTINUOUS (cells of several characters), NOLABELS (rows
// without names).
bool declares_interleave(const char *path, const NexusText &text, const char *format_text) {
    bool interleave = false;
    const std::string statement = statement_at(text, format_text);
    size_t at = 0;
    std::string_view previous;
    for (;;) {
        while (at < statement.size() &&
               (is_space(static_cast<unsigned char>(statement[at])) || statement[at] == '='))
            ++at;
        if (at == statement.size()) return interleave;
        size_t end = at;
        while (end < statement.size() && !is_space(static_cast<unsigned char>(statement[end])) &&
               statement[end] != '=')
            ++end;
        const std::string_view word(statement.data() + at, end - at);
        const bool continuous = previous == "datatype" && word == "continuous";
        if (word == "transpose" || word == "tokens" || word == "nolabels" || continuous) {
            fatal_report(nullptr,
                         "\n ERROR154: NEXUS file \"%s\": its FORMAT statement declares '%s', a "
                         "matrix this reader does not read (it reads one character per cell, "
                         "each row led by its taxon name) \n\n",
                         path, continuous ? "datatype=continuous" : std::string(word).c_str());
        }
        if (word == "interleave") interleave = true;
        if (previous == "interleave" && word == "no") interleave = false;
        previous = word;
        at = end;
    }
}

// Every row needs its name in the matrix: before storage for NTAX rows is made, a matrix with
// fewer words than that is refused, so that a small file declaring many taxa never takes memory
// out of proportion to its size. Counted only where the storage would be large (the words are
// counted until there are enough).
void refuse_too_few_words(const char *path, const Header &h, const char *end) {
    constexpr int kCountedFrom = 1 << 16;  // rows; their storage is a few MB at most below this
    if (h.ntax < kCountedFrom) return;
    const auto words = static_cast<int>(count_words(h.matrix, end, h.ntax));
    if (words < h.ntax) {
        fatal_report(nullptr,
                     "\n ERROR143: NEXUS file \"%s\": its matrix holds %d words, fewer than the "
                     "%d taxa that NTAX declares (each row begins with its name) \n\n",
                     path, words, h.ntax);
    }
}

Header read_header(const char *path, const NexusText &text) {
    const char *all = text.text.data();
    const char *end = all + text.text.size();
    const char *block = find_keyword(text, all, "begin data");
    if (block == nullptr) {
        const char *characters = find_keyword(text, all, "characters");
        const char *semicolon =
            characters != nullptr ? find_keyword(text, characters, ";") : nullptr;
        if (semicolon == nullptr) report_no_block(path, text);
        block = semicolon + 1;
    }
    const char *format = find_keyword(text, block, "format");
    if (format == nullptr) {
        fatal_report(nullptr,
                     "\n ERROR334: NEXUS file does not contain a valid 'format' declaration \n\n");
    }
    const char *dimensions = find_keyword(text, block, "dimensions");
    if (dimensions == nullptr) {
        fatal_report(nullptr,
                     "\n ERROR335: NEXUS file does not contain a valid 'dimensions' declaration "
                     "\n\n");
    }
    const char *dims = dimensions + std::strlen("dimensions");
    if (!block_end_follows(text, dims)) report_no_end(path, text);
    Header h;
    const char *format_text = format + std::strlen("format");
    // The gap declaration is looked for from "format" to the end of the whole text, so without
    // one a later "gap" anywhere may supply it.
    if (const char *gap = find_keyword(text, format_text, "gap"); gap != nullptr)
        h.gap = char_after_keyword(gap, std::strlen("gap"), '=');
    h.interleave = declares_interleave(path, text, format_text);
    // MATCHCHAR is taken from the FORMAT statement alone.
    h.match = declared_char(text, format_text, "matchchar");
    // ntax and nchar come from the DIMENSIONS statement alone; a CHARACTERS block may leave
    // ntax to the TAXA block.
    const std::string statement = statement_at(text, dims);
    constexpr const char *kNtaxPlace = "NTAX in the DIMENSIONS statement";
    if (!read_count(path, statement, "ntax", kNtaxPlace, &h.ntax) &&
        !ntax_of_taxa_block(path, text, &h.ntax))
        fatal_report(nullptr, "\n ERROR55: NEXUS file does not contain NTAX dimensions \n\n");
    if (!read_count(path, statement, "nchar", "NCHAR in the DIMENSIONS statement", &h.nchar))
        fatal_report(nullptr, "\n ERROR57: NEXUS file does not contain NCHAR dimensions \n\n");
    // Counts are checked before any storage is made: the matrix needs a row at least, and it
    // cannot hold more taxa, or residues, than the text has characters.
    if (h.ntax < 1 || h.nchar < 0) {
        fatal_report(nullptr,
                     "\n ERROR85: NEXUS file \"%s\" declares NTAX=%d and NCHAR=%d, expected NTAX "
                     "of 1 or more and NCHAR of 0 or more \n\n",
                     path, h.ntax, h.nchar);
    }
    const long long size = static_cast<long long>(end - all);
    if (h.ntax > size || static_cast<long long>(h.ntax) * h.nchar > size) {
        fatal_report(nullptr,
                     "\n ERROR86: NEXUS file \"%s\" declares NTAX=%d and NCHAR=%d, more than its "
                     "%lld characters of text can hold \n\n",
                     path, h.ntax, h.nchar, size);
    }
    const char *matrix = find_keyword(text, dims, "matrix");
    if (matrix == nullptr)
        fatal_report(nullptr, "\n ERROR337: NEXUS file has no \"matrix\" data \n\n");
    h.matrix = matrix + std::strlen("matrix");
    refuse_too_few_words(path, h, end);
    return h;
}

// The name token of a row line, cut to kNexusNameMax characters: a quoted name is the text
// inside its quotes (written to quoted), any other token runs to the next whitespace. A ';'
// right behind it means the matrix ended before the rows did, and so does the end of the text.
std::string_view read_name_token(TextCursor &cursor, char *quoted) {
    skip_space(cursor);
    if (cursor.at_end()) report_unexpected_end();
    const std::string_view rest = cursor.rest();
    size_t consumed = 0;
    const std::string_view name = take_nexus_name(rest, quoted, kNexusNameMax + 1, &consumed);
    if (consumed < rest.size() && rest[consumed] == ';') report_unexpected_end();
    cursor.advance(consumed);
    return name.substr(0, kNexusNameMax);
}

// Residues left on a row line once the row is full: a surplus would be taken as the next row's
// name, so it is counted for the ragged-row report instead. A ';' ends the matrix.
long surplus_on_line(TextCursor cursor) {
    long surplus = 0;
    for (int c = cursor.get(); c != -1 && !ends_row_line(c) && c != ';'; c = cursor.get())
        if (!is_space(c)) ++surplus;
    return surplus;
}

// How the residue loop treats each byte value: most are stored as they stand (lower-cased).
enum ResidueClass : unsigned char { kStore, kSkip, kLineEnd, kMatrixEnd, kGap, kMatch };

// The builds of the residue loop.
enum class ResidueLoop { kPlain, kCompress };

// The class of every byte as written, a capital taking its letter's class (the gap and match
// characters are declared in any case), and the bytes of the gap and match classes, which the
// 16-byte scan looks for besides whitespace, ';' and '_'.
struct ResidueTable {
    std::array<unsigned char, 256> classes{};  // kStore
    std::array<unsigned char, 4> marks{};      // the declared characters in both cases
    size_t mark_count = 0;                     // how many of the four are set
    ResidueLoop loop = ResidueLoop::kPlain;
};

ResidueTable residue_table(const Header &h) {
    std::array<unsigned char, 256> folded_classes{};  // kStore
    for (const unsigned char c : {' ', '\t', '\v'}) folded_classes[c] = kSkip;
    for (const unsigned char c : {'\r', '\n', '\f'}) folded_classes[c] = kLineEnd;
    if (h.match != 0) folded_classes[static_cast<unsigned char>(h.match)] = kMatch;
    folded_classes[static_cast<unsigned char>('_')] = kGap;
    if (h.gap != 0) folded_classes[static_cast<unsigned char>(h.gap)] = kGap;
    // Set last: a ';' ends the matrix even when it was declared the gap character.
    folded_classes[static_cast<unsigned char>(';')] = kMatrixEnd;
    // A gap written '-' is stored as it stands, so the scan need not stop at it.
    if (folded_classes[static_cast<unsigned char>('-')] == kGap)
        folded_classes[static_cast<unsigned char>('-')] = kStore;
    ResidueTable table;
    table.marks.fill(static_cast<unsigned char>(' '));
    size_t marks = 0;
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        table.classes[byte] =
            folded_classes[static_cast<unsigned char>(fold_case(static_cast<char>(byte)))];
        // Besides whitespace, ';' and '_', only the declared gap and match characters and
        // their capitals have a class of their own: four bytes at most.
        if (table.classes[byte] != kStore && !is_space(byte) && byte != ';' && byte != '_' &&
            marks < table.marks.size())
            table.marks[marks++] = byte;
    }
    table.mark_count = marks;
    table.loop = have_nexus_avx512() ? ResidueLoop::kCompress : ResidueLoop::kPlain;
    return table;
}

// The row a match character copies from: the first row and how many residues it holds so far.
struct MatchSource {
    const char *path;
    const char *row;
    int length;
    char match;
    bool trial;  // a trial reading: a match character without a source gives -1, no report
};

[[noreturn]] void report_match_without_source(const MatchSource &m, int r, int l) {
    fatal_report(nullptr,
                 "\n ERROR153: NEXUS file \"%s\": sequence %d holds the match character '%c' in "
                 "column %d, where the first sequence has no residue to stand for \n\n",
                 m.path, r + 1, m.match, l + 1);
}

#if defined(__SSE2__)
// The 16-byte step of the residue loop: which of the bytes at p need a look of their own
// (whitespace, ';', '_', the declared gap and match characters), a bit per byte, and the bytes
// lower-cased in *lowered.
struct ResidueScan {
    __m128i mark0, mark1, mark2, mark3;  // apart, not an array: kept in registers
    bool marked;                         // any declared character besides '-' and ';'
    explicit ResidueScan(const ResidueTable &table)
        : mark0(_mm_set1_epi8(static_cast<char>(table.marks[0]))),
          mark1(_mm_set1_epi8(static_cast<char>(table.marks[1]))),
          mark2(_mm_set1_epi8(static_cast<char>(table.marks[2]))),
          mark3(_mm_set1_epi8(static_cast<char>(table.marks[3]))),
          marked(table.mark_count != 0) {}
    static __m128i load(const char *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    // Signed compares of shifted bytes test a range: 'A' to 'Z' here, '\t' to '\r' below.
    static __m128i lowered(__m128i bytes) {
        const __m128i capitals = _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 26),
                                                _mm_add_epi8(bytes, _mm_set1_epi8(0x80 - 'A')));
        return _mm_or_si128(bytes, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
    }
    // The 16 bytes at p lower-cased, stored at row.
    static void move_lowered(const char *p, char *row) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row), lowered(load(p)));
    }
    unsigned special(__m128i bytes) const {
        // The blank and every byte below it (whitespace and the other control bytes, which the
        // byte loop stores as they stand) by an unsigned minimum.
        __m128i any = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(' ')), bytes);
        any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
        any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
        if (marked) {
            const __m128i marks = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, mark0), _mm_cmpeq_epi8(bytes, mark1)),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, mark2), _mm_cmpeq_epi8(bytes, mark3)));
            any = _mm_or_si128(any, marks);
        }
        return static_cast<unsigned>(_mm_movemask_epi8(any));
    }
};
#endif

#if defined(__SSE2__)
// One 64-byte step of a row line with AVX-512: the blanks, tabs and vertical tabs among the
// bytes before the first that needs the byte loop (line ends and the other control bytes, ';',
// the declared characters; all 64 when there is none) dropped, '_' made '-', the rest
// lower-cased and stored at the row's end in one compress. Returns the bytes taken; the text
// and the row hold 64 bytes from p and from the row's end.
__attribute__((target(MSAKIT_NEXUS_AVX512))) inline int compress_step(const ResidueTable &table,
                                                                      const char *p, char *row,
                                                                      int *l) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const __mmask64 skip = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' ')) |
                           _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\t')) |
                           _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\v'));
    __mmask64 other = _mm512_cmple_epu8_mask(bytes, _mm512_set1_epi8(' ')) & ~skip;
    other |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(';'));
    for (size_t k = 0; k < table.mark_count; ++k)
        other |= _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(table.marks[k])));
    const int taken = other == 0 ? 64 : static_cast<int>(_tzcnt_u64(other));
    const __mmask64 keep = ~skip & (taken == 64 ? ~__mmask64{0} : (__mmask64{1} << taken) - 1);
    const __mmask64 capitals =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('A')), _mm512_set1_epi8(26));
    __m512i stored = _mm512_mask_add_epi8(bytes, capitals, bytes, _mm512_set1_epi8(0x20));
    stored = _mm512_mask_mov_epi8(stored, _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('_')),
                                  _mm512_set1_epi8('-'));
    _mm512_storeu_si512(row + *l, _mm512_maskz_compress_epi8(keep, stored));
    *l += static_cast<int>(_mm_popcnt_u64(keep));
    return taken;
}
#endif

// Appends the residues of one row line to row r, which holds l of them, until the line ends
// or the row holds nchar; returns the new length. Blanks, tabs and vertical tabs are passed
// over, the gap character and '_' stored as '-', the match character as the first row's
// residue in its column, every other byte lower-cased; a ';' gives -1 (the matrix ended early).
// With AVX-512, 64 bytes a step go in one compress while the row has room for them. Otherwise
// runs of plain residues are moved 16 bytes at a time (the row has room for them: the bytes
// behind a run are written again by what follows), blanks and gaps between them handled in the
// same step. Anything else is left to the byte loop.
template <ResidueLoop kLoop>
[[gnu::always_inline]] inline int residues_on_line(TextCursor &cursor, const ResidueTable &table,
                                                   int nchar, const MatchSource &match, int r,
                                                   char *row, int l) {
    const std::string_view line = cursor.rest();
    const char *const start = line.data();
    const char *const end = start + line.size();
    const char *p = start;
#if defined(__SSE2__)
    const ResidueScan scan(table);
#endif
    while (p < end && l < nchar) {
#if defined(__SSE2__)
        bool stopped = false;  // a step stopped at a byte for the byte loop
        if constexpr (kLoop == ResidueLoop::kCompress) {
            if (end - p >= 64 && nchar - l >= 64) {
                const int taken = compress_step(table, p, row, &l);
                p += taken;
                if (taken == 64) continue;
                stopped = true;
            }
        }
        // Room to read 16 bytes behind every byte of the step and to store 16 behind every
        // residue it adds.
        if (!stopped && end - p >= 32 && nchar - l >= 32) {
            const __m128i bytes = ResidueScan::load(p);
            unsigned special = scan.special(bytes);
            if (special == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(row + l), ResidueScan::lowered(bytes));
                p += 16;
                l += 16;
                continue;
            }
            int from = 0;  // the run of residues in the step starts here
            for (; special != 0; special &= special - 1) {
                const int at = __builtin_ctz(special);
                ResidueScan::move_lowered(p + from, row + l);
                l += at - from;
                const unsigned char kind = table.classes[static_cast<unsigned char>(p[at])];
                if (kind == kGap)
                    row[l++] = '-';
                else if (kind != kSkip)
                    break;  // the byte loop takes it
                from = at + 1;
            }
            if (special != 0) {
                p += __builtin_ctz(special);
            } else {
                ResidueScan::move_lowered(p + from, row + l);
                l += 16 - from;
                p += 16;
                continue;
            }
        }
#endif
        const char c = *p;
        const unsigned char kind = table.classes[static_cast<unsigned char>(c)];
        if (kind == kStore) {
            row[l++] = fold_case(c);
            ++p;
            continue;
        }
        if (kind == kLineEnd) break;
        ++p;
        if (kind == kMatrixEnd) return -1;
        if (kind == kGap) row[l++] = '-';
        if (kind == kMatch) {
            if (r == 0 || l >= match.length) {
                if (match.trial) return -1;
                report_match_without_source(match, r, l);
            }
            row[l] = match.row[l];
            ++l;
        }
    }
    cursor.advance(static_cast<size_t>(p - start));
    return l;
}

// The residue loop, kept out of line (inlined into the block loop, the loop's values no longer
// all fit in registers), built with and without AVX-512.
[[gnu::noinline]] int read_residues_plain(TextCursor &cursor, const ResidueTable &table, int nchar,
                                          const MatchSource &match, int r, char *row, int l) {
    return residues_on_line<ResidueLoop::kPlain>(cursor, table, nchar, match, r, row, l);
}
#if defined(__SSE2__)
[[gnu::noinline]] __attribute__((target(MSAKIT_NEXUS_AVX512))) int read_residues_compressed(
    TextCursor &cursor, const ResidueTable &table, int nchar, const MatchSource &match, int r,
    char *row, int l) {
    return residues_on_line<ResidueLoop::kCompress>(cursor, table, nchar, match, r, row, l);
}
#endif

int read_residues(TextCursor &cursor, const ResidueTable &table, int nchar,
                  const MatchSource &match, int r, char *row, int l) {
#if defined(__SSE2__)
    if (table.loop == ResidueLoop::kCompress)
        return read_residues_compressed(cursor, table, nchar, match, r, row, l);
#endif
    return read_residues_plain(cursor, table, nchar, match, r, row, l);
}

// A row's name as stored: cut to kNexusNameMax characters, lower-cased.
void store_name(char *name, std::string_view token) {
    copy_view(name, kNexusNameMax + 1, token);
    copy_folded(name, name, std::min(token.size(), kNexusNameMax));
}

[[noreturn]] void report_taxon_name(const char *path, const char *stored, const char *token, int r,
                                    int block) {
    fatal_report(nullptr,
                 "\n ERROR336: NEXUS file has a taxon name problem: \n"
                 "\n           '%s' from first block vs. '%s' from block %d \n\n"
                 " ERROR152: NEXUS file \"%s\": a later block of the interleaved matrix names "
                 "sequence %d '%s' where the first block names it '%s'; every block lists the "
                 "taxa in the first block's order \n\n",
                 stored, token, block, path, r + 1, token, stored);
}

// Without INTERLEAVE the matrix is sequential, and a row may run over several lines, as
// Biopython reads it. Tried first for such files: each row filled from its name on, over as many
// lines as it takes. The reading stands only when every row fills without a surplus on its last
// line and the rows end at the matrix's ';'; otherwise the block reading decides (interleaved
// files that leave INTERLEAVE out, and every report).
bool read_sequential(const char *path, MSA *msa, const Header &h, const ResidueTable &table,
                     TextCursor cursor) {
    char quoted[kNexusNameMax + 1];
    for (int r = 0; r < h.ntax; ++r) {
        skip_space(cursor);
        const std::string_view rest = cursor.rest();
        size_t consumed = 0;
        const std::string_view token = take_nexus_name(rest, quoted, kNexusNameMax + 1, &consumed);
        if (token.empty() || (consumed < rest.size() && rest[consumed] == ';')) return false;
        cursor.advance(consumed);
        store_name(msa->name[r], token);
        const MatchSource match{path, msa->seq[0], h.nchar, h.match, true};
        int l = 0;
        while (l < h.nchar) {
            skip_space(cursor);
            if (cursor.at_end()) return false;
            l = read_residues(cursor, table, h.nchar, match, r, msa->seq[r], l);
            if (l < 0) return false;
        }
        msa->seq[r][l] = '\0';
        if (surplus_on_line(cursor) > 0) return false;
    }
    skip_space(cursor);
    return cursor.peek() == ';';
}

// The matrix ended (a ';' or the end of the text) where row r's name should stand.
[[noreturn]] void report_missing_taxa(const char *path, int r, int ntax) {
    fatal_report(nullptr,
                 "\n ERROR666: NEXUS file has an unexpected terminating ';' "
                 "\n           (perhaps incorrect NTAX or NCHAR?)         \n"
                 "\n ERROR142: NEXUS file \"%s\": its matrix ends after %d taxa, expected the %d "
                 "that NTAX declares \n\n",
                 path, r, ntax);
}

// NCHAR=0: the matrix lists the taxa alone, one name per row line. A residue behind a name
// makes the row longer than NCHAR.
void read_names_only(const char *path, MSA *msa, const Header &h, TextCursor &cursor) {
    char quoted[kNexusNameMax + 1];
    for (int r = 0; r < h.ntax; ++r) {
        skip_space(cursor);
        if (cursor.at_end() || cursor.peek() == ';') report_missing_taxa(path, r, h.ntax);
        size_t consumed = 0;
        const std::string_view token =
            take_nexus_name(cursor.rest(), quoted, kNexusNameMax + 1, &consumed);
        cursor.advance(consumed);
        store_name(msa->name[r], token);
        const long surplus = surplus_on_line(cursor);
        if (surplus > 0)
            report_row_length(path, static_cast<size_t>(r) + 1, static_cast<size_t>(surplus), 0);
    }
}

// What stood in front of a row's residues in the last block: the bytes from the end of the
// line before (its line end, blank lines, indent, the name and the blanks behind it). Blocks
// of an interleaved matrix mostly repeat these bytes row for row; where they do, the name need
// not be taken apart again. Longer lead-ins are not kept.
struct RowLead {
    const char *bytes = nullptr;
    size_t length = 0;
};
constexpr size_t kLongestLead = 255;

// Whether the text at the cursor repeats the row's lead-in, and a residue (no whitespace) stands
// right behind it, so that the name token would be the one accepted last block and the residues
// would start there.
bool repeats_lead(const TextCursor &cursor, const RowLead &lead) {
    const std::string_view rest = cursor.rest();
    if (lead.length == 0 || rest.size() <= lead.length) return false;
    if (is_space(static_cast<unsigned char>(rest[lead.length]))) return false;
    return same_bytes(rest.data(), lead.bytes, lead.length);
}

// Whether a name token was told apart by the bytes of its lead-in alone, so that the same bytes
// give the same token: a plain name (it ends at the first blank), or a quoted one closed with a
// blank behind it. A quote that the line did not close, or a closing quote right before the
// residues, is decided by what follows (a closing quote later on the line, a doubled quote).
bool name_ends_in_lead(std::string_view token, const char *quoted, const char *after_name,
                       const char *residues) {
    if (token.data() == quoted) return after_name < residues;
    return token.empty() || (token[0] != '\'' && token[0] != '"');
}

void read_matrix(const char *path, MSA *msa, const Header &h, const FileText &file,
                 TextCursor &cursor) {
    if (h.nchar == 0) {
        read_names_only(path, msa, h, cursor);
        return;
    }
    const ResidueTable table = residue_table(h);
    if (!h.interleave && h.nchar > 0 && read_sequential(path, msa, h, table, cursor)) return;
    std::vector<int> filled(static_cast<size_t>(h.ntax), 0);
    std::vector<size_t> name_length(static_cast<size_t>(h.ntax), 0);
    std::vector<RowLead> leads(static_cast<size_t>(h.ntax));
    char quoted[kNexusNameMax + 1];
    // The mapped text's pages go back behind the block before the one being read: a row's
    // lead-in is compared with the bytes of an earlier block (the few pages that takes come
    // back from the page cache).
    const auto offset = [&] { return static_cast<size_t>(cursor.rest().data() - file.data()); };
    PagesBehind behind(file, offset());
    size_t block_start = offset();
    for (int block = 0; filled.back() < h.nchar; ++block) {
        behind.passed(block_start);
        block_start = offset();
        for (int r = 0; r < h.ntax; ++r) {
            int l = filled[static_cast<size_t>(r)];
            const int before = l;
            RowLead &lead = leads[static_cast<size_t>(r)];
            if (repeats_lead(cursor, lead)) {
                cursor.advance(lead.length);
            } else {
                const char *line_start = cursor.rest().data();
                const std::string_view token = read_name_token(cursor, quoted);
                if (block == 0) {
                    store_name(msa->name[r], token);
                    name_length[static_cast<size_t>(r)] = token.size();
                } else {
                    const std::string_view name(msa->name[r], name_length[static_cast<size_t>(r)]);
                    if (!same_nexus_name(name, token))
                        report_taxon_name(path, msa->name[r], folded(token).c_str(), r, block);
                }
                const char *after_name = cursor.rest().data();
                skip_space(cursor);
                const auto length = static_cast<size_t>(cursor.rest().data() - line_start);
                lead = length <= kLongestLead &&
                               name_ends_in_lead(token, quoted, after_name, cursor.rest().data())
                           ? RowLead{line_start, length}
                           : RowLead{};
            }
            const MatchSource match{path, msa->seq[0], filled[0], h.match, false};
            l = read_residues(cursor, table, h.nchar, match, r, msa->seq[r], l);
            if (l < 0) report_unexpected_end();
            msa->seq[r][l] = '\0';
            if (l == h.nchar && before < h.nchar) {
                const long surplus = surplus_on_line(cursor);
                if (surplus > 0)
                    report_row_length(path, static_cast<size_t>(r) + 1,
                                      static_cast<size_t>(l + surplus),
                                      static_cast<size_t>(h.nchar));
            }
            filled[static_cast<size_t>(r)] = l;
        }
    }
    for (int r = 0; r < h.ntax; ++r)
        if (filled[static_cast<size_t>(r)] != h.nchar)
            report_row_length(path, static_cast<size_t>(r) + 1,
                              static_cast<size_t>(filled[static_cast<size_t>(r)]),
                              static_cast<size_t>(h.nchar));
}

}  // namespace

void read_nexus_text(FileText &loaded, const char *path, MSA *msa) {
    without_exceptions("readnex", [&] {
        NexusText text;
        take_nexus_text(loaded, &text);
        const Header h = read_header(path, text);
        msa->maxseqnum = h.ntax;
        msa->maxseqlen = h.nchar;
        // The rows' pages are handed out on several threads only when the text is large enough
        // to fill them: a header alone must not make memory resident.
        const size_t row_bytes = static_cast<size_t>(h.nchar) + 2;
        const size_t rows = static_cast<size_t>(h.ntax);
        const bool fits = rows <= text.text.size() / row_bytes;
        FreshPages pages(fits ? rows * row_bytes : 0);
        // The header's passes brought the whole mapped text in: it goes back before the rows
        // take their pages, so that the two are never resident together.
        text.text.release_pages(0, text.text.size());
        MSAalloc(msa, h.ntax, h.nchar, kNexusNameCapacity);
        pages.touch(msa->seq, rows, row_bytes);
        const char *all = text.text.data();
        TextCursor cursor(h.matrix, text.text.size() - static_cast<size_t>(h.matrix - all));
        read_matrix(path, msa, h, text.text, cursor);
        msa->seqnum = msa->maxseqnum;
        msa->seqlen = msa->maxseqlen;
    });
}

}  // namespace msakit

extern "C" void readnex(const char *path, MSA *msa) {
    msakit::without_exceptions("readnex", [&] {
        msakit::load_and_read(path, msa, msakit::kNexusLoading, msakit::OpenFailure::kNotFound15,
                              msakit::read_nexus_text);
    });
}
