// The fixed-point bicubic vector rows over lane operations
// (FastRowsCommon.h).
#ifndef BXPICBUF_RESAMPLE_BICUBICFASTROWS_H
#define BXPICBUF_RESAMPLE_BICUBICFASTROWS_H

#include "resample/simd/FastRowsCommon.h"

#include <cstdint>
#include <cstring>

namespace bxpicbuf {

template <class Ops> struct BicubicFastRows : FastRowsCommon<Ops>
{
    using C = FastRowsCommon<Ops>;
    using V = typename C::V;
    static constexpr int kLanes = C::kLanes;

    // The four Catmull-Rom weights in units of 1/65536 for Q15 fractions t,
    // as CubicWeightsQ16 computes them.
    static void CubicWeights(V t, V w[4])
    {
        const V half = Ops::Set1(16384);
        const V t2 = Ops::template Srai<15>(Ops::Add(Ops::MulLo(t, t), half));
        const V t3 = Ops::template Srai<15>(Ops::Add(Ops::MulLo(t2, t), half));
        const V t2x4 = Ops::template Slli<2>(t2);
        const V t3x3 = Ops::Add(Ops::template Slli<1>(t3), t3);
        w[0] = Ops::Sub(Ops::Sub(Ops::template Slli<1>(t2), t3), t);
        w[1] = Ops::Add(Ops::Sub(t3x3, Ops::Add(t2x4, t2)), Ops::Set1(65536));
        w[2] = Ops::Add(Ops::Sub(t2x4, t3x3), t);
        w[3] = Ops::Sub(t3, t2);
    }

    // (a0 * w0 + a1 * w1 + a2 * w2 + a3 * w3 + 32768) >> 16
    static V Sum4(V a0, V a1, V a2, V a3, const V w[4])
    {
        const V s01 = Ops::Add(Ops::MulLo(a0, w[0]), Ops::MulLo(a1, w[1]));
        const V s23 = Ops::Add(Ops::MulLo(a2, w[2]), Ops::MulLo(a3, w[3]));
        return Ops::template Srai<16>(Ops::Add(Ops::Add(s01, s23), Ops::Set1(32768)));
    }

    // One component of a bicubic sample: four tap rows, each read as one
    // (Gray8) or three (Rgb8) words per lane, interpolated in x and rounded,
    // then in y. Not yet limited to 0..255.
    template <int c, int kBytes> static V CubicComponent(const V (&rows)[4][3], const V wx[4], const V wy[4])
    {
        V r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = Sum4(C::template TapByte<c>(rows[i]), C::template TapByte<kBytes + c>(rows[i]),
                        C::template TapByte<2 * kBytes + c>(rows[i]), C::template TapByte<3 * kBytes + c>(rows[i]), wx);
        return Sum4(r[0], r[1], r[2], r[3], wy);
    }

    template <int kBytes> static std::int64_t Bicubic(const FastSpan& s)
    {
        // Each tap row reads exactly its 4 (Gray8) or 12 (Rgb8) bytes.
        const std::ptrdiff_t stride = s.srcStride;
        const unsigned char* const src = s.pSrc;
        return C::template Run<kBytes, 4, 4 * kBytes>(s, [&](unsigned char* d, V u, V v, V off) {
            const V mask = Ops::Set1(32767);
            V wx[4], wy[4];
            CubicWeights(Ops::And(Ops::template Srli<1>(u), mask), wx);
            CubicWeights(Ops::And(Ops::template Srli<1>(v), mask), wy);
            V rows[4][3];
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < kBytes; ++k)
                    rows[i][k] = Ops::Gather(src + i * stride + 4 * k, off);
            if (kBytes == 1) {
                Ops::StoreBytes(d, CubicComponent<0, 1>(rows, wx, wy));  // the packing limits to 0..255
            } else {
                C::StorePixels3(d, C::Pack3(Ops::Clamp255(CubicComponent<0, 3>(rows, wx, wy)),
                                            Ops::Clamp255(CubicComponent<1, 3>(rows, wx, wy)),
                                            Ops::Clamp255(CubicComponent<2, 3>(rows, wx, wy))));
            }
        });
    }
};

}  // namespace bxpicbuf

#endif
