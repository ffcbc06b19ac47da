// The fixed-point nearest-neighbour vector rows over lane operations
// (FastRowsCommon.h).
#ifndef BXPICBUF_RESAMPLE_NEARESTFASTROWS_H
#define BXPICBUF_RESAMPLE_NEARESTFASTROWS_H

#include "resample/simd/FastRowsCommon.h"

#include <cstdint>
#include <cstring>

namespace bxpicbuf {

template <class Ops> struct NearestFastRows : FastRowsCommon<Ops>
{
    using C = FastRowsCommon<Ops>;
    using V = typename C::V;
    static constexpr int kLanes = C::kLanes;

    // Nearest neighbour, Gray8: the offsets of a vector of columns at once,
    // then their bytes, gathered in a general register (little-endian, as
    // on every processor these loops are built for) and written in one
    // store.
    static std::int64_t NearestGray8(const FastSpan& s)
    {
        const unsigned char* const src = s.pSrc;
        return C::template Run<1, 1, 1, 2>(s, [src](unsigned char* d, V, V, V off) {
            alignas(32) std::uint32_t o[kLanes];
            Ops::Store(reinterpret_cast<std::int32_t*>(o), off);
            std::uint64_t bytes = 0;
            for (int k = 0; k < kLanes; ++k)
                bytes |= static_cast<std::uint64_t>(src[o[k]]) << (8 * k);
            std::memcpy(d, &bytes, kLanes);
        });
    }

    // Nearest neighbour, Rgb8: one 4-byte word per pixel, of which the
    // first three bytes are kept.
    static std::int64_t NearestRgb8(const FastSpan& s)
    {
        const unsigned char* const src = s.pSrc;
        return C::template Run<3, 1, 4>(
            s, [&](unsigned char* d, V, V, V off) { C::StorePixels3(d, Ops::Gather(src, off)); });
    }
};

}  // namespace bxpicbuf

#endif
