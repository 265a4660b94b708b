// getmsa and the probes on gzip-compressed input: the fuzzer's bytes (after a first byte that
// picks the packing) compressed whole, in several members, cut short, or behind a gzip header
// as raw deflate data that is mostly corrupt, so the unpacking and every reader behind it run.
#include <zlib.h>

#include <string>

#include "harness.h"

namespace {

std::string gzip_member(const uint8_t *data, size_t size) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::string out(deflateBound(&z, static_cast<uLong>(size)), '\0');
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::string packed;
    switch (mode % 4) {
        case 0:  // one member
            packed = gzip_member(data, size);
            break;
        case 1:  // three members
            for (size_t k = 0; k < 3; ++k) {
                const size_t from = size * k / 3, to = size * (k + 1) / 3;
                packed += gzip_member(data + from, to - from);
            }
            break;
        case 2:  // one member cut short, at a place the byte picks
            packed = gzip_member(data, size);
            packed.resize(packed.size() * (mode / 4) / 64);
            break;
        default:  // a gzip header in front of the fuzzer's bytes as deflate data
            packed.assign("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
            packed.append(reinterpret_cast<const char *>(data), size);
            break;
    }
    msakit_fuzz::run_getmsa(reinterpret_cast<const uint8_t *>(packed.data()), packed.size());
    return 0;
}
