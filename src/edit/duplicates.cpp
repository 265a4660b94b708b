// MSAdeldups: marks as deleted every row whose text repeats a later row. Equal rows are grouped
// with a hash set in one pass from the last row back, instead of comparing every pair.
#include <string_view>
#include <unordered_set>

#include "edit/row_text.h"
#include "msakit.h"
#include "records/fatal.h"

extern "C" {

MSA *MSAdeldups(MSA *msa) {
    return msakit::without_exceptions("MSAdeldups", [&] {
        // In every group of equal rows the one with the highest index stays and each earlier one
        // is marked; walking backwards, a row is marked when an equal one was already seen. Rows
        // deleted before the call take no part: never marked again, never a reason to mark.
        // Rows are compared as exact bytes over seqlen columns; names play no role.
        std::unordered_set<std::string_view> seen;
        seen.reserve(static_cast<size_t>(msa->seqnum > 0 ? msa->seqnum : 0));
        for (int r = msa->seqnum - 1; r >= 0; --r) {
            if (msa->deleted[r] != 0) continue;
            const std::string_view text(msa->seq[r], msakit::row_length(msa->seq[r], msa->seqlen));
            if (!seen.insert(text).second) msa->deleted[r] = 1;
        }
        return msa;
    });
}

}  // extern "C"
