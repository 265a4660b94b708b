// The readers' cores, which read text already in memory, and how each reader loads its file:
// the exported readers load and call their core, and getmsa loads a file once, picks the
// format, and calls the same core.
#pragma once

#include "msakit.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {

// How a reader's loading reports bytes that do not fit in memory: its own report when it has
// one, otherwise ERROR59 naming `function`.
struct TextLoading {
    const char *function;
    FileText::NoMemoryReport report;
};

inline bool load_text(FileText &file, const char *path, const TextLoading &how) {
    return how.report != nullptr ? file.load(path, how.report) : file.load(path, how.function);
}

// A reader's report for a file it cannot open or read.
enum class OpenFailure { kNotFound15, kCannotOpen69 };

[[noreturn]] inline void report_open_failure(const char *path, OpenFailure failure) {
    if (failure == OpenFailure::kNotFound15)
        fatal_report(kPerror, "\n ERROR15: file \"%s\" not found. \n\n", path);
    fatal_report(kPerror, "\n ERROR69: cannot open file \"%s\" \n", path);
}

// getmsa's report for a file it cannot open or read.
[[noreturn]] inline void report_not_found(const char *path) {
    fatal_report(kPerror, "\n ERROR5: file \"%s\" not found. \n\n", path);
}

inline void load_or_report(FileText &file, const char *path, const TextLoading &how,
                           OpenFailure failure) {
    if (!load_text(file, path, how)) report_open_failure(path, failure);
}

// The cores: each reads the loaded text (which it may rewrite in place or take over) into the
// record, naming path in its messages, exactly as its exported reader does after loading.
using ReaderCore = void (*)(FileText &text, const char *path, MSA *msa);
void read_a2m_text(FileText &text, const char *path, MSA *msa);               // reada2m
void read_a2m_upper_text(FileText &text, const char *path, MSA *msa);         // reada2m2
void read_clustal_text(FileText &text, const char *path, MSA *msa);           // readaln
void read_phylip_text(FileText &text, const char *path, MSA *msa);            // readphylip
void read_nexus_text(FileText &text, const char *path, MSA *msa);             // readnex
void read_nexus_distances_text(FileText &text, const char *path, MSA *msa);   // readnexd
void read_phylip_distances_text(FileText &text, const char *path, MSA *msa);  // readphylipd
void read_msf_text(FileText &text, const char *path, MSA *msa);               // readmsf
void read_stockholm_text(FileText &text, const char *path, MSA *msa);         // readstockholm

// An exported reader: loads path as `how` says (its own report for a file it cannot open),
// then reads the text with its core.
inline void load_and_read(const char *path, MSA *msa, const TextLoading &how, OpenFailure failure,
                          ReaderCore core) {
    FileText file;
    load_or_report(file, path, how, failure);
    core(file, path, msa);
}

// How each reader loads.
inline constexpr TextLoading kA2mLoading{"reada2m", nullptr};
inline constexpr TextLoading kA2mUpperLoading{"reada2m2", nullptr};
inline constexpr TextLoading kClustalLoading{"readaln", nullptr};
inline constexpr TextLoading kPhylipLoading{"readphylip", nullptr};
[[noreturn]] void report_no_nexus_text_memory();  // ERROR74, both NEXUS readers
inline constexpr TextLoading kNexusLoading{"readnex", report_no_nexus_text_memory};
inline constexpr TextLoading kNexusDistancesLoading{"readnexd", report_no_nexus_text_memory};
inline constexpr TextLoading kPhylipDistancesLoading{"readphylipd", nullptr};
inline constexpr TextLoading kMsfLoading{"readmsf", nullptr};
inline constexpr TextLoading kStockholmLoading{"readstockholm", nullptr};

// One format the read calls take: its names, its reader's core, how that reader loads and
// reports a file it cannot open, and whether the record is marked a distance matrix before the
// core runs (the PHYLIP distance reader expects it).
struct InputFormat {
    msakit_format info;
    ReaderCore read_text;
    TextLoading loading;
    OpenFailure open_failure;
    bool preset_isdist;
};

// Every format getmsa reads, in the order its first-line tests are tried.
const InputFormat *input_formats(size_t *count);
// The public part of the same entries, one after the other, for msakit_input_formats.
const msakit_format *public_input_formats(size_t *count);

// The first line of a text as the first-line tests see it (at most 254 characters), and whether
// the text is empty: what the report of an unrecognised input says.
struct FirstLineFacts {
    char text[256];
    bool empty;
};

// The format getmsa picks for a text already loaded, from its first line and, for NEXUS and
// files that match no first-line test, the probes; null when none holds. facts (may be null)
// receives the first line.
const InputFormat *detect_loaded(const FileText &text, FirstLineFacts *facts);

// getmsa's report for an input in no format it reads: ERROR6, then ERROR120 naming path.
[[noreturn]] void report_unrecognised_input(const char *path, const FirstLineFacts &facts);

// getmsa, also handing out the name of the format read (when format_read is not null).
MSA *read_recognised_path(const char *path, const char **format_read);

// The probes on loaded text: the number of the first line piece that holds "begin" and
// "distances" in any letter case (isnexdist), or "MSF:" (ismsf); 0 when none does.
int nexus_distances_piece(const FileText &text);
int msf_piece(const FileText &text);

}  // namespace msakit
