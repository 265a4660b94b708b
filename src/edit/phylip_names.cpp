// MSAfixnamesphy: names cut to the ten characters of a PHYLIP name field, blanks and '|', '*',
// '-', '.' turned into '_', and repeated names made distinct with a counter over their last
// characters. Equal names are found through a hash table instead of comparing every pair.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "msakit.h"
#include "read/text.h"
#include "records/fatal.h"

namespace msakit {
namespace {

constexpr int kPhylipNameWidth = 10;

// Whitespace of the C class and the four characters PHYLIP readers trip over.
bool becomes_underscore(unsigned char c) {
    return is_space(c) || c == '|' || c == '*' || c == '-' || c == '.';
}

// Cuts the name after its tenth character and cleans what is left.
void cut_and_clean(char *name) {
    int length = static_cast<int>(strnlen(name, kPhylipNameWidth + 1));
    if (length > kPhylipNameWidth) {
        name[kPhylipNameWidth] = '\0';
        length = kPhylipNameWidth;
    }
    for (int p = 0; p < length; ++p) {
        if (becomes_underscore(static_cast<unsigned char>(name[p]))) name[p] = '_';
    }
}

int decimal_digits(int counter) {
    int digits = 1;
    for (; counter >= 10; counter /= 10) ++digits;
    return digits;
}

// Writes `counter` over the last characters of the ten-character field of a duplicate name and
// returns the counter for the next duplicate. When the name's last characters already read as
// the counter, the counter moves on by one first, so the name cannot end as it was. A name too
// short to reach the counter's position is first extended with '_' up to it, so the counter
// becomes part of the name (otherwise it would be written behind the name's end and the two
// names would stay equal).
int write_counter(char *name, int counter) {
    int digits = decimal_digits(counter);
    const int length = static_cast<int>(strnlen(name, kPhylipNameWidth));
    if (length < kPhylipNameWidth - digits) {
        std::memset(name + length, '_', kPhylipNameWidth - digits - length);
        name[kPhylipNameWidth - digits] = '\0';
    }
    if (std::strtol(name + kPhylipNameWidth - digits, nullptr, 10) == counter) {
        ++counter;
        digits = decimal_digits(counter);
    }
    std::to_chars(name + kPhylipNameWidth - digits, name + kPhylipNameWidth, counter);
    name[kPhylipNameWidth] = '\0';
    return counter + 1;
}

// A cleaned name (ten characters at the most) as two zero-padded words: equal keys, equal names.
struct NameKey {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const NameKey &) const = default;
};

NameKey key_of(const char *name) {
    char bytes[16] = {};
    std::memcpy(bytes, name, strnlen(name, kPhylipNameWidth));
    NameKey key;
    std::memcpy(&key.low, bytes, 8);
    std::memcpy(&key.high, bytes + 8, 8);
    return key;
}

struct NameKeyHash {
    size_t operator()(const NameKey &key) const {
        std::uint64_t h = key.low * 0x9E3779B97F4A7C15ull ^ (key.high + 0x632BE59BD9B4E019ull);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Step three, without comparing every pair. Each row sits in the list of the name it holds now
// (rows are linked through `next`). In row i's turn the rows after i in i's list are exactly the
// later rows whose names equal name i; they are rewritten in row order, each then joins the list
// of its new name, and i's list is used up: a rewritten name never equals the name of its turn,
// and every row of that name before i has had its own turn already.
void make_distinct(MSA *msa) {
    const int rows = msa->seqnum;
    std::unordered_map<NameKey, int, NameKeyHash> first_of;  // list heads, -1 once used up
    first_of.reserve(static_cast<size_t>(rows));
    std::vector<int> next(static_cast<size_t>(rows), -1);
    const auto join = [&](int r) {
        auto [slot, fresh] = first_of.try_emplace(key_of(msa->name[r]), r);
        if (!fresh) {
            next[r] = slot->second;
            slot->second = r;
        }
    };
    for (int r = 0; r < rows; ++r) join(r);
    std::vector<int> turn;
    for (int i = 0; i < rows; ++i) {
        const auto slot = first_of.find(key_of(msa->name[i]));
        if (slot == first_of.end()) continue;  // cannot happen: every row sits in a list
        turn.clear();
        for (int r = slot->second; r != -1; r = next[r]) {
            if (r > i) turn.push_back(r);
        }
        slot->second = -1;
        if (turn.empty()) continue;
        std::sort(turn.begin(), turn.end());
        int counter = 0;
        for (int j : turn) {
            counter = write_counter(msa->name[j], counter);
            next[j] = -1;
            join(j);
        }
    }
}

}  // namespace
}  // namespace msakit

extern "C" {

MSA *MSAfixnamesphy(MSA *msa) {
    return msakit::without_exceptions("MSAfixnamesphy", [&] {
        for (int r = 0; r < msa->seqnum; ++r) msakit::cut_and_clean(msa->name[r]);
        msakit::make_distinct(msa);
        return msa;
    });
}

}  // extern "C"
