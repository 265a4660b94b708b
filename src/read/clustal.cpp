// CLUSTAL reader readaln: a header line, then blocks of row lines ("name residues [count]")
// separated by blank and conservation lines (or following each other by the first row's name).
// The first block fixes the rows; the k-th line of every later block continues row k. Residues
// are upper-cased, names kept as they stand.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "msakit.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"
#include "records/threads.h"

namespace msakit {
namespace {

// Names are stored cut to 33 characters, the cut CLUSTAL files have always loaded with; their
// buffers are of the library's least name capacity, so that name rewrites fit.
constexpr size_t kClustalNameKept = 33;
// Lines are taken whole, whatever their length: aligners write rows of any width on one line
// (clustalo --wrap, MAFFT, T-Coffee).
constexpr size_t kWholeLine = static_cast<size_t>(-1);
// Row names are compared by their first 30 characters, as "%30s" takes them.
constexpr size_t kCompareWidth = 30;
// Rows are given the B x R residues the first row line promises, unless that is more than twice
// what the rows hold plus this.
constexpr size_t kCapacitySlack = 64;

enum class LineKind { kSeparator, kBlockStart, kRowLine };

// A line that starts with whitespace (blank and conservation lines) or holds no token
// separates blocks. One whose first token is the first row's name starts the next block when
// names_start_blocks holds (files whose blocks follow each other without separators); otherwise
// it is one more row line (long names cut to a shared prefix, as seqret and MAFFT cut them to
// 15 characters).
LineKind classify(std::string_view line, std::string_view first_name, bool names_start_blocks) {
    if (line.empty() || is_space(static_cast<unsigned char>(line[0]))) return LineKind::kSeparator;
    if (!names_start_blocks) return LineKind::kRowLine;
    // The line's first token, cut to 30 characters, is the name (no whitespace inside) when
    // the line starts with it and the token ends there: at whitespace, at the line's end, or
    // at the cut.
    // Names that differ mostly differ in their last characters (seq0001, seq0002): that byte is
    // looked at before the whole compare.
    const size_t size = first_name.size();
    const bool named = line.size() >= size && line[size - 1] == first_name[size - 1] &&
                       (size == kCompareWidth || line.size() == size ||
                        is_space(static_cast<unsigned char>(line[size]))) &&
                       line.compare(0, size, first_name) == 0;
    return named ? LineKind::kBlockStart : LineKind::kRowLine;
}

bool is_separator(std::string_view line) {
    return classify(line, {}, false) == LineKind::kSeparator;
}

// The rows of the first block and the rule that ends every block; other_rows is the first
// block's row count by the other rule when the two disagree, 0 when they agree.
struct BlockShape {
    size_t rows = 1;
    bool names_start_blocks = true;
    size_t other_rows = 0;
};

// The first block, read from the first row line. Blocks end at separator lines, and the first
// row's name starts a block only in files without them. While the first name does not come
// back before the first separator, both rules agree. When it does, the lines up to that
// separator are either one block whose names share a cut prefix (seqret and MAFFT cut names to
// 15 characters, Biopython and squizz to 30) or several blocks written back to back:
//  - a separator line anywhere after the first row line, trailing blank or conservation lines
//    included, means the file separates its blocks: the whole run up to the first separator is
//    one block and a repeated name is just another row. Every producer we know writes a blank
//    or conservation line after each block, the last one too;
//  - no separator line after the first row line: back-to-back blocks, each started by the
//    first row's name.
// With separators, a first block that gives rows of unequal length gives way to the blocks by
// the first row's name when those give rows of one length: a file that mixes both kinds of
// boundary, or back-to-back blocks followed by a blank line whose last block is shorter.
// Without any separator there is no other reading, since one block of every line would hide
// any missing line.
BlockShape measure_first_block(TextCursor cursor, std::string_view first_name) {
    std::string_view line;
    cursor.next_piece(kWholeLine, &line);
    size_t run = 1;     // row lines up to the first separator, the first row line included
    size_t repeat = 0;  // rows before the first name comes back; 0 when it does not
    bool separated = false;
    while (cursor.next_piece(kWholeLine, &line)) {
        if (is_separator(line)) {
            separated = true;
            break;
        }
        if (repeat == 0 && first_token(line, kCompareWidth) == first_name) repeat = run;
        ++run;
    }
    if (repeat == 0) return {run, true, 0};
    if (!separated) return {repeat, true, 0};
    return {run, false, repeat};
}

// Between blocks: whitespace and the conservation marks are passed over, so the next block
// starts at its first row line.
void skip_block_separators(TextCursor &cursor) {
    for (int c; (c = cursor.peek()) != -1; cursor.get())
        if (!is_space(c) && c != '!' && c != '.' && c != ':' && c != '*') break;
}

// Lines are scanned 16 bytes at a time where the text allows (bytes behind a line are the next
// lines, read and masked off): a bit per byte, set for whitespace.
constexpr size_t kChunk = 16;

#if defined(__SSE2__)
unsigned space_mask(const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_sub_epi8(v, _mm_set1_epi8('\t'));  // '\t' ... '\r' to 0 ... 4
    const __m128i space =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control));
    return static_cast<unsigned>(_mm_movemask_epi8(space));
}
// Letters a-z to A-Z, every other byte as it is (the host's strtoupper).
void store_upper(const unsigned char *p, char *out) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i lower_index = _mm_sub_epi8(v, _mm_set1_epi8('a'));
    const __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(lower_index, _mm_set1_epi8(25)), lower_index);
    const __m128i upper = _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), upper);
}
#else
unsigned space_mask(const unsigned char *p) {
    unsigned mask = 0;
    for (size_t i = 0; i < kChunk; ++i) mask |= static_cast<unsigned>(is_space(p[i])) << i;
    return mask;
}
void store_upper(const unsigned char *p, char *out) {
    for (size_t i = 0; i < kChunk; ++i)
        out[i] = static_cast<char>(p[i] >= 'a' && p[i] <= 'z' ? p[i] - 0x20 : p[i]);
}
#endif

