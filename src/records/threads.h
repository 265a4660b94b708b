// How many threads the library's parallel work may use (the A2M readers' pieces, the distance
// writers' lines): one setting for every part, so MSAKIT_THREADS and the tool's -j mean the same
// everywhere.
#pragma once

namespace msakit {

// The most threads any parallel work uses.
inline constexpr int kWorkThreadsMax = 8;

// MSAKIT_THREADS when it holds a whole number from 1 up (at most kWorkThreadsMax), else the
// hardware threads, at most kWorkThreadsMax.
int work_threads();

}  // namespace msakit
