// PHYLIP alignment reader readphylip: a first line "rows length", then the rows, either
// interleaved (a block of one line per row that starts with the names, then blocks that continue
// the rows) or sequential (each row complete, over one or more lines, before the next name), with
// relaxed names (the line's first word) or strict ones (the first ten characters of the line).
//
// The layout rule. Interleaved readings need every line of the first block after its first to
// begin with a name: a line that begins with a blank continues the row above it, so such a file
// is sequential. Among the readings that give exactly the declared rows x columns and use the
// whole file (nothing but blank lines after the last residue they take), the first in this order
// wins: relaxed interleaved, strict interleaved, relaxed sequential, strict sequential. When none
// does, a relaxed interleaved reading that fits the declared rows x columns but leaves lines
// after its last block is still taken (those lines are ignored). Otherwise ERROR80 names the
// first faulty row of the first reading the layout allows (relaxed interleaved, or relaxed
// sequential for a file with continuation lines in its first block).
//
// The readings are judged together, in one pass over the lines, while the one most likely to
// win stores its rows: a file is read once when that guess holds, two or three times otherwise.
// (Walked one by one, the readings took a 100 MB sequential file four times over: 3.3 G
// instructions there against 0.93 G now; 1.0 G against 0.67 G for the same rows interleaved.)
// Strict names glued to their residues are guessed from the first block, where the two name
// rules take different residues from its lines: the same rows in that layout took 1.38 G
// instructions, read twice, against 0.83 G read once. The relaxed reading judged beside the
// strict one then waits on it through the later blocks, where both take whole lines, and is
// fed again only from where the two may part (0.80 G -> 0.74 G).
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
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
#include "records/records.h"
#include "records/threads.h"

