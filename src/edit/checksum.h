// The GCG checksum of a piece of text, for the writers that declare checksums in their files
// (MSF): the same weighted sum as GCGchecksum, with '-' counted as GCG's gap '.'.
#pragma once

namespace msakit {

// The checksum of text[0, length): each character upper-cased, '-' counted as '.', times
// (position mod 57) + 1, the sum mod 10000.
int gcg_msf_checksum(const char *text, int length);

}  // namespace msakit
