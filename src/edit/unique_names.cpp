// MSAuniquenames: every name of a row not marked deleted made at most `width` characters, free
// of the characters that tree programs and PHYLIP's own programs misread, and distinct from
// every other. Short unique names are kept; only cut or repeated names are changed.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Every name given so far, each once, NUL-terminated in one buffer, found through an
// open-addressing table of their places in it: a million names cost their own bytes and a few
// bytes of table each, not a string and a set node each.
class TakenNames {
public:
    TakenNames(size_t names, size_t bytes) {
        size_t slots = 16;
        while (slots < 2 * names) slots *= 2;
        slots_.assign(slots, 0);
        text_.reserve(bytes);
    }

    // Appends `n` bytes of `name`, cleaned, as the candidate that `take` then tries.
    void set_candidate_cleaned(const char *name, size_t n) {
        candidate_ = text_.size();
        text_.resize(candidate_ + n + 1);
        char *to = text_.data() + candidate_;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            to[i] = becomes_underscore(c) ? '_' : static_cast<char>(c);
        }
        to[n] = '\0';
    }

    // The first `prefix` bytes of the name at `base`, then `suffix`, as the candidate.
    void set_candidate_suffixed(size_t base, size_t prefix, std::string_view suffix) {
        candidate_ = text_.size();
        text_.resize(candidate_ + prefix + suffix.size() + 1);
        char *to = text_.data() + candidate_;
        std::memmove(to, text_.data() + base, prefix);
        std::memcpy(to + prefix, suffix.data(), suffix.size());
        to[prefix + suffix.size()] = '\0';
    }

    // Adds the candidate when no equal name was given yet; returns the place of the name that
    // is now taken, with `added` telling which of the two it is.
    size_t take(bool &added) {
        const size_t length = text_.size() - candidate_ - 1;
        const std::string_view name(text_.data() + candidate_, length);
        size_t slot = find(name);
        if (slots_[slot] != 0) {
            text_.resize(candidate_);
            added = false;
            return slots_[slot] - 1;
        }
        if (2 * (count_ + 1) > slots_.size()) {
            grow();
            slot = find(name);
        }
        slots_[slot] = candidate_ + 1;
        ++count_;
        added = true;
        return candidate_;
    }

    const char *at(size_t place) const { return text_.data() + place; }
    size_t length(size_t place) const { return std::strlen(at(place)); }

private:
    // The slot holding `name`, or the empty slot where it would go.
    size_t find(std::string_view name) const {
        const size_t mask = slots_.size() - 1;
        for (size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
            const size_t held = slots_[slot];
            if (held == 0) return slot;
            const char *text = text_.data() + held - 1;
            if (std::strncmp(text, name.data(), name.size()) == 0 && text[name.size()] == '\0')
                return slot;
        }
    }

    void grow() {
        std::vector<size_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        for (size_t held : old) {
            if (held != 0) slots_[find(at(held - 1))] = held;
        }
    }

    std::vector<char> text_;
    std::vector<size_t> slots_;  // place in text_ + 1; 0 for an empty slot
    size_t count_ = 0;
    size_t candidate_ = 0;
};

// A name that is cut, or equal to a name already given, takes the first free "<prefix>_<k>",
// k = 1, 2, ... counted per prefix, the prefix cut so the whole stays within width.
class SuffixedNames {
public:
    SuffixedNames(TakenNames &taken, int width)
        : taken_(taken), width_(static_cast<size_t>(width)) {}

    // `base` is the place of the taken name the candidate met; its place names the prefix.
    size_t next_free(size_t base) {
        int &k = next_[base];
        const size_t base_length = taken_.length(base);
        for (;;) {
            ++k;
            const std::string suffix = "_" + std::to_string(k);
            if (suffix.size() > width_) {
                fatal_report(
                    nullptr,
                    "\n ERROR175: MSAuniquenames: names of at most %zu characters cannot all "
                    "be distinct (\"%s\" repeats) \n\n",
                    width_, taken_.at(base));
            }
            taken_.set_candidate_suffixed(base, std::min(base_length, width_ - suffix.size()),
                                          suffix);
            bool added = false;
            const size_t place = taken_.take(added);
            if (added) return place;
        }
    }

private:
    TakenNames &taken_;
    std::unordered_map<size_t, int> next_;
    size_t width_;
};

void make_unique(MSA *msa, int width) {
    const size_t limit = static_cast<size_t>(width);
    const int rows = std::max(msa->seqnum, 0);
    // Only a name's first width + 1 bytes matter: a longer name is cut.
    const auto kept_length = [&](int r) { return strnlen(msa->name[r], limit + 1); };
    size_t names = 0, bytes = 0;
    for (int r = 0; r < rows; ++r) {
        if (msa->deleted[r] == 1) continue;
        ++names;
        bytes += std::min(kept_length(r), limit) + 1;
    }
    TakenNames taken(names, bytes);
    struct Pending {
        int row;
        size_t place;  // of the name the row is given
    };
    std::vector<Pending> pending;
    // Names that are short enough keep their first use: later rows and cut names make way.
    for (int r = 0; r < rows; ++r) {
        if (msa->deleted[r] == 1) continue;
        const size_t length = kept_length(r);
        if (length > limit) {
            pending.push_back({r, 0});
            continue;
        }
        taken.set_candidate_cleaned(msa->name[r], length);
        bool added = false;
        taken.take(added);
        if (!added) pending.push_back({r, 0});
    }
    SuffixedNames suffixed(taken, width);
    for (Pending &p : pending) {
        taken.set_candidate_cleaned(msa->name[p.row], std::min(kept_length(p.row), limit));
        bool added = false;
        const size_t place = taken.take(added);
        // A cut name that meets no other name stays as cut.
        p.place = added ? place : suffixed.next_free(place);
    }
    // The record's names change only now, when every row has its name.
    for (int r = 0; r < rows; ++r) {
        if (msa->deleted[r] == 1) continue;
        for (char *c = msa->name[r]; *c != '\0'; ++c) {
            if (becomes_underscore(static_cast<unsigned char>(*c))) *c = '_';
        }
    }
    for (const Pending &p : pending) {
        std::memcpy(msa->name[p.row], taken.at(p.place), taken.length(p.place) + 1);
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
