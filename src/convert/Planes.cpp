// One component plane moved between a multi-component picture and a
// one-component picture: ExtractComponent and InsertComponent.
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "Elements.h"
#include "convert/simd/ConvertRows.h"

#include <cstdint>

using namespace bxpicbuf;

namespace {

// The checks both directions share, in this order: the one-component side
// has one component, the index names a component of the other side, and both
// have the same height, width and a depth of 8, 16 or 32 bits.
bool Admitted(const SBxPicBuf& multi, unsigned int nIndex, const SBxPicBuf& single)
{
    if (single.nComp != 1)
        return false;
    if (static_cast<std::int64_t>(nIndex) >= multi.nComp)
        return false;
    if (multi.nHeight != single.nHeight || multi.nWidth != single.nWidth || multi.nBpc != single.nBpc)
        return false;
    if (multi.nBpc != 8 && multi.nBpc != 16 && multi.nBpc != 32)
        return false;
    // A record without a block has nothing to read or write.
    const bool hasPixels = multi.nWidth > 0 && multi.nHeight > 0;
    return !hasPixels || (multi.pData != nullptr && single.pData != nullptr);
}

// Element k of pixel (x, y) of the multi-component side lies k elements after
// the pixel's first; rows are counted in whole components (PixelPtr).
template <class T, bool kExtract> void MovePlane(SBxPicBuf& multi, unsigned int nIndex, SBxPicBuf& single)
{
    constexpr std::int64_t kE = sizeof(T);
    const std::int64_t pixelStep = multi.nComp * kE;
    for (std::int64_t y = 0; y < multi.nHeight; ++y) {
        unsigned char* m = PixelPtr(multi, 0, y, pixelStep, kE) + static_cast<std::ptrdiff_t>(nIndex) * kE;
        unsigned char* s = PixelPtr(single, 0, y, kE, kE);
        for (std::int64_t x = 0; x < multi.nWidth; ++x) {
            if (kExtract)
                StoreElement(s + x * kE, LoadElement<T>(m + x * pixelStep));
            else
                StoreElement(m + x * pixelStep, LoadElement<T>(s + x * kE));
        }
    }
}

// Three-byte pixels row by row through the rows of the level in use; a row whose
// bytes overlap those of the other picture's row takes the plain loop. Two
// pictures whose rows both lie back to back are one long row.
template <bool kExtract> void MoveRgb8Plane(SBxPicBuf& multi, unsigned int nIndex, SBxPicBuf& single)
{
    const RowFnWith simd = kExtract ? ConvertRowsActive().extractRgb8 : ConvertRowsActive().insertRgb8;
    const ConvertRowTable& plainRows = ConvertRowsAt(SimdLevel::kPlain);
    const RowFnWith plain = kExtract ? plainRows.extractRgb8 : plainRows.insertRgb8;
    std::int64_t width = multi.nWidth;
    std::int64_t height = multi.nHeight;
    if (width <= 0)
        return;
    if (multi.nStride == 3 * width && single.nStride == width) {
        width *= height;
        height = 1;
    }
    for (std::int64_t y = 0; y < height; ++y) {
        unsigned char* m = PixelPtr(multi, 0, y, 3, 1);
        unsigned char* s = PixelPtr(single, 0, y, 1, 1);
        const RowFnWith row = RowsOverlap(m, 3 * width, s, width) ? plain : simd;
        if (kExtract)
            row(s, m, width, nIndex);
        else
            row(m, s, width, nIndex);
    }
}

template <bool kExtract> char Move(SBxPicBuf& multi, unsigned int nIndex, SBxPicBuf& single)
{
    if (!Admitted(multi, nIndex, single))
        return 1;
    if (multi.nBpc == 8 && multi.nComp == 3)
        MoveRgb8Plane<kExtract>(multi, nIndex, single);
    else if (multi.nBpc == 8)
        MovePlane<std::uint8_t, kExtract>(multi, nIndex, single);
    else if (multi.nBpc == 16)
        MovePlane<std::uint16_t, kExtract>(multi, nIndex, single);
    else
        MovePlane<std::uint32_t, kExtract>(multi, nIndex, single);
    return 0;
}

}  // namespace

char CBxPicBufAPI::ExtractComponent(SBxPicBuf& dst, unsigned int nComp, SBxPicBuf& src)
{
    return Move<true>(src, nComp, dst);
}

char CBxPicBufAPI::InsertComponent(SBxPicBuf& dst, unsigned int nComp, SBxPicBuf& src)
{
    return Move<false>(dst, nComp, src);
}
