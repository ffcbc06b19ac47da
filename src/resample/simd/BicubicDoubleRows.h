// The vector rows of the double-precision bicubic kernels, written once over
// the double lane operations of an instruction set (DoubleLanesSse2.h,
// DoubleLanesAvx2.h): each lane computes what the plain loop computes for its
// column, in the same order, so the bytes are the same. Everything here
// depends on the lane type, so the copies of different instruction sets
// never meet at link time.
#ifndef BXPICBUF_RESAMPLE_BICUBICDOUBLEROWS_H
#define BXPICBUF_RESAMPLE_BICUBICDOUBLEROWS_H

#include "resample/ResampleRows.h"

#include <cstddef>

namespace bxpicbuf {

template <class L> struct BicubicDoubleRows
{
    using D = typename L::D;
    using Taps = typename L::Taps;

    // The four weights for fractions t, each twice the kernel's value.
    static void Weights(D t, D w[4])
    {
        const D t2 = L::Mul(t, t);
        const D t3 = L::Mul(t2, t);
        const D two = L::Set1(2.0), three = L::Set1(3.0);
        w[0] = L::Sub(L::Sub(L::Mul(two, t2), t3), t);
        w[1] = L::Add(L::Sub(L::Mul(three, t3), L::Mul(L::Set1(5.0), t2)), two);
        w[2] = L::Add(L::Sub(L::Mul(L::Set1(4.0), t2), L::Mul(three, t3)), t);
        w[3] = L::Sub(t3, t2);
    }

    // ((p1 * w1 + p0 * w0) + p2 * w2) + p3 * w3
    static D Sum4(D p0, D p1, D p2, D p3, const D w[4])
    {
        const D s = L::Add(L::Mul(p1, w[1]), L::Mul(p0, w[0]));
        return L::Add(L::Add(s, L::Mul(p2, w[2])), L::Mul(p3, w[3]));
    }

    // One component: s * 0.25 + 0.5, for the store to truncate and limit.
    template <int c, int kBytes> static D Component(const Taps (&rows)[4][kBytes], const D wx[4], const D wy[4])
    {
        D r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = Sum4(L::template TapAsDouble<c>(rows[i]), L::template TapAsDouble<kBytes + c>(rows[i]),
                        L::template TapAsDouble<2 * kBytes + c>(rows[i]),
                        L::template TapAsDouble<3 * kBytes + c>(rows[i]), wx);
        return L::Add(L::Mul(Sum4(r[0], r[1], r[2], r[3], wy), L::Set1(0.25)), L::Set1(0.5));
    }

    // The tap rows of columns c, each row read as one (Gray8) or three
    // (Rgb8) words per lane.
    template <int kBytes> struct TapRows
    {
        Taps rows[4][kBytes];
    };

    template <int kBytes> static TapRows<kBytes> Read(const DoubleRun& run, const typename L::Columns& c)
    {
        TapRows<kBytes> t;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < kBytes; ++k)
                t.rows[i][k] = L::Words(run.src + static_cast<std::ptrdiff_t>(i) * run.srcStep + 4 * k, c);
        return t;
    }

    template <int kBytes> static void Finish(const typename L::Columns& c, const TapRows<kBytes>& t, unsigned char* out)
    {
        D wx[4], wy[4];
        Weights(c.fx, wx);
        Weights(c.fy, wy);
        D s[3];
        s[0] = Component<0, kBytes>(t.rows, wx, wy);
        if (kBytes == 3) {
            s[1] = Component<1, kBytes>(t.rows, wx, wy);
            s[2] = Component<2, kBytes>(t.rows, wx, wy);
        }
        L::template StoreRounded<kBytes>(out, s);
    }

