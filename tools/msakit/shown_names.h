// The library names the files it was given in its lines and messages; the tool gives it
// temporary names (an output before it is renamed into place, a copy of standard input, a
// FIFO). This puts the name the user knows in their place.
#pragma once

#include <string>

namespace msakit_tool {

// From now on, every `hidden` in what the process writes to standard output and standard error
// (its descriptors 1 and 2) appears as `shown`. The first call routes both descriptors through
// a thread that rewrites them line by line; the process's end drains it, also through exit().
void show_name_as(const std::string &hidden, const std::string &shown);

}  // namespace msakit_tool
