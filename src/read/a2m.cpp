// A2M (aligned FASTA) readers: reada2m keeps residues as they stand and records the path,
// reada2m2 upper-cases them. Both walk the same rows: a row starts at a '>' that begins a line
// and takes every byte that is not whitespace up to the next such '>'. Rows of unequal length
// are refused unless they are dotless A2M, which is expanded to its full width.
//
// Line ends: in a file that holds a line feed, lines end at line feeds; the CR of a CR LF end is
// whitespace in residues and dropped from the end of a name, and a lone CR is whitespace like a
// blank (dropped from residues, kept inside a name, and a '>' behind it starts no row). A file
// without a single line feed (classic Mac OS) has its lines end at its carriage returns, and
// reads exactly as the same file with line feeds in their place.
//
// A text of 4 MiB or more is read in pieces on up to 8 threads (MSAKIT_THREADS): the rows are
// counted per piece of the text, then each piece's rows are copied, and the first faulty row in
// file order is reported, so the record and the reports are those of one reading front to back.
// Most of a large load is the system handing out the rows' fresh pages, which several threads
// take in parallel: 100 MB of 5,000 x 20,000 in bench/bench_load.cpp, 408 ms against 746 ms on
// one thread (a host whose cores were all busy).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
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

// The longest name kept: a longer header line is cut to it.
constexpr size_t kA2mNameMax = 8192;

// A file's text and what ends its lines: '\n', or '\r' in a file that holds no '\n' at all.
struct A2mText {
    std::string_view bytes;
    char feed;
    explicit A2mText(std::string_view text)
        : bytes(text), feed(std::memchr(text.data(), '\n', text.size()) == nullptr ? '\r' : '\n') {}
    size_t size() const { return bytes.size(); }
};

// The next row header at or after `from`: a '>' at the file's first byte or right after a line
// end. A '>' anywhere else is an ordinary character. size when none.
size_t next_header(const A2mText &text, size_t from) {
    const std::string_view bytes = text.bytes;
    while (from < bytes.size()) {
        const void *mark = std::memchr(bytes.data() + from, '>', bytes.size() - from);
        if (mark == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char *>(mark) - bytes.data());
        if (at == 0 || bytes[at - 1] == text.feed) return at;
        from = at + 1;
    }
    return bytes.size();
}

// The end of the line that starts at `from`: the position of its line end, or size.
size_t line_end(const A2mText &text, size_t from) {
    const std::string_view bytes = text.bytes;
    const void *feed = std::memchr(bytes.data() + from, text.feed, bytes.size() - from);
    return feed != nullptr ? static_cast<size_t>(static_cast<const char *>(feed) - bytes.data())
                           : bytes.size();
}

// Residues are the bytes other than whitespace; NUL bytes are passed over too, so that every
// stored row stays a whole C string.
constexpr bool is_residue(unsigned char c) { return c != '\0' && !is_space(c); }

// is_residue as a table, for the bytes at or below ' ' (all others are residues).
struct ResidueTable {
    unsigned char keep[256];
    constexpr ResidueTable() : keep() {
        for (int c = 0; c < 256; ++c) keep[c] = is_residue(static_cast<unsigned char>(c)) ? 1 : 0;
    }
};
constexpr ResidueTable kResidues;