// The index of the first whitespace byte of line at or after from, or the line's size.
size_t token_end(std::string_view line, size_t from, const char *text_end) {
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    size_t i = from;
    while (i < line.size() && text_end - (line.data() + i) >= static_cast<std::ptrdiff_t>(kChunk)) {
        const unsigned mask = space_mask(p + i);
        if (mask != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            return at < line.size() ? at : line.size();
        }
        i += kChunk;
    }
    while (i < line.size() && !is_space(p[i])) ++i;
    return i < line.size() ? i : line.size();
}

// The index of the first byte of line at or after from that is not whitespace, or the line's
// size.
size_t token_start(std::string_view line, size_t from, const char *text_end) {
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    size_t i = from;
    while (i < line.size() && text_end - (line.data() + i) >= static_cast<std::ptrdiff_t>(kChunk)) {
        const unsigned mask = ~space_mask(p + i) & 0xffffu;
        if (mask != 0) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            return at < line.size() ? at : line.size();
        }
        i += kChunk;
    }
    while (i < line.size() && is_space(p[i])) ++i;
    return i < line.size() ? i : line.size();
}

// A row line's first two tokens as "%s %s" takes them: the name and the block's residues.
struct RowTokens {
    std::string_view name;
    std::string_view residues;
};
RowTokens row_tokens(std::string_view line, const char *text_end) {
    RowTokens tokens;
    const size_t name_start = token_start(line, 0, text_end);
    const size_t name_end = token_end(line, name_start, text_end);
    tokens.name = line.substr(name_start, name_end - name_start);
    const size_t residues_start = token_start(line, name_end, text_end);
    tokens.residues =
        line.substr(residues_start, token_end(line, residues_start, text_end) - residues_start);
    return tokens;
}

// Copies residues upper-cased to out, which has room for all of them. A run of 16 or more ends
// with one 16-byte step that overlaps the one before it.
void copy_upper(std::string_view residues, char *out) {
    const auto *p = reinterpret_cast<const unsigned char *>(residues.data());
    const size_t size = residues.size();
    if (size >= kChunk) {
        size_t i = 0;
        for (; i + kChunk <= size; i += kChunk) store_upper(p + i, out + i);
        if (i < size) store_upper(p + size - kChunk, out + size - kChunk);
        return;
    }
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(p[i] >= 'a' && p[i] <= 'z' ? p[i] - 0x20 : p[i]);
}

// Row lines are taken apart 64 bytes at a time: a bit per byte for the bytes up to ' ' (all
// whitespace lies there, and so do the control bytes and NUL), and, over the few bytes between
// a name and its residues, a bit for the blanks and tabs among them.
constexpr size_t kWindow = 64;

