// The plain row loops of the conversions: the definition of every result.
// The fast rows in simd/ reproduce them byte for byte and run them on the
// pixels left over at the end of a row.
//
// Everything here has internal linkage, so that each file that includes it,
// whatever instruction set it is compiled for, keeps its own copy.
#ifndef BXPICBUF_CONVERT_PLAINROWS_H
#define BXPICBUF_CONVERT_PLAINROWS_H

#include "Elements.h"

#include <cstdint>

namespace bxpicbuf {
namespace {

// ---- Colour space: RGB (stored B, G, R) <-> YUV (stored Y, V, U) ----
//
// Every value is computed in double precision in a fixed order and truncated
// toward zero. For any stored components (0..65535) the intermediate values
// stay within about +-150000, so each conversion to int is in range.

// Component type, largest value and colour-difference offset of one form.
struct ByteForm
{
    using T = std::uint8_t;
    static constexpr int kMax = 255;
    static constexpr int kOffset = 128;
};

struct WordForm
{
    using T = std::uint16_t;
    static constexpr int kMax = 65535;
    static constexpr int kOffset = 32768;
};

template <class Form> inline int Clamp(int v) { return v <= 0 ? 0 : (v >= Form::kMax ? Form::kMax : v); }

inline int Truncate(double d) { return static_cast<int>(d); }

// The inverse factors are the double reciprocals of 0.713, 0.564 and 0.587.
constexpr double kFromV = 1.402524544179523;
constexpr double kFromU = 1.773049645390071;
constexpr double kFromG = 1.7035775127768313;

// (B, G, R) -> (Y, V, U)
template <class Form> inline void RgbToYuv(const int in[3], int out[3])
{
    const int b = in[0], g = in[1], r = in[2];
    const int y = Clamp<Form>(Truncate(((g * 0.587 + r * 0.299) + b * 0.114) + 0.5));
    out[0] = y;
    out[1] = Clamp<Form>(Truncate(((r - y) * 0.713 + Form::kOffset) + 0.5));
    out[2] = Clamp<Form>(Truncate(((b - y) * 0.564 + Form::kOffset) + 0.5));
}

// (Y, V, U) -> (B, G, R); G is formed from the unclamped R and B.
template <class Form> inline void YuvToRgb(const int in[3], int out[3])
{
    const int y = in[0], v = in[1], u = in[2];
    const int r = Truncate(((v - Form::kOffset) * kFromV + y) + 0.5);
    const int b = Truncate(((u - Form::kOffset) * kFromU + y) + 0.5);
    const int g = Truncate(((y - b * 0.114) - r * 0.299) * kFromG + 0.5);
    out[0] = Clamp<Form>(b);
    out[1] = Clamp<Form>(g);
    out[2] = Clamp<Form>(r);
}

// n pixels of one row. A pixel's three inputs are read before its outputs
// are written, so d and s may be the same row.
template <class Form, void (*Pixel)(const int*, int*)>
inline void ColorRowPlain(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    using T = typename Form::T;
    constexpr std::int64_t kE = sizeof(T);
    for (std::int64_t x = 0; x < n; ++x, d += 3 * kE, s += 3 * kE) {
        const int in[3] = {LoadElement<T>(s), LoadElement<T>(s + kE), LoadElement<T>(s + 2 * kE)};
        int out[3];
        Pixel(in, out);
        for (int c = 0; c < 3; ++c)
            StoreElement(d + c * kE, static_cast<T>(out[c]));
    }
}

inline void RgbToYuvBytesPlain(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColorRowPlain<ByteForm, RgbToYuv<ByteForm>>(d, s, n);
}
inline void YuvToRgbBytesPlain(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColorRowPlain<ByteForm, YuvToRgb<ByteForm>>(d, s, n);
}
inline void RgbToYuvWordsPlain(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColorRowPlain<WordForm, RgbToYuv<WordForm>>(d, s, n);
}
inline void YuvToRgbWordsPlain(unsigned char* d, const unsigned char* s, std::int64_t n)
{
    ColorRowPlain<WordForm, YuvToRgb<WordForm>>(d, s, n);
}

// ---- Addition ----

// a = min(a + b, 255). Each element is read before it is written, so a and b
// may be the same row.
inline void PlusGray8Plain(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    for (std::int64_t x = 0; x < n; ++x) {
        const unsigned s = static_cast<unsigned>(a[x]) + b[x];
        a[x] = static_cast<unsigned char>(s >= 255u ? 255u : s);
    }
}

// a = b + a in double precision.
inline void PlusGray64Plain(unsigned char* a, const unsigned char* b, std::int64_t n)
{
    for (std::int64_t x = 0; x < n; ++x) {
        unsigned char* pa = a + 8 * x;
        const double sum = LoadElement<double>(b + 8 * x) + LoadElement<double>(pa);
        StoreElement(pa, sum);
    }
}

// ---- Component planes of three-byte pixels ----

// dst[x] = byte k of pixel x of src.
inline void ExtractRgb8Plain(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k)
{
    for (std::int64_t x = 0; x < n; ++x)
        dst[x] = src[3 * x + k];
}

// byte k of pixel x of dst = src[x].
inline void InsertRgb8Plain(unsigned char* dst, const unsigned char* src, std::int64_t n, unsigned k)
{
    for (std::int64_t x = 0; x < n; ++x)
        dst[3 * x + k] = src[x];
}

// ---- Depth and component count ----

// The mean of each pixel's components, the remainder dropped. The sum is held
// wide enough for any component count.
template <class T>
inline void AverageIntegersPlain(unsigned char* out, const unsigned char* in, std::int64_t pixels, std::int64_t comps)
{
    const std::uint64_t divisor = static_cast<std::uint64_t>(comps);
    for (std::int64_t i = 0; i < pixels; ++i) {
        std::uint64_t sum = 0;
        for (std::int64_t c = 0; c < comps; ++c, in += sizeof(T))
            sum += LoadElement<T>(in);
        StoreElement(out, static_cast<T>(sum / divisor));
        out += sizeof(T);
    }
}

template <class T>
inline void RepeatValuesPlain(unsigned char* out, const unsigned char* in, std::int64_t pixels, std::int64_t copies)
{
    for (std::int64_t i = 0; i < pixels; ++i, in += sizeof(T)) {
        const T v = LoadElement<T>(in);
        for (std::int64_t c = 0; c < copies; ++c, out += sizeof(T))
            StoreElement(out, v);
    }
}

inline void AverageRgb8Plain(unsigned char* out, const unsigned char* in, std::int64_t pixels)
{
    AverageIntegersPlain<std::uint8_t>(out, in, pixels, 3);
}

inline void RepeatGray8ToRgb8Plain(unsigned char* out, const unsigned char* in, std::int64_t pixels)
{
    RepeatValuesPlain<std::uint8_t>(out, in, pixels, 3);
}

// Bytes to words of `to` bits: b << (to - 8), the low bits zero.
inline void BytesToWordsPlain(unsigned char* out, const unsigned char* in, std::int64_t values, unsigned shift)
{
    for (std::int64_t i = 0; i < values; ++i, out += 2)
        StoreElement(out, static_cast<std::uint16_t>(static_cast<unsigned>(in[i]) << shift));
}

}  // namespace
}  // namespace bxpicbuf

#endif  // BXPICBUF_CONVERT_PLAINROWS_H
