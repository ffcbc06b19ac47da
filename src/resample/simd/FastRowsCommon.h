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

    // How many columns from the span's start go through whole vectors: 0
    // when the 4-byte reads (readBytes from a tap row's first byte) could
    // pass the source's last pixel or the offsets do not fit 32 bits. The
    // indices of such spans lie in 0..max, and grow or shrink steadily along
    // the span, so the two ends bound them.
    template <int kBytes, int kTaps, int kReadBytes> static std::int64_t VectorColumns(const FastSpan& s)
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
        {}
        template <int kBytes> void Touch(V u, V v, V stride) const
        {
            const V ix = Ops::Clamp(Ops::template Srai<16>(Ops::Add(u, du)), maxX);
            const V iy = Ops::Clamp(Ops::template Srai<16>(Ops::Add(v, dv)), maxY);
            const V x = kBytes == 3 ? Ops::Add(ix, Ops::Add(ix, ix)) : ix;
            alignas(32) std::uint32_t o[kLanes];
            Ops::Store(reinterpret_cast<std::int32_t*>(o), Ops::Add(Ops::MulLo(iy, stride), x));
            for (int k = 0; k < kLanes; ++k)
                Ops::PrefetchFar(src + o[k]);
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
};

}  // namespace bxpicbuf

#endif
