// Format detection: getmsa, which picks the reader from a file's first line, and the probes
// isnexdist and ismsf, which look for words in its line pieces (at most 254 characters each, as
// fgets with a limit of 255 takes them). The text is the one FileText hands over: unpacked when
// gzip-compressed, without a byte-order mark.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "msakit.h"
#include "read/byte_scan.h"
#include "read/readers.h"
#include "read/text.h"
#include "records/fatal.h"
#include "records/host.h"
#include "records/records.h"

namespace msakit {
namespace {

// The first line of a file, and every piece a probe looks at, is read into 256 bytes with a
// limit of 255.
constexpr size_t kPieceBytes = 256;
constexpr size_t kPieceLimit = 255;

// Whether the text holds `word` (lower-case letters only) in any letter case. Eight (or sixteen)
// places at a time are first tested for the word's first and last letters at the right distance
// (two loads, the case bit set in both); only places that pass are checked letter by letter.
bool holds_letters_in_any_case(std::string_view text, std::string_view word) {
    const size_t span = word.size() - 1;
    if (text.size() < word.size()) return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const size_t starts = text.size() - span;  // places where the word fits
    auto matches_at = [&](size_t at) {
        for (size_t k = 0; k < word.size(); ++k)
            if ((bytes[at + k] | 0x20) != static_cast<unsigned char>(word[k])) return false;
        return true;
    };
    const uint64_t first = static_cast<unsigned char>(word.front()) * kEveryByte;
    const uint64_t last = static_cast<unsigned char>(word.back()) * kEveryByte;
    constexpr uint64_t kCaseBits = 0x20 * kEveryByte;
    size_t at = 0;
#if defined(__SSE2__)
    // Sixteen places at a time where SSE2 is there (a NEXUS file is scanned whole for
    // "distances"): the same two tests on two loads, then the places that pass.
    const __m128i case_bits = _mm_set1_epi8(0x20);
    const __m128i first16 = _mm_set1_epi8(word.front());
    const __m128i last16 = _mm_set1_epi8(word.back());
    for (; at + 16 <= starts; at += 16) {
        const auto *head_at = reinterpret_cast<const __m128i *>(text.data() + at);
        const auto *tail_at = reinterpret_cast<const __m128i *>(text.data() + at + span);
        const __m128i head = _mm_or_si128(_mm_loadu_si128(head_at), case_bits);
        const __m128i tail = _mm_or_si128(_mm_loadu_si128(tail_at), case_bits);
        auto places = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(head, first16), _mm_cmpeq_epi8(tail, last16))));
        for (; places != 0; places &= places - 1)
            if (matches_at(at + static_cast<size_t>(__builtin_ctz(places)))) return true;
    }
#endif
    for (; at + 8 <= starts; at += 8) {
        const uint64_t head = load_word(text.data() + at) | kCaseBits;
        const uint64_t tail = load_word(text.data() + at + span) | kCaseBits;
        if ((zero_bytes(head ^ first) & zero_bytes(tail ^ last)) == 0) continue;
        for (size_t k = 0; k < 8; ++k)
            if (matches_at(at + k)) return true;
    }
    for (; at < starts; ++at)
        if (matches_at(at)) return true;
    return false;
}

// The number of the first piece of the text that holds `word` and, when given, `also` (after
// lower-casing the piece when asked); 0 when none does. A match in piece 0 also gives 0.
// Piece numbers past what an int holds (files of more than 2 GiB) are given as INT_MAX.
// A file without a single line feed (classic Mac OS line ends) is cut into pieces at its
// carriage returns instead; every file that holds a line feed keeps its fgets pieces.
int first_piece_with(const FileText &file, bool lower_case, const char *word, const char *also) {
    // The walk below copies every piece; a text that does not hold the words at all (most
    // files probed) is answered without it. A piece is a part of the text, cut at a NUL and, when
    // asked, lower-cased, so it holds a word only when the text holds it in some case.
    auto text_holds = [&](const char *wanted) {
        return lower_case
                   ? holds_letters_in_any_case(file.view(), wanted)
                   : memmem(file.data(), file.size(), wanted, std::strlen(wanted)) != nullptr;
    };
    if (!text_holds(word) || (also != nullptr && !text_holds(also))) return 0;
    const char line_end = std::memchr(file.data(), '\n', file.size()) == nullptr ? '\r' : '\n';
    TextCursor cursor(file);
    char piece[kPieceBytes];
    for (size_t k = 0; cursor.read_piece(piece, kPieceLimit, line_end); ++k) {
        if (lower_case) strtolower(piece);
        if (std::strstr(piece, word) != nullptr && (also == nullptr || std::strstr(piece, also)))
            return k > INT_MAX ? INT_MAX : static_cast<int>(k);
    }
    return 0;
}