#if defined(__SSE2__)
unsigned low_chunk(const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v)));
}
unsigned blanks_and_tabs(const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    return static_cast<unsigned>(_mm_movemask_epi8(blank));
}
#else
unsigned low_chunk(const unsigned char *p) {
    unsigned mask = 0;
    for (size_t i = 0; i < kChunk; ++i) mask |= static_cast<unsigned>(p[i] <= ' ') << i;
    return mask;
}
unsigned blanks_and_tabs(const unsigned char *p) {
    unsigned mask = 0;
    for (size_t i = 0; i < kChunk; ++i)
        mask |= static_cast<unsigned>(p[i] == ' ' || p[i] == '\t') << i;
    return mask;
}
#endif
uint64_t low_bytes(const unsigned char *p) {
    return uint64_t{low_chunk(p)} | uint64_t{low_chunk(p + 16)} << 16 |
           uint64_t{low_chunk(p + 32)} << 32 | uint64_t{low_chunk(p + 48)} << 48;
}

// A line and its row tokens.
struct ScannedLine {
    std::string_view line;
    RowTokens tokens;
};

// The common row line "name<blanks or tabs>residues<whitespace>..." at p, at least 64 bytes
// before the text's end, taken apart in one pass: false for any other line (it starts with a
// low byte, its name or the gap behind it leaves the first window, the gap holds other
// whitespace, the residues meet a control byte or NUL or come within 64 bytes of the text's
// end), which then goes the general way. Between the name and the residues there are only
// blanks and tabs, so the line cannot end before the residues do; a NUL behind the residues
// cuts the line there, which changes neither its tokens nor whether it starts a block.
// (readaln on 138 MB, 5,000 x 20,000 as writealn writes it: 0.78 G instructions in all, from
// 1.88 G with a memchr per line and then the tokens, walked three times.)
bool scan_row_line(const char *line, const char *text_end, ScannedLine *out) {
    const auto *p = reinterpret_cast<const unsigned char *>(line);
    const uint64_t low = low_bytes(p);
    if (low == 0 || (low & 1) != 0) return false;
    const unsigned name_end = static_cast<unsigned>(__builtin_ctzll(low));
    const uint64_t after_gap = ~low & (~uint64_t{0} << name_end);
    if (after_gap == 0) return false;
    const unsigned residues_start = static_cast<unsigned>(__builtin_ctzll(after_gap));
    const uint64_t gap = (~uint64_t{0} << name_end) & ((uint64_t{1} << residues_start) - 1);
    for (unsigned chunk = name_end / kChunk * kChunk; chunk < residues_start; chunk += kChunk) {
        if (((gap >> chunk) & 0xffffu & ~blanks_and_tabs(p + chunk)) != 0) return false;
    }
    // The residues end at the next low byte, in this window or in the 16-byte steps behind it.
    size_t residues_end = 0;
    const uint64_t behind = low & (~uint64_t{0} << residues_start);
    if (behind != 0) {
        residues_end = static_cast<size_t>(__builtin_ctzll(behind));
    } else {
        for (size_t at = kWindow;; at += kChunk) {
            if (text_end - (line + at) < static_cast<std::ptrdiff_t>(kChunk)) return false;
            const unsigned next = low_chunk(p + at);
            if (next != 0) {
                residues_end = at + static_cast<size_t>(__builtin_ctz(next));
                break;
            }
        }
    }
    const unsigned char ends = p[residues_end];
    size_t length = residues_end + 1;
    if (ends != '\n') {
        if (!is_space(ends)) return false;
        const void *line_end = std::memchr(line + residues_end, '\n',
                                           static_cast<size_t>(text_end - (line + residues_end)));
        length = line_end != nullptr
                     ? static_cast<size_t>(static_cast<const char *>(line_end) - line) + 1
                     : static_cast<size_t>(text_end - line);
    }
    out->line = {line, length};
    out->tokens.name = {line, name_end};
    out->tokens.residues = {line + residues_start, residues_end - residues_start};
    return true;
}

