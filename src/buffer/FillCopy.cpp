// Byte fills and copies: whole blocks, rectangles, frames, blocks between two
// positions and moves within one picture. Every row is one bulk fill or one
// overlap-safe block move (buffer/RowMoves.h picks how).
#include "BxPicBufAPI.h"
#include "PicFormat.h"
#include "buffer/PixelLayout.h"
#include "buffer/RowMoves.h"

#include <cstdint>
#include <cstring>

using namespace bxpicbuf;

namespace bxpicbuf {

RowWriter::RowWriter(std::int64_t totalBytes) noexcept
    : level_(RowMovesActive()), streaming_(totalBytes >= kStreamingBytes)
{}

RowWriter::~RowWriter()
{
    if (streaming_)
        level_.endStreaming();
}

void RowWriter::Fill(unsigned char* d, unsigned char value, std::size_t n) const
{
    if (streaming_)
        level_.fillStreaming(d, value, n);
    else
        std::memset(d, value, n);
}

void RowWriter::Move(unsigned char* d, const unsigned char* s, std::size_t n) const
{
    const std::uintptr_t dAddr = reinterpret_cast<std::uintptr_t>(d);
    const std::uintptr_t sAddr = reinterpret_cast<std::uintptr_t>(s);
    const bool disjoint = dAddr >= sAddr + n || sAddr >= dAddr + n;
    if (!disjoint) {
        std::memmove(d, s, n);
        return;
    }
    const std::uintptr_t ahead = (dAddr - sAddr) & 4095u;
    if (ahead != 0 && ahead < 256 && n >= 256)
        level_.copyBackward(d, s, n);
    else if (streaming_)
        level_.copyStreaming(d, s, n);
    else
        std::memcpy(d, s, n);
}

// Moves a w x h block of pixels from (sx, sy) of src to (dx, dy) of dst, rows
// from the first to the last, each row one overlap-safe move.
void MoveRowsDown(SBxPicBuf& dst, const SBxPicBuf& src, const PixelLayout& px, std::int64_t dx, std::int64_t dy,
                  std::int64_t sx, std::int64_t sy, std::int64_t w, std::int64_t h)
{
    const std::int64_t rowBytes = w * px.bytesPerPixel;
    const RowWriter rows(rowBytes * h);
    for (std::int64_t k = 0; k < h; ++k)
        rows.Move(px.At(dst, dx, dy + k), px.At(src, sx, sy + k), static_cast<std::size_t>(rowBytes));
}

}  // namespace bxpicbuf

namespace {

// Sets nSize bytes from pData. A record without a block has nothing to fill.
void FillBlock(SBxPicBuf& pic, unsigned char value)
{
    if (pic.pData != nullptr && pic.nSize > 0)
        RowWriter(pic.nSize).Fill(pic.pData, value, static_cast<std::size_t>(pic.nSize));
}

// The rectangle as a block: false when it is empty.
bool BlockOf(const CBxRect<int>& r, std::int64_t& w, std::int64_t& h)
{
    w = static_cast<std::int64_t>(r.right) - r.left;
    h = static_cast<std::int64_t>(r.bottom) - r.top;
    return w > 0 && h > 0;
}

// Copies one band of the frame to the same place in dst.
void CopyBand(SBxPicBuf& dst, const SBxPicBuf& src, const PixelLayout& px, const CBxRect<int>& band)
{
    std::int64_t w, h;
    if (BlockOf(band, w, h))
        MoveRowsDown(dst, src, px, band.left, band.top, band.left, band.top, w, h);
}

}  // namespace

void CBxPicBufAPI::Zero(SBxPicBuf& pic) { FillBlock(pic, 0); }

void CBxPicBufAPI::SetConst(SBxPicBuf& pic, unsigned char value) { FillBlock(pic, value); }

void CBxPicBufAPI::Zero(SBxPicBuf& pic, const CBxRect<int>& rect) { SetConst(pic, rect, 0); }

