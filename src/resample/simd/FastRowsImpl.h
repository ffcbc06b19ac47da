// The vector loops of the fast resampling kernels, written once over a set of
// 32-bit lane operations (Sse2Ops.h, Avx2Ops.h); each instruction-set file
// instantiates them with its own operations. Lane k of a vector holds column
// n + k of the span. The integer arithmetic is the plain loops' own, term
// for term, so the bytes are the same; only whole vectors are done here, and
// the plain loop finishes the span.
//
// Everything here depends on the operations type, so the copies compiled for
// different instruction sets never meet at link time.
#ifndef BXPICBUF_RESAMPLE_FASTROWSIMPL_H
#define BXPICBUF_RESAMPLE_FASTROWSIMPL_H

#include "resample/FixedPoint.h"

#include <cstdint>
#include <cstring>

namespace bxpicbuf {

template <class Ops>
struct FastRows
{
    using V = typename Ops::V;
    static constexpr int kLanes = Ops::kLanes;

    // The low 32 bits of v. Positions of a span that needs no limits lie in
    // 0 .. 2^31 - 1, so the 32-bit lane is the position itself; steps and
    // their multiples wrap alike, so that lane sums stay exact.
    static std::int32_t Low32(std::int64_t v)
    {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        std::int32_t r;
        std::memcpy(&r, &u, sizeof r);
        return r;
    }

    // Lane k: start + k * step, which is what k single steps reach.
    static V Positions(std::int64_t start, std::int64_t step)
    {
        alignas(32) std::int32_t a[kLanes];
        for (int k = 0; k < kLanes; ++k)
            a[k] = Low32(start + k * step);
        return Ops::Load(a);
    }

    // How many columns from the span's start go through whole vectors: 0
    // when the 4-byte reads (readBytes from a tap row's first byte) could
    // pass the source's last pixel or the offsets do not fit 32 bits. The
    // indices of such spans lie in 0..max, and grow or shrink steadily along
    // the span, so the two ends bound them.
    template <int kBytes, int kTaps, int kReadBytes>
    static std::int64_t VectorColumns(const FastSpan& s)
    {
        const std::int64_t n = s.nCount / kLanes * kLanes;
        if (n == 0 || s.srcReach < 0)
            return 0;
        const std::int64_t ix0 = s.u >> 16, ix1 = (s.u + (n - 1) * s.stepX) >> 16;
        const std::int64_t iy0 = s.v >> 16, iy1 = (s.v + (n - 1) * s.stepY) >> 16;
        const std::int64_t ix = ix0 > ix1 ? ix0 : ix1;
        const std::int64_t iy = iy0 > iy1 ? iy0 : iy1;
        if ((iy + kTaps - 1) * s.srcStride + ix * kBytes + kReadBytes > s.srcReach)
            return 0;
        return n;
    }

    // Byte offsets of the first tap, iy * stride + ix * kBytes.
    template <int kBytes>
    static V Offsets(V u, V v, V stride)
    {
        const V ix = Ops::template Srai<16>(u);
        V x = ix;
        if (kBytes == 3)
            x = Ops::Add(ix, Ops::Add(ix, ix));
        return Ops::Add(Ops::MulLo(Ops::template Srai<16>(v), stride), x);
    }

    // Byte k (0..3) of each lane.
    template <int k>
    static V Byte(V w)
    {
        const V b = k == 3 ? Ops::template Srli<24>(w) : Ops::template Srli<8 * k>(w);
        return k == 3 ? b : Ops::And(b, Ops::Set1(255));
    }

    // Byte b (0..11) of a tap row read as three words.
    template <int b>
    static V TapByte(const V w[3])
    {
        return Byte<b % 4>(w[b / 4]);
    }

    // Rgb8 pixels, the three bytes in the low 24 bits of each lane, written
    // one after another; the fourth byte of each word is overwritten by the
    // next pixel, and the last pixel writes only its three bytes.
    static void StorePixels3(unsigned char* d, V packed)
    {
        alignas(32) std::int32_t a[kLanes];
        Ops::Store(a, packed);
        for (int k = 0; k < kLanes - 1; ++k)
            std::memcpy(d + 3 * k, &a[k], 4);
        std::memcpy(d + 3 * (kLanes - 1), &a[kLanes - 1], 3);
    }

    static V Pack3(V c0, V c1, V c2)
    {
        return Ops::Or(c0, Ops::Or(Ops::template Slli<8>(c1), Ops::template Slli<16>(c2)));
    }

