// Keyword value scanning over text in memory (getvali, getvald, getvals, getvalc) and the
// locale-independent number conversion that the distance readers share with it.
#pragma once

#include <string_view>

namespace msakit {

// strtod in the C locale whatever locale the host set, so "0.25" never reads as 0 in a host
// whose decimal separator is a comma. Same contract as strtod: *end (when end is not null) is
// set past the number, or to text when none was converted.
double to_double(const char *text, char **end);

// The real number at the start of a token (no whitespace in it), as to_double reads it, 0.0
// when it holds none; nothing past the token is read.
double token_to_double(std::string_view token);

}  // namespace msakit
