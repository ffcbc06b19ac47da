// The vector loops of the fast resampling kernels, written once over a set of
// lane operations (SseOps.h, Avx2Ops.h); each instruction-set file
// instantiates them with its own operations. Lane k of a vector holds column
// n + k of the span. The integer arithmetic is the plain loops' own, term
// for term, so the bytes are the same; only whole vectors are done here, and
// the plain loop finishes the span.
//
// Everything here depends on the operations type, so the copies compiled for
// different instruction sets never meet at link time.
#ifndef BXPICBUF_RESAMPLE_FASTROWSIMPL_H
#define BXPICBUF_RESAMPLE_FASTROWSIMPL_H

#include "resample/ResampleRows.h"

#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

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

    // The low 16 bits of v, as the bit pattern of a 16-bit lane.
    static std::int16_t Low16(std::int64_t v)
    {
        const std::uint16_t u = static_cast<std::uint16_t>(v);
        std::int16_t r;
        std::memcpy(&r, &u, sizeof r);
        return r;
    }

    // Lane k: start + k * step, which is what k single steps reach, formed
    // in the lanes (a vector loaded from lanes just stored one by one would
    // wait for the stores): the low 32 bits of a sum or product depend only
    // on the low 32 bits of its terms.
    static V Positions(std::int64_t start, std::int64_t step)
    {
        alignas(32) static const std::int32_t kIndex[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        return Ops::Add(Ops::Set1(Low32(start)), Ops::MulLo(Ops::Set1(Low32(step)), Ops::Load(kIndex)));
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

    // Rows sampled one after another move through the source by (-stepY,
    // stepX) per row, and a source line is mostly first read by one row and
    // then again by the next ones. Asking the cache early for the first tap
    // of the row `rows` further on at the same columns turns those first
    // reads, which follow no pattern the processor would foresee, into
    // cache hits. The indices are limited to the source, so any position
    // gives an address inside it; nothing is read.
    struct ReadAhead
    {
        ReadAhead(const FastSpan& s, int rows)
            : du(Ops::Set1(Low32(-rows * s.stepY))), dv(Ops::Set1(Low32(rows * s.stepX))),
              maxX(Ops::Set1(static_cast<std::int32_t>(s.maxX))), maxY(Ops::Set1(static_cast<std::int32_t>(s.maxY))),
              src(s.pSrc)
        {
        }
        template <int kBytes>
        void Touch(V u, V v, V stride) const
        {
            const V ix = Ops::Clamp(Ops::template Srai<16>(Ops::Add(u, du)), maxX);
            const V iy = Ops::Clamp(Ops::template Srai<16>(Ops::Add(v, dv)), maxY);
            const V x = kBytes == 3 ? Ops::Add(ix, Ops::Add(ix, ix)) : ix;
            alignas(32) std::uint32_t o[kLanes];
            Ops::Store(reinterpret_cast<std::int32_t*>(o), Ops::Add(Ops::MulLo(iy, stride), x));
            for (int k = 0; k < kLanes; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(src + o[k]), _MM_HINT_T1);
        }
        V du, dv, maxX, maxY;
        const unsigned char* src;
    };

    // The loop shared by the three methods: positions and offsets per vector,
    // sample(d, u, v, offsets) writes kLanes pixels at d; kAheadRows > 0
    // reads the row that many rows further on ahead.
    template <int kBytes, int kTaps, int kReadBytes, int kAheadRows = 0, class Sample>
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
        const ReadAhead ahead(s, kAheadRows);
        unsigned char* d = s.pDst;
        for (std::int64_t done = 0; done < n; done += kLanes) {
            if (kAheadRows > 0)
                ahead.template Touch<kBytes>(u, v, stride);
            sample(d, u, v, Offsets<kBytes>(u, v, stride));
            d += kLanes * kBytes;
            u = Ops::Add(u, du);
            v = Ops::Add(v, dv);
        }
        return n;
    }

    // (a * (65536 - w) + b * w + 32768) >> 16 with one multiply, for a and b
    // in 0..255 and w in 0..65535. In integers a * (65536 - w) + b * w equals
    // a * 65536 + (b - a) * w, and the multiple of 65536 leaves the shift
    // whole, so this is a + (((b - a) * w + 32768) >> 16): the same number,
    // with every term within +-2^24.
    static V Lerp(V a, V b, V w)
    {
        const V t = Ops::Add(Ops::MulLo(Ops::Sub(b, a), w), Ops::Set1(32768));
        return Ops::Add(a, Ops::template Srai<16>(t));
    }

    // Bilinear: top and bottom pairs rounded, then the vertical blend.
    template <int kBytes>
    static std::int64_t Bilinear(const FastSpan& s)
    {
        if constexpr (kBytes == 1 && Ops::kHasByteShuffle) {
            if (s.stepY == 0 && s.stepX > 0 && s.stepX <= 65536)
                return ZoomGray8(s);
        }
        if constexpr (kBytes == 3 && Ops::kHasByteShuffle) {
            if (s.stepY == 0 && s.stepX > 0 && s.stepX <= 65536)
                return ZoomRgb8(s);
            return BilinearRgb8Shuffled(s);
        }
        // Gray8 reads its two pairs of bytes one by one; Rgb8 reads bytes
        // 0-3 and 2-5 of the 6 it needs.
        constexpr int kRead = kBytes == 1 ? 2 : 6;
        const unsigned char* const top = s.pSrc;
        const unsigned char* const bottom = s.pSrc + s.srcStride;
        return Run<kBytes, 2, kRead, 2>(s, [&](unsigned char* d, V u, V v, V off) {
            if (kBytes == 1) {
                // The top row's pairs in the lower 16-bit lanes, the bottom
                // row's in the upper: one horizontal pass for both rows, then
                // the vertical one between the two halves.
                const V p = Ops::GatherPairRows(top, bottom, off);
                const V fx = Ops::Fraction16Twice(u), fy = Ops::Fraction16Twice(v);
                const V rows = Lerp16(Ops::And(p, Ops::Set1x16(255)), Ops::template Srli16<8>(p), fx,
                                      Ops::template Srai16<15>(fx));
                Ops::StoreLowBytes16(d, Lerp16(rows, Ops::SwapHalves(rows), fy, Ops::template Srai16<15>(fy)));
            } else {
                const V mask = Ops::Set1(65535);
                const V fx = Ops::And(u, mask);
                const V fy = Ops::And(v, mask);
                const V t0 = Ops::Gather(top, off), t1 = Ops::Gather(top + 2, off);
                const V b0 = Ops::Gather(bottom, off), b1 = Ops::Gather(bottom + 2, off);
                // Byte c of the left pixel and byte c of the right one.
                const V r = Lerp(Lerp(Byte<0>(t0), Byte<3>(t0), fx), Lerp(Byte<0>(b0), Byte<3>(b0), fx), fy);
                const V g = Lerp(Lerp(Byte<1>(t0), Byte<2>(t1), fx), Lerp(Byte<1>(b0), Byte<2>(b1), fx), fy);
                const V bl = Lerp(Lerp(Byte<2>(t0), Byte<3>(t1), fx), Lerp(Byte<2>(b0), Byte<3>(b1), fx), fy);
                StorePixels3(d, Pack3(r, g, bl));
            }
        });
    }

    // Rgb8 with byte shuffles: per pixel and tap row the 8 bytes from the
    // left tap's first, spread to 16-bit lanes as (r, g, b, 0) of the left
    // and of the right tap; each vector holds two pixels per 128-bit half.
    static std::int64_t BilinearRgb8Shuffled(const FastSpan& s)
    {
        const unsigned char* const top = s.pSrc;
        const unsigned char* const bottom = s.pSrc + s.srcStride;
        const V left = Ops::RepeatHalves(0x80018000, 0x80808002, 0x80098008, 0x8080800a);
        const V right = Ops::RepeatHalves(0x80048003, 0x80808005, 0x800c800b, 0x8080800d);
        const V lefts[2] = {left, left}, rights[2] = {right, right};
        return Run<3, 2, 8>(s, [&](unsigned char* d, V u, V v, V off) {
            alignas(32) std::uint32_t o[kLanes];
            Ops::Store(reinterpret_cast<std::int32_t*>(o), off);
            V t[2], b[2], fx[2], fy[2];
            Ops::GatherPixelWords(top, o, t);
            Ops::GatherPixelWords(bottom, o, b);
            Ops::SpreadFractions(u, fx);
            Ops::SpreadFractions(v, fy);
            Ops::StorePixels3x4(d, Rgb8Pixels(t, b, lefts, rights, fx, fy));
        });
    }

    // The Rgb8 samples of two vectors in the order of Ops::GatherPixelWords,
    // with taps picked by shuffle indices from tap-row bytes, and fractions
    // spread over each pixel's four 16-bit lanes; the pixels come out packed
    // as 3 bytes each in bytes 0-11 of each half.
    static V Rgb8Pixels(const V top[2], const V bottom[2], const V left[2], const V right[2], const V fx[2],
                        const V fy[2])
    {
        V r[2];
        for (int j = 0; j < 2; ++j) {
            const V fxHigh = Ops::template Srai16<15>(fx[j]);
            const V rt = Lerp16(Ops::ShuffleBytes(top[j], left[j]), Ops::ShuffleBytes(top[j], right[j]), fx[j], fxHigh);
            const V rb = Lerp16(Ops::ShuffleBytes(bottom[j], left[j]), Ops::ShuffleBytes(bottom[j], right[j]), fx[j],
                                fxHigh);
            r[j] = Lerp16(rt, rb, fy[j], Ops::template Srai16<15>(fy[j]));
        }
        const V compact = Ops::RepeatHalves(0x04020100, 0x09080605, 0x0e0d0c0a, 0x80808080);
        return Ops::ShuffleBytes(Ops::PackUs16(r[0], r[1]), compact);
    }

    // The two tap rows of a span along one source row (stepY 0), and the
    // last byte offset within a row from which a 16-byte read of the bottom
    // row stays inside the source.
    struct RowPair
    {
        explicit RowPair(const FastSpan& s)
            : top(s.pSrc + (s.v >> 16) * s.srcStride), bottom(top + s.srcStride),
              lastStart(s.srcReach - ((s.v >> 16) + 1) * s.srcStride - 16)
        {
        }
        const unsigned char* top;
        const unsigned char* bottom;
        std::int64_t lastStart;
    };

    // Rgb8 spans along a source row (stepY 0) with steps of at most one
    // pixel: the 4 pixels of a group take their taps from 15 consecutive
    // source bytes from the group's first index, read once per tap row as 16
    // bytes; Ops::kHalves groups per pass. Stops before a group whose reads
    // would pass the source's last pixel.
    static std::int64_t ZoomRgb8(const FastSpan& s)
    {
        constexpr int kGroups = Ops::kHalves;
        constexpr std::int64_t kColumns = 4 * kGroups;
        if (s.srcReach < 0 || s.nCount < kColumns)
            return 0;
        const RowPair rows(s);
        const V fy = Ops::Set1x16(Low16(s.v));
        const V fys[2] = {fy, fy};
        const V steps = Ops::HalvesOf(0, Low32(s.stepX), Low32(2 * s.stepX), Low32(3 * s.stepX));
        // Per pixel the lanes (r, g, b, 0) from byte 0; the right tap is 3
        // bytes on, and 3 more keeps a set top bit set.
        const V tapBytes = Ops::RepeatHalves(0x80018000, 0x80808002, 0x80018000, 0x80808002);
        const V three = Ops::Set1x16(3);
        std::int64_t done = 0;
        unsigned char* d = s.pDst;
        const std::int64_t groupStep = 4 * s.stepX;
        std::int64_t start = s.u;  // the position of the pass's first column
        for (; done + kColumns <= s.nCount; done += kColumns, d += 3 * kColumns, start += kGroups * groupStep) {
            std::int64_t first[kGroups];
            std::int32_t frac[kGroups];
            for (int g = 0; g < kGroups; ++g) {
                const std::int64_t u = start + g * groupStep;
                first[g] = (u >> 16) * 3;
                frac[g] = static_cast<std::int32_t>(u & 65535);
            }
            if (first[kGroups - 1] > rows.lastStart)
                break;
            // Per lane frac + k * step < 4 * 65536: the tap index from the
            // group's first in the high half (0..3), the fraction in the low.
            const V pos = Ops::Add(Ops::HalvesSet1(frac), steps);
            const V rel = Ops::template Srli<16>(pos);
            V fx[2], at[2], left[2], right[2];
            Ops::SpreadFractions(pos, fx);
            Ops::SpreadFractions(Ops::Add(rel, Ops::Add(rel, rel)), at);
            for (int j = 0; j < 2; ++j) {
                left[j] = Ops::Add16(at[j], tapBytes);
                right[j] = Ops::Add16(left[j], three);
            }
            const V t = Ops::Load16Bytes(rows.top, first), b = Ops::Load16Bytes(rows.bottom, first);
            const V ts[2] = {t, t}, bs[2] = {b, b};
            Ops::StorePixels3x4(d, Rgb8Pixels(ts, bs, left, right, fx, fys));
        }
        return done;
    }

    // Lerp on 16-bit lanes: a and b in 0..255, w in 0..65535 and wHigh its
    // top bit spread over the lane (all ones where w >= 32768). With
    // d = b - a, the signed high half of d * w, taken for w as a signed
    // 16-bit number, is floor(d * w / 65536) - (w >= 32768 ? d : 0); adding
    // that d back gives the true high half h, and with the low half l
    // (0..65535) d * w + 32768 = h * 65536 + l + 32768, so its shift by 16
    // is h + (l >= 32768).
    static V Lerp16(V a, V b, V w, V wHigh)
    {
        const V d = Ops::Sub16(b, a);
        const V high = Ops::Add16(Ops::MulHi16(d, w), Ops::And(d, wHigh));
        return Ops::Add16(Ops::Add16(a, high), Ops::template Srli16<15>(Ops::MulLo16(d, w)));
    }

    // Gray8 spans along a source row (stepY 0) with steps of at most one
    // pixel: the 8 columns of a block take their taps from 9 consecutive
    // source bytes from the block's first index, so each tap row is read
    // once as 16 bytes and the taps are picked by byte shuffles. Ops::kHalves
    // blocks make one vector of 16-bit lanes. Stops before a block whose
    // 16-byte reads would pass the source's last pixel.
    static std::int64_t ZoomGray8(const FastSpan& s)
    {
        constexpr int kHalves = Ops::kHalves;
        constexpr std::int64_t kColumns = 8 * kHalves;
        if (s.srcReach < 0 || s.nCount < kColumns)
            return 0;
        const RowPair rows(s);  // reads start at index ix and end 16 bytes on
        const V fy = Ops::Set1x16(Low16(s.v));
        const V fyHigh = Ops::template Srai16<15>(fy);
        // Lanes 0-3 and 4-7 of each block, as 32-bit steps from its start.
        const V stepsLo = Ops::HalvesOf(0, Low32(s.stepX), Low32(2 * s.stepX), Low32(3 * s.stepX));
        const V stepsHi = Ops::HalvesOf(Low32(4 * s.stepX), Low32(5 * s.stepX), Low32(6 * s.stepX), Low32(7 * s.stepX));
        const V low16 = Ops::Set1(65535);
        const V zeroHigh = Ops::Set1x16(Low16(0x8000));
        const V one = Ops::Set1x16(1);
        std::int64_t done = 0;
        unsigned char* d = s.pDst;
        const std::int64_t blockStep = 8 * s.stepX;
        std::int64_t start = s.u;  // the position of the pass's first column
        for (; done + kColumns <= s.nCount; done += kColumns, d += kColumns, start += kHalves * blockStep) {
            std::int64_t ix[kHalves];
            std::int32_t frac[kHalves];
            for (int h = 0; h < kHalves; ++h) {
                const std::int64_t u = start + h * blockStep;
                ix[h] = u >> 16;
                frac[h] = static_cast<std::int32_t>(u & 65535);
            }
            if (ix[kHalves - 1] > rows.lastStart)
                break;
            // Per lane frac + k * step < 8 * 65536: the tap index from the
            // block's first index in the high half, the fraction in the low.
            const V base = Ops::HalvesSet1(frac);
            const V posLo = Ops::Add(base, stepsLo), posHi = Ops::Add(base, stepsHi);
            const V fx = Ops::PackUs32(Ops::And(posLo, low16), Ops::And(posHi, low16));
            const V rel = Ops::PackUs32(Ops::template Srli<16>(posLo), Ops::template Srli<16>(posHi));
            // Shuffle indices whose high byte clears the lane's high byte.
            const V left = Ops::Or(rel, zeroHigh);
            const V right = Ops::Add16(left, one);
            const V t = Ops::Load16Bytes(rows.top, ix), b = Ops::Load16Bytes(rows.bottom, ix);
            const V fxHigh = Ops::template Srai16<15>(fx);
            const V rt = Lerp16(Ops::ShuffleBytes(t, left), Ops::ShuffleBytes(t, right), fx, fxHigh);
            const V rb = Lerp16(Ops::ShuffleBytes(b, left), Ops::ShuffleBytes(b, right), fx, fxHigh);
            Ops::StoreBytes16(d, Lerp16(rt, rb, fy, fyHigh));
        }
        return done;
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
    // Nearest neighbour, Gray8: the offsets of a vector of columns at once,
    // then their bytes, gathered in a general register (little-endian, as
    // on every processor these loops are built for) and written in one
    // store.
    static std::int64_t NearestGray8(const FastSpan& s)
    {
        const unsigned char* const src = s.pSrc;
        return Run<1, 1, 1, 2>(s, [src](unsigned char* d, V, V, V off) {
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
        return Run<3, 1, 4>(s, [&](unsigned char* d, V, V, V off) { StorePixels3(d, Ops::Gather(src, off)); });
    }
};

}  // namespace bxpicbuf

#endif
