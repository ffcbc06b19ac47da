// Picture records and their storage: Init, ReinitHeap, DoneHeap, SubPic.
#include "BxPicBufAPI.h"
#include "Numeric.h"
#include "PicFormat.h"
#include "buffer/FreshPages.h"
#include "buffer/ProcessHeap.h"

#include <climits>
#include <cstdint>
#include <limits>

using namespace bxpicbuf;

void CBxPicBufAPI::Init(SBxPicBuf& pic)
{
    pic.pData = nullptr;
    pic.nSize = 0;
    pic.nStride = 0;
    pic.nWidth = 0;
    pic.nHeight = 0;
    pic.nComp = 0;
    pic.nBpc = 0;
}

namespace {

// a * b when it fits in 64 bits; a and b lie within +-2^60 here, so their
// magnitudes are defined.
bool MulFits(std::int64_t a, std::int64_t b, std::int64_t& out)
{
    const std::int64_t ma = a < 0 ? -a : a;
    const std::int64_t mb = b < 0 ? -b : b;
    if (ma != 0 && mb > std::numeric_limits<std::int64_t>::max() / ma)
        return false;
    out = a * b;
    return true;
}


// Whether the rows of a record lie inside its block: each row's pixels fit
// in one stride and nStride * nHeight bytes fit in nSize, in 64 bits. A
// record whose rows hold no pixels needs no bytes. A sub-picture passes,
// having fewer rows than its parent under the parent's stride and size.
bool RowsFitBlock(const SBxPicBuf& p)
{
    if (p.nSize < 0)
        return false;
    if (p.nWidth <= 0 || p.nHeight <= 0 || p.nComp <= 0 || p.nBpc == 0)
        return true;
    std::int64_t rowBytes = 0;
    // bytes per component * width stays below 2^60; the product with the
    // component count is checked.
    if (!MulFits(BytesPerComponent(p.nBpc) * p.nWidth, p.nComp, rowBytes))
        return false;
    return rowBytes <= p.nStride && static_cast<std::int64_t>(p.nStride) * p.nHeight <= p.nSize;
}

}  // namespace

void CBxPicBufAPI::ReinitHeap(SBxPicBuf& pic, const SBxPicBuf& model)
{
    // A model whose rows reach past its own block (the counts of a refused
    // request, or a record filled in by hand) would hand out such a record:
    // the picture gets the model's counts with no block and no size, as a
    // refused dimension request leaves it.
    if (!RowsFitBlock(model)) {
        if (pic.pData != nullptr)
            HeapFreeBlock(pic.pData);
        pic.pData = nullptr;
        pic.nSize = 0;
    } else if (pic.nSize != model.nSize) {
        if (pic.pData != nullptr)
            HeapFreeBlock(pic.pData);
        pic.pData = static_cast<unsigned char*>(HeapAllocBlock(static_cast<std::size_t>(model.nSize)));
        pic.nSize = model.nSize;
        if (pic.pData != nullptr)
            AdviseHugePages(pic.pData, static_cast<std::size_t>(model.nSize));
    }
    pic.nStride = model.nStride;
    pic.nWidth = model.nWidth;
    pic.nHeight = model.nHeight;
    pic.nComp = model.nComp;
    pic.nBpc = model.nBpc;
}

void CBxPicBufAPI::ReinitHeap(SBxPicBuf& pic, int nWidth, int nHeight, int nComp, int nBpc)
{
    if (pic.pData != nullptr)
        HeapFreeBlock(pic.pData);
    pic.nWidth = nWidth;
    pic.nHeight = nHeight;
    pic.nBpc = static_cast<unsigned int>(nBpc);
    pic.nComp = nComp;

    // The counts are the 32-bit values of stride = ((bits + 7) / 8) * width *
    // components and size = stride * height, wrapped as two's complement
    // arithmetic wraps (unsigned arithmetic: defined). A request whose true
    // stride or size is negative or beyond 32 bits gets no block rather than
    // one smaller than the record claims, and size 0, so that no later call
    // takes the wrapped size for a block (a wrapped size can be positive).
    const std::int64_t bytesPerComp = (static_cast<std::int64_t>(nBpc) + 7) / 8;
    const std::uint64_t wrappedStride = static_cast<std::uint64_t>(bytesPerComp) *
                                        static_cast<std::uint64_t>(static_cast<std::int64_t>(nWidth)) *
                                        static_cast<std::uint64_t>(static_cast<std::int64_t>(nComp));
    const std::uint64_t wrappedSize = wrappedStride * static_cast<std::uint64_t>(static_cast<std::int64_t>(nHeight));
    pic.nStride = Wrap32(wrappedStride);
    pic.nSize = Wrap32(wrappedSize);

    std::int64_t stride = 0, size = 0;
    // |bytesPerComp * nWidth| <= (2^28 + 1) * 2^31 cannot overflow; the
    // stride is checked against 32 bits before it is multiplied again.
    const bool fits = MulFits(bytesPerComp * nWidth, nComp, stride) && stride >= INT_MIN && stride <= INT_MAX &&
                      MulFits(stride, nHeight, size) && size >= 0 && size <= INT_MAX;
    if (!fits)
        pic.nSize = 0;
    pic.pData = fits ? static_cast<unsigned char*>(HeapAllocBlock(static_cast<std::size_t>(size))) : nullptr;
    if (pic.pData != nullptr)
        AdviseHugePages(pic.pData, static_cast<std::size_t>(size));
}

void CBxPicBufAPI::DoneHeap(SBxPicBuf& pic)
{
    if (pic.pData == nullptr)
        return;
    HeapFreeBlock(pic.pData);
    Init(pic);
}

void CBxPicBufAPI::SubPic(SBxPicBuf& sub, const SBxPicBuf& parent, const CBxRect<int>& rect)
{
    const std::int64_t rowOffset = static_cast<std::int64_t>(rect.top) * parent.nStride;
    std::int64_t offset;
    if (IsGray8(parent))
        offset = rowOffset + rect.left;
    else if (IsRgb8(parent))
        offset = rowOffset + 3 * static_cast<std::int64_t>(rect.left);
    else if (IsGray64(parent))
        offset = 8 * (rowOffset / 8 + rect.left);
    else
        return;

    sub.pData = parent.pData + offset;
    sub.nSize = parent.nSize;
    sub.nStride = parent.nStride;
    sub.nWidth = Wrap32(static_cast<std::int64_t>(rect.right) - rect.left);
    sub.nHeight = Wrap32(static_cast<std::int64_t>(rect.bottom) - rect.top);
    sub.nComp = parent.nComp;
    sub.nBpc = parent.nBpc;
}