namespace msakit {
namespace {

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

constexpr unsigned kFullChunk = (1u << kChunk) - 1;

// The residue mask of the chunk at p + i of a line of size bytes. A chunk stands in *chunk with
// a whole chunk of readable bytes behind it, so that a run starting anywhere in it moves as one
// 16-byte copy: near the text's end the bytes are classified from a zero-padded copy in pad
// (2 * kChunk bytes), which then stands for them; elsewhere the bytes behind the line (the next
// lines) are read and masked off.
[[gnu::always_inline]] inline unsigned chunk_mask(const unsigned char *p, size_t i, size_t size,
                                                  const unsigned char *text_end, unsigned char *pad,
                                                  const unsigned char **chunk) {
    *chunk = p + i;
    const size_t left = size - i;
    if (text_end - (p + i) >= static_cast<std::ptrdiff_t>(2 * kChunk))
        return left >= kChunk ? residue_mask(p + i) : residue_mask(p + i) & ((1u << left) - 1);
    const size_t take = left < kChunk ? left : kChunk;
    std::memset(pad, 0, 2 * kChunk);
    std::memcpy(pad, p + i, take);
    *chunk = pad;
    return residue_mask(pad) & (take == kChunk ? kFullChunk : (1u << take) - 1);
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
    unsigned char pad[2 * kChunk];
    const unsigned char *chunk = nullptr;
    for (size_t i = 0; i < size; i += kChunk) {
        const unsigned mask = chunk_mask(p, i, size, text_end, pad, &chunk);
        count += mask == kFullChunk ? kChunk : mask_bits(mask);
    }
    return count;
}

// The bytes at p, of size, up to and including the residue that makes `room` (at least 1) of
// them, counted a chunk at a time; without the line end when they hold fewer (a line that ends
// its row exactly), size when those hold fewer too.
[[gnu::noinline]] size_t bytes_holding(const unsigned char *p, size_t size, size_t room,
                                       const unsigned char *text_end) {
    size_t body = size;
    while (body > 0 && (p[body - 1] == '\n' || p[body - 1] == '\r')) --body;
    if (body <= room) return body;
    size_t seen = 0;
    unsigned char pad[2 * kChunk];
    const unsigned char *chunk = nullptr;
    for (size_t i = 0; i < size; i += kChunk) {
        unsigned mask = chunk_mask(p, i, size, text_end, pad, &chunk);
        const size_t bits = mask_bits(mask);
        if (seen + bits < room) {
            seen += bits;
            continue;
        }
        for (size_t drop = room - seen; drop > 1; --drop) mask &= mask - 1;
        return i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
    }
    return size;
}

// Moves the residues of one chunk (mask) to row, each run as one 16-byte copy from chunk, which
// has two chunks of readable bytes; returns their count. The copy is of a fixed size, one load
// and one store, where a copy of the run's own length becomes a chain of branches; the bytes it
// writes behind the run are overwritten by what follows, or lie past the row's terminator.
[[gnu::always_inline]] inline size_t copy_runs(unsigned mask, const unsigned char *chunk,
                                               char *row) {
    if (mask == kFullChunk) {
        std::memcpy(row, chunk, kChunk);
        return kChunk;
    }
    size_t at = 0;
    while (mask != 0) {
        const unsigned start = static_cast<unsigned>(__builtin_ctz(mask));
        const unsigned run = static_cast<unsigned>(__builtin_ctz(~(mask >> start)));
        std::memcpy(row + at, chunk + start, kChunk);
        at += run;
        mask &= ~0u << (start + run);
    }
    return at;
}

// Copies the residues among size bytes at p to row, whose buffer ends at row_end (one past its
// last byte), and returns their count; the caller has made sure they fit. While the row has room
// each run of residues moves as one 16-byte copy; near the row's end residues move one by one.
// Most lines lie far from the text's end and the row's: they take the loop without the tests
// of either.
size_t copy_residues(const unsigned char *p, size_t size, const unsigned char *text_end, char *row,
                     const char *row_end) {
    size_t at = 0;
    const auto slack = static_cast<std::ptrdiff_t>(size + 2 * kChunk);
    if (text_end - p >= slack && row_end - row >= slack) {
        size_t i = 0;
        for (; i + kChunk <= size; i += kChunk)
            at += copy_runs(residue_mask(p + i), p + i, row + at);
        if (i < size)
            at += copy_runs(residue_mask(p + i) & ((1u << (size - i)) - 1), p + i, row + at);
        return at;
    }
    unsigned char pad[2 * kChunk];
    const unsigned char *chunk = nullptr;
    for (size_t i = 0; i < size; i += kChunk) {
        unsigned mask = chunk_mask(p, i, size, text_end, pad, &chunk);
        if (row_end - (row + at) >= static_cast<std::ptrdiff_t>(2 * kChunk)) {
            at += copy_runs(mask, chunk, row + at);
        } else {
            for (; mask != 0; mask &= mask - 1)
                row[at++] = static_cast<char>(chunk[__builtin_ctz(mask)]);
        }
    }
    return at;
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Whether a line holds a token, a byte that is no white space: most lines answer at their first
// byte, where taking the first word out walks the whole of a line that is one word.
bool holds_token(std::string_view line) {
    for (const char c : line)
        if (!is_space(static_cast<unsigned char>(c))) return true;
    return false;
}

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

// Whether the two name rules take different residues from a row line: the residues between
// the end of the first word (where a relaxed name ends) and column ten (where a strict one
// does). A strict name glued to its residues, or a relaxed name longer than ten characters,
// does; a name padded to the field with blanks does not. A line too short for the field is
// no strict name line: the strict readings end there anyway.
bool name_rules_differ(std::string_view line) {
    const std::string_view body = line_body(line);
    if (body.size() < kStrictNameWidth) return false;
    const size_t relaxed_from = first_token(line).size();
    const size_t low = relaxed_from < kStrictNameWidth ? relaxed_from : kStrictNameWidth;
    const size_t high = relaxed_from < kStrictNameWidth ? kStrictNameWidth : relaxed_from;
    for (size_t i = low; i < high && i < body.size(); ++i)
        if (is_residue(static_cast<unsigned char>(body[i]))) return true;
    return false;
}

// Where a later block's line that repeats the row's name starts its residues, 0 when it does
// not repeat it. A relaxed name is matched against the line's first word without taking the
// word out, since most such lines are a long run of residues that only starts differently.
size_t repeated_name_end(Names names, std::string_view line, std::string_view name) {
    // Under either rule a line that starts with a byte other than a blank and other than the
    // name's first does not repeat it: most lines are passed on after one compare.
    if (!line.empty() && !is_space(static_cast<unsigned char>(line[0])) &&
        (name.empty() || line[0] != name[0]))
        return 0;
    if (names == Names::relaxed) {
        size_t start = 0;
        while (start < line.size() && is_space(static_cast<unsigned char>(line[start]))) ++start;
        const std::string_view word = line.substr(start);
        // Names that start alike mostly differ in their last characters (seq0001, seq0002, or
        // rows of residues standing as names): that byte is looked at before the whole compare.
        const bool repeats =
            !name.empty() && !word.empty() && word[0] == name[0] && word.size() >= name.size() &&
            word[name.size() - 1] == name.back() && word.compare(0, name.size(), name) == 0 &&
            (word.size() == name.size() || is_space(static_cast<unsigned char>(word[name.size()])));
        return repeats ? name.size() : 0;
    }
    NameField field;
    return name_field(names, line, &field) && field.name == name ? field.residues_from : 0;
}

// The text after the count line, and whether the file holds a NUL byte anywhere: a line then
// ends, for the readings, at its first NUL (as a C string read line by line would), which
// costs a second scan of every line that files without NUL bytes are spared.
struct RowText {
    TextCursor cursor;
    bool has_nul;
    // The file the cursor walks, whose mapped pages each pass over the lines gives back behind
    // it (a later pass reads them again from the page cache), and the cursor's offset in it.
    const FileText &file;
    size_t offset;
};

// A line that holds a token, as the readings take it. Its residues are counted once, when first
// asked for, and every reading takes its part of the line from that count where it can: the
// residues behind a name field are the line's less those of the field.
class RowLine {
public:
    RowLine(std::string_view line, const unsigned char *text_end)
        : line_(line), text_end_(text_end) {}
    std::string_view text() const { return line_; }
    const unsigned char *bytes() const {
        return reinterpret_cast<const unsigned char *>(line_.data());
    }
    const unsigned char *text_end() const { return text_end_; }
    // The line's residues from index `from` on, found by the reading that copied them all.
    void note_residues(size_t from, size_t count) {
        if (from == 0) {
            total_ = count;
            counted_ = true;
        } else {
            known_from_ = from;
            known_ = count;
        }
    }
    // The residues of the line from index `from` on. The part behind a name is counted on its
    // own, unless the line's count is there and the name is the shorter part: a name that takes
    // the whole line costs one count of nothing.
    size_t residues_from(size_t from) {
        if (from == 0) {
            if (!counted_) {
                total_ = known_from_ > 0 ? known_ + count_residues(bytes(), known_from_, text_end_)
                                         : count_residues(bytes(), line_.size(), text_end_);
                counted_ = true;
            }
            return total_;
        }
        if (from == known_from_) return known_;
        if (from >= line_.size()) return 0;
        const size_t rest = line_.size() - from;
        if (counted_ && from < rest) return total_ - count_residues(bytes(), from, text_end_);
        return count_residues(bytes() + from, rest, text_end_);
    }

private:
    std::string_view line_;
    const unsigned char *text_end_;
    size_t total_ = 0;
    bool counted_ = false;
    size_t known_from_ = 0;  // residues behind a name, when a reading copied them all
    size_t known_ = 0;
};

// One reading of the file, fed the lines that hold a token in order. With msa null only the
// lengths are found; otherwise names and residues are stored too (residues only while the row
// has room). With stop_at_overflow the reading is abandoned as soon as a row holds more than
// the declared length (it cannot fit any more).
class RowReading {
public:
    RowReading(Reading reading, size_t n, size_t declared, MSA *msa, bool stop_at_overflow)
        : reading_(reading),
          n_(n),
          declared_(declared),
          msa_(msa),
          stop_at_overflow_(stop_at_overflow),
          lengths_(n) {
        if (reading.layout == Layout::interleaved) names_.resize(n);
    }

    // False once the reading takes no more lines: it ended, or was abandoned.
    bool wants_lines() const { return !ended_ && !abandoned_ && !dormant_; }

    // Makes `twin`, a strict sequential reading, follow this relaxed sequential one. While the
    // two name rules take the same name and the same residues from every row's first line the
    // two readings are one, and the twin is not fed. At the first row line where they differ it
    // takes this reading's state and is fed from then on (the feed lists it after this one); it
    // stores the rows from there instead of this reading when this reading's name takes the
    // whole line, as a strict name glued to its residues makes it (a strict sequential file
    // whose glued names start after the first rows is read once, not twice).
    void follow_with(RowReading *twin) {
        twin_ = twin;
        twin->dormant_ = true;
    }
    // After the lines ran out: a twin that never parted takes this reading's verdict.
    void settle_twin() {
        if (twin_ != nullptr && twin_->dormant_) wake_twin(false);
    }
    bool stores() const { return msa_ != nullptr; }
    bool interleaved() const { return reading_.layout == Layout::interleaved; }

    // Makes `follower`, the other interleaved reading, fed after this one in the same pass, wait
    // on this one through the later blocks. There the two take the same residues from every line
    // that repeats no name of either, while neither row comes near the declared length: the
    // follower's rows are then this reading's plus what each stood apart after the first block,
    // and it is not fed. It wakes with those rows before the first line where the two may part:
    // a line that starts with a blank or with a name's first byte, or one long enough to bring a
    // row of either to the declared length (a line holds no more residues than bytes), and when
    // the lines run out. (Strict names glued to their residues have the relaxed reading walk
    // every line beside the strict one that wins: 0.80 G instructions at 100 MB, 0.74 G when
    // it waits.) Both must have finished the first block, and neither counts lost residues.
    void lead(RowReading *follower) {
        shadow_ = follower;
        shadow_waits_ = false;
    }
    size_t rows() const { return n_; }
    // Abandons the reading once the residues its names take out of its lines (residues it
    // counts into no row) exceed `budget`, what the file holds beyond the declared rows x
    // columns: its rows can then no longer all fill.
    void limit_lost_residues(size_t budget) { lost_budget_ = budget; }

    // Takes the next line that holds a token; `line_number` counts every line from the count
    // line's 1, and `after` is the text position behind the line.
    void take(RowLine &line, size_t line_number, size_t after) {
        last_line_ = line_number;
        if (reading_.layout == Layout::interleaved)
            take_interleaved(line);
        else
            take_sequential(line);
        if (ended_) end_ = after;
    }
    // Whether the reading can take the next whole later blocks row by row (take_block_line)
    // instead of line by line: an interleaved reading past its first block, at a block's start,
    // that counts no lost residues.
    bool takes_whole_blocks() const {
        return wants_lines() && reading_.layout == Layout::interleaved && !first_block_ &&
               row_ == 0 && lost_budget_ == kNoBudget;
    }
    // The most bytes each line of `blocks` more blocks may hold while every row stays within
    // the declared length: the reading then neither overflows nor ends before their last
    // block, and taking their lines row by row gives what taking them in order gives.
    size_t line_allowance(size_t blocks) const {
        size_t longest = 0;
        for (const size_t length : lengths_) longest = length > longest ? length : longest;
        return longest <= declared_ ? (declared_ - longest) / blocks : 0;
    }
    // Row r's line of a later block, taken out of order (see line_allowance).
    void take_block_line(RowLine &line, size_t r) {
        if (msa_ != nullptr) prefetch_row_end(r + kPrefetchRows);
        take_residues(line, later_residues_from(line.text(), r), r);
    }
    // The whole blocks are taken: the last of their lines was `line_number`, ending at `after`.
    void took_blocks(size_t line_number, size_t after) {
        last_line_ = line_number;
        ended_ = lengths_[n_ - 1] >= declared_;
        if (ended_) end_ = after;
    }

    // The lines ran out: the reading ends where it stands, and a follower that still waits on
    // it takes its rows (it is told after this one).
    void ran_out(size_t line_number) {
        if (shadow_waits_) wake_shadow();
        shadow_ = nullptr;
        if (wants_lines()) last_line_ = line_number;
    }

    // Every row holds exactly the declared length.
    bool fits() const {
        if (abandoned_) return false;
        for (const size_t length : lengths_)
            if (length != declared_) return false;
        return true;
    }
    // Where the reading ended in the text (when it took its last row whole), and the line.
    bool ended() const { return ended_; }
    size_t end() const { return end_; }
    size_t last_line() const { return last_line_; }
    const std::vector<size_t> &lengths() const { return lengths_; }
    // Whether the lines taken so far look like this reading's file, for a guess from the first
    // lines: the reading goes on, and an interleaved one gave every row of each block alike
    // (the rows behind the current line stand at one length, those ahead of it at another),
    // the first row holding residues from its first line on. A reading that takes whole lines
    // as names fails here, also once later blocks have given its rows residues: relaxed names
    // read from strict ones glued to their residues take every first line whole, and looked
    // right to a trial that reaches the second block (a 100 MB file of 5,000 such rows was
    // read twice, 1.4 G instructions, against 0.7 G once).
    bool plausible() const {
        if (abandoned_) return false;
        if (reading_.layout == Layout::sequential) return true;
        if (declared_ > 0 && (first_block_ ? lengths_[0] : first_line_residues_) == 0) return false;
        for (size_t r = 1; r < n_; ++r)
            if (r != row_ && lengths_[r] != lengths_[r - 1]) return false;
        return true;
    }

private:
    // The line that starts row r: its name, then its first residues.
    void start_row(RowLine &line, size_t r) {
        NameField field;
        if (!name_field(reading_.names, line.text(), &field)) {
            abandoned_ = true;
            return;
        }
        if (!names_.empty()) {
            names_[r] = field.name;
            if (!field.name.empty()) name_starts_[static_cast<unsigned char>(field.name[0])] = true;
        }
        if (msa_ != nullptr) copy_view(msa_->name[r], kPhylipNameCapacity + 2, field.name);
        take_residues(line, field.residues_from, r);
    }

    // Adds the residues of line from index `from` to row r. Residues past the declared length
    // are counted, not stored. The readings that only count take this in a few instructions a
    // line (most lines' residues are counted already); the copy is a call of its own.
    [[gnu::always_inline]] void take_residues(RowLine &line, size_t from, size_t r) {
        size_t length = lengths_[r];
        if (msa_ == nullptr || length >= declared_)
            length += line.residues_from(from);
        else
            length = store_residues(line, from, msa_->seq[r], length);
        if (from > 0 && lost_budget_ != kNoBudget) count_lost(line, length - lengths_[r]);
        lengths_[r] = length;
        if (stop_at_overflow_ && length > declared_) abandoned_ = true;
    }

    // The residues of a line with a name that the reading did not take (`taken` went to the
    // row), against the budget.
    [[gnu::noinline]] void count_lost(RowLine &line, size_t taken) {
        lost_ += line.residues_from(0) - taken;
        if (lost_ > lost_budget_) abandoned_ = true;
    }

    // Copies the residues of line from index `from` into row, which holds `length` residues,
    // while it has room, and counts the rest; returns the row's new length.
    [[gnu::noinline]] size_t store_residues(RowLine &line, size_t from, char *row,
                                            size_t length) const {
        const unsigned char *p = line.bytes();
        const size_t size = line.text().size() > from ? line.text().size() - from : 0;
        p += from;
        // The part of the line that can still fill the row: the residues it holds reach at most
        // the declared length, so the copy stays inside the row buffer.
        const size_t room = declared_ - length;
        const size_t fill = size <= room ? size : bytes_holding(p, size, room, line.text_end());
        const size_t copied =
            copy_residues(p, fill, line.text_end(), row + length, row + declared_ + 2);
        if (fill == size) line.note_residues(from, copied);
        length += copied;
        row[length] = '\0';
        return fill == size ? length
                            : length + count_residues(p + fill, size - fill, line.text_end());
    }

    // A block's lines go to rows far apart in memory, each a cache and TLB miss that a loop
    // over them would wait for in turn; asking for the rows a few lines ahead overlaps the
    // misses (a few per cent of a 100 MB interleaved file's cycles, near the noise of a shared
    // machine, since the row buffers are no longer zeroed first).
    static constexpr size_t kPrefetchRows = 8;
    void prefetch_row_end(size_t r) const {
        if (r >= n_ || lengths_[r] >= declared_) return;
        const char *end = msa_->seq[r] + lengths_[r];
        __builtin_prefetch(end, 1);
        __builtin_prefetch(end + 64, 1);
    }

    // Where a later block's line starts its row's residues: behind the row's name when it
    // repeats it. Names repeated in later blocks are recognised by the whole first-block name,
    // so names longer than what the record stores are passed over too. A line that starts with
    // a byte no name starts with (the residues that open most such lines) repeats none: that
    // is told without the row's name, which lies in the first block, far behind in the text,
    // and at 50,000 rows cost a cache miss a line.
    size_t later_residues_from(std::string_view line, size_t r) const {
        const auto first = static_cast<unsigned char>(line[0]);
        if (!is_space(first) && !name_starts_[first]) return 0;
        return repeated_name_end(reading_.names, line, names_[r]);
    }

    // The follower waits from the first line of the later blocks on (see lead()).
    [[gnu::noinline]] void start_shadow() {
        RowReading &follower = *shadow_;
        shadow_ = nullptr;
        if (!follower.wants_lines() || follower.reading_.layout != Layout::interleaved ||
            follower.first_block_ || follower.row_ != row_ || follower.lost_budget_ != kNoBudget ||
            lost_budget_ != kNoBudget)
            return;
        shadow_offset_.resize(n_);
        shadow_ahead_.resize(n_);
        for (size_t r = 0; r < n_; ++r) {
            // Kept modulo 2^64: adding it back to a length gives the follower's.
            shadow_offset_[r] = follower.lengths_[r] - lengths_[r];
            shadow_ahead_[r] =
                follower.lengths_[r] > lengths_[r] ? follower.lengths_[r] - lengths_[r] : 0;
        }
        for (size_t c = 0; c < wake_starts_.size(); ++c)
            wake_starts_[c] =
                name_starts_[c] || follower.name_starts_[c] || is_space(static_cast<int>(c));
        follower.dormant_ = true;
        shadow_ = &follower;
        shadow_waits_ = true;
    }

    // A later block's line, before this reading takes it: the follower starts to wait, or
    // wakes where it may take other residues from the line than this reading, or either may end
    // or overflow with it.
    [[gnu::always_inline]] void shadow_line(const RowLine &line) {
        if (!shadow_waits_) start_shadow();
        if (shadow_waits_ &&
            (wake_starts_[static_cast<unsigned char>(line.text()[0])] ||
             lengths_[row_] + shadow_ahead_[row_] + line.text().size() >= declared_))
            wake_shadow();
    }

    // The follower takes the rows it would hold after the lines this reading took alone.
    [[gnu::noinline]] void wake_shadow() {
        RowReading &follower = *shadow_;
        for (size_t r = 0; r < n_; ++r) follower.lengths_[r] = lengths_[r] + shadow_offset_[r];
        follower.row_ = row_;
        follower.last_line_ = last_line_;
        follower.dormant_ = false;
        shadow_ = nullptr;
        shadow_waits_ = false;
    }

    void take_interleaved(RowLine &line) {
        if (first_block_) {
            start_row(line, row_);
        } else {
            if (__builtin_expect(shadow_ != nullptr, 0)) shadow_line(line);
            if (msa_ != nullptr)
                prefetch_row_end(row_ + kPrefetchRows < n_ ? row_ + kPrefetchRows
                                                           : row_ + kPrefetchRows - n_);
            take_residues(line, later_residues_from(line.text(), row_), row_);
        }
        if (abandoned_ || ++row_ < n_) return;
        // A later block starts when the last row has not yet reached the declared length.
        // Each row continues at its own end, so a block whose rows end at different columns
        // never overwrites what an earlier line gave.
        row_ = 0;
        if (first_block_) first_line_residues_ = lengths_[0];
        first_block_ = false;
        ended_ = lengths_[n_ - 1] >= declared_;
    }

    // The twin takes this reading's state, and its storing with `store`.
    [[gnu::noinline]] void wake_twin(bool store) {
        RowReading &twin = *twin_;
        const Reading reading = twin.reading_;
        twin = *this;
        twin.reading_ = reading;
        twin.twin_ = nullptr;
        twin.dormant_ = false;
        twin.msa_ = store ? msa_ : nullptr;
        if (store) msa_ = nullptr;
        twin_ = nullptr;
    }

    // Whether the strict names take the same name and residues as the relaxed ones from this
    // line that starts a row; else the twin parts here.
    [[gnu::noinline]] void part_twin_where_names_differ(const RowLine &line) {
        NameField relaxed;
        NameField strict;
        name_field(Names::relaxed, line.text(), &relaxed);
        if (name_field(Names::strict, line.text(), &strict) && strict.name == relaxed.name &&
            !name_rules_differ(line.text()))
            return;
        const size_t name_end =
            static_cast<size_t>(relaxed.name.data() - line.text().data()) + relaxed.name.size();
        wake_twin(msa_ != nullptr && name_end == line_body(line.text()).size());
    }

    void take_sequential(RowLine &line) {
        if (!in_row_) {
            if (twin_ != nullptr) part_twin_where_names_differ(line);
            start_row(line, row_);
            in_row_ = true;
        } else {
            take_residues(line, 0, row_);
        }
        if (abandoned_ || lengths_[row_] < declared_) return;
        in_row_ = false;
        ended_ = ++row_ == n_;
    }

    Reading reading_;
    size_t n_;
    size_t declared_;
    MSA *msa_;
    bool stop_at_overflow_;
    std::vector<size_t> lengths_;          // residues seen per row, also past the declared length
    std::vector<std::string_view> names_;  // interleaved: names, for the later blocks' test
    std::array<bool, 256> name_starts_{};  // interleaved: the first bytes of the names
    size_t row_ = 0;
    bool first_block_ = true;         // interleaved: the block that names the rows
    size_t first_line_residues_ = 0;  // interleaved: the first row's, from its first line
    bool in_row_ = false;             // sequential: the row's name line has been taken
    bool ended_ = false;
    bool abandoned_ = false;  // a strict name line too short, a row overflowed, or lost residues
    RowReading *twin_ = nullptr;  // relaxed sequential: the strict one that follows it, unparted
    bool dormant_ = false;        // a twin not yet parted from the reading it follows
    size_t end_ = 0;
    size_t last_line_ = 1;
    static constexpr size_t kNoBudget = SIZE_MAX;
    size_t lost_budget_ = kNoBudget;
    size_t lost_ = 0;  // residues of taken lines that went to no row
    // The interleaved reading that is to wait on this one (see lead()), and whether it waits.
    RowReading *shadow_ = nullptr;
    bool shadow_waits_ = false;
    std::vector<size_t> shadow_offset_;    // the follower's lengths less this one's, modulo 2^64
    std::vector<size_t> shadow_ahead_;     // how far the follower's rows stand ahead, or 0
    std::array<bool, 256> wake_starts_{};  // line starts that may repeat a name of either
};

// Every reading, in order of preference.
constexpr Reading kRelaxedInterleaved{Layout::interleaved, Names::relaxed};
constexpr Reading kRelaxedSequential{Layout::sequential, Names::relaxed};
constexpr Reading kReadings[] = {
    kRelaxedInterleaved,
    {Layout::interleaved, Names::strict},
    kRelaxedSequential,
    {Layout::sequential, Names::strict},
};
constexpr size_t kReadingCount = sizeof kReadings / sizeof kReadings[0];
constexpr size_t kRelaxedInterleavedIndex = 0;
constexpr size_t kRelaxedSequentialIndex = 2;

// The first line feed in [p, end), or end. Rows lines are short (60 to 100 bytes): a loop over
// 16-byte steps inline finds their ends in fewer steps than a call of memchr takes to set up.
const char *line_feed_or_end(const char *p, const char *end) {
#if defined(__SSE2__)
    const __m128i line_feed = _mm_set1_epi8('\n');
    for (; end - p >= static_cast<std::ptrdiff_t>(kChunk); p += kChunk) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feed)));
        if (mask != 0) return p + __builtin_ctz(mask);
    }
