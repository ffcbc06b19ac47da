// The positions of a double run, four columns at a time, as AVX2 vectors:
// exactly the values of the chains of additions u + dCos and v + dSin that
// the plain loop steps, column after column. Each coordinate goes its own
// way: where its chain runs inside one binade for a while (ExactSteps.h) its
// lanes come from x(0) + k * r and then x(k) + 4 * r, with no rounding and no
// serial chain; elsewhere (near binade edges, at zero, for ties and special
// values) the four sums are done one after the other, as in the plain loop.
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

// One coordinate.
class ChainLane
{
public:
    ChainLane(double x, double d) : x_(x), d_(d) {}

    // The values of the next four columns (lane k: column k); `columns`
    // counts the columns from the first of them to the end of the run.
    __m256d Next(std::int64_t columns)
    {
        if (groups_ == 0)
            Refill(columns);
        if (groups_ > 0) {
            const __m256d now = lanes_;
            lanes_ = _mm256_add_pd(lanes_, four_);
            if (--groups_ == 0) {
                // The column after the stretch: one rounded sum from its
                // last column, as the chain takes it.
                x_ = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm256_extractf128_pd(now, 1), _mm_setzero_pd())) + d_;
            }
            return now;
        }
        const double x0 = x_, x1 = x0 + d_, x2 = x1 + d_, x3 = x2 + d_;
        x_ = x3 + d_;
        return _mm256_set_pd(x3, x2, x1, x0);
    }

    // The value of the next column.
    double Value() const { return groups_ > 0 ? _mm256_cvtsd_f64(lanes_) : x_; }

private:
    // Looks for a stretch of at least two groups from the next column; after
    // a miss the next tries wait for 1, 2, 4, ... 16 groups of the chain.
    void Refill(std::int64_t columns)
    {
        if (wait_ > 0) {
            --wait_;
            return;
        }
        const ExactStretch s = ExactStretchOf(x_, d_, columns - 1);
        const std::int64_t groups = (s.steps + 1) / 4;
        if (groups < 2) {
            wait_ = backoff_;
            backoff_ = backoff_ < 16 ? 2 * backoff_ : 16;
            return;
        }
        backoff_ = 1;
        groups_ = groups;
        lanes_ =
            _mm256_add_pd(_mm256_set1_pd(x_), _mm256_mul_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(s.step)));
        four_ = _mm256_set1_pd(4.0 * s.step);
    }

    double x_;  // the next column's value while no stretch is in use
    double d_;
    std::int64_t groups_ = 0;  // groups of four left in the stretch in use
    int wait_ = 0, backoff_ = 1;
    __m256d lanes_{}, four_{};
};

// Both coordinates of a run of `columns` columns from (u, v).
class ChainLanes
{
public:
    ChainLanes(double u, double v, double dCos, double dSin, std::int64_t columns)
        : u_(u, dCos), v_(v, dSin), columns_(columns)
    {}

    // The positions of the next four columns (lane k: column k).
    void Next(__m256d& u, __m256d& v)
    {
        u = u_.Next(columns_);
        v = v_.Next(columns_);
        columns_ -= 4;
    }

    // The position of the next column, unlimited.
    double U() const { return u_.Value(); }
    double V() const { return v_.Value(); }

private:
    ChainLane u_, v_;
    std::int64_t columns_;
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
        : run_(run), left_(run.origin == 0 && !run.window ? columns : 0),
          u_(run.u + static_cast<double>(run.count) * run.dCos), v_(run.v + static_cast<double>(run.count) * run.dSin)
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