// The text of path, loaded as `how` says; a file that cannot be opened or read gets ERROR5.
void load_or_not_found(FileText &file, const char *path, const TextLoading &how) {
    if (!load_text(file, path, how)) report_not_found(path);
}

bool starts_with(const char *line, std::string_view prefix) {
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// CLUSTAL and the aligners that write its layout under their own first word.
constexpr std::string_view kClustalHeaders[] = {"CLUSTAL", "MUSCLE", "PROBCONS", "MSAPROBS",
                                                "Kalign"};

bool is_clustal_header(const char *line) {
    for (std::string_view header : kClustalHeaders)
        if (starts_with(line, header)) return true;
    return false;
}

// "#NEXUS" in any letter case: IQ-TREE and ncl write "#nexus".
bool is_nexus_header(const char *line) {
    constexpr std::string_view kNexus = "#nexus";
    for (size_t i = 0; i < kNexus.size(); ++i)
        if (line[i] == '\0' || std::tolower(static_cast<unsigned char>(line[i])) != kNexus[i])
            return false;
    return true;
}

bool is_stockholm_header(const char *line) { return starts_with(line, "# STOCKHOLM"); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The format whose header `text` starts with when letter case is ignored, or "".
std::string header_it_looks_like(std::string_view text) {
    const auto starts = [&](std::string_view header) {
        return text.size() >= header.size() &&
               equals_ignoring_case(text.substr(0, header.size()), header);
    };
    if (!text.empty() && text[0] == '>') return "'>' (A2M/FASTA)";
    if (starts("#NEXUS")) return "#NEXUS";
    if (starts("# STOCKHOLM")) return "# STOCKHOLM";
    for (std::string_view header : kClustalHeaders)
        if (starts(header))
            return header == "CLUSTAL" ? "CLUSTAL" : std::string(header) + " (CLUSTAL)";
    return "";
}

// For the report of a file no test recognised: what to do, as a sentence that ends the
// message, naming the format the first line looks like when it looks like one.
std::string unrecognised_hint(std::string_view first, bool empty) {
    if (empty) return "The file is empty.";
    if (first.size() >= 2 &&
        ((first[0] == '\xFF' && first[1] == '\xFE') || (first[0] == '\xFE' && first[1] == '\xFF')))
        return "It is UTF-16 text (its first bytes are a UTF-16 byte-order mark): save it as "
               "ASCII or UTF-8.";
    size_t blanks = 0;
    while (blanks < first.size() && is_space(static_cast<unsigned char>(first[blanks]))) ++blanks;
    const std::string format = header_it_looks_like(first.substr(blanks));
    if (!format.empty() && blanks > 0)
        return "It looks like " + format + " behind " + std::to_string(blanks) +
               " leading blank(s): remove them, the header must start the file.";
    if (!format.empty())
        return "It looks like " + format + " in another letter case: write the header as shown.";
    if (blanks == first.size()) return "Its first line is blank: the header must start the file.";
    if (first.find("MSF:") != std::string_view::npos)
        return "Its first line holds \"MSF:\", which marks MSF only on a later line (behind a "
               "first line such as PileUp or !!NA_MULTIPLE_ALIGNMENT 1.0).";
    return "Convert it to one of these formats first (for instance with seqret or Biopython).";
}

// ERROR6 keeps its text; the report that follows it names the file and what was looked for.
[[noreturn]] void report_unrecognised(const char *path, std::string_view first, bool empty) {
    const std::string hint =
        without_exceptions("getmsa", [&] { return unrecognised_hint(first, empty); });
    fatal_report(nullptr,
                 "\n ERROR6: file does not seem to be A2M, CLUSTAL, NEXUS, PHYLIP, or MSF format. "
                 "\n\n\n ERROR120: file \"%s\": its first line starts with none of '>' "
                 "(A2M/FASTA), CLUSTAL, MUSCLE, PROBCONS, MSAPROBS or Kalign (CLUSTAL), #NEXUS "
                 "(NEXUS), # STOCKHOLM (Stockholm), a row count and a column count (PHYLIP), a "
                 "taxon count (PHYLIP distances) or !!AA_MULTIPLE_ALIGNMENT (MSF), and no later "
                 "line holds \"MSF:\". %s \n\n",
                 path, hint.c_str());
}

enum FormatIndex : size_t {
    kA2m,
    kClustal,
    kNexus,
    kNexusDistances,
    kStockholm,
    kPhylip,
    kPhylipDistances,
    kMsf,
    kNoFormat,
};

// Every format getmsa reads, in the order its first-line tests are tried (FormatIndex); the
// names are those msaformat hands out and the read calls take.
constexpr InputFormat kInputFormats[] = {
    {{"a2m", "fasta fa fas afa", "", 0},
     read_a2m_text,
     kA2mLoading,
     OpenFailure::kCannotOpen69,
     false},
    {{"clustal", "aln", "", 0},
     read_clustal_text,
     kClustalLoading,
     OpenFailure::kNotFound15,
     false},
    {{"nexus", "nex nxs", "", 0}, read_nexus_text, kNexusLoading, OpenFailure::kNotFound15, false},
    {{"nexus-distances", "", "", 1},
     read_nexus_distances_text,
     kNexusDistancesLoading,
     OpenFailure::kNotFound15,
     false},
    {{"stockholm", "sto sth", "", 0},
     read_stockholm_text,
     kStockholmLoading,
     OpenFailure::kNotFound15,
     false},
    {{"phylip", "phy", "", 0}, read_phylip_text, kPhylipLoading, OpenFailure::kNotFound15, false},
    {{"phylip-distances", "", "", 1},
     read_phylip_distances_text,
     kPhylipDistancesLoading,
     OpenFailure::kCannotOpen69,
     true},
    {{"msf", "", "", 0}, read_msf_text, kMsfLoading, OpenFailure::kNotFound15, false},
};
constexpr size_t kInputFormatCount = sizeof kInputFormats / sizeof kInputFormats[0];

constexpr std::array<msakit_format, kInputFormatCount> kPublicInputFormats = [] {
    std::array<msakit_format, kInputFormatCount> view{};
    for (size_t i = 0; i < kInputFormatCount; ++i) view[i] = kInputFormats[i].info;
    return view;
}();

// A file that matches no first-line test is MSF when a later line holds "MSF:"; its text is
// loaded for that probe as the ismsf probe loads it.
constexpr TextLoading kMsfProbeLoading{"ismsf", nullptr};

FirstLineFacts read_first_line(const char *path) {
    FirstLineFacts first{};
    // Only the bytes the first line can take are read here; the whole file is loaded once the
    // first line has told which format it may be.
    FileText head;
    if (!head.load_head(path, kPieceLimit - 1, "getmsa")) report_not_found(path);
    TextCursor cursor(head);
    cursor.read_piece(first.text, kPieceLimit);
    first.empty = head.size() == 0;
    return first;
}

// The first-line tests in this order; only whether sscanf stores its values matters, not the
// values. NEXUS stands for both NEXUS formats until its text is probed; kNoFormat when none
// holds, and the text decides whether the file is MSF.
FormatIndex first_line_format(const char *first) {
    int value = 0;
    if (first[0] == '>') return kA2m;
    if (is_clustal_header(first)) return kClustal;
    if (is_nexus_header(first)) return kNexus;
    if (is_stockholm_header(first)) return kStockholm;
    if (std::sscanf(first, "%*d %d", &value) == 1) return kPhylip;
    if (std::sscanf(first, "%d", &value) == 1) return kPhylipDistances;
    if (std::strncmp(first, "!!AA_MULTIPLE_ALIGNMENT", 23) == 0) return kMsf;
    return kNoFormat;
}

// The format of the file whose first line is `first`, or null when it is none. The whole text
// is loaded into *file, once, when a probe needs it or when `load_all` asks for it (a reader
// follows): with the chosen format's own loading, or with the MSF probe's for a file only the
// probe can place.
const InputFormat *choose_format(const char *path, const char *first, bool load_all,
                                 FileText *file) {
    FormatIndex index = first_line_format(first);
    if (index == kNexus) {
        load_or_not_found(*file, path, kNexusLoading);
        if (nexus_distances_piece(*file) != 0) index = kNexusDistances;
    } else if (index == kNoFormat) {
        load_or_not_found(*file, path, kMsfProbeLoading);
        if (msf_piece(*file) == 0) return nullptr;
        index = kMsf;
    } else if (load_all) {
        load_or_not_found(*file, path, kInputFormats[index].loading);
    }
    return &kInputFormats[index];
}

}  // namespace

const InputFormat *input_formats(size_t *count) {
    *count = kInputFormatCount;
    return kInputFormats;
}

const msakit_format *public_input_formats(size_t *count) {
    *count = kInputFormatCount;
    return kPublicInputFormats.data();
}

const InputFormat *detect_loaded(const FileText &text, FirstLineFacts *facts) {
    char first[kPieceBytes];
    TextCursor cursor(text);
    if (!cursor.read_piece(first, kPieceLimit)) first[0] = '\0';
    if (facts != nullptr) {
        copy_view(facts->text, sizeof facts->text, first);
        facts->empty = text.size() == 0;
    }
    FormatIndex index = first_line_format(first);
    if (index == kNexus && nexus_distances_piece(text) != 0) index = kNexusDistances;
    if (index == kNoFormat) {
        if (msf_piece(text) == 0) return nullptr;
        index = kMsf;
    }
    return &kInputFormats[index];
}

void report_unrecognised_input(const char *path, const FirstLineFacts &facts) {
    report_unrecognised(path, facts.text, facts.empty);
}

MSA *read_recognised_path(const char *path, const char **format_read) {
    // The record is released if the reader's fatal report unwinds instead of exiting (inside a
    // checked call); the caller owns it once getmsa returns.
    RecordGuard guard(MSAinit());
    MSA *msa = guard.get();
    const FirstLineFacts first = read_first_line(path);
    FileText text;
    const InputFormat *format = choose_format(path, first.text, /*load_all=*/true, &text);
    if (format == nullptr) report_unrecognised(path, first.text, first.empty);
    if (format->preset_isdist) msa->isdist = 1;
    format->read_text(text, path, msa);
    if (format_read != nullptr) *format_read = format->info.name;
    return guard.release();
}

int nexus_distances_piece(const FileText &text) {
    return first_piece_with(text, /*lower_case=*/true, "begin", "distances");
}

int msf_piece(const FileText &text) {
    return first_piece_with(text, /*lower_case=*/false, "MSF:", nullptr);
}

}  // namespace msakit

extern "C" {

MSA *getmsa(const char *path) { return msakit::read_recognised_path(path, nullptr); }

const char *msaformat(const char *path) {
    const msakit::FirstLineFacts first = msakit::read_first_line(path);
    msakit::FileText text;
    const msakit::InputFormat *format =
        msakit::choose_format(path, first.text, /*load_all=*/false, &text);
    return format != nullptr ? format->info.name : nullptr;
}

int isnexdist(const char *path) {
    msakit::FileText file;
    msakit::load_or_not_found(file, path, {"isnexdist", nullptr});
    return msakit::nexus_distances_piece(file);
}

int ismsf(const char *path) {
    msakit::FileText file;
    msakit::load_or_not_found(file, path, msakit::kMsfProbeLoading);
    return msakit::msf_piece(file);
}

}  // extern "C"
