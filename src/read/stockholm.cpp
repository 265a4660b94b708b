// Stockholm reader readstockholm: a "# STOCKHOLM 1.0" line, then blocks of row lines
// ("name residues") among annotation lines (#=GF, #=GS, #=GR, #=GC), ended by "//". Blocks are
// joined by name; '.' and '-' gaps are both stored as '-'.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msakit.h"
#include "read/byte_scan.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace msakit {
namespace {

constexpr size_t kWholeLine = static_cast<size_t>(-1);
constexpr std::string_view kHeader = "# STOCKHOLM";
// How much of a wrong first line the report quotes.
constexpr int kQuotedFirstLine = 60;

struct StockholmAlignment {
    // The names, copied out of the text: its pages go back as the rows are read, and a name
    // read again from a given-back page would bring its neighbours back with it.
    std::deque<std::string> name_copies;
    std::vector<std::string_view> names;
    RowBuffers rows{"readstockholm"};
    bool ended = false;  // the "//" line was reached
};

// The residues of one row line appended to its row, both gap characters as '-'.
void append_residues(RowBuffers &rows, size_t row, std::string_view residues,
                     const char *text_end) {
    copy_dots_as_dashes(residues.data(), residues.size(), text_end,
                        rows.room(row, residues.size()));
    rows.grow(row, residues.size());
}

// The length every row will reach, judged when the first name comes back: the first block's
// width times the blocks that the text holds if the others are as long as the first. Rows then
// grow once to it instead of step by step (they are cut to their length at the end).
size_t expected_length(size_t first_width, size_t first_block_bytes, size_t bytes_left) {
    const size_t blocks = 1 + (bytes_left + first_block_bytes - 1) / first_block_bytes;
    return std::min(first_width * blocks, first_width + bytes_left);
}

// A line's tokens as the reader takes them: the name, the residues, and whether anything
// follows them.
struct LineTokens {
    std::string_view name;
    std::string_view residues;
    bool more = false;
};

// The tokens of a line that holds no NUL byte (a line as it is read, cut at its first NUL).
LineTokens tokens_of(std::string_view line) {
    const char *const end = line.data() + line.size();
    auto token_at = [end](const char *from) {
        const char *start = skip_spaces(from, end);
        return std::string_view(start, static_cast<size_t>(token_end(start, end) - start));
    };
    LineTokens tokens;
    tokens.name = token_at(line.data());
    tokens.residues = token_at(tokens.name.data() + tokens.name.size());
    tokens.more = !token_at(tokens.residues.data() + tokens.residues.size()).empty();
    return tokens;
}

// The common row line "name<blanks>residues" ending in "\n" or "\r\n", at p before end (the
// text's end): its tokens and its length, line end included, in one scan; 0 for any other line
// (it starts with whitespace, holds a control byte or NUL, or more than two tokens), which is
// then read as it stands.
size_t common_row_line(const char *p, const char *end, LineTokens *tokens) {
    const char *name_end = first_low_byte(p, end);
    if (name_end == p) return 0;
    const char *residues = skip_blanks(name_end, end);
    if (residues == name_end || residues == end) return 0;
    const char *residues_end = first_low_byte(residues, end);
    if (residues_end == residues) return 0;
    const char *line_end = residues_end;
    if (line_end < end && *line_end == '\r') ++line_end;
    if (line_end == end || *line_end != '\n') return 0;
    tokens->name = {p, static_cast<size_t>(name_end - p)};
    tokens->residues = {residues, static_cast<size_t>(residues_end - residues)};
    tokens->more = false;
    return static_cast<size_t>(line_end + 1 - p);
}

constexpr size_t kNewRow = static_cast<size_t>(-1);

// Stockholm blocks are copied row by row from this many rows on only: their runs need no blanks
// dropped, and reading the text of eight blocks again costs about what it saves below. (Blocked
// Stockholm of 5,000 rows, 123 MB, on a busy machine: cycles 404 M in block order, 554 M row by
// row; 1.23 GB, 50,000 rows: row by row a quarter fewer cycles.)
constexpr size_t kStockholmRowByRowFrom = 8192;

// Every line after the header up to "//". A name seen again continues its row, wherever the
// block breaks fall; the first block (or any later one) may name a row first.
void read_rows(TextCursor &cursor, const FileText &file, const char *path,
               StockholmAlignment &alignment) {
    std::unordered_map<std::string_view, size_t> row_of;
    RowBuffers &rows = alignment.rows;
    const char *const text = file.data();
    const char *const text_end = text + file.size();
    size_t first_row_start = 0;
    bool length_expected = false;
    // Blocks list their rows in the order of the first: the row after the last one is tried
    // before the table.
    size_t last_row = 0;
    PendingRuns pending(
        rows,
        [&rows, text_end](size_t row, std::string_view residues) {
            append_residues(rows, row, residues, text_end);
        },
        kStockholmRowByRowFrom);
    // The mapped file's pages go back behind the lines whose residues are copied.
    PagesBehind behind(file, cursor.tell());
    for (size_t line_number = 2; !cursor.at_end(); ++line_number) {
        const size_t start = cursor.tell();
        if (pending.empty()) behind.passed(start);
        const char *const p = text + start;
        LineTokens tokens;
        if (*p == '#' || *p == '\n') {
            // Annotation and blank lines, whatever they hold.
            const void *line_end = std::memchr(p, '\n', static_cast<size_t>(text_end - p));
            cursor.seek(line_end != nullptr
                            ? static_cast<size_t>(static_cast<const char *>(line_end) + 1 - text)
                            : file.size());
            continue;
        }
        const size_t common = common_row_line(p, text_end, &tokens);
        if (common != 0) {
            cursor.advance(common);
        } else {
            std::string_view line;
            take_line(cursor, true, &line);
            tokens = tokens_of(line);
        }
        const std::string_view name = tokens.name;
        if (name.empty() || name[0] == '#') continue;  // blank or annotation
        if (name == "//") {
            pending.copy();
            behind.finish(cursor.tell());
            alignment.ended = true;
            return;
        }
        if (tokens.more)
            fatal_report_at_line(
                static_cast<long>(line_number), nullptr,
                "\n ERROR126: Stockholm file \"%s\", line %zu: a row line holds more than "
                "a name and its residues (residues must not contain blanks) \n\n",
                path, line_number);
        size_t row = last_row + 1 < rows.count() ? last_row + 1 : 0;
        if (row >= rows.count() || !same_name(alignment.names[row], name)) {
            const auto found = row_of.find(name);
            row = found != row_of.end() ? found->second : kNewRow;
        }
        if (row == kNewRow) {
            row = rows.count();
            if (alignment.names.empty()) first_row_start = start;
            const std::string_view kept = alignment.name_copies.emplace_back(name);
            row_of.emplace(kept, row);
            alignment.names.push_back(kept);
            rows.add_row();
        } else if (!length_expected) {
            length_expected = true;
            pending.copy();  // the row's first residues
            const size_t left = static_cast<size_t>(text_end - p);
            const size_t expected =
                expected_length(rows.length(row), start - first_row_start, left);
            rows.expect_length(expected);
            // Rows that the bytes left can fill take their pages at once, on several threads.
            if (rows.count() <= left / (expected + kCopySlack)) rows.take_expected_room();
        }
        last_row = row;
        pending.add(row, tokens.residues);
    }
}

}  // namespace

