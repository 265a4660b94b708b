// MSAuniquenames: every name of a row not marked deleted made at most `width` characters, free
// of the characters that tree programs and PHYLIP's own programs misread, and distinct from
// every other. Short unique names are kept; only cut or repeated names are changed.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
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
// tree written with such a name could not be read back. Every byte as it is compared and
// written: those become '_', the rest stay.
constexpr std::array<char, 256> kCleaned = [] {
    std::array<char, 256> cleaned{};
    constexpr std::string_view kNewick = "():;,[]'";
    for (int c = 0; c < 256; ++c) {
        const bool underscore = is_space(c) || kNewick.find(static_cast<char>(c)) != kNewick.npos;
        cleaned[static_cast<size_t>(c)] = underscore ? '_' : static_cast<char>(c);
    }
    return cleaned;
}();

char cleaned(char c) { return kCleaned[static_cast<unsigned char>(c)]; }

// Every name given so far, each once, in an open-addressing table of 32-bit ids: a row's id
// stands for its own name, cleaned and cut at the width, read from the record itself; names
// with a suffix lie in one buffer. A million names cost a few bytes of table each and no copy.
// The bits of a slot above the id hold bits of the name's hash, so that a probe reads the
// record's name only when they agree.
class TakenNames {
public:
    // Each row takes one name at most (its own, its cut or one with a suffix), so the table,
    // twice the rows not deleted, is never more than half full.
    TakenNames(const MSA &msa, size_t limit, size_t names)
        : names_(msa.name), rows_(static_cast<uint32_t>(std::max(msa.seqnum, 0))), limit_(limit) {
        size_t slots = 16;
        while (slots < 2 * names) slots *= 2;
        slots_.assign(slots, 0);
        // Ids + 1 reach rows + names at most: every row's own, then one suffixed name a row.
        id_bits_ = std::bit_width(uint64_t{rows_} + names);
        id_mask_ = static_cast<uint32_t>((uint64_t{1} << id_bits_) - 1);
    }

    // Row r's name, cleaned and cut, as the candidate that `take` tries.
    std::string_view set_candidate_row(int r) {
        const char *name = names_[r];
        candidate_.resize(strnlen(name, limit_));
        for (char &c : candidate_) c = cleaned(*name++);
        candidate_row_ = true;
        row_ = static_cast<uint32_t>(r);
        return candidate_;
    }

    // `prefix` then `suffix` as the candidate.
    void set_candidate_suffixed(std::string_view prefix, std::string_view suffix) {
        candidate_.assign(prefix).append(suffix);
        candidate_row_ = false;
    }

    // Adds the candidate when no equal name was given yet; returns the id of the name that is
    // now taken, with `added` telling which of the two it is.
    uint32_t take(bool &added) {
        const size_t slot = find(candidate_);
        if (slots_[slot] != 0) {
            added = false;
            return (slots_[slot] & id_mask_) - 1;
        }
        uint32_t id = row_;
        if (!candidate_row_) {
            id = rows_ + static_cast<uint32_t>(suffixed_.size());
            suffixed_.push_back(suffixed_text_.size());
            suffixed_text_.append(candidate_).push_back('\0');
        }
        slots_[slot] = tag_ | (id + 1);
        added = true;
        return id;
    }

    bool is_row(uint32_t id) const { return id < rows_; }
    const char *suffixed(uint32_t id) const {
        return suffixed_text_.data() + suffixed_[id - rows_];
    }

private:
    bool holds(uint32_t id, std::string_view name) const {
        if (!is_row(id)) return std::string_view(suffixed(id)) == name;
        const char *row = names_[id];
        for (size_t i = 0; i < name.size(); ++i) {
            if (cleaned(row[i]) != name[i]) return false;  // a row's NUL meets no name byte
        }
        return name.size() == limit_ || row[name.size()] == '\0';
    }

