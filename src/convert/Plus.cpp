// Picture addition: acc += addend, element by element (Gray8 saturating,
// Gray64 in double precision).
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "convert/Elements.h"

#include <cstdint>

using namespace bxpicbuf;

namespace {

// Pixel (x, y) of the accumulator receives pixel (x, y) of the addend; each
// picture is walked through its own row step, so either may be a window.
template <class AddRow>
void AddRows(SBxPicBuf& acc, const SBxPicBuf& addend, std::int64_t bytesPerElement, AddRow addRow)
{
    for (std::int64_t y = 0; y < acc.nHeight; ++y) {
        unsigned char* a = acc.pData + RowOffset(acc, y, bytesPerElement);
        const unsigned char* b = addend.pData + RowOffset(addend, y, bytesPerElement);
        addRow(a, b, acc.nWidth);
    }
}

// a = min(a + b, 255). Each element is read before it is written, so a and b
// may be the same row.
void AddRowGray8(unsigned char* a, const unsigned char* b, int n)
{
    for (int x = 0; x < n; ++x) {
        const unsigned s = static_cast<unsigned>(a[x]) + b[x];
        a[x] = static_cast<unsigned char>(s >= 255u ? 255u : s);
    }
}

// a = b + a in double precision.
void AddRowGray64(unsigned char* a, const unsigned char* b, int n)
{
    for (int x = 0; x < n; ++x) {
        unsigned char* pa = a + 8 * static_cast<std::int64_t>(x);
        const double sum = LoadElement<double>(b + 8 * static_cast<std::int64_t>(x)) + LoadElement<double>(pa);
        StoreElement(pa, sum);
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

    if (IsGray8(acc))
        AddRows(acc, addend, 1, AddRowGray8);
    else if (IsGray64(acc))
        AddRows(acc, addend, 8, AddRowGray64);
}
