// The per-sequence FASTA export: every row to a file of its own, named after one '|'-separated
// field of its name, holding the whole name and the row's letters on lines of 70.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msakit.h"
#include "records/fatal.h"
#include "records/host.h"
#include "write/output.h"

namespace {

// A field is read with at most 63 characters; the caller's buffer receives 64 bytes.
constexpr int kFieldMax = 63;
constexpr size_t kFieldBytes = 64;
constexpr int kFastaLine = 70;

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The file name is the field's text followed by ".fst". A '/' in the field would make the name
// from the input file a path into other folders, so it becomes '_': every file stays in the
// current working directory.
void field_to_file_name(char *path) {
    for (char *p = path; *p != '\0'; ++p) {
        if (*p == '/') *p = '_';
    }
    std::strcat(path, ".fst");
}

// The row's letters, every other byte dropped, on lines of 70; each full line ends with a line
// end and the row with one more. The letters are gathered first (branch-free, into scratch)
// and then laid out in lines.
void write_letters(msakit::OutputFile &out, const char *row, std::string &scratch) {
    const size_t length = std::strlen(row);
    scratch.resize(length);
    size_t count = 0;
    for (size_t k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(row[k]);
        scratch[count] = static_cast<char>(c);
        count += is_ascii_letter(c) ? 1 : 0;
    }
    out.pieces(scratch.data(), 0, static_cast<long long>(count), kFastaLine, '\n');
    out.put('\n');
}

}  // namespace

extern "C" {

int scan_fasta_name(const char *name, char **field, int k) {
    char buffer[kFieldBytes] = {};
    const char *p = name;
    int i = 0;
    while (*p != '\0') {
        ++i;
        // The field runs to the next '|' or the end, at most 63 characters.
        int n = 0;
        while (n < kFieldMax && p[n] != '\0' && p[n] != '|') ++n;
        std::memcpy(buffer, p, static_cast<size_t>(n));
        buffer[n] = '\0';
        msakit::progress("field[%d] = \"%s\"\n", i, buffer);
        if (i == k) {
            msakit::progress("** field[%d] = \"%s\"\n", i, buffer);
            std::memset(*field, 0, kFieldBytes);
            std::memcpy(*field, buffer, static_cast<size_t>(n));
            return n;
        }
        p += n;
        // The end of the name, or the 64th character of a longer field, ends the scan; a '|'
        // at the very end opens no further field.
        if (*p != '|') break;
        ++p;
    }
    std::memset(*field, 0, kFieldBytes);
    return 0;
}

void writefasta_explode(MSA *msa, int field) {
    // From the heap as it has always been; released however the export ends.
    const msakit::HeapPath heap_path(104, "writefasta_explode");
    char *path = heap_path.get();
    std::string letters;
    for (int r = 0; r < msa->seqnum; ++r) {
        scan_fasta_name(msa->name[r], &path, field);
        field_to_file_name(path);
        msakit::OutputFile out;
        if (!out.open(path, "writefasta_explode")) {
            msakit::fatal_report(msakit::kPerror,
                                 "\n ERROR103: cannot open file \"%s\" for writing in function "
                                 "writefasta_explode(). \n\n",
                                 out.name());
        }
        msakit::put_name_line(out, msa->name[r]);
        write_letters(out, msa->seq[r], letters);
        out.close();
    }
}

}  // extern "C"
