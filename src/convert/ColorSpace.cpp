// RGB (stored B, G, R) to YUV (stored Y, V, U) and back, for Rgb8 and Rgb16.
// The pixel arithmetic is in PlainRows.h; the rows run through the fastest
// row loop of this processor, which gives the same bytes.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "convert/simd/ConvertRows.h"

#include <cstdint>

using namespace bxpicbuf;

namespace {

// Runs a row loop over every row, each picture walked through its own row
// step. A vector row reads whole blocks before writing them, which is the
// plain order when dst and src are the same row; rows that overlap
// otherwise take the plain loop.
void ConvertRowsOf(SBxPicBuf& dst, const SBxPicBuf& src, std::int64_t bytesPerComponent, RowFn simd, RowFn plain)
{
    const std::int64_t rowBytes = 3 * bytesPerComponent * dst.nWidth;
    for (std::int64_t y = 0; y < dst.nHeight; ++y) {
        unsigned char* d = dst.pData + RowOffset(dst, y, bytesPerComponent);
        const unsigned char* s = src.pData + RowOffset(src, y, bytesPerComponent);
        const bool overlap = d != s && RowsOverlap(d, rowBytes, s, rowBytes);
        (overlap ? plain : simd)(d, s, dst.nWidth);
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

char Convert(SBxPicBuf& dst, SBxPicBuf& src, RowFn ConvertRowTable::*bytes, RowFn ConvertRowTable::*words)
{
    if (!Admitted(dst, src))
        return 1;
    const ConvertRowTable& plain = ConvertRowsAt(SimdLevel::kPlain);
    const ConvertRowTable& simd = ConvertRowsActive();
    if (dst.nBpc == 8)
        ConvertRowsOf(dst, src, 1, simd.*bytes, plain.*bytes);
    else
        ConvertRowsOf(dst, src, 2, simd.*words, plain.*words);
    return 0;
}

}  // namespace

char CBxPicBufAPI::ConvertRGBtoYUV(SBxPicBuf& dst, SBxPicBuf& src)
{
    return Convert(dst, src, &ConvertRowTable::rgbToYuvBytes, &ConvertRowTable::rgbToYuvWords);
}

char CBxPicBufAPI::ConvertYUVtoRGB(SBxPicBuf& dst, SBxPicBuf& src)
{
    return Convert(dst, src, &ConvertRowTable::yuvToRgbBytes, &ConvertRowTable::yuvToRgbWords);
}
