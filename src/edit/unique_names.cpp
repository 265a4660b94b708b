// MSAuniquenames: every name of a row not marked deleted made at most `width` characters, free
// of the characters that tree programs and PHYLIP's own programs misread, and distinct from
// every other. Short unique names are kept; only cut or repeated names are changed.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "msakit.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {
namespace {

// Whitespace ends a PHYLIP name in relaxed readers; ( ) : ; , [ ] and ' are Newick syntax, so a
// tree written with such a name could not be read back.
bool becomes_underscore(unsigned char c) {
    return is_space(c) || std::strchr("():;,[]'", c) != nullptr;
}

std::string cleaned(const char *name) {
    std::string text(name);
    for (char &c : text) {
        if (becomes_underscore(static_cast<unsigned char>(c))) c = '_';
    }
    return text;
}

// A name that is cut, or equal to a name already given, takes the first free "<prefix>_<k>",
// k = 1, 2, ... counted per prefix, the prefix cut so the whole stays within width.
class SuffixedNames {
public:
    SuffixedNames(std::unordered_set<std::string> &taken, int width)
        : taken_(taken), width_(static_cast<size_t>(width)) {}

    std::string next_free(const std::string &base) {
        int &k = next_[base];
        for (;;) {
            ++k;
            const std::string suffix = "_" + std::to_string(k);
            if (suffix.size() > width_) {
                fatal_report(
                    nullptr,
                    "\n ERROR175: MSAuniquenames: names of at most %zu characters cannot all "
                    "be distinct (\"%s\" repeats) \n\n",
                    width_, base.c_str());
            }
            std::string candidate =
                base.substr(0, std::min(base.size(), width_ - suffix.size())) + suffix;
            if (taken_.insert(candidate).second) return candidate;
        }
    }

private:
    std::unordered_set<std::string> &taken_;
    std::unordered_map<std::string, int> next_;
    size_t width_;
};

void make_unique(MSA *msa, int width) {
    const size_t limit = static_cast<size_t>(width);
    std::vector<std::string> names(static_cast<size_t>(msa->seqnum));
    std::vector<int> pending;
    std::unordered_set<std::string> taken;
    // Names that are short enough keep their first use: later rows and cut names make way.
    for (int r = 0; r < msa->seqnum; ++r) {
        if (msa->deleted[r] == 1) continue;
        std::string &name = names[static_cast<size_t>(r)];
        name = cleaned(msa->name[r]);
        if (name.size() > limit || !taken.insert(name).second) pending.push_back(r);
    }
    SuffixedNames suffixed(taken, width);
    for (int r : pending) {
        std::string &name = names[static_cast<size_t>(r)];
        const std::string cut = name.substr(0, std::min(name.size(), limit));
        // A cut name that meets no other name stays as cut.
        name = taken.insert(cut).second ? cut : suffixed.next_free(cut);
    }
    for (int r = 0; r < msa->seqnum; ++r) {
        if (msa->deleted[r] == 1) continue;
        const std::string &name = names[static_cast<size_t>(r)];
        std::memcpy(msa->name[r], name.c_str(), name.size() + 1);
    }
}

}  // namespace
}  // namespace msakit

extern "C" {

MSA *MSAuniquenames(MSA *msa, int width) {
    return msakit::without_exceptions("MSAuniquenames", [&] {
        if (width < 1) {
            msakit::fatal_report(nullptr,
                                 "\n ERROR176: MSAuniquenames: name width %d is not 1 or more "
                                 "\n\n",
                                 width);
        }
        msakit::make_unique(msa, width);
        return msa;
    });
}

}  // extern "C"
