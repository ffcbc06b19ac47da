// The order in which a resampling kernel visits the destination: in 2-D
// tiles, so that the source pixels a tile reads stay in the caches (and their
// pages in the TLB) while neighbouring destination rows read them again. A
// destination row of a turned picture crosses many source rows; walked whole,
// row after row, the source rows it touched have left the caches before the
// next destination row comes back to them once the picture is large.
//
// The walk only changes the order of the pixels, never a pixel's value: each
// clipped row keeps its own running state (destination pointer and position)
// from one tile to the next, so that a row resumed at a tile edge goes on
// exactly where it stopped, with the state that the column-by-column walk of
// the whole row would have reached there.
#ifndef BXPICBUF_RESAMPLE_TILES_H
#define BXPICBUF_RESAMPLE_TILES_H

#include "BxPicBufAPI.h"

#include <cstdint>

namespace bxpicbuf {

// Bands of `rows` clipped destination rows, each band walked in tiles of
// `columns` columns whose edges lie at whole multiples of `columns`. One row
// per band walks every row whole, as the plain order does.
struct TileShape
{
    int rows;
    int columns;
};

constexpr int kMaxTileRows = 64;

// The tile for a call: whole rows where one destination row's source
// footprint stays in the caches anyway (short rows, small turns, maps that
// move along source rows), otherwise bands of rows and columns that keep the
// footprint of a tile to a few tens of kilobytes for this many bytes per
// pixel and taps per sample. Any map is accepted (NaN, infinite or huge steps
// give whole rows or the smallest tile).
TileShape ChooseTile(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps);

// For tests: every later call uses this shape (rows 1..kMaxTileRows, columns
// at least 1) instead of choosing one; {0, 0} restores the choice.
void OverrideTileShape(TileShape shape);

// The shape of this call: the override when one is set, else ChooseTile.
TileShape TileFor(const CBxPicMap& map, int dstWidth, int bytesPerPixel, int taps);

// The same for a Gray8 kernel that reads each tile through a TileCopy: the
// override, else tiles of at most kCopiedTileColumns columns, chosen as
// ChooseTile does but for any row that crosses more than a few source rows.
TileShape TileForCopies(const CBxPicMap& map, int dstWidth, int taps);

// A clipped row as the walker holds it: the next column to sample, the end
// of its span, and its state at `next`.
template <class State> struct TileRow
{
    int next, end;
    State state;

    // The end of its piece in a tile that stops at column `stop` (the
    // piece is empty when this is not above next).
    int PieceEnd(int stop) const { return end < stop ? end : stop; }
};

// Walks clipped rows in tiles for a kernel's `tiles`, which has two parts.
// Rows arrive through Add(first, end, state) in destination order, state
// being the row's state at column `first`; tiles.Piece(state, from, to) must
// sample columns from..to-1 of the row and leave state at column `to`. A band
// is walked once `rows` rows have arrived, and the last one at Finish().
// Columns of one row are always handed over in increasing order, each
// exactly once. tiles.Begin(rows, count, stop) is called before the pieces of
// each tile with the band's rows, whose pieces in the tile run from
// rows[r].next to the lesser of rows[r].end and stop (none where next is not
// below both).
template <class State, class Tiles> class TileWalker
{
public:
    TileWalker(TileShape shape, Tiles& tiles) : shape_(shape), tiles_(tiles) {}

    void Add(int first, int end, const State& state)
    {
        if (shape_.rows <= 1) {
            State s = state;
            tiles_.Piece(s, first, end);
            return;
        }
        Row& r = rows_[count_++];
        r.next = first;
        r.end = end;
        r.state = state;
        if (count_ >= shape_.rows)
            Finish();
    }

    void Finish()
    {
        if (count_ == 0)
            return;
        int lo = rows_[0].next;
        int hi = rows_[0].end;
        for (int r = 1; r < count_; ++r) {
            lo = rows_[r].next < lo ? rows_[r].next : lo;
            hi = rows_[r].end > hi ? rows_[r].end : hi;
        }
        // Tile edges in 64 bits: a column count near INT_MAX cannot overflow.
        const std::int64_t width = shape_.columns;
        for (std::int64_t edge = (lo / width) * width + width; edge - width < hi; edge += width) {
            const int stop = edge < hi ? static_cast<int>(edge) : hi;
            tiles_.Begin(static_cast<const Row*>(rows_), count_, stop);
            for (int r = 0; r < count_; ++r) {
                Row& row = rows_[r];
                const int to = row.PieceEnd(stop);
                if (row.next >= to)
                    continue;
                tiles_.Piece(row.state, row.next, to);
                row.next = to;
            }
        }
        count_ = 0;
    }

private:
    using Row = TileRow<State>;

    TileShape shape_;
    Tiles& tiles_;
    Row rows_[kMaxTileRows];
    int count_ = 0;
};

}  // namespace bxpicbuf

#endif
