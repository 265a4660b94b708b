// MSAfixnamesphy: names cut to the ten characters of a PHYLIP name field, blanks and '|', '*',
// '-', '.' turned into '_', and repeated names made distinct with a counter over their last
// characters. Equal names are found through a hash table instead of comparing every pair.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

size_t hash_of(const NameKey &key) {
    std::uint64_t h = key.low * 0x9E3779B97F4A7C15ull ^ (key.high + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

// Open-addressing table from a name to the head of its row list (-1 once used up): one probe
// sequence in one flat array, which matters at a million names. Never holds more than half.
class NameLists {
public:
    explicit NameLists(size_t names) { resize(names * 2 + 16); }

    // The head of key's list, made `row` when the key is new (`fresh` then true).
    int &head(const NameKey &key, int row, bool &fresh) {
        if ((used_ + 1) * 2 > slots_.size()) resize(slots_.size() * 2);
        Slot &slot = probe(slots_, key);
        fresh = !slot.used;
        if (fresh) {
            slot = {key, row, true};
            ++used_;
        }
        return slot.head;
    }

private:
    struct Slot {
        NameKey key;
        int head = -1;
        bool used = false;
    };

    static Slot &probe(std::vector<Slot> &slots, const NameKey &key) {
        const size_t mask = slots.size() - 1;
        for (size_t at = hash_of(key) & mask;; at = (at + 1) & mask) {
            if (!slots[at].used || slots[at].key == key) return slots[at];
        }
    }

    void resize(size_t wanted) {
        size_t size = 16;
        while (size < wanted) size *= 2;
        std::vector<Slot> grown(size);
        for (const Slot &slot : slots_) {
            if (slot.used) probe(grown, slot.key) = slot;
        }
        slots_.swap(grown);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Step three, without comparing every pair. Each row sits in the list of the name it holds now
// (rows are linked through `next`). In row i's turn the rows after i in i's list are exactly the
// later rows whose names equal name i; they are rewritten in row order, each then joins the list
// of its new name, and i's list is used up: a rewritten name never equals the name of its turn,
// and every row of that name before i has had its own turn already.
void make_distinct(MSA *msa) {
    const int rows = msa->seqnum;
    NameLists lists(static_cast<size_t>(rows));
    std::vector<NameKey> key(static_cast<size_t>(rows));
    std::vector<int> next(static_cast<size_t>(rows), -1);
    const auto join = [&](int r) {
        key[r] = key_of(msa->name[r]);
        bool fresh = false;
        int &head = lists.head(key[r], r, fresh);
        if (!fresh) {
            next[r] = head;
            head = r;
        }
    };
    for (int r = 0; r < rows; ++r) join(r);
    std::vector<int> turn;
    for (int i = 0; i < rows; ++i) {
        bool fresh = false;
        int &head = lists.head(key[i], i, fresh);  // never fresh: every row sits in a list
        turn.clear();
        for (int r = head; r != -1; r = next[r]) {
            if (r > i) turn.push_back(r);
        }
        head = -1;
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
