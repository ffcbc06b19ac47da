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

    // Nearest neighbour, Gray8: the offsets of a vector of columns stored
    // once, then each byte copied straight to its column (gathering them in
    // a register first chained every load to one register and cost more on
    // large sources). Each offset also asks the cache for the byte of the
    // row two rows on (FastRowsCommon::AheadBase).
    static std::int64_t NearestGray8(const FastSpan& s)
    {
        const unsigned char* const src = s.pSrc;
        const std::uintptr_t ahead = C::AheadBase(s, C::kAheadRows, 1);
        return C::Ahead(s, [&](auto asks) {
            return C::template RunToEnd<1, 1, 1>(s, [src, ahead](unsigned char* d, V, V, V off, bool) {
                alignas(32) std::uint32_t o[kLanes];
                Ops::Store(reinterpret_cast<std::int32_t*>(o), off);
                for (int k = 0; k < kLanes; ++k) {
                    d[k] = src[o[k]];
                    if (decltype(asks)::value)
                        C::PrefetchAt(ahead + o[k]);
                }
            });
        });
    }

    // Nearest neighbour, Rgb8: each pixel copied as the 4-byte word from
    // its first byte, whose fourth byte the next pixel then overwrites; the
    // span's last pixel writes its three bytes only. The source rows two
    // rows on are asked for as in NearestGray8.
    static std::int64_t NearestRgb8(const FastSpan& s)
    {
        const unsigned char* const src = s.pSrc;
        const std::uintptr_t ahead = C::AheadBase(s, C::kAheadRows, 3);
        return C::template RunToEnd<3, 1, 4>(s, [src, ahead](unsigned char* d, V, V, V off, bool last) {
            alignas(32) std::uint32_t o[kLanes];
            Ops::Store(reinterpret_cast<std::int32_t*>(o), off);
            for (int k = 0; k < kLanes - 1; ++k) {
                std::memcpy(d + 3 * k, src + o[k], 4);
                C::PrefetchAt(ahead + o[k]);
            }
            C::PrefetchAt(ahead + o[kLanes - 1]);
            std::memcpy(d + 3 * (kLanes - 1), src + o[kLanes - 1], last ? 3 : 4);
        });
    }
};

}  // namespace bxpicbuf

#endif
