// The positions of a double run, four or eight columns at a time, as AVX2
// vectors: exactly the values of the chains of additions u + dCos and
// v + dSin that the plain loop steps, column after column. Each coordinate
// goes its own way: where its chain runs inside one binade for a while
// (ExactSteps.h) its lanes come from x(0) + k * r, with no rounding and no
// serial chain; elsewhere (near binade edges, at zero, for ties and special
// values) the sums are done one after the other, as in the plain loop.
// Also the positions a row asks the caches for ahead of its next tile
// (AheadLines). Only files compiled for AVX2 include this.
#ifndef BXPICBUF_RESAMPLE_CHAINLANESAVX2_H
#define BXPICBUF_RESAMPLE_CHAINLANESAVX2_H

#include "resample/ExactSteps.h"
#include "resample/ResampleRows.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace bxpicbuf {
namespace avx2 {

// One coordinate, four or eight columns a step. Along a stretch of the
// chain that adds one exact step r per column (ExactSteps.h) the columns
// are x + k r, computed exactly in any order and with no serial chain;
// elsewhere (binade edges, ties, zero, tiny, huge or special values) the
// columns of a step are the additions themselves, and the next stretch is
// looked for from the column after them.
class ChainLane
{
public:
    ChainLane(double x, double d) : base_(x), step_(d) { Rebase(); }

    // The next four columns (lane k: column k).
    __m256d Next4()
    {
        if (left_ >= 4) {
            const __m256d now = _mm256_add_pd(_mm256_set1_pd(base_), k0123_);
            base_ += d4_;  // column 4 of the stretch: exact
            left_ -= 4;
            return now;
        }
        const double x0 = base_, x1 = x0 + step_, x2 = x1 + step_, x3 = x2 + step_;
        base_ = x3 + step_;
        Rebase();
        return _mm256_setr_pd(x0, x1, x2, x3);
    }

    // The next eight columns: columns 0, 1, 4, 5 in a and 2, 3, 6, 7 in b,
    // so that each half of a vector of taps holds two columns of each.
    void Next8(__m256d& a, __m256d& b)
    {
        if (left_ >= 8) {
            const __m256d base = _mm256_set1_pd(base_);
            a = _mm256_add_pd(base, k0145_);
            b = _mm256_add_pd(base, k2367_);
            base_ += d8_;  // column 8 of the stretch: exact
            left_ -= 8;
            return;
        }
        double c[8];
        double x = base_;
        for (int k = 0; k < 8; ++k) {
            c[k] = x;
            x += step_;
        }
        a = _mm256_setr_pd(c[0], c[1], c[4], c[5]);
        b = _mm256_setr_pd(c[2], c[3], c[6], c[7]);
        base_ = x;
        Rebase();
    }

    // The value of the next column.
    double Value() const { return base_; }

private:
    void Rebase()
    {
        const ExactStretch s = ExactStretchInline(base_, step_, INT64_MAX);
        left_ = s.steps;
        const __m256d r = _mm256_set1_pd(s.step);
        k0123_ = _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), r);
        k0145_ = _mm256_mul_pd(_mm256_setr_pd(0, 1, 4, 5), r);
        k2367_ = _mm256_mul_pd(_mm256_setr_pd(2, 3, 6, 7), r);
        d4_ = 4 * s.step;
        d8_ = 8 * s.step;
    }

    double base_, step_;
    double d4_ = 0, d8_ = 0;
    std::int64_t left_ = 0;  // steps of the stretch from base_
    __m256d k0123_{}, k0145_{}, k2367_{};
};

// Both coordinates of a run of `columns` columns from (u, v).
class ChainLanes
{
public:
    ChainLanes(double u, double v, double dCos, double dSin) : u_(u, dCos), v_(v, dSin) {}

    // The positions of the next four columns (lane k: column k).
    void Next(__m256d& u, __m256d& v)
    {
        u = u_.Next4();
        v = v_.Next4();
    }

    // The position of the next column, unlimited.
    double U() const { return u_.Value(); }
    double V() const { return v_.Value(); }

private:
    ChainLane u_, v_;
};

// The source lines of a row's next piece, which the walk of a tile reaches
// one tile later (DoubleRun::ahead), asked for a few at a time along the
// row's own loop: the positions of every other column from the end of the
// run on, stepped by doubled steps (addresses only, limited to the source,
// so every address lies inside it), for pixels of kBytes bytes.
template <int kBytes> class AheadLines
{
public:
    // `columns`: run.ahead, or 0 for none. The run must outlive this.
    AheadLines(const DoubleRun& run, std::int64_t columns)
        : run_(run), left_(run.origin == 0 ? columns : 0), u_(run.u + static_cast<double>(run.count) * run.dCos),
          v_(run.v + static_cast<double>(run.count) * run.dSin)
    {}

    // Asks for the lines of the next kColumns columns (even), if any are
    // left (the last ask may reach a little past the next piece).
    template <int kColumns> void Ask()
    {
        if (left_ <= 0)
            return;
        left_ -= kColumns;
        for (int k = 0; k < kColumns; k += 2) {
            const double ul = u_ > 0.0 ? (u_ < run_.uHi ? u_ : run_.uHi) : 0.0;
            const double vl = v_ > 0.0 ? (v_ < run_.vHi ? v_ : run_.vHi) : 0.0;
            _mm_prefetch(reinterpret_cast<const char*>(
                             run_.src + static_cast<std::ptrdiff_t>(static_cast<int>(vl)) * run_.srcStep +
                             static_cast<std::ptrdiff_t>(static_cast<int>(ul)) * kBytes),
                         _MM_HINT_T1);
            u_ += run_.dCos + run_.dCos;
            v_ += run_.dSin + run_.dSin;
        }
    }
    // Asks for whatever is left.
    void Rest()
    {
        while (left_ > 0)
            this->template Ask<16>();
    }

private:
    const DoubleRun& run_;
    std::int64_t left_;
    double u_, v_;
};

}  // namespace avx2
}  // namespace bxpicbuf

#endif
