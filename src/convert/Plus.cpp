// Picture addition: acc += addend, element by element (Gray8 saturating,
// Gray64 in double precision).
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "convert/simd/ConvertRows.h"

#include <cstdint>

using namespace bxpicbuf;

namespace {

// Pixel (x, y) of the accumulator receives pixel (x, y) of the addend; each
// picture is walked through its own row step, so either may be a window. A
// vector row loads whole vectors before storing them, which is the plain order
// when both rows are the same; rows that overlap otherwise take the plain
// loop. Two pictures whose rows both lie back to back are one long row.
void AddRows(SBxPicBuf& acc, const SBxPicBuf& addend, std::int64_t bytesPerElement, RowFn simd, RowFn plain)
{
    const std::int64_t rowBytes = bytesPerElement * acc.nWidth;
    if (acc.nStride == rowBytes && addend.nStride == rowBytes) {
        const std::int64_t bytes = rowBytes * acc.nHeight;
        const bool overlap = acc.pData != addend.pData && RowsOverlap(acc.pData, bytes, addend.pData, bytes);
        (overlap ? plain : simd)(acc.pData, addend.pData, static_cast<std::int64_t>(acc.nWidth) * acc.nHeight);
        return;
    }
    for (std::int64_t y = 0; y < acc.nHeight; ++y) {
        unsigned char* a = acc.pData + RowOffset(acc, y, bytesPerElement);
        const unsigned char* b = addend.pData + RowOffset(addend, y, bytesPerElement);
        const bool overlap = a != b && RowsOverlap(a, rowBytes, b, rowBytes);
        (overlap ? plain : simd)(a, b, acc.nWidth);
    }
}

}  // namespace

void CBxPicBufAPI::Plus(SBxPicBuf& acc, SBxPicBuf& addend)
{
    // The addend must be of the accumulator's format and hold an element for
    // every position of the accumulator; anything else is left alone.
    if (addend.nBpc != acc.nBpc || addend.nComp != acc.nComp)
        return;
    if (addend.nWidth < acc.nWidth || addend.nHeight < acc.nHeight)
        return;
    if (acc.nWidth <= 0 || acc.nHeight <= 0 || acc.pData == nullptr || addend.pData == nullptr)
        return;

    const ConvertRowTable& plain = ConvertRowsAt(SimdLevel::kPlain);
    const ConvertRowTable& simd = ConvertRowsActive();
    if (IsGray8(acc))
        AddRows(acc, addend, 1, simd.plusGray8, plain.plusGray8);
    else if (IsGray64(acc))
        AddRows(acc, addend, 8, simd.plusGray64, plain.plusGray64);
}