#endif
    const void *found = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return found != nullptr ? static_cast<const char *>(found) : end;
}

// The next line of the text from *p, which moves behind it: up to its line feed, included; for
// the readings it ends at its first NUL.
[[gnu::always_inline]] inline std::string_view next_text_line(const char **p, const char *end,
                                                              bool has_nul) {
    const char *const line_end = line_feed_or_end(*p, end);
    const char *const next = line_end < end ? line_end + 1 : end;
    std::string_view line(*p, static_cast<size_t>(next - *p));
    *p = next;
    if (has_nul) {
        if (const void *nul = std::memchr(line.data(), '\0', line.size()))
            line =
                line.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - line.data()));
    }
    return line;
}

// Later blocks taken row by row, a batch of blocks at a time. In block order each line goes to
// a row far from the last one, and with many rows (50,000 of 20,000 columns) the rows' ends no
// longer stay in the cache from one block to the next: every line then costs a cache and a TLB
// miss on its row. Taken row by row, a batch's lines of one row fill one stretch of it. Their
// places are found first, in one scan of the batch; a batch holds at most kBatchLines lines,
// so that their index stays small, and at most kBatchBlocks blocks (a stream of the text each).
// The batch's text is then read twice, which costs more than it saves while the rows' ends
// stay in the cache from block to block: 5,000 rows of 20,000 columns took 0.45 G cycles line
// by line against 0.50 G in batches, 10,000 rows 0.8 G against 0.57 G, 50,000 rows (1 GB) 6 G
// against 4.8 G. Below kBatchFromRows rows the lines go one by one. Up to 16 blocks a batch:
// each row's stretch then takes twice the bytes per visit (one load of 20,000 rows of 5,000
// columns, one thread, median of 7: 482 M cycles against 570 M with 8; 10,000 rows, and 50,000
// rows of 20,000 columns, whose index holds 10 blocks at most, the same within noise).
constexpr size_t kBatchLines = size_t{1} << 19;
constexpr size_t kBatchBlocks = 16;
constexpr size_t kBatchFromRows = 8192;

