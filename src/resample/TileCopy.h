// A copy of the source pixels that one tile of a Gray8 resampling kernel
// (fixed point or double precision) reads, for sources whose rows lie a
// multiple of kTileCopyStride bytes apart.
//
// The rows of such a source share a handful of first-level cache sets (one
// set per 64-byte column when the rows lie 4096 bytes apart, whatever the
// cache's size), and a turned tile reads tens of source rows within one such
// column: they evict each other before the next destination row comes back
// to them, and every read goes to the second-level cache or further. Copied
// into a box whose rows lie a few lines apart, the same pixels spread over
// all the sets and stay in the first-level cache for the whole tile.
//
// The copy holds the very bytes of the source, so a span moved onto it
// (Rebase) samples the same values: its positions are moved by whole pixels,
// which leaves every fraction as it was.
//
// The copy lives on the caller's stack, the largest part of any call's
// stack use. Hosts with small stacks can shrink it or leave it out when
// building (BXPICBUF_TILE_COPY_BYTES) and leave it out at run time
// (BXPICBUF_STACK=small): a box that does not fit, and every box without a
// copy, is read directly from the source, which changes the speed and never
// the bytes. The kernels keep the copy in a frame of its own that only runs
// when the call copies (BXPICBUF_OWN_FRAME), so a call that does not copy
// never reserves the copy's stack.
#ifndef BXPICBUF_RESAMPLE_TILECOPY_H
#define BXPICBUF_RESAMPLE_TILECOPY_H

#include "BxPicBufAPI.h"
#include "resample/ResampleRows.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The bytes of the tile copy, set by the build (BXPICBUF_TILE_COPY_BYTES in
// cmake/BxPicBufBuild.cmake, 0 or 4096 up to 1 MiB); 0 builds the kernels
// without one.
#ifndef BXPICBUF_TILE_COPY_BYTES
#define BXPICBUF_TILE_COPY_BYTES 40960
#endif
static_assert(BXPICBUF_TILE_COPY_BYTES == 0 ||
                  (BXPICBUF_TILE_COPY_BYTES >= 4096 && BXPICBUF_TILE_COPY_BYTES <= 1048576),
              "BXPICBUF_TILE_COPY_BYTES: 0, or 4096 to 1048576");

// A function that must keep a frame of its own: the kernels' loops with a
// tile copy in them, so that the 40 KB lie on the stack only while such a
// loop runs, never in the frame of a caller that may pick the other loop.
#define BXPICBUF_OWN_FRAME __attribute__((noinline))

namespace bxpicbuf {

// Gray8 sources whose row stride is a multiple of kTileCopyStride bytes are
// copied tile by tile: for the bicubic kernels and the double bilinear one
// at any size, for the others from kTileCopySourceBytes on. On turned
// pictures the copy saves time for every Gray8 kernel once the source
// outgrows the caches; on smaller sources only for those copied at any
// size, while the nearest kernels and fixed-point bilinear are faster with
// direct reads there. With rows 1024 bytes apart, or not on a power of two,
// the copy costs more than it saves. (The measurements: docs/performance.md,
// "Tile copies".)
constexpr std::ptrdiff_t kTileCopyStride = 2048;
constexpr std::int64_t kTileCopySourceBytes = 8 * 1024 * 1024;

// Whether a kernel reads through copies: by the rule above, or, for tests
// and measurements, for every Gray8 source or none.
enum class TileCopyUse
{
    kByStride,
    kAlways,
    kNever
};
void OverrideTileCopy(TileCopyUse use);

// True when a kernel with pixels of bytesPerPixel bytes and taps taps per
// row and column, in fixed point or in double precision, reads this source
// through tile copies by the rule (or the override).
bool CopiesTiles(const SBxPicBuf& src, int bytesPerPixel, int taps, bool fixedPoint);

// What a kernel does: CopiesTiles, in a build with a copy, unless the host
// asked for small stack frames (core/StackUse.h). False runs the kernel's
// loop without a copy, whose frame holds none.
bool ReadsThroughCopies(const SBxPicBuf& src, int bytesPerPixel, int taps, bool fixedPoint);

// The most bytes that a copy holds: the build's TileCopy::kBytes, or less
// for tests (OverrideTileCopyBytes: copies of at most `bytes` bytes, 0
// restores the build's). Boxes beyond it are read directly.
std::int64_t TileCopyBytes();
void OverrideTileCopyBytes(std::int64_t bytes);

// Bands of fewer rows than this read their source directly: their boxes hold
// several times their pixels, and calls on bands of 16 destination rows, as
// a host that cuts the picture into bands makes, were slower with copies
// than with direct reads (docs/performance.md, "Tile copies"). Under
// TileCopyUse::kAlways every band is copied.
constexpr int kTileCopyLeastRows = 32;
int TileCopyLeastRows();

// The copied tile's columns for a copy of kTileCopyDefaultBytes. With 64
// rows, the box of a turned tile (about twice its pixels: 198 x 151 bytes at
// 30 degrees, 181 x 181 at 45) fits the copy, and 192 columns were faster
// than 128 (docs/performance.md, "Tile copies"). A smaller copy gets
// proportionally fewer columns (TileForCopies), so that the boxes of most
// tiles still fit it.
constexpr int kCopiedTileColumns = 192;
constexpr std::int64_t kTileCopyDefaultBytes = 40 * 1024;

// Lives on the stack of the kernel's call: 40 KB unless the build says
// otherwise.
class TileCopy
{
public:
    static constexpr std::int64_t kBytes = BXPICBUF_TILE_COPY_BYTES;
    // What a vector row may read past the last tap of a tap row (the rest
    // of a whole 4-byte word).
    static constexpr std::int64_t kReadSlack = 3;

