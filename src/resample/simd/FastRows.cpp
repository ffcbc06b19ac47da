// The table of vector loops per instruction-set level. The tables are
// constants, so choosing one is safe from any thread.
#include "resample/simd/FastRows.h"

#include "core/CpuFeatures.h"

namespace bxpicbuf {

const FastRowSet& FastRowsAt(SimdLevel level)
{
    static const FastRowSet kPlain{};
    level = AvailableAtOrBelow(level);
#ifdef BXPICBUF_RESAMPLE_X86
    static const FastRowSet kSse2{
        {nullptr, sse2::NearestRowRgb8},  // Gray8 nearest: no vector limits without SSE4.1
        // Without a 32-bit multiply, Gray8 bilinear is faster in the plain
        // loop.
        {nullptr, sse2::BilinearRowRgb8},
        {sse2::BicubicRowGray8, sse2::BicubicRowRgb8},
    };
    static const FastRowSet kAvx2{
        {avx2::NearestRowGray8, avx2::NearestRowRgb8},
        {avx2::BilinearRowGray8, avx2::BilinearRowRgb8},
        {avx2::BicubicRowGray8, avx2::BicubicRowRgb8},
    };
    static const FastRowSet kSse41{
        {sse41::NearestRowGray8, sse41::NearestRowRgb8},
        {sse41::BilinearRowGray8, sse41::BilinearRowRgb8},
        {sse41::BicubicRowGray8, sse41::BicubicRowRgb8},
    };
    if (level == SimdLevel::kAvx2)
        return kAvx2;
    if (level == SimdLevel::kSse41)
        return kSse41;
    if (level == SimdLevel::kSse2)
        return kSse2;
#endif
    return kPlain;
}

const DoubleRowSet& DoubleRowsAt(SimdLevel level)
{
    static const DoubleRowSet kPlain{};
#ifdef BXPICBUF_RESAMPLE_X86
    static const DoubleRowSet kAvx2{
        {avx2::BilinearDoubleRowGray8, avx2::BilinearDoubleRowRgb8},
        {avx2::BicubicDoubleRowGray8, avx2::BicubicDoubleRowRgb8, avx2::BicubicDoubleRowGray64},
    };
    static const DoubleRowSet kSse2{
        {nullptr, sse2::BilinearDoubleRowRgb8, nullptr},  // Gray8: no faster than the plain loop
        {sse2::BicubicDoubleRowGray8, sse2::BicubicDoubleRowRgb8, sse2::BicubicDoubleRowGray64},
    };
    level = AvailableAtOrBelow(level);
    if (level == SimdLevel::kAvx2)
        return kAvx2;
    if (level != SimdLevel::kPlain)
        return kSse2;
#else
    (void)level;
#endif
    return kPlain;
}

}  // namespace bxpicbuf
