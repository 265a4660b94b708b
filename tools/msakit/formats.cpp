// The tool's view of the library's format tables: which entries --to and --from offer, and
// how their names and aliases are listed.
#include "formats.h"

#include <sstream>

namespace msakit_tool {
namespace {

// "name (alias, alias)" for one entry; the library separates aliases by blanks.
std::string listed_name(const msakit_format &format) {
    std::string aliases;
    std::istringstream words(format.aliases);
    for (std::string word; words >> word;) aliases += (aliases.empty() ? "" : ", ") + word;
    return aliases.empty() ? format.name : std::string(format.name) + " (" + aliases + ")";
}

std::string names_of(const msakit_format *table, int count, bool with_distances) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (table[i].distances != 0 && !with_distances) continue;
        if (!text.empty()) text += ", ";
        text += listed_name(table[i]);
    }
    return text;
}

}  // namespace

const msakit_format *find_output_format(const std::string &name) {
    const msakit_format *format = msakit_output_format(name.c_str());
    return format != nullptr && format->distances == 0 ? format : nullptr;
}

const msakit_format *distance_form(const msakit_format &format) {
    const msakit_format *form =
        msakit_output_format((std::string(format.name) + "-distances").c_str());
    return form != nullptr && form->distances != 0 ? form : nullptr;
}

std::string output_format_names() {
    int count = 0;
    const msakit_format *table = msakit_output_formats(&count);
    return names_of(table, count, false);
}

const msakit_format *find_input_format(const std::string &name) {
    return msakit_input_format(name.c_str());
}

std::string input_format_names() {
    int count = 0;
    const msakit_format *table = msakit_input_formats(&count);
    return names_of(table, count, true);
}

}  // namespace msakit_tool
