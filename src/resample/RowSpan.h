// Row-span clipping: for one destination row, which columns have a valid
// source position. Written once and shared unchanged by every resampling
// kernel; only the margin differs between methods.
#ifndef BXPICBUF_ROWSPAN_H
#define BXPICBUF_ROWSPAN_H

namespace bxpicbuf {

// Margins of the three interpolation kinds.
constexpr double kMarginNearest = 0.01;
constexpr double kMarginBilinear = 0.51;
constexpr double kMarginBicubic = 1.51;

// What a method's kernels share: the clipping margin, the shift taken off
// each position before it is split, and the taps per row and column (which
// a source must have in each direction, or the next smaller method runs).
struct MethodTerms
{
    double margin, shift;
    int taps;
};
constexpr MethodTerms kNearestTerms{kMarginNearest, 0.0, 1};
constexpr MethodTerms kBilinearTerms{kMarginBilinear, 0.5, 2};
constexpr MethodTerms kBicubicTerms{kMarginBicubic, 1.5, 4};

struct RowSpan
{
    enum Kind
    {
        kWholeRow,
        kSpan,
        kNothing
    };
    Kind kind;
    int first;  // kSpan: first column sampled
    int end;    // kSpan: one past the last column sampled (first >= end: nothing)
};

// The per-call terms of the clipping: margin m, limits XL = W - m and
// YL = H - m, the map's steps and the destination width.
class RowSpanClipper
{
public:
    RowSpanClipper(double margin, int srcWidth, int srcHeight, double dCos, double dSin, int dstWidth);

    // The outcome for the row that starts at (xr, yr).
    RowSpan Clip(double xr, double yr) const;

    bool XValid(double x) const { return m_ <= x && x < xl_; }
    bool YValid(double y) const { return m_ <= y && y < yl_; }
    bool Valid(double x, double y) const { return XValid(x) && YValid(y); }

private:
    double m_, xl_, yl_, cos_, sin_;
    int wd_;
};

}  // namespace bxpicbuf

#endif
