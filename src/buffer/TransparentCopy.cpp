// Alpha-weighted copy of a rectangle: dst keeps the weight alpha, src gets
// 1 - alpha, quantised to 1/256 outside the four special weights.
#include "BxPicBufAPI.h"
#include "PicFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace bxpicbuf;

namespace {

// The source's weight in 1/256 steps, trunc((1 - alpha) * 256 + 0.5), held
// to the 32-bit range so that the conversion is defined for any alpha.
std::int32_t WeightOf(double alpha)
{
    const double v = (1.0 - alpha) * 256.0 + 0.5;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Two's complement wrap to 32 bits, the arithmetic of the 8-bit rules.
std::int32_t Wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

template <class T>
T* RowOf(const SBxPicBuf& p, std::int64_t y, std::int64_t x)
{
    return reinterpret_cast<T*>(PixelPtr(p, x, y, sizeof(T), sizeof(T)));
}

template <class T, class Rule>
void ForEachRow(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, Rule rule)
{
    const std::int64_t w = static_cast<std::int64_t>(r.right) - r.left;
    for (std::int64_t y = r.top; y < r.bottom; ++y) {
        T* d = RowOf<T>(dst, y, r.left);
        const T* s = RowOf<T>(src, y, r.left);
        for (std::int64_t x = 0; x < w; ++x)
            d[x] = rule(d[x], s[x]);
    }
}

void CopyRows(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, std::int64_t bytesPerSample)
{
    const std::size_t rowBytes = static_cast<std::size_t>((static_cast<std::int64_t>(r.right) - r.left) * bytesPerSample);
    for (std::int64_t y = r.top; y < r.bottom; ++y)
        std::memmove(PixelPtr(dst, r.left, y, bytesPerSample, bytesPerSample),
                     PixelPtr(src, r.left, y, bytesPerSample, bytesPerSample), rowBytes);
}

void Blend8(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, double alpha)
{
    using U8 = unsigned char;
    if (alpha == 0.0) {
        CopyRows(dst, src, r, 1);
    } else if (alpha == 0.25) {
        ForEachRow<U8>(dst, src, r, [](int d, int s) { return static_cast<U8>(s + ((d - s) >> 2)); });
    } else if (alpha == 0.5) {
        ForEachRow<U8>(dst, src, r, [](int d, int s) { return static_cast<U8>((s + d) >> 1); });
    } else if (alpha == 0.75) {
        ForEachRow<U8>(dst, src, r, [](int d, int s) { return static_cast<U8>(d + ((s - d) >> 2)); });
    } else if (alpha == 1.0 || std::isnan(alpha)) {
        return;
    } else {
        const std::int64_t f = WeightOf(alpha);
        ForEachRow<U8>(dst, src, r, [f](int d, int s) {
            // The product wraps as 32-bit arithmetic would; the low byte is stored.
            const std::int32_t p = Wrap32(f * (s - d));
            return static_cast<U8>(static_cast<std::uint32_t>(d + (p >> 8)));
        });
    }
}

void Blend64(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& r, double alpha)
{
    if (alpha == 0.0) {
        CopyRows(dst, src, r, 8);
    } else if (alpha == 0.25) {
        ForEachRow<double>(dst, src, r, [](double d, double s) { return ((d - s) * 0.25) + s; });
    } else if (alpha == 0.5) {
        ForEachRow<double>(dst, src, r, [](double d, double s) { return (s + d) * 0.5; });
    } else if (alpha == 0.75) {
        ForEachRow<double>(dst, src, r, [](double d, double s) { return ((s - d) * 0.25) + d; });
    } else if (alpha == 1.0 || std::isnan(alpha)) {
        return;
    } else {
        const double f = static_cast<double>(WeightOf(alpha));
        ForEachRow<double>(dst, src, r, [f](double d, double s) { return (((s - d) * f) * 0.00390625) + d; });
    }
}

}  // namespace

void CBxPicBufAPI::TransparentCopy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect, double alpha)
{
    const bool gray8 = IsGray8(dst);
    if (!gray8 && !IsGray64(dst))
        return;
    if (rect.top >= rect.bottom || rect.left >= rect.right)
        return;
    if (gray8)
        Blend8(dst, src, rect, alpha);
    else
        Blend64(dst, src, rect, alpha);
}
