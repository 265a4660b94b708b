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
// characters '.' and '~' stored as '-': straight into the row when it has room for the whole
// line, else through a small buffer (the line's blanks would otherwise grow a row sized for the
// declared length). False, with nothing appended, when a NUL byte lies among them.
bool append_residues(RowBuffers &rows, size_t row, std::string_view rest, const char *text_end) {
    if (rows.spare(row) >= rest.size()) {
        const size_t kept = copy_residues_without_blanks(rest.data(), rest.size(), text_end,
                                                         rows.room(row, rest.size()));
        if (kept == kNulMet) return false;
        rows.grow(row, kept);
        return true;
    }
    if (std::memchr(rest.data(), '\0', rest.size()) != nullptr) return false;
    char kept[256 + kCopySlack];
    constexpr size_t kPiece = 256;
    for (size_t at = 0; at < rest.size(); at += kPiece) {
        const std::string_view piece = rest.substr(at, kPiece);
        rows.append(row, kept,
                    copy_residues_without_blanks(piece.data(), piece.size(), text_end, kept));
    }
    return true;
}

// Appends the rest of a common row line (behind its name) to its row; the line's first NUL
// byte, if any, ends it there.
struct AppendLineRest {
    RowBuffers *rows;
    const char *text_end;
    void operator()(size_t row, std::string_view rest) const {
        if (append_residues(*rows, row, rest, text_end)) return;
        const void *nul = std::memchr(rest.data(), '\0', rest.size());
        append_residues(
            *rows, row,
            rest.substr(0, static_cast<size_t>(static_cast<const char *>(nul) - rest.data())),
            text_end);
    }
};

// MSF blocks are copied row by row from this many rows on. (readmsf on 134 MB as writemsf writes
// it, loaded 10 times in one process, median MB/s against a copy in block order up to 8,191
// rows: 5,000 rows 1,020 -> 1,350, 1,000 rows 1,130 -> 1,650, 100 rows 1,255 -> 2,365; 5,000
// rows on a busy machine, cycles 393 M -> 323 M. On 1.34 GB, 50,000 rows: a quarter fewer
// cycles.)
constexpr size_t kMsfRowByRowFrom = 32;

// The blocks: a line's first token names its row and the rest of the line, without blanks,
// is appended to it. Ruler lines (column numbers only) and blank lines are passed over.
class RowLines {
public:
    RowLines(const char *path, MsfAlignment &msf, const FileText &file)
        : path_(path),
          msf_(msf),
          file_(file),
          text_end_(file.data() + file.size()),
          pending_(msf.rows, AppendLineRest{&msf.rows, text_end_}, kMsfRowByRowFrom) {
        for (size_t i = 0; i < msf.names.size(); ++i) row_of_.emplace(msf.names[i], i);
        msf.rows.resize(msf.names.size());
        // Only the first of two equal names owns a row.
        owns_row_.resize(msf.names.size());
        for (size_t i = 0; i < msf.names.size(); ++i) owns_row_[i] = row_of_.at(msf.names[i]) == i;
    }

    void read(TextCursor &cursor) {
        // Rows of the declared length need no growing, when the file can hold them all; when
        // the bytes left can fill them, their pages are taken at once, on several threads.
        const size_t n = msf_.rows.count();
        const size_t left = cursor.rest().size();
        const size_t length = msf_.length > 0 ? static_cast<size_t>(msf_.length) : 0;
        if (length > 0 && n <= 2 * left / length) {
            msf_.rows.expect_length(length);
            if (n <= left / (length + kCopySlack)) msf_.rows.take_expected_room();
        }
        std::string_view line;
        // The mapped file's pages go back behind the lines whose residues are copied.
        PagesBehind behind(file_, cursor.tell());
        for (;;) {
            if (pending_.empty()) behind.passed(cursor.tell());
            if (!take_line(cursor, false, &line)) break;
            if (take_common_line(line)) continue;
            // Any other line, read as it stands up to its first NUL byte.
            const void *nul = std::memchr(line.data(), '\0', line.size());
            if (nul != nullptr)
                line = line.substr(
                    0, static_cast<size_t>(static_cast<const char *>(nul) - line.data()));
            take_line_as_read(line);
        }
        pending_.copy();
        behind.finish(cursor.tell());
    }

private:
    // The line of a name that starts the line and is followed by blanks, as nearly every row
    // line is: its name found in one scan, its residues copied with the next lines'. False,
    // with nothing taken, for any other line.
    bool take_common_line(std::string_view line) {
        const char *const end = line.data() + line.size();
        const char *name_end = first_low_byte(line.data(), end);
        if (name_end == line.data() || name_end == end || (*name_end != ' ' && *name_end != '\t'))
            return false;
        const std::string_view name(line.data(), static_cast<size_t>(name_end - line.data()));
        const size_t row = row_named(name);
        if (row == kNoRow) return false;
        pending_.add(row, line.substr(static_cast<size_t>(name_end - line.data())));
        took(row);
        return true;
    }

    void take_line_as_read(std::string_view line) {
        size_t pos = 0;
        const std::string_view first = next_token(line, &pos);
        if (first.empty()) return;
        const size_t row = row_named(first);
        if (row == kNoRow) {
            size_t ruler = pos;
            std::string_view token = first;
            while (is_digits(token)) token = next_token(line, &ruler);
            if (token.empty()) return;  // every token a column number
            fatal_report(nullptr,
                         "\n ERROR83: MSF file \"%s\" has a row for unknown sequence \"%s\" \n\n",
                         path_, std::string(first).c_str());
        }
        pending_.copy();  // the row's residues before these
        append_residues(msf_.rows, row, line.substr(pos), text_end_);
        took(row);
    }

    static constexpr size_t kNoRow = static_cast<size_t>(-1);

    // Blocks list the rows in the order of the Name: lines, so the row after the last one is
    // tried before the table.
    size_t row_named(std::string_view name) const {
        const size_t n = msf_.names.size();
        if (next_row_ < n && owns_row_[next_row_] && same_name(msf_.names[next_row_], name))
            return next_row_;
        const auto found = row_of_.find(name);
        return found != row_of_.end() ? found->second : kNoRow;
    }

    void took(size_t row) {
        const size_t n = msf_.names.size();
        next_row_ = row + 1 < n ? row + 1 : 0;
    }

    const char *path_;
    MsfAlignment &msf_;
    const FileText &file_;
    const char *text_end_;
    std::unordered_map<std::string_view, size_t> row_of_;
    std::vector<bool> owns_row_;
    size_t next_row_ = 0;
    PendingRuns<AppendLineRest> pending_;
};

}  // namespace

void read_msf_text(FileText &file, const char *path, MSA *msa) {
    mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    TextCursor cursor(file);
    without_exceptions("readmsf", [&] {
        MsfAlignment msf;
        read_header(cursor, path, msf);
        RowLines(path, msf, file).read(cursor);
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
