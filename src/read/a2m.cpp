// A2M (aligned FASTA) readers: reada2m keeps residues as they stand and records the path,
// reada2m2 upper-cases them. Both walk the same rows: a row starts at a '>' that begins a line
// and takes every byte that is not whitespace up to the next such '>'. Rows of unequal length
// are refused unless they are dotless A2M, which is expanded to its full width.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

constexpr int kA2mNameCapacity = 8192;

// The next row header at or after `from`, which is a line start: a '>' at the file's first byte
// or right after a line feed. A '>' anywhere else is an ordinary character. size when none.
size_t next_header(std::string_view text, size_t from) {
    if (from < text.size() && text[from] == '>' && (from == 0 || text[from - 1] == '\n'))
        return from;
    while (from < text.size()) {
        const void *feed = std::memchr(text.data() + from, '\n', text.size() - from);
        if (feed == nullptr) break;
        from = static_cast<size_t>(static_cast<const char *>(feed) - text.data()) + 1;
        if (from < text.size() && text[from] == '>') return from;
    }
    return text.size();
}

// The end of the line that starts at `from`: the position of its line feed, or size.
size_t line_end(std::string_view text, size_t from) {
    const void *feed = std::memchr(text.data() + from, '\n', text.size() - from);
    return feed != nullptr ? static_cast<size_t>(static_cast<const char *>(feed) - text.data())
                           : text.size();
}

// Residues are the bytes other than whitespace; NUL bytes are passed over too, so that every
// stored row stays a whole C string.
bool is_residue(unsigned char c) { return c != '\0' && !is_space(c); }

// Whether a byte of the n at p is below '!': every whitespace byte and NUL is, and a line
// without one is residues from end to end. Eight bytes at a time (bytes of 0x80 and above are
// never reported, as they are residues).
bool has_byte_below_bang(const char *p, size_t n) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHigh = 0x8080808080808080u;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        if (((word - kOnes * '!') & ~word & kHigh) != 0) return true;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) < '!') return true;
    }
    return false;
}

// Calls run(pointer, length) for the residues of text[from, to) in order: a line of residues
// only (the usual case) as one run, the residues of any other line one by one. Taking lines
// whole reads a 100 MB file of 5000-column rows in 2.7 times fewer instructions.
template <class Run>
void for_each_residue_run(std::string_view text, size_t from, size_t to, Run run) {
    const char *data = text.data();
    while (from < to) {
        const void *feed = std::memchr(data + from, '\n', to - from);
        const size_t stop =
            feed != nullptr ? static_cast<size_t>(static_cast<const char *>(feed) - data) : to;
        if (!has_byte_below_bang(data + from, stop - from)) {
            run(data + from, stop - from);
        } else {
            for (size_t i = from; i < stop; ++i) {
                if (is_residue(static_cast<unsigned char>(data[i]))) run(data + i, 1);
            }
        }
        from = stop + 1;
    }
}

size_t count_residues(std::string_view text, size_t from, size_t to) {
    size_t count = 0;
    for_each_residue_run(text, from, to, [&](const char *, size_t length) { count += length; });
    return count;
}

struct A2mShape {
    size_t rows = 0;
    size_t columns = 0;       // the first row's residues
    size_t longest_name = 0;  // the longest header line behind its '>'
    // The name buffers hold the longest name, and never less than the 127 characters every
    // reader's record holds: one buffer of the full 8192 per row made a 100 MB file of short
    // rows take 2.6 GB.
    int name_capacity() const {
        return static_cast<int>(
            std::min<size_t>(std::max<size_t>(longest_name, 127), kA2mNameCapacity));
    }
};

A2mShape measure(std::string_view text) {
    A2mShape shape;
    const size_t first = next_header(text, 0);
    for (size_t at = first; at < text.size(); at = next_header(text, at + 1)) {
        ++shape.rows;
        shape.longest_name = std::max(shape.longest_name, line_end(text, at + 1) - (at + 1));
    }
    if (first < text.size()) {
        const size_t body = line_end(text, first);
        shape.columns = count_residues(text, body, next_header(text, body));
    }
    return shape;
}

