// The PHYLIP alignment reader as it stood before its rows were found in one fused pass: each
// reading walked over the text on its own (relaxed interleaved storing as it went, the others
// counting first). test_phylip_walk.cpp loads random files through both and wants the same
// record or the same report.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "msakit.h"
#include "read/keywords.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit::phylip_reference {

constexpr int kPhylipNameCapacity = 128;
// A strict name is the first ten characters of its line, blanks inside kept.
constexpr size_t kStrictNameWidth = 10;

enum class Layout { interleaved, sequential };
enum class Names { relaxed, strict };
struct Reading {
    Layout layout;
    Names names;
};

// The residue classes: letters, '-', '?' and '.'; everything else on a line is passed over.
inline bool is_residue(unsigned char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '-' || c == '?' || c == '.';
}

// Lines are classified 16 bytes at a time: a bit per byte, set for the residues. Counting and
// copying by these masks moves a 100 MB interleaved file's residues several times faster than a
// loop over its bytes (bench/bench_read_clustal_phylip.cpp).
constexpr size_t kChunk = 16;

#if defined(__SSE2__)
unsigned residue_mask(const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i folded = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(folded, _mm_set1_epi8(25)), folded);
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('?'))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, marks)));
}
#else
unsigned residue_mask(const unsigned char *p) {
    unsigned mask = 0;
    for (size_t i = 0; i < kChunk; ++i) mask |= static_cast<unsigned>(is_residue(p[i])) << i;
    return mask;
}
#endif

// The residue mask of the chunk at p + i of a line of size bytes; a chunk cut by the line's end
// is classified from a zero-padded copy in pad, which then stands for its bytes in *chunk.
[[gnu::always_inline]] inline unsigned chunk_mask(const unsigned char *p, size_t i, size_t size,
                                                  const unsigned char *text_end, unsigned char *pad,
                                                  const unsigned char **chunk) {
    *chunk = p + i;
    if (size - i >= kChunk) return residue_mask(p + i);
    // Inside the text the bytes behind the line (the next lines) are read and masked off.
    if (text_end - (p + i) >= static_cast<std::ptrdiff_t>(kChunk))
        return residue_mask(p + i) & ((1u << (size - i)) - 1);
    std::memset(pad, 0, kChunk);
    std::memcpy(pad, p + i, size - i);
    *chunk = pad;
    return residue_mask(pad) & ((1u << (size - i)) - 1);
}

// The set bits of a chunk's mask, without the library call that __builtin_popcount becomes on
// x86-64 without POPCNT.
inline size_t mask_bits(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0f0fu;
    return (mask + (mask >> 8)) & 0x1fu;
}

// The residues among size bytes at p.
size_t count_residues(const unsigned char *p, size_t size, const unsigned char *text_end) {
    size_t count = 0;
    unsigned char pad[kChunk];
    const unsigned char *chunk = nullptr;
    for (size_t i = 0; i < size; i += kChunk)
        count += mask_bits(chunk_mask(p, i, size, text_end, pad, &chunk));
    return count;
}

