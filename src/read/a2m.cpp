// A2M (aligned FASTA) readers: reada2m keeps residues as they stand and records the path,
// reada2m2 upper-cases them. Both walk the same rows: a row starts at a '>' that begins a line
// and takes every byte that is not whitespace up to the next such '>'.
#include <cstring>
#include <string_view>

#include "msakit.h"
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

size_t count_residues(std::string_view text, size_t from, size_t to) {
    size_t count = 0;
    for (size_t i = from; i < to; ++i) count += is_residue(static_cast<unsigned char>(text[i]));
    return count;
}

struct A2mShape {
    size_t rows = 0;
    size_t columns = 0;  // the first row's residues
};

A2mShape measure(std::string_view text) {
    A2mShape shape;
    const size_t first = next_header(text, 0);
    for (size_t at = first; at < text.size(); at = next_header(text, at + 1)) ++shape.rows;
    if (first < text.size()) {
        const size_t body = line_end(text, first);
        shape.columns = count_residues(text, body, next_header(text, body));
    }
    return shape;
}

// Reads every row in turn; each row's name is checked, then its length against the first
// row's. With msa null only the checks run (for a file that cannot hold what it would size).
void walk_rows(std::string_view text, const char *path, size_t columns, bool upper, MSA *msa) {
    size_t row = 0;
    for (size_t at = next_header(text, 0); at < text.size(); ++row) {
        const size_t name_start = at + 1;
        const size_t name_stop = line_end(text, name_start);
        // A carriage return before the line end belongs to the line end (CR LF files).
        size_t name_length = name_stop - name_start;
        if (name_length > 0 && text[name_stop - 1] == '\r') --name_length;
        // A longer name is cut; the rest of its header line is dropped, never read as residues.
        if (name_length > static_cast<size_t>(kA2mNameCapacity)) name_length = kA2mNameCapacity;
        const std::string_view name = text.substr(name_start, name_length);
        // A NUL byte ends the name as every string function would see it.
        if (name.empty() || name[0] == '\0')
            fatal_report(nullptr, "\n ERROR7: sequence %d in a2m file has no name. \n\n",
                         static_cast<int>(row + 1));

        const size_t next = next_header(text, name_stop);
        const size_t length = count_residues(text, name_stop, next);
        if (length != columns) report_row_length(path, row + 1, length, columns);
        if (msa != nullptr) {
            copy_view(msa->name[row], static_cast<size_t>(kA2mNameCapacity) + 1, name);
            char *out = msa->seq[row];
            for (size_t i = name_stop; i < next; ++i) {
                unsigned char c = static_cast<unsigned char>(text[i]);
                if (!is_residue(c)) continue;
                if (upper && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
                *out++ = static_cast<char>(c);
            }
            *out = '\0';
        }
        at = next;
    }
}

void read_a2m(const char *path, MSA *msa, bool upper, bool keep_path, const char *function) {
    FileText file;
    if (!file.load(path, function))
        fatal_report(kPerror, "\n ERROR69: cannot open file \"%s\" \n", path);
    if (keep_path) mystrncpy(msa->filename, path, static_cast<size_t>(kFilenameBytes));
    const std::string_view text = file.view();
    const A2mShape shape = measure(text);
    const int rows = count_to_int(shape.rows, function);
    const int columns = count_to_int(shape.columns, function);
    // Rows of the first row's length cannot all be there when the file has fewer bytes than
    // they would fill: find the faulty row before sizing storage from those counts.
    if (shape.columns > 0 && shape.rows > text.size() / shape.columns)
        walk_rows(text, path, shape.columns, upper, nullptr);
    MSAalloc(msa, rows, columns, kA2mNameCapacity);
    walk_rows(text, path, shape.columns, upper, msa);
}

}  // namespace
}  // namespace msakit

extern "C" {

void reada2m(const char *path, MSA *msa) {
    msakit::read_a2m(path, msa, /*upper=*/false, /*keep_path=*/true, "reada2m");
}

void reada2m2(const char *path, MSA *msa) {
    msakit::read_a2m(path, msa, /*upper=*/true, /*keep_path=*/false, "reada2m2");
}

}  // extern "C"
