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
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "msakit.h"
#include "read/readers.h"
#include "read/rows.h"
#include "read/text.h"
#include "records/fatal.h"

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
struct ResidueTable {
    bool is[256] = {};
    constexpr ResidueTable() {
        for (int c = 'A'; c <= 'Z'; ++c) is[c] = is[c + 'a' - 'A'] = true;
        is[static_cast<unsigned char>('-')] = is[static_cast<unsigned char>('?')] = true;
        is[static_cast<unsigned char>('.')] = true;
    }
};
constexpr ResidueTable kResidues;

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

// Walks the rows of one reading. With msa null only the lengths are found; otherwise names and
// residues are stored too (residues only while the row has room). With stop_at_overflow the
// walk is abandoned as soon as a row holds more than the declared length.
class RowWalker {
public:
    RowWalker(TextCursor cursor, size_t declared, MSA *msa, bool stop_at_overflow)
        : cursor_(cursor), declared_(declared), msa_(msa), stop_at_overflow_(stop_at_overflow) {}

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
        while (cursor_.next_piece(kNoWidth, line)) {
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
    // because the row overflowed.
    bool take_residues(std::string_view line, size_t from, size_t r, Walk &w) {
        size_t length = w.lengths[r];
        const unsigned char *p = reinterpret_cast<const unsigned char *>(line.data());
        const size_t size = line.size();
        if (msa_ == nullptr) {
            for (size_t i = from; i < size; ++i) length += kResidues.is[p[i]];
        } else {
            char *row = msa_->seq[r];
            for (size_t i = from; i < size; ++i) {
                const unsigned char c = p[i];
                if (!kResidues.is[c]) continue;
                if (length < declared_) row[length] = static_cast<char>(c);
                ++length;
            }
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
                if (!next_row_line(&line)) return;
                // Names repeated in later blocks are recognised by the whole first-block name,
                // so names longer than what the record stores are passed over too.
                NameField field;
                const size_t from = name_field(names, line, &field) && field.name == w.names[r]
                                        ? field.residues_from
                                        : 0;
                if (!take_residues(line, from, r, w)) return;
            }
        }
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

Walk walk_rows(const TextCursor &cursor, size_t n, size_t declared, Reading reading, MSA *msa,
               bool stop_at_overflow) {
    Walk w(n);
    RowWalker(cursor, declared, msa, stop_at_overflow).walk(reading, w);
    return w;
}

// No reading fits: the first faulty row of the first reading the layout allows. A file whose
// first block continues rows on indented lines is reported as a sequential file.
[[noreturn]] void report_no_fit(const char *path, const TextCursor &cursor, size_t n,
                                size_t declared, const Walk &relaxed_interleaved) {
    const Walk report = relaxed_interleaved.continuation_in_first_block
                            ? walk_rows(cursor, n, declared, kRelaxedSequential, nullptr, true)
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

}  // namespace

void read_phylip_text(FileText &file, const char *path, MSA *msa) {
    TextCursor cursor(file);
    std::string_view count_line;
    cursor.next_piece(kNoWidth, &count_line);
    // What "%d %d" stores; a line that does not yield both leaves the rest as it was. Anything
    // after the two numbers (PAML's "I" or "S", readseq's "YF") is ignored: the layout rule
    // decides the layout.
    std::sscanf(std::string(count_line).c_str(), "%d %d", &msa->seqnum, &msa->seqlen);
    progress("\nseqnum:%d seqlen:%d", msa->seqnum, msa->seqlen);
    msa->maxseqnum = msa->seqnum;
    if (msa->seqnum <= 0)
        fatal_report(nullptr, "\n ERROR: Phylip file \"%s\" appears to have no data \n\n", path);
    const int n = msa->seqnum;
    const int declared = msa->seqlen;

    // The header's row count is checked before storage is sized from it: every row needs a
    // line of its own.
    size_t row_lines = 0;
    {
        TextCursor counter = cursor;
        std::string_view line;
        while (row_lines < static_cast<size_t>(n) && counter.next_piece(kNoWidth, &line))
            if (!first_token(line).empty()) ++row_lines;
    }
    if (row_lines < static_cast<size_t>(n))
        fatal_report(nullptr,
                     "\n ERROR84: PHYLIP file \"%s\" declares %d sequences but holds only %d "
                     "lines for them \n\n",
                     path, n, static_cast<int>(row_lines));

    without_exceptions("readphylip", [&] {
        const size_t rows = static_cast<size_t>(n);
        if (declared < 0) MSAalloc(msa, n, declared, kPhylipNameCapacity);  // reports the size
        const size_t length = static_cast<size_t>(declared);
        // Rows of the declared length cannot all be there when the file has fewer bytes than
        // they would fill, in any reading: report the faulty row before sizing storage.
        if (declared > 0 && rows > file.size() / length)
            report_no_fit(path, cursor, rows, length,
                          walk_rows(cursor, rows, length, kRelaxedInterleaved, nullptr, false));
        MSAalloc(msa, n, declared, kPhylipNameCapacity);
        // The first choice is stored while it is read: most files take it, in one pass.
        const Walk first = walk_rows(cursor, rows, length, kRelaxedInterleaved, msa, false);
        const bool interleaving = !first.continuation_in_first_block;
        const bool first_fits = interleaving && first.fits(length);
        if (first_fits && first.whole) return;
        for (const Reading &reading : kLaterReadings) {
            if (reading.layout == Layout::interleaved && !interleaving) continue;
            const Walk w = walk_rows(cursor, rows, length, reading, nullptr, true);
            if (w.fits(length) && w.whole) {
                walk_rows(cursor, rows, length, reading, msa, true);
                return;
            }
        }
        if (!first_fits) report_no_fit(path, cursor, rows, length, first);
    });
    msa->seqlen = declared;
    msa->seqnum = n;
}

}  // namespace msakit

extern "C" void readphylip(const char *path, MSA *msa) {
    msakit::load_and_read(path, msa, msakit::kPhylipLoading, msakit::OpenFailure::kNotFound15,
                          msakit::read_phylip_text);
}