// A row header's name: the rest of its line behind the '>', without the carriage return of a
// CR LF line end, cut to the name capacity (the rest of the header line is dropped, never read
// as residues). Ends the process with ERROR7 for an empty name. *name_stop receives the line's
// end, where the row's residues start.
std::string_view row_name(std::string_view text, size_t at, size_t row, size_t *name_stop) {
    const size_t name_start = at + 1;
    *name_stop = line_end(text, name_start);
    size_t name_length = *name_stop - name_start;
    if (name_length > 0 && text[*name_stop - 1] == '\r') --name_length;
    if (name_length > static_cast<size_t>(kA2mNameCapacity)) name_length = kA2mNameCapacity;
    const std::string_view name = text.substr(name_start, name_length);
    // A NUL byte ends the name as every string function would see it.
    if (name.empty() || name[0] == '\0')
        fatal_report(nullptr, "\n ERROR7: sequence %d in a2m file has no name. \n\n",
                     static_cast<int>(row + 1));
    return name;
}

unsigned char stored(unsigned char c, bool upper) {
    return upper && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The first row whose length differs from the first row's, and that length.
struct RowMismatch {
    size_t row = 0;
    size_t length = 0;
    bool found = false;
};

// Reads every row in turn; each row's name is checked, then its length against the first
// row's, and the walk stops at the first row of another length. With msa null only the checks
// run (for a file that cannot hold what it would size).
RowMismatch walk_rows(std::string_view text, size_t columns, bool upper, MSA *msa) {
    size_t row = 0;
    for (size_t at = next_header(text, 0); at < text.size(); ++row) {
        size_t name_stop = 0;
        const std::string_view name = row_name(text, at, row, &name_stop);
        const size_t next = next_header(text, name_stop);
        const size_t length = count_residues(text, name_stop, next);
        if (length != columns) return {row, length, true};
        if (msa != nullptr) {
            copy_view(msa->name[row], static_cast<size_t>(kA2mNameCapacity) + 1, name);
            char *out = msa->seq[row];
            for_each_residue_run(text, name_stop, next, [&](const char *run, size_t length) {
                std::memcpy(out, run, length);
                out += length;
            });
            *out = '\0';
            if (upper) {
                for (char *c = msa->seq[row]; c < out; ++c) {
                    *c = static_cast<char>(stored(static_cast<unsigned char>(*c), true));
                }
            }
        }
        at = next;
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
bool dotless_layout(std::string_view text, DotlessLayout *layout) {
    bool first_row = true;
    bool any_upper = false;
    for (size_t at = next_header(text, 0); at < text.size();) {
        const size_t body = line_end(text, at + 1);
        const size_t next = next_header(text, body);
        size_t matches = 0;
        size_t run = 0;
        for (size_t i = body; i < next; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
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
void fill_dotless_rows(std::string_view text, const DotlessLayout &layout, bool upper, MSA *msa) {
    std::string residues;
    size_t row = 0;
    for (size_t at = next_header(text, 0); at < text.size(); ++row) {
        size_t name_stop = 0;
        const std::string_view name = row_name(text, at, row, &name_stop);
        copy_view(msa->name[row], static_cast<size_t>(kA2mNameCapacity) + 1, name);
        const size_t next = next_header(text, name_stop);
        residues.clear();
        for (size_t i = name_stop; i < next; ++i)
            if (is_residue(static_cast<unsigned char>(text[i]))) residues.push_back(text[i]);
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
void expand_dotless_or_report(std::string_view text, const char *path, const A2mShape &shape,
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
        MSAalloc(msa, count_to_int(shape.rows, function), columns, shape.name_capacity());
    }
    without_exceptions(function, [&] { fill_dotless_rows(text, layout, upper, msa); });
}

void read_a2m(const FileText &file, const char *path, MSA *msa, bool upper, bool keep_path,
              const char *function) {
    if (keep_path) mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    const std::string_view text = file.view();
    const A2mShape shape = measure(text);
    const int rows = count_to_int(shape.rows, function);
    const int columns = count_to_int(shape.columns, function);
    // Rows of the first row's length cannot all be there when the file has fewer bytes than
    // they would fill: find the faulty row before sizing storage from those counts.
    RowMismatch mismatch;
    if (shape.columns > 0 && shape.rows > text.size() / shape.columns)
        mismatch = walk_rows(text, shape.columns, upper, nullptr);
    const bool sized = !mismatch.found;
    if (sized) {
        MSAalloc(msa, rows, columns, shape.name_capacity());
        mismatch = walk_rows(text, shape.columns, upper, msa);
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
