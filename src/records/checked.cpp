// The error record of the msakit_ functions: what a thrown report becomes, the status its
// message number stands for, and the record's release.
#include "records/checked.h"

#include <cstdlib>
#include <cstring>

namespace msakit {
namespace {

// A copy of text in a block from malloc; null when memory runs out.
char *copy_text(const char *text, size_t size) {
    // One byte more than size holds the terminator; the length comes from the caller, so a zero
    // byte inside text does not cut the copy.
    char *copy = static_cast<char *>(std::malloc(size + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

}  // namespace

int status_of_number(int number) {
    switch (number) {
        case 5:
        case 15:
        case 19:
        case 21:
        case 25:
        case 69:
        case 101:
        case 103:
        case 121:
        case 133:
        case 136:
        case 137:
        case 181:
            return MSAKIT_E_IO;
        case 20:
        case 23:
        case 24:
        case 59:
        case 74:
        case 79:
        case 104:
            return MSAKIT_E_MEMORY;
        case 43:
        case 44:
        case 45:
        case 99:
        case 100:
        case 102:
        case 110:
        case 111:
        case 115:
        case 116:
        case 117:
        case 118:
        case 119:
        case 130:
        case 131:
        case 132:
        case 134:
        case 135:
        case 138:
        case 175:
        case 176:
        case 180:
            return MSAKIT_E_ARGUMENT;
        // Number 0 lands here too: a report without an ERROR number and an exception run_checked
        // does not recognise both carry it.
        default:
            return MSAKIT_E_FORMAT;
    }
}

void reset_error(msakit_error *err) { msakit_error_clear(err); }

// Overwrites text and file without freeing them, so err must have been emptied first, as
// run_checked does before the work starts.
int fail_with(msakit_error *err, const Failure &failure, const char *file) {
    const int status = status_of_number(failure.number);
    // The status is worked out before this test, so a caller that passes no err still learns the
    // kind of failure.
    if (err == nullptr) return status;
    err->status = status;
    err->number = failure.number;
    err->line = failure.line;
    // Either copy may be null when memory is short; status, number and line still stand.
    err->text = copy_text(failure.text.data(), failure.text.size());
    err->file = copy_text(file, std::strlen(file));
    return status;
}

}  // namespace msakit

extern "C" {

void msakit_error_clear(msakit_error *err) {
    if (err == nullptr) return;
    // run_checked comes through here before its work, so err must be zeroed before its first use,
    // and strings from an earlier failure are gone once err is passed to another call.
    std::free(err->text);
    std::free(err->file);
    *err = msakit_error{0, 0, 0, nullptr, nullptr};
}

const char *msakit_status_text(int status) {
    switch (status) {
        case MSAKIT_OK:
            return "success";
        case MSAKIT_E_IO:
            return "input/output";
        case MSAKIT_E_FORMAT:
            return "format";
        case MSAKIT_E_MEMORY:
            return "out of memory";
        case MSAKIT_E_ARGUMENT:
            return "invalid argument";
        default:
            return "unknown status";
    }
}

}  // extern "C"