unsigned char stored(unsigned char c, bool upper) {
    return upper && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t load_word(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The ASCII letters of word upper-cased, other bytes (those above 127 too) as they are: per
// byte, bit 7 of (b & 0x7f) + 0x1f says b >= 'a', of (b & 0x7f) + 0x05 says b > 'z'; no sum
// carries into the next byte.
uint64_t upper_cased(uint64_t word) {
    const uint64_t seven = word & ~kHighBits;
    const uint64_t from_a = seven + (0x80 - 'a') * kEveryByte;
    const uint64_t past_z = seven + (0x80 - 'z' - 1) * kEveryByte;
    return word ^ ((from_a & ~past_z & ~word & kHighBits) >> 2);
}

// Copies the n bytes at p to out (when out is not null; upper-cased when asked) and tells
// whether all of them are residues, none ' ' or below (every byte is_residue drops is). When
// they are not, out holds bytes to be written again. Eight bytes a step with one flag for the
// whole line, no early exit: a byte below 0x21 sets a high bit in (word - 0x21...) & ~word,
// and no other byte does unless such a byte comes before it.
bool copy_if_residues(char *out, const char *p, size_t n, bool upper) {
    uint64_t low = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step where the machine has SSE2 (every x86-64), the last step ending at
    // the line's end (it may cover bytes already copied, and copies them the same): a byte is a
    // residue when max(b, 0x21) == b, and a lower-case letter when b - 'a' is at most 25. On
    // 100 MB of 5,000 x 20,000 in lines of 59, user instructions of a whole load fall from 348 M
    // to 255 M (reada2m) and from 490 M to 304 M (reada2m2).
    __m128i all_residues = _mm_set1_epi8(-1);
    auto sixteen = [&](size_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        all_residues =
            _mm_and_si128(all_residues, _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x21)), v));
        if (out == nullptr) return;
        if (upper) {
            const __m128i from_a = _mm_sub_epi8(v, _mm_set1_epi8('a'));
            const __m128i lower = _mm_cmpeq_epi8(_mm_min_epu8(from_a, _mm_set1_epi8(25)), from_a);
            v = _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), v);
    };
    for (; i + 16 <= n; i += 16) sixteen(i);
    if (n >= 16 && i < n) {
        sixteen(n - 16);
        i = n;
    }
    if (_mm_movemask_epi8(all_residues) != 0xFFFF) low = kHighBits;
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t word = load_word(p + i);
        low |= (word - 0x21 * kEveryByte) & ~word;
        if (out == nullptr) continue;
        if (upper) word = upper_cased(word);
        std::memcpy(out + i, &word, sizeof word);
    }
    bool residues = (low & kHighBits) == 0;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        residues = residues && c > ' ';
        if (out != nullptr) out[i] = static_cast<char>(stored(c, upper));
    }
    return residues;
}

// The residues of the row whose header line ends at `body` (its line end, or size), up to the
// next header, whose position goes to *next. Stored at out as far as they fit in room (upper-cased
// when asked); counted in any case, so a row of another length is measured whole. A line of
// residues only, the usual case, is copied whole, and so is one whose only other byte is the CR of
// a CR LF end; other lines go byte by byte. Lines of a file mostly share one width, so the previous
// line's width is tried first: a line end there, with no byte ' ' or below in front of it, is the
// line's end without a search.
size_t take_residues(const A2mText &text, size_t body, char *out, size_t room, bool upper,
                     size_t *next) {
    const char *const begin = text.bytes.data();
    const char *const end = begin + text.size();
    const char feed = text.feed;
    const char *line = body < text.size() ? begin + body + 1 : end;
    size_t count = 0;
    size_t width = 0;  // of the line before, with its CR
    // Copies the line's first n bytes when they are all residues; false otherwise.
    auto take_whole = [&](size_t n) {
        char *const to = out != nullptr && count + n <= room ? out + count : nullptr;
        if (!copy_if_residues(to, line, n, upper)) return false;
        count += n;
        return true;
    };
    auto without_cr = [&](size_t n) { return n > 0 && line[n - 1] == '\r' ? n - 1 : n; };
    while (line < end && *line != '>') {
        if (width > 0 && width < static_cast<size_t>(end - line) && line[width] == feed &&
            take_whole(without_cr(width))) {
            line += width + 1;
            continue;
        }
        const void *found = std::memchr(line, feed, static_cast<size_t>(end - line));
        const char *const stop = found != nullptr ? static_cast<const char *>(found) : end;
        width = static_cast<size_t>(stop - line);
        if (!take_whole(without_cr(width))) {
            for (const char *p = line; p < stop; ++p) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (kResidues.keep[c] == 0) continue;
                if (out != nullptr && count < room)
                    out[count] = static_cast<char>(stored(c, upper));
                ++count;
            }
        }
        line = stop < end ? stop + 1 : end;
    }
    *next = static_cast<size_t>(line - begin);
    return count;
}

