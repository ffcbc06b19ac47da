#include "resample/Tiles.h"

#include <atomic>
#include <cmath>

namespace bxpicbuf {
namespace {

// A destination row whose source footprint stays below this many bytes is
// walked whole: the next row finds what it shares with it still in the
// second-level cache. (Measured on turned pictures: at 2048 x 2048, about
// 70 KB per row, whole rows are as fast as tiles or faster; at 8192 x 8192,
// about 300 KB, tiles win up to 1.8x for the fixed-point Rgb8 kernels.)
constexpr double kRowBudgetBytes = 128.0 * 1024;

// The bytes of a cache line: each source row a destination row crosses
// costs at least one.
constexpr double kLineBytes = 64.0;

// The tile at unit scale: 64 rows by 256 columns (128 for pixels of more than
// three bytes), the best or close to it for every kernel in the measurements
// above; fewer columns where a destination pixel covers more source pixels.
constexpr int kTileRows = 64;
constexpr int kTileColumns = 256;
constexpr int kWidePixelTileColumns = 128;
constexpr int kLeastTileColumns = 16;

std::atomic<int> g_overrideRows{0};
std::atomic<int> g_overrideColumns{0};

}  // namespace

TileShape ChooseTile(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps)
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
    if (rowFootprint <= kRowBudgetBytes)
        return whole;
    const int columns = bytesPerPixel > 3 ? kWidePixelTileColumns : kTileColumns;
    const double area = c * c + s * s;  // source pixels per destination pixel
    if (!(area > 1.0))
        return {kTileRows, columns};
    if (area >= static_cast<double>(columns) / kLeastTileColumns)
        return {kTileRows, kLeastTileColumns};
    // A multiple of 16 columns, so that whole tiles are whole vectors.
    const int scaled = static_cast<int>(columns / area) / kLeastTileColumns * kLeastTileColumns;
    return {kTileRows, scaled > kLeastTileColumns ? scaled : kLeastTileColumns};
}

void OverrideTileShape(TileShape shape)
{
    g_overrideColumns.store(shape.columns, std::memory_order_relaxed);
    g_overrideRows.store(shape.rows, std::memory_order_relaxed);
}

TileShape TileFor(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps)
{
    const int rows = g_overrideRows.load(std::memory_order_relaxed);
    if (rows > 0 && rows <= kMaxTileRows) {
        const int columns = g_overrideColumns.load(std::memory_order_relaxed);
        return {rows, columns > 0 ? columns : 1};
    }
    return ChooseTile(map, dstWidth, bytesPerPixel, taps);
}

}  // namespace bxpicbuf
