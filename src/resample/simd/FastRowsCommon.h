// The shared part of the fixed-point vector rows, written once over a set of
// lane operations (SseOps.h, Avx2Ops.h): positions, offsets and the loop
// over whole vectors; the methods' rows (NearestFastRows.h,
// BilinearFastRows.h, BicubicFastRows.h) build on it, and each instruction
// set's Resample<Isa>.cpp instantiates them with its own operations. Lane k
// of a vector holds column n + k of the span. The integer arithmetic is the
// plain loops' own, term for term, so the bytes are the same; only whole
// vectors are done here, and the plain loop finishes the span.
//
// Everything here depends on the operations type, so the copies compiled for
// different instruction sets never meet at link time.
#ifndef BXPICBUF_RESAMPLE_FASTROWSCOMMON_H
#define BXPICBUF_RESAMPLE_FASTROWSCOMMON_H

#include "resample/ResampleRows.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace bxpicbuf {

template <class Ops> struct FastRowsCommon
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

    // True when the reads of the span's first n columns (readBytes from a
    // tap row's first byte) end inside the source and their offsets fit 32
    // bits. The indices of a span that needs no limits lie in 0..max, and
    // grow or shrink steadily along it, so the two ends bound them.
    template <int kBytes, int kTaps, int kReadBytes> static bool ReadsInside(const FastSpan& s, std::int64_t n)
    {
        if (s.srcReach < 0)
            return false;
        const std::int64_t ix0 = s.u >> 16, ix1 = (s.u + (n - 1) * s.stepX) >> 16;
        const std::int64_t iy0 = s.v >> 16, iy1 = (s.v + (n - 1) * s.stepY) >> 16;
        const std::int64_t ix = ix0 > ix1 ? ix0 : ix1;
        const std::int64_t iy = iy0 > iy1 ? iy0 : iy1;
        return (iy + kTaps - 1) * s.srcStride + ix * kBytes + kReadBytes <= s.srcReach;
    }

    // How many columns from the span's start go through whole vectors: 0
    // when their reads could pass the source's last pixel.
    template <int kBytes, int kTaps, int kReadBytes> static std::int64_t VectorColumns(const FastSpan& s)
    {
        const std::int64_t n = s.nCount / kLanes * kLanes;
        return n > 0 && ReadsInside<kBytes, kTaps, kReadBytes>(s, n) ? n : 0;
    }

    // The columns of a span that the loop of RunToEnd covers: all of them
    // when the span holds at least one vector and every read stays inside.
    template <int kBytes, int kTaps, int kReadBytes> static std::int64_t WholeSpanColumns(const FastSpan& s)
    {
        return s.nCount >= kLanes && ReadsInside<kBytes, kTaps, kReadBytes>(s, s.nCount) ? s.nCount : 0;
    }

    // Byte offsets of the first tap, iy * stride + ix * kBytes.
    template <int kBytes> static V Offsets(V u, V v, V stride)
    {
        const V ix = Ops::template Srai<16>(u);
        V x = ix;
        if (kBytes == 3)
            x = Ops::Add(ix, Ops::Add(ix, ix));
        return Ops::Add(Ops::MulLo(Ops::template Srai<16>(v), stride), x);
    }

    // Byte k (0..3) of each lane.
    template <int k> static V Byte(V w)
    {
        const V b = k == 3 ? Ops::template Srli<24>(w) : Ops::template Srli<8 * k>(w);
        return k == 3 ? b : Ops::And(b, Ops::Set1(255));
    }

    // Byte b (0..11) of a tap row read as three words.
    template <int b> static V TapByte(const V w[3]) { return Byte<b % 4>(w[b / 4]); }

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
    // then again by the next ones. The rows of RunToEnd ask the cache for
    // the first tap of the row kAheadRows further on at each column, with
    // the offsets they already hold: AheadBase + offset is the address, as a
    // number, of the source byte at that offset moved by the rounded step of
    // `rows` rows. It only ever goes to a prefetch, which never faults and
    // reads nothing; the tap of that row may lie a pixel or a row off, or
    // past the source's edge, which makes the hint useless there, never
    // wrong: it saves the second set of offsets, limited to the source,
    // that the exact positions of that row would need per vector.
    static constexpr int kAheadRows = 2;
    static std::uintptr_t AheadBase(const FastSpan& s, int rows, int bytesPerPixel)
    {
        const std::int64_t dx = (-rows * s.stepY + 32768) >> 16;
        const std::int64_t dy = (rows * s.stepX + 32768) >> 16;
        const std::int64_t delta = dy * s.srcStride + dx * bytesPerPixel;
        return reinterpret_cast<std::uintptr_t>(s.pSrc) + static_cast<std::uintptr_t>(delta);
    }
    // Sources up to this many bytes (tile copies among them) stay in the
    // caches: their rows ask for nothing ahead. Ahead(s, body) runs
    // body(std::true_type) for the others, body(std::false_type) for these.
    static constexpr std::int64_t kAheadSourceBytes = 64 * 1024;
    template <class Body> static std::int64_t Ahead(const FastSpan& s, Body&& body)
    {
        return s.srcReach > kAheadSourceBytes ? body(std::true_type{}) : body(std::false_type{});
    }
    static void PrefetchAt(std::uintptr_t address)
    {
        Ops::PrefetchFar(reinterpret_cast<const unsigned char*>(address));
    }

    // A loop over a whole span: whole vectors from the span's start, then
    // one more that ends at the span's last column and so repeats columns of
    // the one before (each gets the same bytes again). sample(d, u, v,
    // offsets, last) writes kLanes pixels at d; last is true for the vector
    // that ends the span, whose pixels must not write past it.
    template <int kBytes, int kTaps, int kReadBytes, class Sample>
    static std::int64_t RunToEnd(const FastSpan& s, Sample&& sample)
    {
        const std::int64_t n = WholeSpanColumns<kBytes, kTaps, kReadBytes>(s);
        if (n == 0)
            return 0;
        const V du = Ops::Set1(Low32(kLanes * s.stepX));
        const V dv = Ops::Set1(Low32(kLanes * s.stepY));
        const V stride = Ops::Set1(static_cast<std::int32_t>(s.srcStride));
        V u = Positions(s.u, s.stepX);
        V v = Positions(s.v, s.stepY);
        unsigned char* d = s.pDst;
        std::int64_t done = 0;
        for (; done + kLanes < n; done += kLanes) {
            sample(d, u, v, Offsets<kBytes>(u, v, stride), false);
            d += kLanes * kBytes;
            u = Ops::Add(u, du);
            v = Ops::Add(v, dv);
        }
        const std::int64_t back = n - kLanes;
        if (back != done) {
            u = Positions(s.u + back * s.stepX, s.stepX);
            v = Positions(s.v + back * s.stepY, s.stepY);
            d = s.pDst + back * kBytes;
        }
        sample(d, u, v, Offsets<kBytes>(u, v, stride), true);
        return n;
    }

    // The loop of the rows that leave the span's last columns to the plain
    // loop: positions and offsets per vector, sample(d, u, v, offsets)
    // writes kLanes pixels at d.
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
};

}  // namespace bxpicbuf

#endif