// A row whose name is empty, or whose length differs from the first row's, and that length.
struct RowMismatch {
    size_t row = 0;
    size_t length = 0;
    bool nameless = false;
    bool found = false;
};

// A piece of the text as the rows are counted and read in pieces: its first row header, how
// many rows start in it and how many before it, its longest name, and its first faulty row.
struct TextPiece {
    size_t first_header = 0;
    size_t rows = 0;
    size_t first_row = 0;
    size_t longest_name = 0;
    size_t names_beyond = 0;  // characters past the least name capacity, over its names
    RowMismatch fault;
    bool out_of_memory = false;  // a row buffer of this piece could not be allocated
};

struct A2mShape {
    // Sized before the record is, so that nothing is allocated above the record's rows (a block
    // there would keep them from going back to the system when the record is freed).
    std::vector<TextPiece> pieces;
    size_t rows = 0;
    size_t columns = 0;  // the first row's residues
    NamePlan names;      // the longest name kept plus one, never under kMinNameCapacity, or each
                         // name fitted when one long name would cost out of proportion
};

// A row header's name: the rest of its line behind the '>', without the carriage return of a
// CR LF line end, cut to kA2mNameMax (the rest of the header line is dropped, never read as
// residues). *name_stop receives the line's end, where the row's residues start.
std::string_view header_name(const A2mText &text, size_t at, size_t *name_stop) {
    const size_t name_start = at + 1;
    *name_stop = line_end(text, name_start);
    size_t name_length = *name_stop - name_start;
    if (name_length > 0 && text.bytes[*name_stop - 1] == '\r') --name_length;
    return text.bytes.substr(name_start, std::min(name_length, kA2mNameMax));
}

// Texts below this size are read on the calling thread alone; above it the rows' pages come
// from the system faster on several threads than on one.
constexpr size_t kParallelReadBytes = size_t{4} << 20;
int reading_threads(const A2mText &text) {
    return text.size() < kParallelReadBytes ? 1 : work_threads();
}

// Counts the rows whose '>' lies in [from, to) of the text, the first of them, and the longest
// name.
void count_rows(const A2mText &text, size_t from, size_t to, TextPiece *piece) {
    piece->first_header = next_header(text, from);
    for (size_t at = piece->first_header; at < to;) {
        ++piece->rows;
        size_t name_stop = 0;
        const size_t length = header_name(text, at, &name_stop).size();
        piece->longest_name = std::max(piece->longest_name, length);
        piece->names_beyond += chars_beyond_least(length);
        at = name_stop < to ? next_header(text, name_stop) : to;
    }
}

// How many rows there are, their longest name and the first row's length. A large text is cut
// into pieces searched at once: a row starts at a '>' that begins a line wherever the search
// starts.
A2mShape measure(const FileText &file, const A2mText &text, Pieces &pieces) {
    A2mShape shape;
    shape.pieces.resize(pieces.count());
    pieces.read(text.size(), [&](size_t piece, size_t from, size_t to) {
        count_rows(text, from, to, &shape.pieces[piece]);
    });
    size_t longest_name = 0;
    size_t names_beyond = 0;
    for (TextPiece &piece : shape.pieces) {
        piece.first_row = shape.rows;
        shape.rows += piece.rows;
        longest_name = std::max(longest_name, piece.longest_name);
        names_beyond += piece.names_beyond;
    }
    shape.names = plan_names(shape.rows, longest_name, names_beyond);
    const size_t first = shape.pieces.front().first_header;
    if (shape.rows > 0) {
        size_t name_stop = 0;
        size_t next = 0;
        header_name(text, first, &name_stop);
        shape.columns = take_residues(text, name_stop, nullptr, 0, false, &next);
    }
    // The text's pages go back before the rows are allocated (the rows' walk reads them again
    // from the page cache): in one step, while no other thread runs, so that no other core's
    // TLB needs a flush.
    file.release_pages(0, text.size());
    return shape;
}

