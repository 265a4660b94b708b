// Buffers taken out of one record into another: the moving merge and the moving combine build
// their result from the sources' own row and name buffers instead of copies, so that they cost
// no second copy of the alignments.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "msakit.h"
#include "records/records.h"

namespace msakit {

// A zero-filled array of count entries; ERROR59 in `function` when memory runs out.
void *zeroed_bytes(size_t count, size_t size, const char *function);
template <class T>
T *zeroed_array(size_t count, const char *function) {
    return static_cast<T *>(zeroed_bytes(count, sizeof(T), function));
}

// Takes the malloc buffer *slot out of its record, grown (with realloc, its bytes kept) when it
// holds fewer than `bytes` bytes; ERROR59 in `function` when memory runs out, *slot then
// unchanged.
char *grown_buffer(char **slot, size_t bytes, const char *function);
// grown_buffer, with zeros behind the buffer's first `kept` characters up to `bytes`, as a
// fresh copy would have.
char *take_buffer(char **slot, size_t kept, size_t bytes, const char *function);

// The bytes a name buffer of a copy made under `names` has for a name of `length` characters.
inline size_t copied_name_bytes(const NamePlan &names, size_t length) {
    return (names.each ? (length + 1 > kMinNameCapacity ? length + 1 : kMinNameCapacity)
                       : names.capacity) +
           2;
}

// Empties a record whose rows were moved out (their entries null): the buffers of the rows
// still there (spare rows, or rows a failed move did not reach) are released and it holds no
// rows any more (its flag arrays stay, as an empty record's would).
void leave_empty(MSA *part);

}  // namespace msakit
