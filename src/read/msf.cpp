// GCG MSF reader readmsf: a header with the "MSF:" length and one "Name:" line per row, ended
// by "//", then blocks of row lines ("name residues in groups") with optional ruler lines.
// Rows take the order of the Name: lines; '.' and '~' gaps are stored as '-'.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msakit.h"
#include "read/keywords.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace msakit {
namespace {

constexpr size_t kWholeLine = static_cast<size_t>(-1);

bool is_digits(std::string_view token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The count after `key` ("MSF:", "Len:") on a header line, or -1 when the line holds none (no
// key, or a word that is no number follows it). A number, signed or not, that is no count an
// int holds is refused: read as no length, rows of any length would be taken.
long declared_count(const char *path, std::string_view line, std::string_view key,
                    long line_number) {
    const size_t at = line.find(key);
    if (at == std::string_view::npos) return -1;
    size_t pos = at + key.size();
    const std::string_view number = next_token(line, &pos);
    const bool signed_number =
        number.size() > 1 && (number[0] == '-' || number[0] == '+') && is_digits(number.substr(1));
    if (!is_digits(number) && !signed_number) return -1;
    const DeclaredCount count = scan_declared_count(number);
    if (!count.fits || count.value < 0) {
        const std::string place = std::string(key) + " on line " + std::to_string(line_number);
        report_count_too_large("MSF", path, place.c_str(), number);
    }
    return count.value;
}

struct MsfAlignment {
    std::vector<std::string_view> names;
    RowBuffers rows{"readmsf"};
    long length = -1;  // the MSF: length, -1 when the header has none
};

// The header up to "//": the MSF: length and the names of the Name: lines, in order.
void read_header(TextCursor &cursor, const char *path, MsfAlignment &msf) {
    std::string_view line;
    long line_number = 0;
    while (cursor.next_piece(kWholeLine, &line)) {
        ++line_number;
        size_t pos = 0;
        const std::string_view first = next_token(line, &pos);
        if (first == "//") {
            if (msf.names.empty())
                fatal_report(nullptr, "\n ERROR82: MSF file \"%s\" has no \"Name:\" lines \n\n",
                             path);
            return;
        }
        if (first == "Name:") {
            const std::string_view name = next_token(line, &pos);
            if (!name.empty()) msf.names.push_back(name);
            // Only checked: the rows' length comes from the MSF: line, or from the first row.
            declared_count(path, line, "Len:", line_number);
        } else if (msf.length < 0) {
            msf.length = declared_count(path, line, "MSF:", line_number);
        }
    }
    fatal_report(nullptr, "\n ERROR81: MSF file \"%s\" has no \"//\" line ending its header \n\n",
                 path);
}

// The bytes of a row line after its name, without whitespace, appended to the row, the gap
// characters '.' and '~' stored as '-', by a loop without branches per byte: straight into the
// row when it has room for the whole line, else through a small buffer (the line's blanks
// would otherwise grow a row sized for the declared length).
void append_residues(RowBuffers &rows, size_t row, std::string_view rest) {
    auto filter = [](std::string_view bytes, char *out) {
        size_t n = 0;
        for (const char c : bytes) {
            out[n] = (c == '.' || c == '~') ? '-' : c;
            n += !is_space(static_cast<unsigned char>(c));
        }
        return n;
    };
    if (rows.spare(row) >= rest.size()) {
        rows.grow(row, filter(rest, rows.room(row, rest.size())));
        return;
    }
    char kept[256];
    for (size_t at = 0; at < rest.size(); at += sizeof kept)
        rows.append(row, kept, filter(rest.substr(at, sizeof kept), kept));
}

// The blocks: a line's first token names its row and the rest of the line, without blanks,
// is appended to it. Ruler lines (column numbers only) and blank lines are passed over.
void read_rows(TextCursor &cursor, const char *path, MsfAlignment &msf) {
    std::unordered_map<std::string_view, size_t> row_of;
    for (size_t i = 0; i < msf.names.size(); ++i) row_of.emplace(msf.names[i], i);
    msf.rows.resize(msf.names.size());
    // Blocks list the rows in the order of the Name: lines, so the row after the last one is
    // tried before the table; only the first of two equal names owns a row.
    std::vector<bool> owns_row(msf.names.size());
    for (size_t i = 0; i < msf.names.size(); ++i) owns_row[i] = row_of.at(msf.names[i]) == i;
    size_t next_row = 0;
    // Rows of the declared length need no growing, when the file can hold them all.
    const size_t n = msf.rows.count();
    if (msf.length > 0 && n <= 2 * cursor.rest().size() / static_cast<size_t>(msf.length))
        msf.rows.expect_length(static_cast<size_t>(msf.length));
    std::string_view line;
    while (cursor.next_piece(kWholeLine, &line)) {
        size_t pos = 0;
        const std::string_view first = next_token(line, &pos);
        if (first.empty()) continue;
        size_t row =
            next_row < n && owns_row[next_row] && msf.names[next_row] == first ? next_row : n;
        if (row == n) {
            const auto found = row_of.find(first);
            if (found == row_of.end()) {
                size_t ruler = pos;
                std::string_view token = first;
                while (is_digits(token)) token = next_token(line, &ruler);
                if (token.empty()) continue;  // every token a column number
                fatal_report(nullptr,
                             "\n ERROR83: MSF file \"%s\" has a row for unknown sequence \"%s\" "
                             "\n\n",
                             path, std::string(first).c_str());
            }
            row = found->second;
        }
        next_row = row + 1 < n ? row + 1 : 0;
        append_residues(msf.rows, row, line.substr(pos));
    }
}

}  // namespace

void read_msf_text(FileText &file, const char *path, MSA *msa) {
    mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    TextCursor cursor(file);
    without_exceptions("readmsf", [&] {
        MsfAlignment msf;
        read_header(cursor, path, msf);
        read_rows(cursor, path, msf);
        const size_t expected =
            msf.length >= 0 ? static_cast<size_t>(msf.length) : msf.rows.length(0);
        // Names are never cut: the name buffers are sized for the longest.
        store_named_rows(path, msa, msf.names, msf.rows, expected, "readmsf");
    });
}

}  // namespace msakit

extern "C" void readmsf(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kMsfLoading, msakit::OpenFailure::kNotFound15,
                          msakit::read_msf_text);
}
