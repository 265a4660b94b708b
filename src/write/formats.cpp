// The output-format table and its lookups, msakit_output_formats and msakit_output_format. Every
// caller that names an output format (the write calls, the tool) asks this table.
#include "write/formats.h"

#include "records/format_names.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace msakit {
namespace {

// Adapts a writer without a line width to the five-argument shape of write_window. The writer is a
// template argument, so each instantiation is a plain function whose address fits the table; the
// width is dropped.
template <void (*Writer)(MSA *, int, int, const char *)>
void write_without_width(MSA *msa, int start, int len, int, const char *base) {
    Writer(msa, start, len, base);
}

// Each row fills exactly one of write_window and write_distances, so a caller must test for null
// before calling through either. The array's length follows from its rows.
constexpr OutputFormat kOutputFormats[] = {
    {{"fasta", "fa afa", ".fasta", 0}, "writefasta", writefasta, nullptr, "writefasta"},
    {{"a2m", "", ".a2m", 0}, "writea2m", write_without_width<writea2m>, nullptr, "writea2m_seq"},
    {{"clustal", "aln", ".aln", 0},
     "writealn",
     write_without_width<writealn>,
     nullptr,
     "writealn_seq"},
    {{"phylip", "phy", ".phy", 0},
     "writephylip",
     write_without_width<writephylip>,
     nullptr,
     "writephylip"},
    {{"phylip-strict", "", ".phy", 0},
     "writephylip_strict",
     write_without_width<writephylip_strict>,
     nullptr,
     "writephylip_strict"},
    // writepsib keeps its all-gap marks in the deleted flags, which a one-row form would need.
    {{"psib", "", ".psib", 0}, "writepsib", write_without_width<writepsib>, nullptr, nullptr},
    {{"nexus", "nex", ".nex", 0},
     "writenex",
     write_without_width<writenex>,
     nullptr,
     "writenex_seq"},
    {{"msf", "", ".msf", 0}, "writemsf", write_without_width<writemsf>, nullptr, "writemsf"},
    {{"stockholm", "sto", ".sto", 0},
     "writestockholm",
     write_without_width<writestockholm>,
     nullptr,
     "writestockholm"},
    {{"nexus-distances", "", ".nex", 1}, "writenexd", nullptr, writenexd, nullptr},
    {{"phylip-distances", "", ".dist", 1}, "writephylipd", nullptr, writephylipd, nullptr},
};
constexpr int kOutputFormatCount = static_cast<int>(std::size(kOutputFormats));

// The public entries, in the table's order.
constexpr std::array<msakit_format, kOutputFormatCount> kPublicFormats = [] {
    // The public structs are copied into an array of their own because info is embedded in the
    // larger OutputFormat, and C callers step through the entries by sizeof(msakit_format).
    std::array<msakit_format, kOutputFormatCount> view{};
    // Keeping the same index in both arrays is what lets msakit_output_format translate an entry
    // by position.
    for (int i = 0; i < kOutputFormatCount; ++i) view[i] = kOutputFormats[i].info;
    return view;
}();

}  // namespace

const OutputFormat *find_output_format(const char *name) {
    return find_named_format(kOutputFormats, std::size(kOutputFormats), name);
}

// count must not be null here, unlike in msakit_output_formats. The table is static, so the caller
// never frees it.
const OutputFormat *output_format_table(int *count) {
    *count = kOutputFormatCount;
    return kOutputFormats;
}

std::string output_format_names() {
    return format_name_list(kOutputFormats, std::size(kOutputFormats));
}

}  // namespace msakit

extern "C" {

const msakit_format *msakit_output_formats(int *count) {
    if (count != nullptr) *count = msakit::kOutputFormatCount;
    return msakit::kPublicFormats.data();
}

// The entry's distance from the start of kOutputFormats is its index in kPublicFormats: "aln"
// finds the clustal row, index 2, and returns &kPublicFormats[2]. This needs find_output_format to
// return a pointer into that table, not to a copy.
const msakit_format *msakit_output_format(const char *name) {
    const msakit::OutputFormat *format = msakit::find_output_format(name);
    return format == nullptr
               ? nullptr
               : &msakit::kPublicFormats[static_cast<size_t>(format - msakit::kOutputFormats)];
}

}  // extern "C"