// The next line at cursor and its row tokens (as row_tokens takes them), the cursor moved
// behind it; false at the end of the text. Lines the one-pass scan declines are cut at their
// first NUL, as every line is read.
bool next_scanned_line(TextCursor &cursor, const FileText &file, ScannedLine *out) {
    const char *text_end = file.data() + file.size();
    const char *at = file.data() + cursor.tell();
    if (text_end - at >= static_cast<std::ptrdiff_t>(kWindow) && scan_row_line(at, text_end, out)) {
        cursor.advance(out->line.size());
        return true;
    }
    if (!take_line(cursor, true, &out->line)) return false;
    out->tokens = row_tokens(out->line, text_end);
    return true;
}

// The residue runs of consecutive rows, as the measuring walk found them, replayed into the
// record once it is sized: `count` runs of `length` residues, for rows `row` on, the first at
// `offset` in the text and each `stride` bytes behind the one before. Blocks whose row lines
// share one layout (as aligners write them, names padded to one width) take one segment each.
// Lengths and rows fit 32 bits by the time they are replayed (the record's counts are ints).
// Replaying them spares a second walk over the text; keeping them this small spares the fresh
// pages a run per line would take (27 MB and 13,000 page faults for a 138 MB file).
struct RunSegment {
    uint64_t offset;
    uint32_t stride;
    uint32_t length;
    uint32_t row;
    uint32_t count;
};

void add_run(std::vector<RunSegment> &segments, uint64_t offset, uint32_t length, uint32_t row) {
    if (!segments.empty()) {
        RunSegment &last = segments.back();
        if (last.length == length && last.row + last.count == row) {
            if (last.count == 1 && offset > last.offset && offset - last.offset <= UINT32_MAX) {
                last.stride = static_cast<uint32_t>(offset - last.offset);
                last.count = 2;
                return;
            }
            if (last.count > 1 && offset == last.offset + uint64_t{last.count} * last.stride) {
                ++last.count;
                return;
            }
        }
    }
    segments.push_back({offset, 0, length, row, 1});
}

// The rows of one reading of the file: their names (the last block's, as views of the text),
// their lengths, every residue run in the order of the text, and the first line beyond the
// row count.
struct ClustalRows {
    std::vector<std::string_view> names;
    std::vector<size_t> lengths;
    std::vector<RunSegment> runs;
    size_t extra_line_residues = 0;  // residues of the first block line beyond the row count
    bool extra_line = false;
};

// A row line: its first token names the row (the last block's name stays), its second token
// holds the block's residues; anything behind it (a residue count) is ignored.
void take_row_line(const RowTokens &tokens, const FileText &file, size_t k, ClustalRows &rows) {
    if (tokens.name.empty()) return;
    rows.names[k] = tokens.name;
    if (tokens.residues.empty()) return;
    add_run(rows.runs, static_cast<uint64_t>(tokens.residues.data() - file.data()),
            static_cast<uint32_t>(tokens.residues.size()), static_cast<uint32_t>(k));
    rows.lengths[k] += tokens.residues.size();
}

// The block count B, kept while the blocks are read: every line from behind the first row line
// on is classified once, whole, in the order of the file. Lines the walk passes over between
// blocks, or takes from their middle behind conservation marks, are classified from their
// start. Besides the first block, a block starts at each line that starts with the first row's
// name or, when separators end blocks, at each row line after a separator.
class BlockCounter {
public:
    BlockCounter(const FileText &file, size_t after_first_line, std::string_view first_name,
                 bool names_start_blocks)
        : lines_(file), first_name_(first_name), names_start_blocks_(names_start_blocks) {
        lines_.seek(after_first_line);
    }
    // The walk took `line`, from `at` to `end` in the text.
    void took(size_t at, std::string_view line, size_t end) {
        if (end <= lines_.tell()) return;
        if (at != lines_.tell()) {
            through(end);
            return;
        }
        count(line);
        lines_.seek(end);
    }
    // Classifies every line that starts before `end`.
    void through(size_t end) {
        std::string_view line;
        while (lines_.tell() < end && take_line(lines_, true, &line)) count(line);
    }
    size_t blocks() const { return blocks_; }
    // The first line not yet classified.
    size_t at() const { return lines_.tell(); }

private:
    void count(std::string_view line) {
        const LineKind kind = classify(line, first_name_, names_start_blocks_);
        if (kind == LineKind::kBlockStart || (kind == LineKind::kRowLine && after_separator_))
            ++blocks_;
        if (!names_start_blocks_) after_separator_ = kind == LineKind::kSeparator;
    }

