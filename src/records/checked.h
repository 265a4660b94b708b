// How an msakit_ function runs its work: inside a scope where every fatal report is thrown, so
// the failure comes back as a status and an error record, and a failed allocation too.
#pragma once

#include <new>
#include <string>

#include "msakit.h"
#include "records/fatal.h"

namespace msakit {

// The status a report's number stands for (MSAKIT_E_FORMAT for numbers not listed).
int status_of_number(int number);

// Fills err (when not null) with the failure and the name of the file the call was about.
int fail_with(msakit_error *err, const Failure &failure, const char *file);

// Empties err before a call (releasing what an earlier failure left in it).
void reset_error(msakit_error *err);

// Runs work() with fatal reports thrown and hands the outcome back as a status: MSAKIT_OK, or
// the report in err. `function` names the call in the report of a failed allocation that no
// inner report caught; `file` is the input or output the call is about ("" for none).
template <class Work>
int run_checked(msakit_error *err, const char *function, const char *file, Work &&work) noexcept {
    reset_error(err);
    ThrownReports thrown;
    try {
        try {
            work();
            return MSAKIT_OK;
        } catch (const std::bad_alloc &) {
            fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n",
                         function);
        }
    } catch (const Failure &failure) {
        return fail_with(err, failure, file != nullptr ? file : "");
    } catch (...) {
        Failure unknown;
        try {
            unknown.text = std::string("msakit: unexpected failure in ") + function + "()\n";
        } catch (...) {
        }
        return fail_with(err, unknown, file != nullptr ? file : "");
    }
}

}  // namespace msakit
