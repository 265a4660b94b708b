// CLUSTAL reader readaln: a header line, then blocks of row lines ("name residues [count]")
// separated by blank and conservation lines (or following each other by the first row's name).
// The first block fixes the rows; the k-th line of every later block continues row k. Residues
// are upper-cased, names kept as they stand.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace msakit {
namespace {

constexpr int kClustalNameCapacity = 32;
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
    const std::string_view token = first_token(line, kCompareWidth);
    if (token.empty()) return LineKind::kSeparator;
    return names_start_blocks && token == first_name ? LineKind::kBlockStart : LineKind::kRowLine;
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

struct ClustalRows {
    std::vector<std::string> names;
    std::vector<std::string> rows;
    size_t extra_line_residues = 0;  // residues of the first block line beyond the row count
    bool extra_line = false;
};

// A row line: its first token names the row (the last block's name stays), its second token
// holds the block's residues, upper-cased; anything behind it (a residue count) is ignored.
void take_row_line(std::string_view line, std::string &name, std::string &row) {
    size_t pos = 0;
    const std::string_view token = next_token(line, &pos);
    if (token.empty()) return;
    name.assign(token);
    const std::string_view residues = next_token(line, &pos);
    const size_t old = row.size();
    row.append(residues);
    strtoupper(row.data() + old);
}

// Reads every block from P to the end of the file. A block holds the line at its start and
// the row lines that follow it, up to a separator or the next line that starts a block.
void read_blocks(TextCursor &cursor, std::string_view first_name, bool names_start_blocks,
                 ClustalRows &out) {
    const size_t n = out.rows.size();
    std::string_view line;
    // The next line when it continues the block; the cursor stays put otherwise.
    auto next_row_line = [&] {
        const size_t mark = cursor.tell();
        if (!cursor.next_piece(kWholeLine, &line)) return false;
        if (classify(line, first_name, names_start_blocks) == LineKind::kRowLine) return true;
        cursor.seek(mark);
        return false;
    };
    while (!cursor.at_end()) {
        // The block's first line is row 0's, whatever name it carries; a short block leaves
        // its missing rows without residues here, so they end up short.
        cursor.next_piece(kWholeLine, &line);
        take_row_line(line, out.names[0], out.rows[0]);
        for (size_t k = 1; k < n && next_row_line(); ++k)
            take_row_line(line, out.names[k], out.rows[k]);
        // Lines beyond the row count belong to no row: remember the first for the report.
        while (next_row_line()) {
            if (out.extra_line) continue;
            out.extra_line = true;
            size_t pos = 0;
            next_token(line, &pos);
            out.extra_line_residues = next_token(line, &pos).size();
        }
        skip_block_separators(cursor);
    }
}

// Rows of one length, and no line beyond the row count.
bool rows_agree(const ClustalRows &rows) {
    for (const std::string &row : rows.rows)
        if (row.size() != rows.rows[0].size()) return false;
    return !rows.extra_line;
}

// The file read by one block rule for `n` rows, with its block count B.
struct ClustalReading {
    ClustalRows rows;
    size_t blocks = 1;
};

// The block count runs from behind the first row line (at `start`), then every block is read
// from `start`.
ClustalReading read_reading(const FileText &file, size_t start, size_t after_first_line,
                            std::string_view first_name, size_t n, bool names_start_blocks,
                            size_t per_line) {
    ClustalReading reading;
    TextCursor lines(file);
    lines.seek(after_first_line);
    // Blocks: the first, and every later line that starts one by the rule that ends the first
    // block: the first row's name, or a row line after a separator.
    bool after_separator = false;
    std::string_view line;
    while (lines.next_piece(kWholeLine, &line)) {
        const LineKind kind = classify(line, first_name, names_start_blocks);
        if (kind == LineKind::kBlockStart || (kind == LineKind::kRowLine && after_separator))
            ++reading.blocks;
        if (!names_start_blocks) after_separator = kind == LineKind::kSeparator;
    }
    const size_t text_size = file.size();
    ClustalRows &rows = reading.rows;
    rows.names.resize(n);
    rows.rows.resize(n);
    // Room for B x R residues per row up front, so rows of a well-formed file never reallocate
    // while their blocks are appended; only when the file could fill it.
    const size_t room = std::min(reading.blocks * per_line, text_size);
    if (room > 0 && n <= 2 * text_size / room)
        for (std::string &row : rows.rows) row.reserve(room);
    lines.seek(start);
    read_blocks(lines, first_name, names_start_blocks, rows);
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
            return read_reading(file, start, after_first_line, first_name, rows, names_start_blocks,
                                per_line);
        });
    };
    ClustalReading reading = read_by_rule(shape.rows, shape.names_start_blocks);
    if (shape.other_rows != 0 && !rows_agree(reading.rows)) {
        ClustalReading other = read_by_rule(shape.other_rows, !shape.names_start_blocks);
        if (rows_agree(other.rows)) reading = std::move(other);
    }
    const ClustalRows &rows = reading.rows;
    const size_t n = rows.rows.size();
    const size_t blocks = reading.blocks;

    const size_t columns = rows.rows[0].size();
    for (size_t k = 1; k < n; ++k)
        if (rows.rows[k].size() != columns)
            report_row_length(path, k + 1, rows.rows[k].size(), columns);
    if (rows.extra_line) report_row_length(path, n + 1, rows.extra_line_residues, 0);

    // The rows hold B x R residues, as the first row line promises; a count inflated far past
    // the rows (a long first line, short later ones) is not worth the memory.
    size_t capacity = blocks * per_line;
    if (capacity < columns || capacity > 2 * columns + kCapacitySlack) capacity = columns;
    MSAalloc(msa, count_to_int(n, "readaln"), count_to_int(capacity, "readaln"),
             kClustalNameCapacity);
    for (size_t k = 0; k < n; ++k) {
        copy_view(msa->name[k], kClustalNameCapacity + 2, rows.names[k]);
        copy_view(msa->seq[k], capacity + 2, rows.rows[k]);
    }
    msa->seqlen = static_cast<int>(columns);
    msa->seqnum = static_cast<int>(n);
}

}  // namespace msakit

extern "C" void readaln(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kClustalLoading, msakit::OpenFailure::kNotFound15,
                          msakit::read_clustal_text);
}
