// The table of output formats: the one place that maps a format name to its extension and to
// the library function that writes it; and the listing of the library's input formats.
#include "formats.h"

#include <strings.h>

#include <sstream>

namespace msakit_tool {
namespace {

void write_fasta_default(MSA *msa, int start, int len, const char *base) {
    writefasta(msa, start, len, kDefaultFastaWidth, base);
}

// Whether `wanted` is the entry's name or one of its aliases, in any letter case.
template <class Entry>
bool is_named(const Entry &entry, const std::string &wanted) {
    if (strcasecmp(wanted.c_str(), entry.name) == 0) return true;
    for (const char *alias : entry.aliases) {
        if (strcasecmp(wanted.c_str(), alias) == 0) return true;
    }
    return false;
}

template <class Entry>
const Entry *find_in(const std::vector<Entry> &table, const std::string &wanted) {
    for (const Entry &entry : table) {
        if (is_named(entry, wanted)) return &entry;
    }
    return nullptr;
}

template <class Entry>
std::string names_of(const std::vector<Entry> &table) {
    std::string text;
    for (const Entry &entry : table) {
        if (!text.empty()) text += ", ";
        text += entry.name;
        if (!entry.aliases.empty()) {
            text += " (";
            for (std::size_t i = 0; i < entry.aliases.size(); ++i) {
                text += (i ? ", " : "");
                text += entry.aliases[i];
            }
            text += ")";
        }
    }
    return text;
}

}  // namespace

const std::vector<Format> &formats() {
    static const std::vector<Format> table = {
        {"fasta", {"fa", "afa"}, ".fasta", write_fasta_default, nullptr, writefasta},
        {"a2m", {}, ".a2m", writea2m, writea2m_seq},
        {"clustal", {"aln"}, ".aln", writealn, writealn_seq},
        {"phylip", {"phy"}, ".phy", writephylip, nullptr},
        {"phylip-strict", {}, ".phy", writephylip_strict, nullptr},
        {"psib", {}, ".psib", writepsib, nullptr},
        {"nexus", {"nex"}, ".nex", writenex, writenex_seq},
        {"msf", {}, ".msf", writemsf, nullptr},
        {"stockholm", {"sto"}, ".sto", writestockholm, nullptr},
    };
    return table;
}

const Format *find_format(const std::string &name) { return find_in(formats(), name); }

std::string format_names() { return names_of(formats()); }

const msakit_format *find_input_format(const std::string &name) {
    return msakit_input_format(name.c_str());
}

std::string input_format_names() {
    int count = 0;
    const msakit_format *table = msakit_input_formats(&count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!text.empty()) text += ", ";
        text += table[i].name;
        // The library separates aliases by blanks.
        std::string aliases;
        std::istringstream words(table[i].aliases);
        for (std::string word; words >> word;) aliases += (aliases.empty() ? "" : ", ") + word;
        if (!aliases.empty()) text += " (" + aliases + ")";
    }
    return text;
}

}  // namespace msakit_tool