    // Copies bytes xFrom..xTo-1 of rows yFrom..yTo of the source at src,
    // whose rows lie stride bytes apart and whose last pixel ends reach
    // bytes after src (reach < 0: nothing), when they lie inside it and fit;
    // otherwise the copy stays empty. Returns true when it holds them.
    bool Fill(const unsigned char* src, std::ptrdiff_t stride, std::int64_t reach, std::int64_t xFrom, std::int64_t xTo,
              std::int64_t yFrom, std::int64_t yTo)
    {
        rows_ = 0;
        const std::int64_t width = xTo - xFrom;
        const std::int64_t n = yTo - yFrom + 1;
        const std::int64_t pitch = (width + kPitchBytes - 1) / kPitchBytes * kPitchBytes;
        if (reach < 0 || xFrom < 0 || yFrom < 0 || width <= 0 || n <= 0 || yTo * stride + xTo > reach ||
            n * pitch > limit_)
            return false;
        const unsigned char* from = src + yFrom * stride + xFrom;
        for (std::int64_t r = 0; r < n; ++r)
            std::memcpy(bytes_ + r * pitch, from + r * stride, static_cast<std::size_t>(width));
        rows_ = n;
        from_ = reinterpret_cast<std::uintptr_t>(from);
        stride_ = stride;
        width_ = width;
        pitch_ = pitch;
        x0_ = xFrom;
        y0_ = yFrom;
        reach_ = (n - 1) * pitch + width;
        return true;
    }

    bool Holds() const { return rows_ > 0; }

    // The next tile's box, asked for a little at a time while this tile is
    // sampled: the rows of this box moved by dx bytes and dy rows (the
    // step of one tile), `pieces` parts of it, one part per AskAhead. Only
    // addresses are formed (as numbers) and given to the prefetch, which
    // never faults; a box that lies elsewhere makes the hint useless.
    void PlanAhead(std::int64_t dx, std::int64_t dy, int pieces)
    {
        // In unsigned arithmetic, which wraps: a far step only spoils the hint.
        aheadBase_ = from_ + static_cast<std::uintptr_t>(dy) * static_cast<std::uintptr_t>(stride_) +
                     static_cast<std::uintptr_t>(dx);
        aheadRow_ = 0;
        aheadPerPiece_ = pieces > 0 ? (rows_ + pieces - 1) / pieces : rows_;
    }
    void AskAhead()
    {
        const std::int64_t end = aheadRow_ + aheadPerPiece_ < rows_ ? aheadRow_ + aheadPerPiece_ : rows_;
        for (; aheadRow_ < end; ++aheadRow_) {
            const std::uintptr_t row = aheadBase_ + static_cast<std::uintptr_t>(aheadRow_ * stride_);
            for (std::int64_t x = 0; x < width_ + 63; x += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(row + static_cast<std::uintptr_t>(x)), 0, 1);
        }
    }

    // For rows that keep the source's positions: the copy, its row pitch,
    // and the offset of its first byte in a source of that pitch (byte x0
    // of row y0), which such a row takes off every offset it forms.
    const unsigned char* Bytes() const { return bytes_; }
    std::int64_t Pitch() const { return pitch_; }
    std::int64_t Origin() const { return y0_ * pitch_ + x0_; }
    void Clear() { rows_ = 0; }

    // Moves a span whose reads lie in the copied box onto the copy. x0 of
    // Fill must have been a whole number of pixels of bytesPerPixel.
    void Rebase(FastSpan& s, int bytesPerPixel) const
    {
        const std::int64_t dx = x0_ / bytesPerPixel;
        s.u -= dx * 65536;
        s.v -= y0_ * 65536;
        s.pSrc = bytes_;
        s.srcStride = pitch_;
        s.maxX -= dx;
        s.maxY -= y0_;
        s.srcReach = reach_;
    }

private:
    // Copied rows start on 32-byte boundaries and lie a few lines apart.
    static constexpr std::int64_t kPitchBytes = 32;

    // The array cannot be empty; a build without a copy never makes one
    // (TileCopyFor).
    alignas(64) unsigned char bytes_[kBytes > 0 ? kBytes : 1];
    std::int64_t limit_ = TileCopyBytes();
    std::int64_t rows_ = 0;
    std::int64_t x0_ = 0, y0_ = 0, pitch_ = 0, reach_ = 0;
    std::uintptr_t from_ = 0, aheadBase_ = 0;
    std::int64_t stride_ = 0, width_ = 0, aheadRow_ = 0, aheadPerPiece_ = 0;
};

// What the kernels of other pixels hold in its place: never a copy, and
// no stack for one.
class NoTileCopy
{
public:
    bool Holds() const { return false; }
    const unsigned char* Bytes() const { return nullptr; }
    std::int64_t Pitch() const { return 0; }
    std::int64_t Origin() const { return 0; }
    bool Fill(const unsigned char*, std::ptrdiff_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
              std::int64_t)
    {
        return false;
    }
    void Clear() {}
    void PlanAhead(std::int64_t, std::int64_t, int) {}
    void AskAhead() {}
    void Rebase(FastSpan&, int) const {}
};

template <int kBytesPerPixel>
using TileCopyFor =
    typename std::conditional<kBytesPerPixel == 1 && (TileCopy::kBytes > 0), TileCopy, NoTileCopy>::type;

}  // namespace bxpicbuf

#endif
