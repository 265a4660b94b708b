// Stockholm reader readstockholm: a "# STOCKHOLM 1.0" line, then blocks of row lines
// ("name residues") among annotation lines (#=GF, #=GS, #=GR, #=GC), ended by "//". Blocks are
// joined by name; '.' and '-' gaps are both stored as '-'.
#include <algorithm>
#include <cstring>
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
    std::vector<std::string_view> names;
    RowBuffers rows{"readstockholm"};
    bool ended = false;  // the "//" line was reached
};

// The residues of one row line appended to its row, both gap characters as '-'.
void append_residues(RowBuffers &rows, size_t row, std::string_view residues) {
    char *out = rows.room(row, residues.size());
    std::memcpy(out, residues.data(), residues.size());
    replace_bytes(out, residues.size(), '.', '-');
    rows.grow(row, residues.size());
}

// The length every row will reach, judged when the first name comes back: the first block's
// width times the blocks that the text holds if the others are as long as the first. Rows then
// grow once to it instead of step by step (they are cut to their length at the end).
size_t expected_length(size_t first_width, size_t first_block_bytes, size_t bytes_left) {
    const size_t blocks = 1 + (bytes_left + first_block_bytes - 1) / first_block_bytes;
    return std::min(first_width * blocks, first_width + bytes_left);
}

// Every line after the header up to "//". A name seen again continues its row, wherever the
// block breaks fall; the first block (or any later one) may name a row first.
void read_rows(TextCursor &cursor, const char *path, StockholmAlignment &alignment) {
    std::unordered_map<std::string_view, size_t> row_of;
    std::string_view line;
    size_t first_row_start = 0;
    bool length_expected = false;
    for (size_t line_number = 2, start = cursor.tell(); cursor.next_piece(kWholeLine, &line);
         ++line_number, start = cursor.tell()) {
        // The line's whitespace-separated tokens: its name, its residues and nothing else.
        const char *const end = line.data() + line.size();
        auto token_at = [end](const char *from) {
            const char *start = skip_spaces(from, end);
            return std::string_view(start, static_cast<size_t>(token_end(start, end) - start));
        };
        const std::string_view name = token_at(line.data());
        if (name.empty() || name[0] == '#') continue;  // blank or annotation
        if (name == "//") {
            alignment.ended = true;
            return;
        }
        const std::string_view residues = token_at(name.data() + name.size());
        if (!token_at(residues.data() + residues.size()).empty())
            fatal_report_at_line(
                static_cast<long>(line_number), nullptr,
                "\n ERROR126: Stockholm file \"%s\", line %zu: a row line holds more than "
                "a name and its residues (residues must not contain blanks) \n\n",
                path, line_number);
        const auto [found, added] = row_of.emplace(name, alignment.rows.count());
        if (added) {
            if (alignment.names.empty()) first_row_start = start;
            alignment.names.push_back(name);
            alignment.rows.add_row();
        } else if (!length_expected) {
            length_expected = true;
            alignment.rows.expect_length(expected_length(alignment.rows.length(found->second),
                                                         start - first_row_start,
                                                         cursor.rest().size() + line.size()));
        }
        append_residues(alignment.rows, found->second, residues);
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
        read_rows(cursor, path, alignment);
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
