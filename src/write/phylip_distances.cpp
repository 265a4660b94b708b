// The PHYLIP distance writer: the taxon count, then per taxon a ten-character name field and its
// full row of the square matrix, as PHYLIP's neighbor and fitch read it.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "msakit.h"
#include "records/fatal.h"
#include "write/output.h"

namespace {

constexpr size_t kPhylipNameWidth = 10;

// PHYLIP's programs read the first ten characters of a line as the name and find taxa by it, so
// the names are made fit and distinct: blanks become '_', a name is cut to ten characters, and a
// name equal to an earlier one has its end replaced by the smallest counter 1, 2, ... that
// gives a name no other row has (`Homo_sapie` twice gives `Homo_sapie`, `Homo_sapi1`). A name
// that is distinct once cut is never changed.
std::vector<std::string> distinct_phylip_names(const MSA *msa) {
    std::vector<std::string> names;
    for (int i = 0; i < msa->seqnum; ++i) {
        std::string name(msa->name[i], strnlen(msa->name[i], kPhylipNameWidth));
        for (char &c : name) {
            if (std::isspace(static_cast<unsigned char>(c))) c = '_';
        }
        names.push_back(name);
    }
    std::set<std::string> taken(names.begin(), names.end());
    std::set<std::string> seen;
    for (std::string &name : names) {
        if (seen.insert(name).second) continue;
        for (int counter = 1;; ++counter) {
            const std::string digits = std::to_string(counter);
            const std::string candidate = name.substr(0, kPhylipNameWidth - digits.size()) + digits;
            if (taken.insert(candidate).second) {
                name = candidate;
                break;
            }
        }
        seen.insert(name);
    }
    return names;
}

// "  %.6f": six decimals keep distances exact to a millionth. to_chars rounds as printf does;
// printf keeps the spelling of infinities and NaNs.
void write_distance(msakit::OutputFile &out, double value) {
    char digits[400];  // the largest double in fixed notation with 6 decimals needs 317
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    if (!std::isfinite(value) || result.ec != std::errc()) {
        out.format("  %.6f", value);
        return;
    }
    out.text("  ");
    out.write(digits, static_cast<size_t>(result.ptr - digits));
}

}  // namespace

extern "C" {

void writephylipd(MSA *msa, const char *base) {
    msakit::without_exceptions("writephylipd", [&] {
        if (msa->seqnum > 0 && (msa->isdist != 1 || msa->dist == nullptr)) {
            msakit::fatal_report(nullptr,
                                 "\n ERROR102: the record holds no distance matrix in function "
                                 "writephylipd(). \n\n");
        }
        char path[msakit::kOutputPathBytes];
        msakit::OutputFile out;
        // ERROR181: the open failure of the other writers added with this one.
        msakit::open_output(out, path, base, ".dist", "writephylipd", 181);
        const std::vector<std::string> names = distinct_phylip_names(msa);
        out.format("%5d\n", msa->seqnum);
        for (int i = 0; i < msa->seqnum; ++i) {
            out.left_field(names[static_cast<size_t>(i)].c_str(), kPhylipNameWidth);
            for (int j = 0; j < msa->seqnum; ++j) write_distance(out, msa->dist[i][j]);
            out.put('\n');
        }
        out.close();
    });
}

}  // extern "C"