// The name of the row whose header is at `at`; ends the process with ERROR7 for an empty name.
// A NUL byte ends the name as every string function would see it.
bool is_nameless(std::string_view name) { return name.empty() || name[0] == '\0'; }
[[noreturn]] void report_nameless(size_t row) {
    fatal_report(nullptr, "\n ERROR7: sequence %d in a2m file has no name. \n\n",
                 static_cast<int>(row + 1));
}
std::string_view row_name(const A2mText &text, size_t at, size_t row, size_t *name_stop) {
    const std::string_view name = header_name(text, at, name_stop);
    if (is_nameless(name)) report_nameless(row);
    return name;
}

// A piece gives back the text behind it in steps of this size: each step flushes the TLB of
// every core running a piece. On a loaded host, 100 MB of 5,000 x 20,000 on 8 pieces took 0.12 s
// of system time without giving pages back, 0.30 s in 1 MiB steps (the count giving back its
// pieces too) and 0.15 s in 4 MiB steps; at most 32 MiB stay resident behind 8 pieces as
// they read, and each gives back the rest of its stretch when it is done.
constexpr size_t kPieceReleaseBytes = size_t{4} << 20;

// Reads every row (stored in msa when given, only measured when null: for a file that cannot
// hold what it would size), then checks them in file order: a row's name first, then its
// length against the first row's; the first row of another length is handed back. The pieces
// of the text are read on several threads when it is large, each noting its first faulty row.
// Every byte of a stored row is written: its residues, cut to the first row's length, and both
// bytes behind them. Each piece allocates its own rows' buffers (the record comes without
// them): on several threads the system hands out their fresh pages in parallel, which is most
// of what a large load costs.
//
// Each piece gives back the pages of the text it has read (a mapped file's pages would otherwise
// stay resident beside the rows made from them): a piece reads the bytes from its first header
// to the next piece's once, front to back. Every piece allocates all its rows before any piece
// reads: an allocation that grows a thread's heap (mprotect) while another thread gives pages
// back pays a TLB flush on every core, which on a loaded host took 0.9 s of system time against
// 0.15 s for 100 MB of 5,000 x 20,000 on 8 threads.
RowMismatch walk_rows(const FileText &file, const A2mText &text, A2mShape &shape, bool upper,
                      MSA *msa, Pieces &pieces) {
    const size_t columns = shape.columns;
    for (TextPiece &piece : shape.pieces) piece.fault = {};
    auto allocate_rows = [&](TextPiece &piece) {
        if (msa == nullptr) return;
        for (size_t row = piece.first_row; row < piece.first_row + piece.rows; ++row) {
            msa->seq[row] = static_cast<char *>(std::malloc(columns + 2));
            if (msa->seq[row] == nullptr) {
                piece.out_of_memory = true;
                return;
            }
        }
    };
    auto read_piece = [&](TextPiece &piece) {
        if (piece.out_of_memory) return;
        size_t at = piece.first_header;
        PagesBehind behind(file, at, kPieceReleaseBytes);
        for (size_t row = piece.first_row; row < piece.first_row + piece.rows; ++row) {
            size_t name_stop = 0;
            const std::string_view name = header_name(text, at, &name_stop);
            char *const out = msa != nullptr ? msa->seq[row] : nullptr;
            const size_t length = take_residues(text, name_stop, out, columns, upper, &at);
            if (!piece.fault.found && (is_nameless(name) || length != columns))
                piece.fault = {row, length, is_nameless(name), true};
            if (out != nullptr) {
                if (!fit_name(shape.names, msa, static_cast<int>(row), name.size())) {
                    piece.out_of_memory = true;
                    return;
                }
                copy_view(msa->name[row], name.size() + 1, name);
                out[columns] = '\0';
                out[columns + 1] = '\0';
            }
            behind.passed(at);
        }
        behind.finish(at);
    };
    // Every thread of the pieces runs the work once.
    std::latch allocated(static_cast<std::ptrdiff_t>(pieces.count()));
    pieces.read(shape.pieces.size(), [&](size_t, size_t first, size_t last) {
        for (size_t piece = first; piece < last; ++piece) allocate_rows(shape.pieces[piece]);
        allocated.arrive_and_wait();
        for (size_t piece = first; piece < last; ++piece) read_piece(shape.pieces[piece]);
    });
    for (const TextPiece &piece : shape.pieces)
        if (piece.out_of_memory)
            fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                         "MSAalloc");
    for (const TextPiece &piece : shape.pieces) {
        if (!piece.fault.found) continue;
        if (piece.fault.nameless) report_nameless(piece.fault.row);
        return piece.fault;
    }
    return {};
}