    // The tap rows of the column kAheadColumns on from a vector's first
    // column, fetched into the caches while the columns before it are
    // sampled, for sources larger than the last-level cache. A turned row
    // crosses a new source row every column or two, and in such a source
    // the first row of each tile misses on each of them; from the second
    // half of a tile the columns ahead lie in the next one (nearer columns
    // ahead gained nothing or lost). Smaller sources stay in the caches, and
    // there the fetches only cost (docs/performance.md, "Tile copies").
    // Only a hint, found with integers alone: the step from a first tap to
    // the one kAheadColumns on is truncated once per run, and the sum is
    // held between the first and the last first tap of the source, so that
    // the rows fetched lie in it.
    static constexpr int kAheadColumns = 128;
    static constexpr double kAheadSourceBytes = 32.0 * 1024 * 1024;
    template <int kBytes> struct Ahead
    {
        std::ptrdiff_t step, last;
        bool on;

        explicit Ahead(const DoubleRun& run)
        {
            const double dx = kAheadColumns * run.dCos, dy = kAheadColumns * run.dSin;
            const double lx = run.uHi + 1, ly = run.vHi + 1;
            const int ix = dx > -lx && dx < lx ? static_cast<int>(dx) : 0;
            const int iy = dy > -ly && dy < ly ? static_cast<int>(dy) : 0;
            step = static_cast<std::ptrdiff_t>(iy) * run.srcStep + static_cast<std::ptrdiff_t>(ix) * kBytes;
            last = static_cast<std::ptrdiff_t>(static_cast<int>(run.vHi)) * run.srcStep +
                   static_cast<std::ptrdiff_t>(static_cast<int>(run.uHi)) * kBytes;
            on = run.origin == 0 && !run.window &&
                 (run.vHi + 4) * run.srcStep > kAheadSourceBytes;  // not on a tile copy
        }

        void Fetch(const DoubleRun& run, const typename L::Columns& c) const
        {
            if (!on)
                return;
            std::ptrdiff_t o = L::FirstOffset(c) + step;
            o = o < 0 ? 0 : (o > last ? last : o);
            for (int i = 0; i < 4; ++i)
                L::Prefetch(run.src + o + static_cast<std::ptrdiff_t>(i) * run.srcStep);
        }
    };

    // Gray8 (kBytes 1) and Rgb8 (kBytes 3). The positions of the next vector
    // are found before the current one is read and summed, so that their
    // chain of additions runs alongside the arithmetic.
    template <int kBytes> static void Row(DoubleRun& given)
    {
        DoubleRun run = given;
        if (run.count >= L::kLanes) {
            const Ahead<kBytes> ahead(run);
            typename L::Columns c = L::template Next<kBytes>(run);
            while (run.count >= L::kLanes) {
                const typename L::Columns next = L::template Next<kBytes>(run);
                ahead.Fetch(run, c);
                Finish<kBytes>(c, Read<kBytes>(run, c), run.out);
                run.out += L::kLanes * kBytes;
                c = next;
            }
            Finish<kBytes>(c, Read<kBytes>(run, c), run.out);
            run.out += L::kLanes * kBytes;
        }
        given = run;
    }

    // Gray64: the taps are doubles, each tap row read into the lanes by
    // L::DoubleTaps; the stored value is s * 0.25. The positions are found a
    // vector ahead, as in Row.
    static void FinishGray64(const typename L::Columns& c, const unsigned char* src, std::ptrdiff_t srcStep,
                             unsigned char* out)
    {
        D wx[4], wy[4];
        Weights(c.fx, wx);
        Weights(c.fy, wy);
        D r[4];
        for (int i = 0; i < 4; ++i) {
            D p[4];
            L::DoubleTaps(src + static_cast<std::ptrdiff_t>(i) * srcStep, c, p);
            r[i] = Sum4(p[0], p[1], p[2], p[3], wx);
        }
        L::StoreDoubles(out, L::Mul(Sum4(r[0], r[1], r[2], r[3], wy), L::Set1(0.25)));
    }

    // The rows in a level's table.
    static void AddTo(ResampleRows& r)
    {
        r.bicubic[kGray8] = Row<1>;
        r.bicubic[kRgb8] = Row<3>;
        r.bicubic[kGray64] = RowGray64;
    }

    static void RowGray64(DoubleRun& given)
    {
        DoubleRun run = given;
        if (run.count >= L::kLanes) {
            typename L::Columns c = L::template Next<8>(run);
            while (run.count >= L::kLanes) {
                const typename L::Columns next = L::template Next<8>(run);
                FinishGray64(c, run.src, run.srcStep, run.out);
                run.out += 8 * L::kLanes;
                c = next;
            }
            FinishGray64(c, run.src, run.srcStep, run.out);
            run.out += 8 * L::kLanes;
        }
        given = run;
    }
};

}  // namespace bxpicbuf

#endif
