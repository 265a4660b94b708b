// Moving the bytes of a 16-byte word that a bit mask keeps to its front, by one byte shuffle per
// half word: the readers that drop blanks and the writers that drop everything but letters.
// x86 only; the shuffles are called only where have_byte_shuffles() says the CPU has them.
#pragma once

#if defined(__SSE2__)
#include <cstdint>

#include <emmintrin.h>
#include <tmmintrin.h>

namespace msakit {

// Whether this CPU has the shuffles; asked once, the CPU model read first in case a host reads or
// writes before constructors have run.
inline bool have_byte_shuffles() {
    static const bool shuffles = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    }();
    return shuffles;
}

// For each pattern of kept bytes among eight (a bit per byte), the places of the kept bytes in
// order, as shuffle indices.
struct KeptPlaces {
    uint64_t places[256];
};
constexpr KeptPlaces kept_places() {
    KeptPlaces table{};
    for (unsigned pattern = 0; pattern < 256; ++pattern) {
        uint64_t places = 0;
        unsigned count = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if ((pattern >> bit & 1u) != 0) places |= uint64_t{bit} << (8 * count++);
        table.places[pattern] = places;
    }
    return table;
}
inline constexpr KeptPlaces kKeptPlaces = kept_places();

// The bytes of v[offset, offset + 8) whose bits are set in keep, moved to the front and stored
// at out (eight bytes written); returns how many.
__attribute__((target("ssse3,popcnt"))) inline unsigned store_kept_half(__m128i v, unsigned keep,
                                                                        unsigned offset,
                                                                        char *out) {
    const __m128i places =
        _mm_add_epi8(_mm_cvtsi64_si128(static_cast<long long>(kKeptPlaces.places[keep])),
                     _mm_set1_epi8(static_cast<char>(offset)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(v, places));
    return static_cast<unsigned>(__builtin_popcount(keep));
}

}  // namespace msakit
#endif
