// The table of output formats: the one place that maps a format name to its extension and to
// the library function that writes it.
#include "formats.h"

namespace msakit_tool {
namespace {

void write_fasta_default(MSA *msa, int start, int len, const char *base) {
    writefasta(msa, start, len, kDefaultFastaWidth, base);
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

const Format *find_format(const std::string &name) {
    for (const Format &format : formats()) {
        if (name == format.name) return &format;
        for (const char *alias : format.aliases) {
            if (name == alias) return &format;
        }
    }
    return nullptr;
}

std::string format_names() {
    std::string text;
    for (const Format &format : formats()) {
        if (!text.empty()) text += ", ";
        text += format.name;
        if (!format.aliases.empty()) {
            text += " (";
            for (std::size_t i = 0; i < format.aliases.size(); ++i) {
                text += (i ? ", " : "");
                text += format.aliases[i];
            }
            text += ")";
        }
    }
    return text;
}

}  // namespace msakit_tool
