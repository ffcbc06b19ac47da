// Alpha-weighted copy of a rectangle: dst keeps the weight alpha, src gets
// 1 - alpha, quantised to 1/256 outside the four special weights. The double
// rules run through the row kernels of the level in use; the plain
// rows here are their definition.
#include "BxPicBufAPI.h"
#include "Elements.h"
#include "Numeric.h"
#include "PicFormat.h"
#include "buffer/PixelLayout.h"
#include "buffer/TransparentRows.h"
#include "core/Dispatch.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace bxpicbuf;

namespace {

// The source's weight in 1/256 steps, trunc((1 - alpha) * 256 + 0.5), held
// to the 32-bit range so that the conversion is defined for any alpha (NaN
// is handled before the weight is needed).
std::int32_t WeightOf(double alpha) { return TruncToIntSaturated((1.0 - alpha) * 256.0 + 0.5); }


// d = rule(d, s) for every byte of the rectangle, row by row.
template <class Rule> void ForEachByte(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, Rule rule)
{
    const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left;
    for (std::int64_t y = r.top; y < r.bottom; ++y) {
        unsigned char* d = PixelPtr(dst, r.left, y, 1, 1);
        const unsigned char* s = PixelPtr(src, r.left, y, 1, 1);
        for (std::int64_t x = 0; x < w; ++x)
            d[x] = rule(d[x], s[x]);
    }
}

// Weight 0: the source's rectangle replaces the destination's, row by row.
void CopyRows(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, std::int64_t bytesPerSample)
{
    const PixelLayout px{bytesPerSample, bytesPerSample};
    MoveRowsDown(dst, src, px, r.left, r.top, r.left, r.top, static_cast<std::int64_t>(r.right) - r.left,
                 static_cast<std::int64_t>(r.bottom) - r.top);
}

void Blend8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, double alpha)
{
    using U8 = unsigned char;
    if (alpha == 0.0) {
        CopyRows(dst, src, r, 1);
    } else if (alpha == 0.25) {
        ForEachByte(dst, src, r, [](int d, int s) { return static_cast<U8>(s + ((d - s) >> 2)); });
    } else if (alpha == 0.5) {
        ForEachByte(dst, src, r, [](int d, int s) { return static_cast<U8>((s + d) >> 1); });
    } else if (alpha == 0.75) {
        ForEachByte(dst, src, r, [](int d, int s) { return static_cast<U8>(d + ((s - d) >> 2)); });
    } else if (alpha == 1.0 || std::isnan(alpha)) {
        return;
    } else {
        const std::int64_t f = WeightOf(alpha);
        ForEachByte(dst, src, r, [f](int d, int s) {
            // The product wraps as 32-bit arithmetic would; the low byte is stored.
            const std::int32_t p = Wrap32(f * (s - d));
            return static_cast<U8>(static_cast<std::uint32_t>(d + (p >> 8)));
        });
    }
}

template <double (*Rule)(double, double, double)>
void PlainRow(unsigned char* d, const unsigned char* s, std::size_t n, double f)
{
    for (std::size_t x = 0; x < n; ++x)
        StoreElement<double>(d + 8 * x, Rule(LoadElement<double>(d + 8 * x), LoadElement<double>(s + 8 * x), f));
}

// Runs one row kernel over the rows of the rectangle.
void EachRow64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, Blend64Row row, double f)
{
    const std::size_t w = static_cast<std::size_t>(static_cast<std::int64_t>(r.right) - r.left);
    for (std::int64_t y = r.top; y < r.bottom; ++y)
        row(PixelPtr(dst, r.left, y, 8, 8), PixelPtr(src, r.left, y, 8, 8), w, f);
}

void Blend64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, double alpha)
{
    const Blend64Rows& level = Blend64RowsActive();
    if (alpha == 0.0) {
        CopyRows(dst, src, r, 8);
    } else if (alpha == 0.25) {
        EachRow64(dst, src, r, level.rows[kBlendQuarter], 0.0);
    } else if (alpha == 0.5) {
        EachRow64(dst, src, r, level.rows[kBlendHalf], 0.0);
    } else if (alpha == 0.75) {
        EachRow64(dst, src, r, level.rows[kBlendThreeQuarters], 0.0);
    } else if (alpha == 1.0 || std::isnan(alpha)) {
        return;
    } else {
        EachRow64(dst, src, r, level.rows[kBlendWeighted], static_cast<double>(WeightOf(alpha)));
    }
}

const Blend64Rows kPlain{
    "plain", {&PlainRow<BlendQuarter>, &PlainRow<BlendHalf>, &PlainRow<BlendThreeQuarters>, &PlainRow<BlendWeighted>}};

using Members = TableMembers<&Blend64Rows::name, &Blend64Rows::rows>;

}  // namespace

namespace bxpicbuf {

const Blend64Rows& Blend64RowsAt(SimdLevel level) noexcept { return ResolvedTables<Members>(kPlain).At(level); }

const Blend64Rows& Blend64RowsActive() noexcept { return ResolvedTables<Members>(kPlain).Active(); }

}  // namespace bxpicbuf

void CBxPicBufAPI::TransparentCopy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect, double alpha)
{
    const bool gray8 = IsGray8(dst);
    if ((!gray8 && !IsGray64(dst)) || !SameFormat(dst, src))
        return;
    if (rect.top >= rect.bottom || rect.left >= rect.right)
        return;
    if (gray8)
        Blend8(dst, src, rect, alpha);
    else
        Blend64(dst, src, rect, alpha);
}
