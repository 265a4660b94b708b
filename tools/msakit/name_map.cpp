// Writing and reading name maps, and the map of the names strict PHYLIP output gives.
#include "name_map.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace msakit_tool {

void write_text(const Output &output, const std::string &text) {
    write_output(output, [&](int fd, const char *) {
        write_all(fd, text, output.to_stdout ? std::string("to standard output") : output.path);
    });
}

std::vector<std::string> row_names(const MSA *msa) {
    std::vector<std::string> names;
    for (int r = 0; r < msa->seqnum; ++r) {
        if (msa->deleted[r] != 1) names.emplace_back(msa->name[r]);
    }
    return names;
}

void write_name_map(const std::string &path, const std::vector<std::string> &original,
                    const MSA *renamed) {
    write_name_map(path, original, row_names(renamed));
}

void write_name_map(const std::string &path, const std::vector<std::string> &original,
                    const std::vector<std::string> &names) {
    std::string text;
    for (size_t i = 0; i < names.size() && i < original.size(); ++i) {
        text += names[i] + "\t" + original[i] + "\n";
    }
    Output output;
    output.path = path;
    write_text(output, text);
}

std::unordered_map<std::string, std::string> read_name_map(const std::string &path) {
    std::istringstream in(read_text(path, "the name map"));
    std::unordered_map<std::string, std::string> map;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            throw UsageError("line " + std::to_string(number) + " of the name map " + path +
                             " is not 'new name<TAB>original name'");
        }
        map.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return map;
}

namespace {

// Keeps the bytes of every name that MSAuniquenames(msa, width) may write while it lives, and
// writes them back when it goes, so that a record renamed in place for a moment is left exactly
// as it was: a name it changes becomes at most width characters, one it keeps only has
// characters replaced.
class NamesKept {
public:
    NamesKept(MSA *msa, int width) : msa_(msa) {
        const size_t renamed = static_cast<size_t>(width) + 1;
        for (int r = 0; r < msa->seqnum; ++r) {
            const size_t own = std::strlen(msa->name[r]) + 1;
            kept_.emplace_back(msa->name[r], std::max(own, renamed));
        }
    }
    ~NamesKept() {
        for (int r = 0; r < msa_->seqnum; ++r)
            std::memcpy(msa_->name[r], kept_[r].data(), kept_[r].size());
    }
    NamesKept(const NamesKept &) = delete;
    NamesKept &operator=(const NamesKept &) = delete;

private:
    MSA *msa_;
    std::vector<std::string> kept_;
};

}  // namespace

void write_strict_phylip_name_map(const std::string &path, MSA *msa) {
    // Renamed in place and put back: a copy of the record would double the memory.
    constexpr int kStrictWidth = 10;
    const std::vector<std::string> original = row_names(msa);
    std::vector<std::string> renamed;
    {
        const NamesKept kept(msa, kStrictWidth);
        checked(msakit_uniquenames, msa, kStrictWidth);
        renamed = row_names(msa);
    }
    write_name_map(path, original, renamed);
}

}  // namespace msakit_tool
