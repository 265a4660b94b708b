// gzip-compressed fixtures for the reader tests: a text packed as one or several gzip members,
// as gzip and bgzip write them.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace msakit_test {

// One gzip member holding text.
inline std::string gzip_member(std::string_view text) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// text packed as `members` concatenated gzip members of about equal parts (the last may be
// empty), which gunzip unpacks as one text.
inline std::string gzip(std::string_view text, size_t members = 1) {
    std::string out;
    const size_t part = (text.size() + members - 1) / members;
    for (size_t k = 0; k < members; ++k) {
        const size_t at = k * part < text.size() ? k * part : text.size();
        out += gzip_member(text.substr(at, part));
    }
    return out;
}

}  // namespace msakit_test