void read_stockholm_text(FileText &file, const char *path, MSA *msa) {
    mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    TextCursor cursor(file);
    std::string_view first;
    cursor.next_piece(kWholeLine, &first);
    if (first.substr(0, kHeader.size()) != kHeader) {
        const size_t shown = first.find_first_of("\r\n");
        fatal_report(nullptr,
                     "\n ERROR123: Stockholm file \"%s\" does not start with the line \"# "
                     "STOCKHOLM 1.0\" (its first line: \"%.*s\") \n\n",
                     path,
                     static_cast<int>(std::min<size_t>(
                         shown == std::string_view::npos ? first.size() : shown, kQuotedFirstLine)),
                     first.data());
    }
    without_exceptions("readstockholm", [&] {
        StockholmAlignment alignment;
        read_rows(cursor, file, path, alignment);
        // HMMER refuses a file without "//" too: it is the only sign that a file was not cut
        // short, and a cut file would load with every row shortened alike.
        if (!alignment.ended)
            fatal_report(nullptr,
                         "\n ERROR124: Stockholm file \"%s\" has no \"//\" line ending its "
                         "alignment (the file may be cut short) \n\n",
                         path);
        if (alignment.rows.count() == 0)
            fatal_report(nullptr,
                         "\n ERROR125: Stockholm file \"%s\" holds no sequence rows before its "
                         "\"//\" line \n\n",
                         path);
        store_named_rows(path, msa, alignment.names, alignment.rows, alignment.rows.length(0),
                         "readstockholm");
    });
}

}  // namespace msakit

extern "C" void readstockholm(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kStockholmLoading, msakit::OpenFailure::kNotFound15,
                          msakit::read_stockholm_text);
}