class BlockBatches {
public:
    BlockBatches(RowReading *const *readings, size_t count, size_t rows, const char *end,
                 const unsigned char *text_end)
        : readings_(readings), count_(count), rows_(rows), end_(end), text_end_(text_end) {
        const size_t blocks = rows >= kBatchFromRows ? kBatchLines / rows : 0;
        blocks_ = blocks < kBatchBlocks ? blocks : kBatchBlocks;
    }

    // Whether batches are taken at all: enough rows, and a batch's index not too large.
    bool on() const { return blocks_ >= 2; }
    // Whether every reading that still wants lines can take the next whole blocks row by row.
    bool worth_trying() const {
        if (given_up_) return false;
        bool any = false;
        for (size_t k = 0; k < count_; ++k) {
            if (!readings_[k]->wants_lines()) continue;
            if (!readings_[k]->takes_whole_blocks()) return false;
            any = true;
        }
        return any;
    }

    // Takes the batch of blocks whose lines start at *p, moving *p and *line_number behind its
    // last line; false, with nothing taken, when the text holds no whole batch there or its
    // lines may take a row to its declared length before the batch's last block: the lines
    // from there are taken one by one.
    bool take(const char **p, size_t *line_number, const char *text_start, bool has_nul) {
        const size_t wanted = blocks_ * rows_;
        // Each line holds a token and ends in a line feed, all but the text's last: a text
        // too short for the batch's lines gets no index (its memory stays within the text's).
        if (static_cast<size_t>(end_ - *p) < 2 * wanted - 1) {
            given_up_ = true;
            return false;
        }
        // The index is kept row by row (a row's lines of the batch side by side), the order
        // the rows are filled in.
        index_.resize(wanted);
        // A longer line ends the scan: near the rows' end, or with lines longer than a row's
        // share of a batch, the lines go one by one.
        size_t allowance = UINT32_MAX;
        for (size_t k = 0; k < count_; ++k) {
            if (!readings_[k]->wants_lines()) continue;
            const size_t reading_allows = readings_[k]->line_allowance(blocks_);
            allowance = reading_allows < allowance ? reading_allows : allowance;
        }
        const char *const from = *p;
        const char *q = from;
        size_t number = *line_number;
        size_t found = 0;
        size_t row = 0;
        size_t block = 0;
        while (found < wanted && q < end_) {
            const char *const at = q;
            const std::string_view line = next_text_line(&q, end_, has_nul);
            ++number;
            if (!holds_token(line)) continue;
            if (line.size() > allowance || static_cast<size_t>(q - from) > UINT32_MAX) break;
            index_[row * blocks_ + block] = {static_cast<uint32_t>(at - from),
                                             static_cast<uint32_t>(line.size())};
            ++found;
            if (++row == rows_) {
                row = 0;
                ++block;
            }
        }
        if (found < wanted) {
            given_up_ = true;
            return false;
        }
        for (size_t r = 0; r < rows_; ++r) {
            for (size_t b = 0; b < blocks_; ++b) {
                const BlockLine &place = index_[r * blocks_ + b];
                RowLine line(std::string_view(from + place.offset, place.size), text_end_);
                for (size_t k = 0; k < count_; ++k)
                    if (readings_[k]->wants_lines()) readings_[k]->take_block_line(line, r);
            }
        }
        for (size_t k = 0; k < count_; ++k)
            if (readings_[k]->wants_lines())
                readings_[k]->took_blocks(number, static_cast<size_t>(q - text_start));
        *p = q;
        *line_number = number;
        return true;
    }

private:
    struct BlockLine {
        uint32_t offset;  // from the batch's first line
        uint32_t size;
    };
    RowReading *const *readings_;
    size_t count_;
    size_t rows_;
    const char *end_;
    const unsigned char *text_end_;
    size_t blocks_ = 0;
    bool given_up_ = false;
    std::vector<BlockLine> index_;
};

