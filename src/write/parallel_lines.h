// Lines of output formatted by a few threads at once and written in their order, for the
// writers whose every line costs far more to format than to copy (the distance matrices).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "write/output.h"

namespace msakit {

// Below this much output the lines are formatted on the calling thread alone.
inline constexpr size_t kParallelOutputBytes = size_t{4} << 20;
// Writes lines 0 .. count-1 to out in order; format(line, text) appends line `line` to text and
// must not report (it runs on other threads). expected_bytes, the output's approximate size,
// decides whether threads are worth starting. The bytes are the same whatever the threads.
void write_lines_in_order(OutputFile &out, int count, size_t expected_bytes,
                          const std::function<void(int, std::string &)> &format);

}  // namespace msakit
