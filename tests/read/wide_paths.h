// The readers' wide paths (AVX-512 steps chosen at run time) against their portable loops: a
// switch of the library's turns a wide path off for a scope, so the portable loops are tested
// on a CPU that has AVX-512 too.
#pragma once

#include <gtest/gtest.h>

namespace msakit_test {

// Sets a wide-path switch (allow_nexus_avx512, allow_residue_compress) for the life of the
// object, and on again after it.
class WidePath {
public:
    WidePath(void (*allow)(bool), bool allowed) : allow_(allow) { allow_(allowed); }
    ~WidePath() { allow_(true); }
    WidePath(const WidePath &) = delete;
    WidePath &operator=(const WidePath &) = delete;

private:
    void (*allow_)(bool);
};

// Runs check() on the wide path (where the CPU has it), then on the portable loops.
template <class Check>
void on_both_paths(void (*allow)(bool), const char *wide_name, const char *portable_name,
                   Check check) {
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? wide_name : portable_name);
        const WidePath path(allow, wide);
        check();
    }
}

}  // namespace msakit_test