// Copies the residues among size bytes at p to row, whose buffer ends at row_end (one past its
// last byte), and returns their count; the caller has made sure they fit. While the row has room
// each run of residues moves as one 16-byte store (the bytes behind the run are overwritten by
// what follows, or lie past the terminator); near the row's end residues move one by one.
size_t copy_residues(const unsigned char *p, size_t size, const unsigned char *text_end, char *row,
                     const char *row_end) {
    size_t at = 0;
    unsigned char pad[kChunk];
    const unsigned char *chunk = nullptr;
    for (size_t i = 0; i < size; i += kChunk) {
        unsigned mask = chunk_mask(p, i, size, text_end, pad, &chunk);
        if (row_end - (row + at) >= static_cast<std::ptrdiff_t>(2 * kChunk)) {
            while (mask != 0) {
                const unsigned start = static_cast<unsigned>(__builtin_ctz(mask));
                const unsigned run = static_cast<unsigned>(__builtin_ctz(~(mask >> start)));
                std::memcpy(row + at, chunk + start, kChunk - start);
                at += run;
                mask &= ~0u << (start + run);
            }
        } else {
            for (; mask != 0; mask &= mask - 1)
                row[at++] = static_cast<char>(chunk[__builtin_ctz(mask)]);
        }
    }
    return at;
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// The line without its line end (LF, or CR LF).
std::string_view line_body(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view trim_space(std::string_view text) {
    while (!text.empty() && is_space(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_space(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A row's name as a reading takes it from the line that starts the row, and where the row's
// residues on that line begin.
struct NameField {
    std::string_view name;
    size_t residues_from = 0;
};

// Relaxed: the first word; the scan starts at the word's length counted from the line start,
// which is the word's end when the name stands in the first column, as PHYLIP writes it.
// Strict: the first ten characters, blanks around them cut; a line too short to hold the field
// is no strict name line.
bool name_field(Names names, std::string_view line, NameField *field) {
    if (names == Names::relaxed) {
        field->name = first_token(line);
        field->residues_from = field->name.size();
        return true;
    }
    const std::string_view body = line_body(line);
    if (body.size() < kStrictNameWidth) return false;
    field->name = trim_space(body.substr(0, kStrictNameWidth));
    field->residues_from = kStrictNameWidth;
    return true;
}

// Where a later block's line that repeats the row's name starts its residues, 0 when it does
// not repeat it. A relaxed name is matched against the line's first word without taking the
// word out, since most such lines are a long run of residues that only starts differently.
size_t repeated_name_end(Names names, std::string_view line, std::string_view name) {
    if (names == Names::relaxed) {
        size_t start = 0;
        while (start < line.size() && is_space(static_cast<unsigned char>(line[start]))) ++start;
        const std::string_view word = line.substr(start);
        const bool repeats =
            !name.empty() && !word.empty() && word[0] == name[0] && word.size() >= name.size() &&
            word.compare(0, name.size(), name) == 0 &&
            (word.size() == name.size() || is_space(static_cast<unsigned char>(word[name.size()])));
        return repeats ? name.size() : 0;
    }
    NameField field;
    return name_field(names, line, &field) && field.name == name ? field.residues_from : 0;
}

// What one reading of the file found.
struct Walk {
    explicit Walk(size_t n) : names(n), lengths(n) {}
    std::vector<std::string> names;  // whole names, for the repeated-name test of later blocks
    std::vector<size_t> lengths;     // residues seen per row, also past the declared length
    bool abandoned = false;          // a strict name line too short, or a row overflowed
    bool continuation_in_first_block = false;
    size_t last_line = 1;  // the line (counted from 1, the count line) the reading ended on
    bool whole = false;    // nothing but blank lines follow that line

    bool fits(size_t declared) const {
        if (abandoned) return false;
        for (size_t length : lengths)
            if (length != declared) return false;
        return true;
    }
};

// The text after the count line, and whether the file holds a NUL byte anywhere: a line then
// ends, for the readings, at its first NUL (as a C string read line by line would), which
// costs a second scan of every line that files without NUL bytes are spared.
struct RowText {
    TextCursor cursor;
    bool has_nul;
};

// Walks the rows of one reading. With msa null only the lengths are found; otherwise names and
// residues are stored too (residues only while the row has room). With stop_at_overflow the
// walk is abandoned as soon as a row holds more than the declared length.
class RowWalker {
public:
    RowWalker(const RowText &text, size_t declared, MSA *msa, bool stop_at_overflow)
        : cursor_(text.cursor),
          has_nul_(text.has_nul),
          declared_(declared),
          msa_(msa),
          stop_at_overflow_(stop_at_overflow) {
        const std::string_view rest = cursor_.rest();
        text_end_ = reinterpret_cast<const unsigned char *>(rest.data() + rest.size());
    }

    void walk(Reading reading, Walk &w) {
        if (reading.layout == Layout::interleaved)
            walk_interleaved(reading.names, w);
        else
            walk_sequential(reading.names, w);
        w.last_line = line_number_;
        w.whole = rest_is_blank();
    }

private:
    // The next line that holds a token; blank lines (between blocks or rows, or after the
    // count line) are passed over. False at the end of the file.
    bool next_row_line(std::string_view *line) {
        while (take_line(cursor_, has_nul_, line)) {
            ++line_number_;
            for (const char c : *line)
                if (!is_space(static_cast<unsigned char>(c))) return true;
        }
        return false;
    }

    bool rest_is_blank() {
        for (const char c : cursor_.rest())
            if (!is_space(static_cast<unsigned char>(c))) return false;
        return true;
    }

    // Appends the residues of line from index `from` to row r; false when the walk is to stop
    // because the row overflowed. Residues past the declared length are counted, not stored.
    bool take_residues(std::string_view line, size_t from, size_t r, Walk &w) {
        size_t length = w.lengths[r];
        const unsigned char *p = reinterpret_cast<const unsigned char *>(line.data());
        const size_t size = line.size() > from ? line.size() - from : 0;
        p += from;
        if (msa_ == nullptr || length >= declared_) {
            length += count_residues(p, size, text_end_);
        } else {
            // The part of the line that can still fill the row: the residues it holds reach
            // at most the declared length, so the copy stays inside the row buffer.
            size_t fill = 0;
            size_t room = declared_ - length;
            if (size <= room) {
                fill = size;
            } else {
                size_t seen = 0;
                while (fill < size && seen < room) seen += is_residue(p[fill++]);
            }
            char *row = msa_->seq[r];
            length += copy_residues(p, fill, text_end_, row + length, row + declared_ + 2);
            msa_->seq[r][length] = '\0';
            length += count_residues(p + fill, size - fill, text_end_);
        }
        w.lengths[r] = length;
        if (stop_at_overflow_ && length > declared_) {
            w.abandoned = true;
            return false;
        }
        return true;
    }

    // The line that starts row r: its name, then its first residues.
    bool start_row(Names names, std::string_view line, size_t r, Walk &w) {
        NameField field;
        if (!name_field(names, line, &field)) {
            w.abandoned = true;
            return false;
        }
        w.names[r].assign(field.name);
        if (msa_ != nullptr) copy_view(msa_->name[r], kPhylipNameCapacity + 2, field.name);
        return take_residues(line, field.residues_from, r, w);
    }

    void walk_interleaved(Names names, Walk &w) {
        const size_t n = w.lengths.size();
        std::string_view line;
        for (size_t r = 0; r < n; ++r) {
            if (!next_row_line(&line)) return;
            if (r > 0 && is_blank(static_cast<unsigned char>(line[0])))
                w.continuation_in_first_block = true;
            if (!start_row(names, line, r, w)) return;
        }
        // A later block starts when the last row has not yet reached the declared length.
        // Each row continues at its own end, so a block whose rows end at different columns
        // never overwrites what an earlier line gave.
        while (!cursor_.at_end() && w.lengths[n - 1] < declared_) {
            for (size_t r = 0; r < n; ++r) {
                prefetch_row_end(r + kPrefetchRows < n ? r + kPrefetchRows : r + kPrefetchRows - n,
                                 w);
                if (!next_row_line(&line)) return;
                // Names repeated in later blocks are recognised by the whole first-block name,
                // so names longer than what the record stores are passed over too.
                const size_t from = repeated_name_end(names, line, w.names[r]);
                if (!take_residues(line, from, r, w)) return;
            }
        }
    }

    // A block's lines go to rows far apart in memory, each a cache and TLB miss that a loop
    // over them would wait for in turn; asking for the rows a few lines ahead overlaps the
    // misses (a third of the time of a 100 MB interleaved file).
    static constexpr size_t kPrefetchRows = 8;
    void prefetch_row_end(size_t r, const Walk &w) const {
        if (msa_ == nullptr || r >= w.lengths.size() || w.lengths[r] >= declared_) return;
        const char *end = msa_->seq[r] + w.lengths[r];
        __builtin_prefetch(end, 1);
        __builtin_prefetch(end + 64, 1);
    }

    void walk_sequential(Names names, Walk &w) {
        const size_t n = w.lengths.size();
        std::string_view line;
        for (size_t r = 0; r < n; ++r) {
            if (!next_row_line(&line) || !start_row(names, line, r, w)) return;
            while (w.lengths[r] < declared_) {
                if (!next_row_line(&line) || !take_residues(line, 0, r, w)) return;
            }
        }
    }

    TextCursor cursor_;
    bool has_nul_;
    const unsigned char *text_end_;  // one past the last byte that may be read
    size_t declared_;
    MSA *msa_;
    bool stop_at_overflow_;
    size_t line_number_ = 1;  // the count line has been read
};

constexpr Reading kRelaxedInterleaved{Layout::interleaved, Names::relaxed};
constexpr Reading kRelaxedSequential{Layout::sequential, Names::relaxed};
// The readings tried after the first one, in order of preference.
constexpr Reading kLaterReadings[] = {
    {Layout::interleaved, Names::strict},
    kRelaxedSequential,
    {Layout::sequential, Names::strict},
};

Walk walk_rows(const RowText &text, size_t n, size_t declared, Reading reading, MSA *msa,
               bool stop_at_overflow) {
    Walk w(n);
    RowWalker(text, declared, msa, stop_at_overflow).walk(reading, w);
    return w;
}

// No reading fits: the first faulty row of the first reading the layout allows. A file whose
// first block continues rows on indented lines is reported as a sequential file.
[[noreturn]] void report_no_fit(const char *path, const RowText &text, size_t n, size_t declared,
                                const Walk &relaxed_interleaved) {
    const Walk report = relaxed_interleaved.continuation_in_first_block
                            ? walk_rows(text, n, declared, kRelaxedSequential, nullptr, true)
                            : relaxed_interleaved;
    for (size_t r = 0; r < n; ++r)
        if (report.lengths[r] != declared)
            report_row_length(path, r + 1, report.lengths[r], declared);
    // The rows fit, but text follows the last of them (only a sequential reading gets here).
    const size_t line = report.last_line < INT_MAX ? report.last_line : INT_MAX;
    fatal_report(nullptr,
                 "\n ERROR140: PHYLIP file \"%s\": the %d sequences of %d characters end on line "
                 "%d, but more text follows them \n\n",
                 path, static_cast<int>(n), static_cast<int>(declared), static_cast<int>(line));
}


inline void read_phylip_text(FileText &file, const char *path, MSA *msa) {
    TextCursor cursor(file);
    std::string_view count_line;
    cursor.next_piece(kNoWidth, &count_line);
    // What "%d %d" stores; a line that does not yield both leaves the rest as it was. Anything
    // after the two numbers (PAML's "I" or "S", readseq's "YF") is ignored: the layout rule
    // decides the layout. A number beyond an int is refused, never wrapped.
    const DeclaredCount rows = scan_declared_count(count_line);
    if (rows.found) {
        if (!rows.fits)
            report_count_too_large("PHYLIP", path, "the sequence count on line 1", rows.digits);
        msa->seqnum = rows.value;
        const auto after =
            static_cast<size_t>(rows.digits.data() + rows.digits.size() - count_line.data());
        const DeclaredCount length = scan_declared_count(count_line.substr(after));
        if (length.found && !length.fits)
            report_count_too_large("PHYLIP", path, "the sequence length on line 1", length.digits);
        if (length.found) msa->seqlen = length.value;
    }
    progress("\nseqnum:%d seqlen:%d", msa->seqnum, msa->seqlen);
    msa->maxseqnum = msa->seqnum;
    if (msa->seqnum <= 0)
        fatal_report(nullptr, "\n ERROR: Phylip file \"%s\" appears to have no data \n\n", path);
    const int n = msa->seqnum;
    const int declared = msa->seqlen;

    // The header's row count is checked before storage is sized from it: every row needs a
    // line of its own. The same lines tell whether the first block continues rows on indented
    // lines, which rules out the interleaved readings before any residue is read.
    size_t row_lines = 0;
    bool continuation_in_first_block = false;
    {
        TextCursor counter = cursor;
        std::string_view line;
        while (row_lines < static_cast<size_t>(n) && counter.next_piece(kNoWidth, &line)) {
            if (first_token(line).empty()) continue;
            if (row_lines > 0 && is_blank(static_cast<unsigned char>(line[0])))
                continuation_in_first_block = true;
            ++row_lines;
        }
    }
    if (row_lines < static_cast<size_t>(n))
        fatal_report(nullptr,
                     "\n ERROR84: PHYLIP file \"%s\" declares %d sequences but holds only %d "
                     "lines for them \n\n",
                     path, n, static_cast<int>(row_lines));

    const RowText text{cursor, text_has_nul(file.view())};
    without_exceptions("readphylip", [&] {
        const size_t rows = static_cast<size_t>(n);
        if (declared < 0) MSAalloc(msa, n, declared, kPhylipNameCapacity);  // reports the size
        const size_t length = static_cast<size_t>(declared);
        // Rows of the declared length cannot all be there when the file has fewer bytes than
        // they would fill, in any reading: report the faulty row before sizing storage.
        if (declared > 0 && rows > file.size() / length)
            report_no_fit(path, text, rows, length,
                          walk_rows(text, rows, length, kRelaxedInterleaved, nullptr, false));
        MSAalloc(msa, n, declared, kPhylipNameCapacity);
        // The first choice is stored while it is read: most files take it, in one pass. A file
        // with continuation lines in its first block is sequential and skips it.
        const bool interleaving = !continuation_in_first_block;
        Walk first(rows);
        first.continuation_in_first_block = continuation_in_first_block;
        if (interleaving) first = walk_rows(text, rows, length, kRelaxedInterleaved, msa, false);
        const bool first_fits = interleaving && first.fits(length);
        if (first_fits && first.whole) return;
        for (const Reading &reading : kLaterReadings) {
            if (reading.layout == Layout::interleaved && !interleaving) continue;
            const Walk w = walk_rows(text, rows, length, reading, nullptr, true);
            if (w.fits(length) && w.whole) {
                walk_rows(text, rows, length, reading, msa, true);
                return;
            }
        }
        if (!first_fits) report_no_fit(path, text, rows, length, first);
    });
    msa->seqlen = declared;
    msa->seqnum = n;
}

}  // namespace msakit::phylip_reference