    TextCursor lines_;  // at the first line not yet classified
    std::string_view first_name_;
    bool names_start_blocks_;
    bool after_separator_ = false;
    size_t blocks_ = 1;
};

// Reads every block from P to the end of the file. A block holds the line at its start and
// the row lines that follow it, up to a separator or the next line that starts a block.
void read_blocks(TextCursor &cursor, std::string_view first_name, bool names_start_blocks,
                 const FileText &file, BlockCounter &counter, ClustalRows &out) {
    const size_t n = out.lengths.size();
    ScannedLine scanned;
    auto next_line = [&] {
        const size_t at = cursor.tell();
        if (!next_scanned_line(cursor, file, &scanned)) return false;
        counter.took(at, scanned.line, cursor.tell());
        return true;
    };
    // The next line when it continues the block; the cursor stays put otherwise.
    auto next_row_line = [&] {
        const size_t mark = cursor.tell();
        if (!next_line()) return false;
        if (classify(scanned.line, first_name, names_start_blocks) == LineKind::kRowLine)
            return true;
        cursor.seek(mark);
        return false;
    };
    // The walk and the counter only go forward but for one line, and each block starts behind
    // both: the pages before it are given back (store_runs reads the residues again from the
    // page cache).
    PagesBehind behind(file, cursor.tell());
    while (!cursor.at_end()) {
        behind.passed(std::min(cursor.tell(), counter.at()));
        // The block's first line is row 0's, whatever name it carries; a short block leaves
        // its missing rows without residues here, so they end up short.
        next_line();
        take_row_line(scanned.tokens, file, 0, out);
        for (size_t k = 1; k < n; ++k) {
            if (!next_row_line()) break;
            take_row_line(scanned.tokens, file, k, out);
        }
        // Lines beyond the row count belong to no row: remember the first for the report.
        while (next_row_line()) {
            if (out.extra_line) continue;
            out.extra_line = true;
            out.extra_line_residues = scanned.tokens.residues.size();
        }
        skip_block_separators(cursor);
    }
    counter.through(file.size());
}

// A block's runs go to rows far apart in memory, each a cache and TLB miss that the copy would
// wait for in turn; asking for the rows a few runs ahead overlaps the misses.
constexpr uint32_t kPrefetchRuns = 8;

// Appends every run, upper-cased, to its row; lengths holds each row's residues so far. The runs
// lie in the order of the text, whose pages are given back behind them.
void store_runs(const std::vector<RunSegment> &segments, const FileText &file, char **seq,
                std::vector<size_t> &lengths) {
    PagesBehind behind(file, segments.empty() ? 0 : segments.front().offset);
    for (const RunSegment &segment : segments) {
        behind.passed(segment.offset);
        const char *text = file.data() + segment.offset;
        for (uint32_t i = 0; i < segment.count; ++i, text += segment.stride) {
            const uint32_t row = segment.row + i;
            if (i + kPrefetchRuns < segment.count) {
                const char *end = seq[row + kPrefetchRuns] + lengths[row + kPrefetchRuns];
                __builtin_prefetch(end, 1);
                __builtin_prefetch(end + 64, 1);
            }
            copy_upper({text, segment.length}, seq[row] + lengths[row]);
            lengths[row] += segment.length;
        }
    }
}

// Rows of one length, and no line beyond the row count.
bool rows_agree(const ClustalRows &rows) {
    for (const size_t length : rows.lengths)
        if (length != rows.lengths[0]) return false;
    return !rows.extra_line;
}

// The file read by one block rule for `n` rows, with its block count B.
struct ClustalReading {
    ClustalRows rows;
    size_t blocks = 1;
    bool names_start_blocks = true;
};

// The blocks read from `start` (the first row line) by one rule, counted from the line behind
// it.
ClustalReading read_reading(const FileText &file, size_t start, size_t after_first_line,
                            std::string_view first_name, size_t n, bool names_start_blocks) {
    ClustalReading reading;
    reading.names_start_blocks = names_start_blocks;
    reading.rows.names.resize(n);
    reading.rows.lengths.resize(n);
    TextCursor lines(file);
    lines.seek(start);
    BlockCounter counter(file, after_first_line, first_name, names_start_blocks);
    read_blocks(lines, first_name, names_start_blocks, file, counter, reading.rows);
    reading.blocks = counter.blocks();
    return reading;
}

}  // namespace