// Dotless A2M, as hmmalign writes it: upper-case letters and '-' fill the match columns, lower-
// case letters are inserts, and the '.' that would fill the rest of each insert column is left
// out, so the rows differ in length. `inserts[s]` is the width of the insert columns before
// match column s (the last entry: after the last match column), the most any row holds there.
struct DotlessLayout {
    size_t matches = 0;
    std::vector<size_t> inserts;
    size_t columns() const {
        size_t width = matches;
        for (size_t w : inserts) width += w;
        return width;
    }
};

bool is_match(unsigned char c) { return (c >= 'A' && c <= 'Z') || c == '-'; }
bool is_insert(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The layout of a dotless file, or false when the rows are not one: a byte other than a letter
// or '-' (a '.' means the insert columns are already filled), rows with different numbers of
// match characters, or no upper-case letter at all (lower-case sequences of unequal length are
// unaligned text, not inserts).
bool dotless_layout(const A2mText &text, DotlessLayout *layout) {
    bool first_row = true;
    bool any_upper = false;
    for (size_t at = next_header(text, 0); at < text.size();) {
        const size_t body = line_end(text, at + 1);
        const size_t next = next_header(text, body);
        size_t matches = 0;
        size_t run = 0;
        for (size_t i = body; i < next; ++i) {
            const unsigned char c = static_cast<unsigned char>(text.bytes[i]);
            if (!is_residue(c)) continue;
            if (is_insert(c)) {
                ++run;
                continue;
            }
            if (!is_match(c)) return false;
            any_upper = any_upper || c != '-';
            if (first_row) layout->inserts.push_back(0);
            if (matches >= layout->inserts.size()) return false;
            layout->inserts[matches] = std::max(layout->inserts[matches], run);
            ++matches;
            run = 0;
        }
        if (first_row) {
            layout->matches = matches;
            layout->inserts.push_back(0);
            first_row = false;
        }
        if (matches != layout->matches) return false;
        layout->inserts[matches] = std::max(layout->inserts[matches], run);
        at = next;
    }
    return any_upper;
}

// Lays one row's inserts out in the insert columns as hmmalign's aligned FASTA does: the
// inserts before the first match column are pushed right against it, those after the last
// match column left against it, and an internal insert run is split, its first half (rounded
// down) left-justified and the rest right-justified, with '.' between.
char *place_inserts(char *out, std::string_view run, size_t width, bool leading, bool trailing,
                    bool upper) {
    size_t left = run.size() / 2;
    if (leading) left = 0;
    if (trailing) left = run.size();
    for (size_t i = 0; i < left; ++i) *out++ = static_cast<char>(stored(run[i], upper));
    for (size_t i = run.size(); i < width; ++i) *out++ = '.';
    for (size_t i = left; i < run.size(); ++i) *out++ = static_cast<char>(stored(run[i], upper));
    return out;
}

// Fills names and expanded rows of a record sized for the layout's columns.
void fill_dotless_rows(const A2mText &text, const DotlessLayout &layout, const NamePlan &names,
                       bool upper, MSA *msa, const char *function) {
    std::string residues;
    size_t row = 0;
    for (size_t at = next_header(text, 0); at < text.size(); ++row) {
        size_t name_stop = 0;
        const std::string_view name = row_name(text, at, row, &name_stop);
        if (!fit_name(names, msa, static_cast<int>(row), name.size()))
            fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                         function);
        copy_view(msa->name[row], name.size() + 1, name);
        const size_t next = next_header(text, name_stop);
        residues.clear();
        for (size_t i = name_stop; i < next; ++i)
            if (is_residue(static_cast<unsigned char>(text.bytes[i])))
                residues.push_back(text.bytes[i]);
        char *out = msa->seq[row];
        size_t run_start = 0;
        size_t segment = 0;
        for (size_t i = 0; i <= residues.size(); ++i) {
            if (i < residues.size() && is_insert(static_cast<unsigned char>(residues[i]))) continue;
            out = place_inserts(out, std::string_view(residues).substr(run_start, i - run_start),
                                layout.inserts[segment], segment == 0, segment == layout.matches,
                                upper);
            if (i < residues.size()) *out++ = static_cast<char>(stored(residues[i], upper));
            run_start = i + 1;
            ++segment;
        }
        *out = '\0';
        at = next;
    }
}