void CBxPicBufAPI::SetConst(SBxPicBuf& pic, const CBxRect<int>& rect, unsigned char value)
{
    PixelLayout px;
    if (!FillLayout(pic, px))
        return;
    std::int64_t w, h;
    if (!BlockOf(rect, w, h))
        return;
    const std::int64_t rowBytes = w * px.bytesPerPixel;
    const RowWriter rows(rowBytes * h);
    for (std::int64_t y = rect.top; y < rect.bottom; ++y)
        rows.Fill(px.At(pic, rect.left, y), value, static_cast<std::size_t>(rowBytes));
}

void CBxPicBufAPI::Copy(SBxPicBuf& dst, const SBxPicBuf& src)
{
    const int n = dst.nSize < src.nSize ? dst.nSize : src.nSize;
    if (n > 0 && dst.pData != nullptr && src.pData != nullptr)
        RowWriter(n).Move(dst.pData, src.pData, static_cast<std::size_t>(n));
}

void CBxPicBufAPI::Copy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& rect)
{
    PixelLayout px;
    if (!CopyLayout(dst, px) || !SameFormat(dst, src))
        return;
    std::int64_t w, h;
    if (BlockOf(rect, w, h))
        MoveRowsDown(dst, src, px, 0, 0, rect.left, rect.top, w, h);
}

void CBxPicBufAPI::Copy(SBxPicBuf& dst, const SBxPicBuf& src, const CBxRect<int>& outer, const CBxRect<int>& inner)
{
    PixelLayout px;
    if (!CopyLayout(dst, px) || !SameFormat(dst, src))
        return;
    // Top, bottom, left, right: the same four bands as the frame form of Transform.
    CopyBand(dst, src, px, CBxRect<int>(outer.left, outer.top, outer.right, inner.top));
    CopyBand(dst, src, px, CBxRect<int>(outer.left, inner.bottom, outer.right, outer.bottom));
    CopyBand(dst, src, px, CBxRect<int>(outer.left, inner.top, inner.left, inner.bottom));
    CopyBand(dst, src, px, CBxRect<int>(inner.right, inner.top, outer.right, inner.bottom));
}

void CBxPicBufAPI::CopyRect(SBxPicBuf& dst, SBxPicBuf& src, const CBxPoint<int>& ptDst, const CBxPoint<int>& ptSrc,
                            const CBxSize<int>& size)
{
    PixelLayout px;
    if (!CopyLayout(dst, px) || !SameFormat(dst, src))
        return;
    if (size.cy <= 0 || size.cx <= 0)
        return;
    MoveRowsDown(dst, src, px, ptDst.x, ptDst.y, ptSrc.x, ptSrc.y, size.cx, size.cy);
}

void CBxPicBufAPI::Copy(SBxPicBuf& pic, const CBxPoint<int>& ptDst, const CBxPoint<int>& ptSrc,
                        const CBxSize<int>& size)
{
    PixelLayout px;
    if (IsGray8(pic))
        px = {1, 1};
    else if (IsGray64(pic))
        px = {8, 8};
    else
        return;
    if (ptDst.x == ptSrc.x && ptDst.y == ptSrc.y)
        return;
    if (size.cx <= 0 || size.cy <= 0)
        return;
    if (ptDst.y <= ptSrc.y) {
        // Moving up or within the same rows: each row's source is read before
        // any earlier row's move can reach it.
        MoveRowsDown(pic, pic, px, ptDst.x, ptDst.y, ptSrc.x, ptSrc.y, size.cx, size.cy);
        return;
    }
    // Moving down: the last row first, so that no source row is overwritten
    // before it is moved.
    const std::int64_t rowBytes = static_cast<std::int64_t>(size.cx) * px.bytesPerPixel;
    const RowWriter rows(rowBytes * size.cy);
    for (std::int64_t i = size.cy - 1; i >= 0; --i)
        rows.Move(px.At(pic, ptDst.x, ptDst.y + i), px.At(pic, ptSrc.x, ptSrc.y + i),
                  static_cast<std::size_t>(rowBytes));
}
