// The fixed-point bilinear vector rows over lane operations
// (FastRowsCommon.h): the general rows, and the zooms along one source row.
#ifndef BXPICBUF_RESAMPLE_BILINEARFASTROWS_H
#define BXPICBUF_RESAMPLE_BILINEARFASTROWS_H

#include "resample/simd/FastRowsCommon.h"

#include <cstdint>
#include <cstring>

namespace bxpicbuf {

template <class Ops> struct BilinearFastRows : FastRowsCommon<Ops>
{
    using C = FastRowsCommon<Ops>;
    using V = typename C::V;
    static constexpr int kLanes = C::kLanes;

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
    template <int kBytes> static std::int64_t Bilinear(const FastSpan& s)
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
        // 0-3 and 2-5 of the 6 it needs. Gray8 also asks the cache for the
        // top tap of the row two rows on (FastRowsCommon::AheadBase).
        constexpr int kRead = kBytes == 1 ? 2 : 6;
        const unsigned char* const top = s.pSrc;
        const unsigned char* const bottom = s.pSrc + s.srcStride;
        const std::uintptr_t ahead = C::AheadBase(s, C::kAheadRows, kBytes);
        const auto body = [&](auto asks) {
            return C::template RunToEnd<kBytes, 2, kRead>(s, [&](unsigned char* d, V u, V v, V off, bool) {
                if (kBytes == 1) {
                    // The top row's pairs in the lower 16-bit lanes, the bottom
                    // row's in the upper: one horizontal pass for both rows, then
                    // the vertical one between the two halves.
                    alignas(32) std::uint32_t o[kLanes];
                    Ops::Store(reinterpret_cast<std::int32_t*>(o), off);
                    if (decltype(asks)::value)
                        for (int k = 0; k < kLanes; ++k)
                            C::PrefetchAt(ahead + o[k]);
                    const V p = Ops::GatherPairRows(top, bottom, o);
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
                    const V r = Lerp(Lerp(C::template Byte<0>(t0), C::template Byte<3>(t0), fx),
                                     Lerp(C::template Byte<0>(b0), C::template Byte<3>(b0), fx), fy);
                    const V g = Lerp(Lerp(C::template Byte<1>(t0), C::template Byte<2>(t1), fx),
                                     Lerp(C::template Byte<1>(b0), C::template Byte<2>(b1), fx), fy);
                    const V bl = Lerp(Lerp(C::template Byte<2>(t0), C::template Byte<3>(t1), fx),
                                      Lerp(C::template Byte<2>(b0), C::template Byte<3>(b1), fx), fy);
                    C::StorePixels3(d, C::Pack3(r, g, bl));
                }
            });
        };
        // Only Gray8 asks ahead, so only it needs the form without.
        if constexpr (kBytes == 1)
            return C::Ahead(s, body);
        else
            return body(std::false_type{});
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
        // Each offset also asks the cache for the row two rows on, as Gray8.
        const std::uintptr_t ahead = C::AheadBase(s, C::kAheadRows, 3);
        return C::template RunToEnd<3, 2, 8>(s, [&](unsigned char* d, V u, V v, V off, bool) {
            alignas(32) std::uint32_t o[kLanes];
            Ops::Store(reinterpret_cast<std::int32_t*>(o), off);
            for (int k = 0; k < kLanes; ++k)
                C::PrefetchAt(ahead + o[k]);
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
            const V rb =
                Lerp16(Ops::ShuffleBytes(bottom[j], left[j]), Ops::ShuffleBytes(bottom[j], right[j]), fx[j], fxHigh);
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
        {}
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
        const V fy = Ops::Set1x16(C::Low16(s.v));
        const V fys[2] = {fy, fy};
        const V steps = Ops::HalvesOf(0, C::Low32(s.stepX), C::Low32(2 * s.stepX), C::Low32(3 * s.stepX));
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
        const V fy = Ops::Set1x16(C::Low16(s.v));
        const V fyHigh = Ops::template Srai16<15>(fy);
        // Lanes 0-3 and 4-7 of each block, as 32-bit steps from its start.
        const V stepsLo = Ops::HalvesOf(0, C::Low32(s.stepX), C::Low32(2 * s.stepX), C::Low32(3 * s.stepX));
        const V stepsHi =
            Ops::HalvesOf(C::Low32(4 * s.stepX), C::Low32(5 * s.stepX), C::Low32(6 * s.stepX), C::Low32(7 * s.stepX));
        const V low16 = Ops::Set1(65535);
        const V zeroHigh = Ops::Set1x16(C::Low16(0x8000));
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
};

}  // namespace bxpicbuf

#endif
