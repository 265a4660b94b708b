// The per-sequence FASTA export: every row to a file of its own, named after one '|'-separated
// field of its name, holding the whole name and the row's letters on lines of 70.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msakit.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/kept_bytes.h"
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

// Bytes looked at together when the letters are picked out of a row: a block of only letters
// moves whole, one with anything else byte by byte (or by shuffles, below).
constexpr size_t kLetterBlock = 16;

// True when block[0, kLetterBlock) holds ASCII letters only. Folding the case bit maps the
// letters, and nothing else, onto 'a' .. 'z'; no branch, so the loop runs on vectors.
bool block_is_letters(const char *block) {
    unsigned char other = 0;
    for (size_t i = 0; i < kLetterBlock; ++i) {
        const unsigned char folded = static_cast<unsigned char>(block[i]) | 0x20U;
        other |= static_cast<unsigned char>(static_cast<unsigned char>(folded - 'a') > 25);
    }
    return other == 0;
}

// The length of the run of letters that starts row[0, length).
size_t leading_letters(const char *row, size_t length) {
    size_t k = 0;
    while (k + kLetterBlock <= length && block_is_letters(row + k)) k += kLetterBlock;
    while (k < length && is_ascii_letter(static_cast<unsigned char>(row[k]))) ++k;
    return k;
}

// Appends the letters of text[0, count) to out, every other byte dropped; out's end.
char *keep_letters(const char *text, size_t count, char *out) {
    for (size_t k = 0; k < count; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        *out = static_cast<char>(c);
        out += is_ascii_letter(c) ? 1 : 0;
    }
    return out;
}

#if defined(__SSE2__)
// Rows with gaps every few columns have a non-letter in nearly every block: there the letters
// of each half block are moved to its front by one byte shuffle, from a table of the kept
// bytes' places for each of the 256 patterns of letters among eight bytes.
// (writefasta_explode of 5,000 x 20,000 with a gap every 11th column: 0.24 G user
// instructions and 0.11 G cycles, against 1.25 G and 0.38 G with a test per byte.)

// A bit per byte of v, set for the ASCII letters.
unsigned letter_bits(__m128i v) {
    const __m128i folded = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(folded, _mm_set1_epi8(25)), folded);
    return static_cast<unsigned>(_mm_movemask_epi8(letter));
}

// The letters of text[0, count) gathered at out (which has 16 bytes of room past what is kept)
// for every whole block; *taken receives the bytes looked at, out's new end is returned.
__attribute__((target("ssse3,popcnt"))) char *keep_letters_ssse3(const char *text, size_t count,
                                                                 char *out, size_t *taken) {
    size_t k = 0;
    for (; k + kLetterBlock <= count; k += kLetterBlock) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + k));
        const unsigned keep = letter_bits(v);
        if (keep == 0xffffU) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
            out += kLetterBlock;
            continue;
        }
        out += msakit::store_kept_half(v, keep & 0xffU, 0, out);
        out += msakit::store_kept_half(v, keep >> 8, 8, out);
    }
    *taken = k;
    return out;
}

#endif

// The letters of row[from, length) appended at out (16 bytes of room past them); out's end.
char *gather_letters(const char *row, size_t from, size_t length, char *out) {
    size_t k = from;
#if defined(__SSE2__)
    if (msakit::have_byte_shuffles()) {
        size_t taken = 0;
        out = keep_letters_ssse3(row + k, length - k, out, &taken);
        k += taken;
    }
#endif
    for (; k + kLetterBlock <= length; k += kLetterBlock) {
        if (block_is_letters(row + k)) {
            std::memcpy(out, row + k, kLetterBlock);
            out += kLetterBlock;
        } else {
            out = keep_letters(row + k, kLetterBlock, out);
        }
    }
    return keep_letters(row + k, length - k, out);
}

// The row's letters, every other byte dropped, on lines of 70; each full line ends with a line
// end and the row with one more. A row of letters only is laid out as it stands; another has
// its letters gathered into scratch first.
void write_letters(msakit::OutputFile &out, const char *row, std::string &scratch) {
    const size_t length = std::strlen(row);
    const size_t run = leading_letters(row, length);
    const char *letters = row;
    size_t count = length;
    if (run < length) {
        scratch.resize(length + kLetterBlock);
        char *const first = scratch.data();
        std::memcpy(first, row, run);
        letters = first;
        count = static_cast<size_t>(gather_letters(row, run, length, first + run) - first);
    }
    out.pieces(letters, 0, static_cast<long long>(count), kFastaLine, '\n');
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
    // One output file for every row, so its 1 MB buffer is taken once, not once per row.
    msakit::OutputFile out;
    for (int r = 0; r < msa->seqnum; ++r) {
        scan_fasta_name(msa->name[r], &path, field);
        field_to_file_name(path);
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