// The first interleaved reading after the first, when that is interleaved too, waits on it.
[[gnu::noinline]] void pair_follower(RowReading *const *readings, size_t count) {
    if (count < 2 || !readings[0]->interleaved()) return;
    for (size_t k = 1; k < count; ++k) {
        if (!readings[k]->interleaved()) continue;
        readings[0]->lead(readings[k]);
        return;
    }
}

// Feeds the lines that hold a token to every reading that still wants them, in one pass: each
// line is found and its residues counted once for all of them. Blank lines (between blocks or
// rows, or after the count line) are passed over. A reading ends once it has its last row;
// those that do not end before the lines run out end there. A trial feeds only the lines that
// start within the first `limit` bytes. With `residues` given, the residues of the lines fed are
// added to it; returns whether those were all the lines that hold a token.
bool feed_lines(const RowText &text, RowReading *const *readings, size_t count,
                size_t limit = SIZE_MAX, size_t *residues = nullptr) {
    const std::string_view rest = text.cursor.rest();
    const char *const start = rest.data();
    const char *const end = start + rest.size();
    const char *const stop = limit < rest.size() ? start + limit : end;
    const auto *const text_end = reinterpret_cast<const unsigned char *>(end);
    size_t line_number = 1;  // the count line has been read
    bool wanted = true;
    PagesBehind behind(text.file, text.offset);
    // Batches of whole blocks go to readings that only take lines: no trial, no residue count.
    BlockBatches batches(readings, count,
                         count > 0 && stop == end && residues == nullptr ? readings[0]->rows() : 0,
                         end, text_end);
    const bool batching = batches.on();
    // The other interleaved reading waits on the first through the later blocks, unless those
    // go in batches (which take lines out of order).
    if (!batching && stop == end) pair_follower(readings, count);
    const char *p = start;
    while (wanted && p < stop) {
        behind.passed(text.offset + static_cast<size_t>(p - start));
        if (batching && batches.worth_trying() &&
            batches.take(&p, &line_number, start, text.has_nul)) {
            wanted = false;
            for (size_t k = 0; k < count; ++k) wanted = wanted || readings[k]->wants_lines();
            continue;
        }
        const std::string_view line = next_text_line(&p, end, text.has_nul);
        ++line_number;
        if (!holds_token(line)) continue;
        RowLine row_line(line, text_end);
        wanted = false;
        for (size_t k = 0; k < count; ++k) {
            if (!readings[k]->wants_lines()) continue;
            readings[k]->take(row_line, line_number, static_cast<size_t>(p - start));
            wanted = wanted || readings[k]->wants_lines();
        }
        if (residues != nullptr) *residues += row_line.residues_from(0);
    }
    behind.finish(text.offset + rest.size());
    for (size_t k = 0; k < count; ++k) readings[k]->ran_out(line_number);
    // A NUL byte in what is left counts as a token here: that only ever says "not all".
    for (; p < end; ++p)
        if (!is_space(static_cast<unsigned char>(*p))) return false;
    return true;
}

