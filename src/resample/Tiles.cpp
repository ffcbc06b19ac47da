#include "resample/Tiles.h"

#include "resample/TileCopy.h"

#include "core/StackUse.h"

#include <atomic>
#include <cmath>

namespace bxpicbuf {
namespace {

// A destination row whose source footprint stays below this many bytes is
// walked whole: the next row finds what it shares with it still in the
// second-level cache. Rows of larger footprints are faster in tiles
// (docs/performance.md, "Tile copies").
constexpr double kRowBudgetBytes = 128.0 * 1024;

// The bytes of a cache line: each source row a destination row crosses
// costs at least one.
constexpr double kLineBytes = 64.0;

// The tile at unit scale: 64 rows by 256 columns (128 for pixels of more than
// three bytes), the best or close to it for every kernel in the same
// measurements; fewer columns where a destination pixel covers more source
// pixels.
constexpr int kTileRows = 64;
constexpr int kTileColumns = 256;
constexpr int kWidePixelTileColumns = 128;
constexpr int kLeastTileColumns = 16;

std::atomic<TileCopyUse> g_tileCopyUse{TileCopyUse::kByStride};
std::atomic<int> g_overrideRows{0};
std::atomic<int> g_overrideColumns{0};
std::atomic<std::int64_t> g_copyBytes{0};

// A read through tile copies wants tiles as soon as a destination row
// crosses some tens of source rows: the copy's rows do not share cache sets.
constexpr double kCopiedRowBudgetBytes = 4.0 * 1024;

// ChooseTile with the budget of bytes below which rows are walked whole and
// the widest tile.
TileShape Choose(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps, double rowBudget, int widest)
{
    const TileShape whole{1, dstWidth > 0 ? dstWidth : 1};
    const double c = std::fabs(map.dCos);
    const double s = std::fabs(map.dSin);
    // NaN, infinite and huge steps: every pixel lands somewhere else anyway.
    if (!(c <= 1e6 && s <= 1e6))
        return whole;
    // One destination row crosses s * W source rows, each for about
    // taps + c / s pixels, and moves c * W pixels along them.
    const double w = static_cast<double>(dstWidth);
    const double rowFootprint = s * w * (kLineBytes + taps * bytesPerPixel) + c * w * bytesPerPixel;
    if (rowFootprint <= rowBudget)
        return whole;
    const int columns = widest;
    const double area = c * c + s * s;  // source pixels per destination pixel
    if (!(area > 1.0))
        return {kTileRows, columns};
    if (area >= static_cast<double>(columns) / kLeastTileColumns)
        return {kTileRows, kLeastTileColumns};
    // A multiple of 16 columns, so that whole tiles are whole vectors.
    const int scaled = static_cast<int>(columns / area) / kLeastTileColumns * kLeastTileColumns;
    return {kTileRows, scaled > kLeastTileColumns ? scaled : kLeastTileColumns};
}

// The override into shape, when one is set.
bool Overridden(TileShape& shape)
{
    const int rows = g_overrideRows.load(std::memory_order_relaxed);
    if (rows <= 0 || rows > kMaxTileRows)
        return false;
    const int columns = g_overrideColumns.load(std::memory_order_relaxed);
    shape = {rows, columns > 0 ? columns : 1};
    return true;
}

}  // namespace

TileShape ChooseTile(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps)
{
    return Choose(map, dstWidth, bytesPerPixel, taps, kRowBudgetBytes,
                  bytesPerPixel > 3 ? kWidePixelTileColumns : kTileColumns);
}

void OverrideTileShape(TileShape shape)
{
    g_overrideColumns.store(shape.columns, std::memory_order_relaxed);
    g_overrideRows.store(shape.rows, std::memory_order_relaxed);
}

TileShape TileFor(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps)
{
    TileShape shape;
    return Overridden(shape) ? shape : ChooseTile(map, dstWidth, bytesPerPixel, taps);
}

TileShape TileForCopies(const CBxPicMap& map, int dstWidth, int taps)
{
    TileShape shape;
    if (Overridden(shape))
        return shape;
    // The columns in proportion to a smaller copy, in whole vectors of 16:
    // at 30 degrees the box of 64 rows and 32 columns is about 60 x 71 bytes,
    // of 64 columns 87 x 87, which fit copies of 8 and 16 KB.
    const std::int64_t scaled = kCopiedTileColumns * TileCopyBytes() / kTileCopyDefaultBytes;
    const int columns = scaled >= kCopiedTileColumns ? kCopiedTileColumns
                        : scaled > kLeastTileColumns ? static_cast<int>(scaled) / kLeastTileColumns * kLeastTileColumns
                                                     : kLeastTileColumns;
    return Choose(map, dstWidth, 1, taps, kCopiedRowBudgetBytes, columns);
}

void OverrideTileCopy(TileCopyUse use) { g_tileCopyUse.store(use, std::memory_order_relaxed); }

int TileCopyLeastRows()
{
    return g_tileCopyUse.load(std::memory_order_relaxed) == TileCopyUse::kAlways ? 1 : kTileCopyLeastRows;
}

bool CopiesTiles(const SBxPicBuf& src, int bytesPerPixel, int taps, bool fixedPoint)
{
    if (bytesPerPixel != 1)
        return false;
    switch (g_tileCopyUse.load(std::memory_order_relaxed)) {
    case TileCopyUse::kAlways:
        return true;
    case TileCopyUse::kNever:
        return false;
    case TileCopyUse::kByStride:
        break;
    }
    const std::int64_t bytes = static_cast<std::int64_t>(src.nStride) * src.nHeight;
    const bool anySize = taps >= (fixedPoint ? 4 : 2);
    return src.nStride % kTileCopyStride == 0 && (anySize || bytes >= kTileCopySourceBytes);
}

bool ReadsThroughCopies(const SBxPicBuf& src, int bytesPerPixel, int taps, bool fixedPoint)
{
    return TileCopy::kBytes > 0 && !SmallStack() && CopiesTiles(src, bytesPerPixel, taps, fixedPoint);
}

std::int64_t TileCopyBytes()
{
    const std::int64_t limit = g_copyBytes.load(std::memory_order_relaxed);
    return limit > 0 && limit < TileCopy::kBytes ? limit : TileCopy::kBytes;
}

void OverrideTileCopyBytes(std::int64_t bytes) { g_copyBytes.store(bytes, std::memory_order_relaxed); }

}  // namespace bxpicbuf