    // The loop shared by the three methods: positions and offsets per vector,
    // sample(d, u, v, offsets) writes kLanes pixels at d.
    template <int kBytes, int kTaps, int kReadBytes, class Sample>
    static std::int64_t Run(const FastSpan& s, Sample&& sample)
    {
        const std::int64_t n = VectorColumns<kBytes, kTaps, kReadBytes>(s);
        if (n == 0)
            return 0;
        V u = Positions(s.u, s.stepX);
        V v = Positions(s.v, s.stepY);
        const V du = Ops::Set1(Low32(kLanes * s.stepX));
        const V dv = Ops::Set1(Low32(kLanes * s.stepY));
        const V stride = Ops::Set1(static_cast<std::int32_t>(s.srcStride));
        unsigned char* d = s.pDst;
        for (std::int64_t done = 0; done < n; done += kLanes) {
            sample(d, u, v, Offsets<kBytes>(u, v, stride));
            d += kLanes * kBytes;
            u = Ops::Add(u, du);
            v = Ops::Add(v, dv);
        }
        return n;
    }

    // (a * wa + b * wb + 32768) >> 16
    static V Blend(V a, V wa, V b, V wb)
    {
        return Ops::template Srai<16>(Ops::Add(Ops::Add(Ops::MulLo(a, wa), Ops::MulLo(b, wb)), Ops::Set1(32768)));
    }

    // Bilinear: top and bottom pairs rounded, then the vertical blend.
    template <int kBytes>
    static std::int64_t Bilinear(const FastSpan& s)
    {
        // Gray8 reads its two pairs of bytes one by one; Rgb8 reads bytes
        // 0-3 and 2-5 of the 6 it needs.
        constexpr int kRead = kBytes == 1 ? 2 : 6;
        const unsigned char* const top = s.pSrc;
        const unsigned char* const bottom = s.pSrc + s.srcStride;
        return Run<kBytes, 2, kRead>(s, [&](unsigned char* d, V u, V v, V off) {
            const V mask = Ops::Set1(65535);
            const V fx = Ops::And(u, mask);
            const V fy = Ops::And(v, mask);
            const V gx = Ops::Sub(Ops::Set1(65536), fx);
            const V gy = Ops::Sub(Ops::Set1(65536), fy);
            if (kBytes == 1) {
                const V p = Ops::GatherPairs(top, bottom, off);
                const V rt = Blend(Byte<0>(p), gx, Byte<1>(p), fx);
                const V rb = Blend(Byte<2>(p), gx, Byte<3>(p), fx);
                Ops::StoreBytes(d, Blend(rt, gy, rb, fy));
            } else {
                const V t0 = Ops::Gather(top, off), t1 = Ops::Gather(top + 2, off);
                const V b0 = Ops::Gather(bottom, off), b1 = Ops::Gather(bottom + 2, off);
                // Byte c of the left pixel and byte c of the right one.
                const V r = Blend(Blend(Byte<0>(t0), gx, Byte<3>(t0), fx), gy,
                                  Blend(Byte<0>(b0), gx, Byte<3>(b0), fx), fy);
                const V g = Blend(Blend(Byte<1>(t0), gx, Byte<2>(t1), fx), gy,
                                  Blend(Byte<1>(b0), gx, Byte<2>(b1), fx), fy);
                const V bl = Blend(Blend(Byte<2>(t0), gx, Byte<3>(t1), fx), gy,
                                   Blend(Byte<2>(b0), gx, Byte<3>(b1), fx), fy);
                StorePixels3(d, Pack3(r, g, bl));
            }
        });
    }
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
    template <int c, int kBytes>
    static V CubicComponent(const V (&rows)[4][3], const V wx[4], const V wy[4])
    {
        V r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = Sum4(TapByte<c>(rows[i]), TapByte<kBytes + c>(rows[i]), TapByte<2 * kBytes + c>(rows[i]),
                        TapByte<3 * kBytes + c>(rows[i]), wx);
        return Sum4(r[0], r[1], r[2], r[3], wy);
    }

    template <int kBytes>
    static std::int64_t Bicubic(const FastSpan& s)
    {
        // Each tap row reads exactly its 4 (Gray8) or 12 (Rgb8) bytes.
        const std::ptrdiff_t stride = s.srcStride;
        const unsigned char* const src = s.pSrc;
        return Run<kBytes, 4, 4 * kBytes>(s, [&](unsigned char* d, V u, V v, V off) {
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
                StorePixels3(d, Pack3(Ops::Clamp255(CubicComponent<0, 3>(rows, wx, wy)),
                                      Ops::Clamp255(CubicComponent<1, 3>(rows, wx, wy)),
                                      Ops::Clamp255(CubicComponent<2, 3>(rows, wx, wy))));
            }
        });
    }
    // Nearest neighbour, Rgb8: one 4-byte word per pixel, of which the
    // first three bytes are kept. (Gray8 copies too little per pixel for
    // vectors to pay; it keeps the plain loop.)
    static std::int64_t NearestRgb8(const FastSpan& s)
    {
        const unsigned char* const src = s.pSrc;
        return Run<3, 1, 4>(s, [&](unsigned char* d, V, V, V off) { StorePixels3(d, Ops::Gather(src, off)); });
    }
};

}  // namespace bxpicbuf

#endif