// A reading that fits uses the whole file when nothing but blank lines follow where it ended.
bool uses_whole_text(const RowText &text, const RowReading &reading) {
    for (const char c : text.cursor.rest().substr(reading.end()))
        if (!is_space(static_cast<unsigned char>(c))) return false;
    return true;
}

bool fits_whole(const RowText &text, const RowReading &reading) {
    return reading.fits() && reading.ended() && uses_whole_text(text, reading);
}

// One reading on its own, over the whole text.
RowReading read_rows(const RowText &text, size_t n, size_t declared, Reading reading, MSA *msa,
                     bool stop_at_overflow) {
    RowReading rows(reading, n, declared, msa, stop_at_overflow);
    RowReading *const one[] = {&rows};
    feed_lines(text, one, 1);
    return rows;
}

// No reading fits: the first faulty row of the first reading the layout allows. A file whose
// first block continues rows on indented lines is reported as a sequential file.
[[noreturn]] void report_no_fit(const char *path, const RowText &text, size_t n, size_t declared,
                                bool interleaving) {
    const RowReading report =
        interleaving ? read_rows(text, n, declared, kRelaxedInterleaved, nullptr, false)
                     : read_rows(text, n, declared, kRelaxedSequential, nullptr, true);
    for (size_t r = 0; r < n; ++r)
        if (report.lengths()[r] != declared)
            report_row_length(path, r + 1, report.lengths()[r], declared);
    // The rows fit, but text follows the last of them (only a sequential reading gets here).
    const size_t line = report.last_line() < INT_MAX ? report.last_line() : INT_MAX;
    fatal_report(nullptr,
                 "\n ERROR140: PHYLIP file \"%s\": the %d sequences of %d characters end on line "
                 "%d, but more text follows them \n\n",
                 path, static_cast<int>(n), static_cast<int>(declared), static_cast<int>(line));
}

// A set of readings, a bit for each index in kReadings: those of kReadings[first .. last).
constexpr unsigned readings_between(size_t first, size_t last) {
    return first < last ? ((1u << last) - 1) & ~((1u << first) - 1) : 0;
}
constexpr unsigned kInterleavedReadings = readings_between(0, kRelaxedSequentialIndex);

