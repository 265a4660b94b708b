// Buffers taken out of one record into another, for the moving merge and combine.
#include "edit/moved_buffers.h"

#include <malloc.h>

#include <cstring>

#include "records/fatal.h"

namespace msakit {
namespace {

[[noreturn]] void out_of_memory(const char *function) {
    fatal_report(kPerror, "\n ERROR59: could not allocate memory in function %s(). \n\n", function);
}

}  // namespace

void *zeroed_bytes(size_t count, size_t size, const char *function) {
    void *p = std::calloc(count, size);
    if (p == nullptr) out_of_memory(function);
    return p;
}

char *grown_buffer(char **slot, size_t bytes, const char *function) {
    char *buffer = *slot;
    // The allocator's real block size decides, not the text's length, so a block with enough slack
    // is reused as it is; a null slot counts as zero bytes, and realloc then allocates a new
    // block.
    if (malloc_usable_size(buffer) < bytes) {
        buffer = static_cast<char *>(std::realloc(buffer, bytes));
        if (buffer == nullptr) out_of_memory(function);
    }
    *slot = nullptr;
    return buffer;
}

char *take_buffer(char **slot, size_t kept, size_t bytes, const char *function) {
    char *buffer = grown_buffer(slot, bytes, function);
    // `kept` must not exceed `bytes`, or the unsigned difference wraps; a full row of 5 columns
    // comes with 5 and 8, so three bytes are cleared.
    std::memset(buffer + kept, 0, bytes - kept);
    return buffer;
}

void leave_empty(MSA *part) {
    for (int r = 0; r < part->maxseqnum; ++r) {
        MyFree(part->seq[r]);
        MyFree(part->name[r]);
        part->seq[r] = part->name[r] = nullptr;
    }
    // With maxseqnum at zero, a second call on the same record has no rows to visit.
    part->seqnum = part->maxseqnum = part->seqlen = 0;
}

}  // namespace msakit