    // The slot holding `name`, or the empty slot where it would go; `tag_` its hash bits.
    size_t find(std::string_view name) {
        const size_t hash = std::hash<std::string_view>{}(name);
        tag_ = static_cast<uint32_t>((uint64_t{hash} >> 32) << id_bits_);
        const size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint32_t held = slots_[slot];
            if (held == 0) return slot;
            if ((held & ~id_mask_) == tag_ && holds((held & id_mask_) - 1, name)) return slot;
        }
    }

    char *const *names_;
    uint32_t rows_;
    size_t limit_;
    std::vector<uint32_t> slots_;  // hash bits | id + 1; 0 for an empty slot
    int id_bits_ = 0;
    uint32_t id_mask_ = 0;
    uint32_t tag_ = 0;
    std::vector<size_t> suffixed_;  // where each suffixed name starts in suffixed_text_
    std::string suffixed_text_;
    std::string candidate_;
    bool candidate_row_ = false;
    uint32_t row_ = 0;
};

// A name that is cut, or equal to a name already given, takes the first free "<prefix>_<k>",
// k = 1, 2, ... counted per prefix, the prefix cut so the whole stays within width.
class SuffixedNames {
public:
    SuffixedNames(TakenNames &taken, int width)
        : taken_(taken), width_(static_cast<size_t>(width)) {}

    // `base` is the cut name that met the taken name `met`, whose id names the prefix.
    uint32_t next_free(const std::string &base, uint32_t met) {
        int &k = next_[met];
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
            const std::string prefix =
                base.substr(0, std::min(base.size(), width_ - suffix.size()));
            // Prefixes that differ after the cut share their suffixed names: the walk of one
            // steps at once over the run that another has taken.
            int &filled = filled_up_to(prefix, suffix.size() - 1);
            if (filled >= k) {
                k = filled;
                continue;
            }
            taken_.set_candidate_suffixed(prefix, suffix);
            bool added = false;
            const uint32_t id = taken_.take(added);
            if (filled == k - 1) filled = k;
            if (added) return id;
        }
    }

private:
    // The k up to which every "<prefix>_k" of `digits` digits is taken (one less than the
    // first such k while none is known to be).
    int &filled_up_to(const std::string &prefix, size_t digits) {
        std::string key = prefix;
        key.push_back('\0');  // in no name
        key.push_back(static_cast<char>(digits));
        int lowest = 1;
        for (size_t d = 1; d < digits; ++d) lowest *= 10;
        return filled_.try_emplace(key, lowest - 1).first->second;
    }

    TakenNames &taken_;
    std::unordered_map<uint32_t, int> next_;
    std::unordered_map<std::string, int> filled_;
    size_t width_;
};

void make_unique(MSA *msa, int width) {
    const size_t limit = static_cast<size_t>(width);
    const int rows = std::max(msa->seqnum, 0);
    size_t names = 0;
    for (int r = 0; r < rows; ++r) names += msa->deleted[r] == 1 ? 0 : 1;
    TakenNames taken(*msa, limit, names);
    struct Pending {
        int row;
        uint32_t id;  // of the name the row is given
    };
    std::vector<Pending> pending;
    // Names that are short enough keep their first use: later rows and cut names make way.
    for (int r = 0; r < rows; ++r) {
        if (msa->deleted[r] == 1) continue;
        if (strnlen(msa->name[r], limit + 1) > limit) {
            pending.push_back({r, 0});
            continue;
        }
        taken.set_candidate_row(r);
        bool added = false;
        taken.take(added);
        if (!added) pending.push_back({r, 0});
    }
    SuffixedNames suffixed(taken, width);
    for (Pending &p : pending) {
        const std::string cut(taken.set_candidate_row(p.row));
        bool added = false;
        const uint32_t id = taken.take(added);
        // A cut name that meets no other name stays as cut.
        p.id = added ? id : suffixed.next_free(cut, id);
    }
    // The record's names change only now, when every row has its name.
    for (int r = 0; r < rows; ++r) {
        if (msa->deleted[r] == 1) continue;
        for (char *c = msa->name[r]; *c != '\0'; ++c) *c = cleaned(*c);
    }
    for (const Pending &p : pending) {
        char *name = msa->name[p.row];
        if (taken.is_row(p.id)) {
            name[limit] = '\0';
        } else {
            std::strcpy(name, taken.suffixed(p.id));
        }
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