// The readings of `set` that the layout allows, in order, the one at `stored` storing its rows
// into msa (none with msa null), and the index of each in kReadings.
struct JudgedReadings {
    JudgedReadings(size_t n, size_t declared, bool interleaving, unsigned set, MSA *msa,
                   size_t stored) {
        own.reserve(kReadingCount);
        for (size_t k = 0; k < kReadingCount; ++k) {
            if ((set >> k & 1) == 0) continue;
            if (kReadings[k].layout == Layout::interleaved && !interleaving) continue;
            own.emplace_back(kReadings[k], n, declared, k == stored ? msa : nullptr, true);
            readings.push_back(&own.back());
            which.push_back(k);
        }
    }
    JudgedReadings(const JudgedReadings &) = delete;
    JudgedReadings &operator=(const JudgedReadings &) = delete;
    std::vector<RowReading> own;  // `readings` points into it
    std::vector<RowReading *> readings;
    std::vector<size_t> which;
};

// Feeds the judged readings in one pass, the one at `stored` first: it counts the residues of
// each line for the others. Returns what feed_lines does.
bool feed_storing_first(const RowText &text, const JudgedReadings &judged, size_t stored,
                        size_t *residues) {
    std::vector<RowReading *> fed = judged.readings;
    for (size_t j = 0; j < judged.which.size(); ++j)
        if (judged.which[j] == stored) std::swap(fed[0], fed[j]);
    return feed_lines(text, fed.data(), fed.size(), SIZE_MAX, residues);
}

// The readings of `set` the layout allows, judged in one pass (the one at `stored` storing its
// rows into msa as it goes); the first of them in order of preference that fits and uses the
// whole file, or kReadingCount. *relaxed_interleaved_fits tells whether the relaxed interleaved
// reading, when judged, fits without using the whole file.
size_t judge_readings(const RowText &text, size_t n, size_t declared, MSA *msa, bool interleaving,
                      unsigned set, size_t stored, bool *relaxed_interleaved_fits) {
    JudgedReadings judged(n, declared, interleaving, set, msa, stored);
    feed_storing_first(text, judged, stored, nullptr);
    for (size_t j = 0; j < judged.readings.size(); ++j) {
        if (judged.which[j] == kRelaxedInterleavedIndex)
            *relaxed_interleaved_fits = judged.readings[j]->fits();
        if (fits_whole(text, *judged.readings[j])) return judged.which[j];
    }
    return kReadingCount;
}

// The same for a likely sequential reading, in two passes. The sequential readings up to
// `likely` go first, the likely one storing, while the file's residues are counted; with the
// relaxed one likely, the strict one follows it as its twin, and may take the storing over
// (RowReading::follow_with). Then the interleaved readings, preferred to them, when the layout
// allows them: each is abandoned once its names have taken more residues out of their lines
// than the file holds beyond the declared rows x columns. In a sequential file the names of
// their first block are whole lines of residues, so they stop there instead of walking the
// whole file (as PRANK and HMMER write it, 100 MB: 935 M -> 668 M instructions). When the
// sequential readings stop before the text's end, none of them uses the whole file and the
// residues are not all counted: the interleaved readings are left to be judged with the next
// ones. *judged gets the readings judged, *stored the one whose rows msa holds.
size_t judge_sequential_first(const RowText &text, size_t n, size_t declared, MSA *msa,
                              bool interleaving, size_t likely, bool *relaxed_interleaved_fits,
                              unsigned *judged, size_t *stored) {
    const size_t last = likely == kRelaxedSequentialIndex ? kReadingCount : likely + 1;
    const JudgedReadings sequential(n, declared, false,
                                    readings_between(kRelaxedSequentialIndex, last), msa, likely);
    if (likely == kRelaxedSequentialIndex)
        sequential.readings[0]->follow_with(sequential.readings[1]);
    size_t residues = 0;
    const bool counted_all = feed_storing_first(text, sequential, likely, &residues);
    sequential.readings[0]->settle_twin();
    *judged = readings_between(kRelaxedSequentialIndex, last);
    *stored = kReadingCount;
    for (size_t j = 0; j < sequential.readings.size(); ++j)
        if (sequential.readings[j]->stores()) *stored = sequential.which[j];
    if (!counted_all) return kReadingCount;
    const size_t filled = n * declared;  // at most the file's size, checked before
    // With fewer residues in the file than the rows need, no interleaved reading fits.
    if (interleaving) *judged |= kInterleavedReadings;
    if (interleaving && residues >= filled) {
        const JudgedReadings interleaved(n, declared, true, kInterleavedReadings, nullptr,
                                         kReadingCount);
        for (RowReading *reading : interleaved.readings)
            reading->limit_lost_residues(residues - filled);
        feed_lines(text, interleaved.readings.data(), interleaved.readings.size());
        for (size_t j = 0; j < interleaved.readings.size(); ++j) {
            if (interleaved.which[j] == kRelaxedInterleavedIndex)
                *relaxed_interleaved_fits = interleaved.readings[j]->fits();
            if (fits_whole(text, *interleaved.readings[j])) return interleaved.which[j];
        }
    }
    for (size_t j = 0; j < sequential.readings.size(); ++j)
        if (fits_whole(text, *sequential.readings[j])) return sequential.which[j];
    return kReadingCount;
}

// Fills msa's rows by the reading that wins. The reading that most likely wins (`likely`)
// stores its rows while it is judged together with the readings preferred to it, so that most
// files are read once; the readings not yet judged are judged only when none of those wins,
// the first after the likely one storing in turn. Another reading that wins is read again to
// store its rows. When none uses the whole file, relaxed interleaved rows that leave lines after
// their last block are still taken.
void store_rows(const char *path, const RowText &text, size_t n, size_t declared, MSA *msa,
                bool interleaving, size_t likely) {
    bool relaxed_interleaved_fits = false;
    size_t winner = kReadingCount;
    unsigned judged = readings_between(0, likely + 1);
    // The reading whose rows msa holds; they are whole when it wins.
    size_t stored = likely;
    if (likely >= kRelaxedSequentialIndex)  // the sequential readings come last
        winner = judge_sequential_first(text, n, declared, msa, interleaving, likely,
                                        &relaxed_interleaved_fits, &judged, &stored);
    else
        winner = judge_readings(text, n, declared, msa, interleaving, judged, likely,
                                &relaxed_interleaved_fits);
    unsigned later = readings_between(0, kReadingCount) & ~judged;
    if (!interleaving) later &= ~kInterleavedReadings;
    if (winner == kReadingCount && later != 0) {
        // The first reading after the likely one stores; interleaved ones left from before it
        // are only judged.
        const unsigned after = later & readings_between(likely + 1, kReadingCount);
        stored = after != 0 ? static_cast<size_t>(__builtin_ctz(after)) : kReadingCount;
        winner = judge_readings(text, n, declared, msa, interleaving, later, stored,
                                &relaxed_interleaved_fits);
    }
    if (winner == kReadingCount && relaxed_interleaved_fits) winner = kRelaxedInterleavedIndex;
    if (winner == kReadingCount) report_no_fit(path, text, n, declared, interleaving);
    if (winner != stored) read_rows(text, n, declared, kReadings[winner], msa, true);
}

