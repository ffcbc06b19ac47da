// RGB (stored B, G, R) to YUV (stored Y, V, U) and back, for Rgb8 and Rgb16.
//
// Every value is computed in double precision in a fixed order and truncated
// toward zero. For any stored components (0..65535) the intermediate values
// stay within about +-150000, so each conversion to int is in range.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "convert/Elements.h"

#include <cstdint>

using namespace bxpicbuf;

namespace {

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

template <class Form>
int Clamp(int v)
{
    return v <= 0 ? 0 : (v >= Form::kMax ? Form::kMax : v);
}

int Truncate(double d) { return static_cast<int>(d); }

// The inverse factors are the double reciprocals of 0.713, 0.564 and 0.587.
constexpr double kFromV = 1.402524544179523;
constexpr double kFromU = 1.773049645390071;
constexpr double kFromG = 1.7035775127768313;

// (B, G, R) -> (Y, V, U)
template <class Form>
void RgbToYuv(const int in[3], int out[3])
{
    const int b = in[0], g = in[1], r = in[2];
    const int y = Clamp<Form>(Truncate(((g * 0.587 + r * 0.299) + b * 0.114) + 0.5));
    out[0] = y;
    out[1] = Clamp<Form>(Truncate(((r - y) * 0.713 + Form::kOffset) + 0.5));
    out[2] = Clamp<Form>(Truncate(((b - y) * 0.564 + Form::kOffset) + 0.5));
}

// (Y, V, U) -> (B, G, R); G is formed from the unclamped R and B.
template <class Form>
void YuvToRgb(const int in[3], int out[3])
{
    const int y = in[0], v = in[1], u = in[2];
    const int r = Truncate(((v - Form::kOffset) * kFromV + y) + 0.5);
    const int b = Truncate(((u - Form::kOffset) * kFromU + y) + 0.5);
    const int g = Truncate(((y - b * 0.114) - r * 0.299) * kFromG + 0.5);
    out[0] = Clamp<Form>(b);
    out[1] = Clamp<Form>(g);
    out[2] = Clamp<Form>(r);
}

// Runs one pixel conversion over every pixel, each picture walked through its
// own row step. A pixel's three inputs are read before its outputs are
// written, so dst and src may be the same picture.
template <class Form, void (*Pixel)(const int*, int*)>
void ConvertRows(SBxPicBuf& dst, const SBxPicBuf& src)
{
    using T = typename Form::T;
    constexpr std::int64_t kE = sizeof(T);
    for (std::int64_t y = 0; y < dst.nHeight; ++y) {
        unsigned char* d = dst.pData + RowOffset(dst, y, kE);
        const unsigned char* s = src.pData + RowOffset(src, y, kE);
        for (int x = 0; x < dst.nWidth; ++x, d += 3 * kE, s += 3 * kE) {
            const int in[3] = {LoadElement<T>(s), LoadElement<T>(s + kE), LoadElement<T>(s + 2 * kE)};
            int out[3];
            Pixel(in, out);
            for (int c = 0; c < 3; ++c)
                StoreElement(d + c * kE, static_cast<T>(out[c]));
        }
    }
}

// Both pictures need a block, three components, one depth, one size; the
// depth must be 8 (bytes) or 9..16 (16-bit words).
bool Admitted(const SBxPicBuf& dst, const SBxPicBuf& src)
{
    if (dst.pData == nullptr || src.pData == nullptr)
        return false;
    if (dst.nComp != 3 || src.nComp != 3 || dst.nBpc != src.nBpc)
        return false;
    if (dst.nWidth != src.nWidth || dst.nHeight != src.nHeight)
        return false;
    return dst.nBpc == 8 || IsWordDepth(dst.nBpc);
}

template <void (*ByteFn)(const int*, int*), void (*WordFn)(const int*, int*)>
char Convert(SBxPicBuf& dst, SBxPicBuf& src)
{
    if (!Admitted(dst, src))
        return 1;
    if (dst.nBpc == 8)
        ConvertRows<ByteForm, ByteFn>(dst, src);
    else
        ConvertRows<WordForm, WordFn>(dst, src);
    return 0;
}

}  // namespace

char CBxPicBufAPI::ConvertRGBtoYUV(SBxPicBuf& dst, SBxPicBuf& src)
{
    return Convert<RgbToYuv<ByteForm>, RgbToYuv<WordForm>>(dst, src);
}

char CBxPicBufAPI::ConvertYUVtoRGB(SBxPicBuf& dst, SBxPicBuf& src)
{
    return Convert<YuvToRgb<ByteForm>, YuvToRgb<WordForm>>(dst, src);
}