void read_clustal_text(FileText &file, const char *path, MSA *msa) {
    mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    const std::string_view text = file.view();
    TextCursor cursor(file);
    std::string_view line;

    // The header line, whatever it holds; the first row line starts at the next byte that is
    // not whitespace (P).
    cursor.next_piece(kWholeLine, &line);
    cursor.skip_space();
    if (cursor.at_end()) {
        // Only whitespace after the header reads as a line without a token; a file that ends
        // in its header line has no line left at all.
        if (text.empty() || !is_space(static_cast<unsigned char>(text.back())))
            fatal_report(nullptr, "\n  ERROR010: CLUSTAL file \"%s\" appears to have no data \n\n",
                         path);
        fatal_report(nullptr, "\n  ERROR011: CLUSTAL file \"%s\" appears to have no data \n\n",
                     path);
    }
    const size_t start = cursor.tell();
    cursor.next_piece(kWholeLine, &line);
    const std::string first_name(first_token(line, kCompareWidth));
    if (first_name.empty())
        fatal_report(nullptr, "\n  ERROR011: CLUSTAL file \"%s\" appears to have no data \n\n",
                     path);

    // Rows: the lines of the first block, and the rule that ends every block.
    cursor.seek(start);
    const BlockShape shape = measure_first_block(cursor, first_name);

    // L and W of the first row line, its line end included, and the residues per line R.
    cursor.seek(start);
    size_t line_length = 0;
    size_t blanks = 0;
    for (int c; (c = cursor.get()) != -1;) {
        ++line_length;
        blanks += is_space(c);
        if (c == '\n') break;
    }
    const size_t per_line = line_length - blanks - first_name.size();

    const size_t after_first_line = cursor.tell();
    auto read_by_rule = [&](size_t rows, bool names_start_blocks) {
        return without_exceptions("readaln", [&] {
            return read_reading(file, start, after_first_line, first_name, rows,
                                names_start_blocks);
        });
    };
    ClustalReading reading = read_by_rule(shape.rows, shape.names_start_blocks);
    if (shape.other_rows != 0 && !rows_agree(reading.rows)) {
        ClustalReading other = read_by_rule(shape.other_rows, !shape.names_start_blocks);
        if (rows_agree(other.rows)) reading = std::move(other);
    }
    ClustalRows &rows = reading.rows;
    const size_t n = rows.lengths.size();
    const size_t blocks = reading.blocks;

    const size_t columns = rows.lengths[0];
    for (size_t k = 1; k < n; ++k)
        if (rows.lengths[k] != columns) report_row_length(path, k + 1, rows.lengths[k], columns);
    if (rows.extra_line) report_row_length(path, n + 1, rows.extra_line_residues, 0);

    // The rows hold B x R residues, as the first row line promises; a count inflated far past
    // the rows (a long first line, short later ones) is not worth the memory.
    size_t capacity = blocks * per_line;
    if (capacity < columns || capacity > 2 * columns + kCapacitySlack) capacity = columns;
    // Every row byte is written below: its residues, then zeros up to its capacity, as
    // MSAalloc leaves them. The runs measured above fill the rows (the capacity stays within
    // twice their length), so their fresh pages are handed out on several threads.
    FreshPages pages(n * (capacity + 2));
    size_record(msa, count_to_int(n, "readaln"), count_to_int(capacity, "readaln"),
                static_cast<int>(kMinNameCapacity), RowBytes::kUnset);
    pages.touch(msa->seq, n, capacity + 2);
    // The rows are known to fit: the residues go straight from the text into them.
    without_exceptions("readaln", [&] {
        std::fill(rows.lengths.begin(), rows.lengths.end(), 0);
        store_runs(rows.runs, file, msa->seq, rows.lengths);
    });
    for (size_t k = 0; k < n; ++k) std::memset(msa->seq[k] + columns, 0, capacity + 2 - columns);
    for (size_t k = 0; k < n; ++k) copy_view(msa->name[k], kClustalNameKept + 1, rows.names[k]);
    msa->seqlen = static_cast<int>(columns);
    msa->seqnum = static_cast<int>(n);
}

}  // namespace msakit

extern "C" void readaln(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kClustalLoading, msakit::OpenFailure::kNotFound15,
                          msakit::read_clustal_text);
}