// A trial of the readings walks the first block and the next line of an interleaved file (the
// first rows of a sequential one): 2n + 2 row lines, within the larger of a MiB and a 64th of
// the text.
constexpr size_t kTrialBytes = size_t{1} << 20;
constexpr size_t kTrialShare = 64;

// The readings the layout allows, judged on the first lines of the text only (no rows stored):
// the first in order of preference that uses the whole file, when one ends there already, or
// else the first that still looks right (plausible()); `fallback` when none does.
size_t trial_reading(const RowText &text, size_t n, size_t declared, bool interleaving,
                     size_t fallback) {
    JudgedReadings judged(n, declared, interleaving, readings_between(0, kReadingCount), nullptr,
                          kReadingCount);
    const size_t rest = text.cursor.rest().size();
    const size_t bytes = rest / kTrialShare > kTrialBytes ? rest / kTrialShare : kTrialBytes;
    TextCursor cursor = text.cursor;
    std::string_view line;
    for (size_t row_lines = 0; row_lines < 2 * n + 2 && cursor.rest().size() + bytes > rest &&
                               take_line(cursor, text.has_nul, &line);)
        if (holds_token(line)) ++row_lines;
    feed_lines(text, judged.readings.data(), judged.readings.size(), rest - cursor.rest().size());
    for (size_t j = 0; j < judged.readings.size(); ++j) {
        const RowReading &reading = *judged.readings[j];
        if (reading.ended() ? fits_whole(text, reading) : reading.plausible())
            return judged.which[j];
    }
    return fallback;
}

// The reading to store while all are judged. Sequential files as PRANK and HMMER write them
// continue a row on lines of residues alone, and interleaved files start every line of the
// first block with a name and then residues: a second row line of one word says sequential.
// Where the name rules take different residues from the first block (from the first line, for
// a file that looks sequential), strict names glued to their residues (PHYLIP's own programs,
// seqret) or long relaxed ones, the readings are tried on the first lines of the text instead.
// A wrong guess costs passes, never a wrong row.
size_t likely_reading(const RowText &text, size_t n, size_t declared, bool interleaving,
                      bool first_block_names_differ, bool first_line_names_differ) {
    size_t likely = kRelaxedSequentialIndex;
    if (interleaving) {
        TextCursor cursor = text.cursor;
        std::string_view line;
        size_t row_lines = 0;
        while (row_lines < 2 && take_line(cursor, text.has_nul, &line))
            if (holds_token(line)) ++row_lines;
        size_t pos = 0;
        next_token(line, &pos);
        if (row_lines < 2 || !next_token(line, &pos).empty()) likely = kRelaxedInterleavedIndex;
    }
    const bool names_differ =
        likely == kRelaxedInterleavedIndex ? first_block_names_differ : first_line_names_differ;
    return names_differ ? trial_reading(text, n, declared, interleaving, likely) : likely;
}

}  // namespace

void read_phylip_text(FileText &file, const char *path, MSA *msa) {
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
    // They tell too whether the name rules take different residues from the first row line, and
    // from any line of the first block, for the guess of the reading.
    size_t row_lines = 0;
    bool continuation_in_first_block = false;
    bool first_line_names_differ = false;
    bool first_block_names_differ = false;
    {
        TextCursor counter = cursor;
        std::string_view line;
        while (row_lines < static_cast<size_t>(n) && counter.next_piece(kNoWidth, &line)) {
            if (!holds_token(line)) continue;
            if (row_lines > 0 && is_blank(static_cast<unsigned char>(line[0])))
                continuation_in_first_block = true;
            if (!first_block_names_differ && name_rules_differ(line)) {
                first_block_names_differ = true;
                first_line_names_differ = row_lines == 0;
            }
            ++row_lines;
        }
    }
    if (row_lines < static_cast<size_t>(n))
        fatal_report(nullptr,
                     "\n ERROR84: PHYLIP file \"%s\" declares %d sequences but holds only %d "
                     "lines for them \n\n",
                     path, n, static_cast<int>(row_lines));

    const RowText text{cursor, text_has_nul(file.view()), file,
                       static_cast<size_t>(cursor.rest().data() - file.data())};
    // The passes above brought the whole mapped text in: it goes back before the rows take
    // their pages, so that the two are never resident together.
    file.release_pages(0, file.size());
    without_exceptions("readphylip", [&] {
        const size_t rows = static_cast<size_t>(n);
        if (declared < 0) MSAalloc(msa, n, declared, kPhylipNameCapacity);  // reports the size
        const size_t length = static_cast<size_t>(declared);
        // Rows of the declared length cannot all be there when the file has fewer bytes than
        // they would fill, in any reading: report the faulty row before sizing storage.
        const bool interleaving = !continuation_in_first_block;
        if (declared > 0 && rows > file.size() / length)
            report_no_fit(path, text, rows, length, interleaving);
        // Every byte of the rows is written below (the residues of the reading that wins, then
        // both terminators), so they are not zeroed first: that would be one more pass over
        // memory the size of the alignment.
        FreshPages pages(rows * (length + 2));
        size_record(msa, n, declared, kPhylipNameCapacity, RowBytes::kUnset);
        pages.touch(msa->seq, rows, length + 2);
        // The guess is made once the rows hold their memory. With the trial's storage taken and
        // freed before them, a loop of reads of a 100 MB strict file faulted the rows in afresh
        // on every read: 2.4 times the kernel time of the same rows interleaved.
        const size_t likely = likely_reading(text, rows, length, interleaving,
                                             first_block_names_differ, first_line_names_differ);
        store_rows(path, text, rows, length, msa, interleaving, likely);
        for (size_t r = 0; r < rows; ++r) {
            msa->seq[r][length] = '\0';
            msa->seq[r][length + 1] = '\0';
        }
    });
    msa->seqlen = declared;
    msa->seqnum = n;
}

}  // namespace msakit

extern "C" void readphylip(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kPhylipLoading, msakit::OpenFailure::kNotFound15,
                          msakit::read_phylip_text);
}