// Rows of unequal length: a dotless A2M file is expanded into a record of its full width;
// anything else is the ERROR80 report of the first row whose length differs. `sized` tells
// whether the record already holds storage for rows of the first row's length.
void expand_dotless_or_report(const A2mText &text, const char *path, const A2mShape &shape,
                              const RowMismatch &mismatch, bool upper, bool sized,
                              const char *function, MSA *msa) {
    DotlessLayout layout;
    const bool dotless =
        without_exceptions(function, [&] { return dotless_layout(text, &layout); });
    if (!dotless) report_row_length(path, mismatch.row + 1, mismatch.length, shape.columns);
    const int columns = count_to_int(layout.columns(), function);
    if (sized) {
        // The rows were sized for the first row's length: give every row room for the width.
        for (int k = 0; k < msa->maxseqnum; ++k) {
            char *wide = static_cast<char *>(std::calloc(static_cast<size_t>(columns) + 2, 1));
            if (wide == nullptr)
                fatal_report(kPerror,
                             "\n ERROR59: could not allocate memory in function %s(). \n\n",
                             function);
            MyFree(msa->seq[k]);
            msa->seq[k] = wide;
        }
        msa->maxseqlen = msa->seqlen = columns;
    } else {
        MSAalloc(msa, count_to_int(shape.rows, function), columns,
                 count_to_int(shape.names.capacity, function));
    }
    without_exceptions(function,
                       [&] { fill_dotless_rows(text, layout, shape.names, upper, msa, function); });
}

void read_a2m(const FileText &file, const char *path, MSA *msa, bool upper, bool keep_path,
              const char *function) {
    if (keep_path) mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    const A2mText text(file.view());
    A2mShape shape = without_exceptions(function, [&] {
        Pieces pieces(reading_threads(text));
        return measure(file, text, pieces);
    });
    const int rows = count_to_int(shape.rows, function);
    const int columns = count_to_int(shape.columns, function);
    // Rows of the first row's length cannot all be there when the file has fewer bytes than
    // they would fill: find the faulty row before sizing storage from those counts.
    RowMismatch mismatch;
    if (shape.columns > 0 && shape.rows > text.size() / shape.columns) {
        Pieces pieces(reading_threads(text));
        mismatch = without_exceptions(
            function, [&] { return walk_rows(file, text, shape, upper, nullptr, pieces); });
    }
    const bool sized = !mismatch.found;
    if (sized) {
        Pieces pieces(reading_threads(text));
        size_record(msa, rows, columns, count_to_int(shape.names.capacity, function),
                    RowBytes::kNone);
        mismatch = without_exceptions(
            function, [&] { return walk_rows(file, text, shape, upper, msa, pieces); });
    }
    if (mismatch.found)
        expand_dotless_or_report(text, path, shape, mismatch, upper, sized, function, msa);
}

}  // namespace

void read_a2m_text(FileText &text, const char *path, MSA *msa) {
    read_a2m(text, path, msa, /*upper=*/false, /*keep_path=*/true, kA2mLoading.function);
}

void read_a2m_upper_text(FileText &text, const char *path, MSA *msa) {
    read_a2m(text, path, msa, /*upper=*/true, /*keep_path=*/false, kA2mUpperLoading.function);
}

}  // namespace msakit

extern "C" {

void reada2m(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kA2mLoading, msakit::OpenFailure::kCannotOpen69,
                          msakit::read_a2m_text);
}

void reada2m2(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kA2mUpperLoading, msakit::OpenFailure::kCannotOpen69,
                          msakit::read_a2m_upper_text);
}

}  // extern "C"
