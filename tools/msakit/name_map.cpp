// Writing and reading name maps, and the map of the names strict PHYLIP output gives.
#include "name_map.h"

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
    std::string text;
    const std::vector<std::string> names = row_names(renamed);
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

void write_strict_phylip_name_map(const std::string &path, MSA *msa) {
    Record renamed = duplicate(msa);
    checked(msakit_uniquenames, renamed.get(), 10);
    write_name_map(path, row_names(msa), renamed.get());
}

}  // namespace msakit_tool
