// Pictures read a rectangle at a time, for pictures too large to hold: a
// TIFF read by its tiles or strips through a cache, rows decoded once into a
// temporary file, or a picture in memory. And the cache of decoded pieces
// that the TIFF reader keeps within its part of the memory budget.
#ifndef BXPIC_REGIONS_H
#define BXPIC_REGIONS_H

#include "Memory.h"
#include "Picture.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace bxpic {

class RegionSource
{
public:
    virtual ~RegionSource() = default;
    // The picture's size and format as the library holds it (blue first,
    // 16-bit words in the machine's order).
    const Shape& GetShape() const { return shape_; }
    // Fills into, which has rect's size and the picture's format, with the
    // pixels of rect, which lies inside the picture. May be called on several
    // threads at once. Throws Error naming the file and where it broke.
    virtual void Read(const CBxRect<int>& rect, SBxPicBuf& into) = 0;
    // The width of the columns of the picture to read one after another,
    // each from top to bottom, when each read reaches about windowHeight
    // rows: what a cache holds the reads of while a column is swept. The
    // whole width where reading costs the same anywhere.
    virtual int StripeWidth(int windowHeight) const
    {
        (void)windowHeight;
        return shape_.width;
    }

protected:
    Shape shape_;
};

// The record of the w x h pixels of pic from column x, row y on, which
// share pic's block: for every format (SubPic takes only some).
SBxPicBuf SubRecord(const SBxPicBuf& pic, int x, int y, int w, int h);

// Copies from's rows into into, which has from's size and format.
void CopyPixels(const SBxPicBuf& from, SBxPicBuf& into);

// A picture in memory, which must outlive the source.
class MemorySource final : public RegionSource
{
public:
    explicit MemorySource(const SBxPicBuf& pic);
    void Read(const CBxRect<int>& rect, SBxPicBuf& into) override;

private:
    const SBxPicBuf& pic_;
};

// Where the temporary copies of pictures that can only be read in order go:
// TMPDIR when it is set, else the folder of the output being written.
std::string TemporaryFolder(const std::string& outputPath);

// A picture's rows, raw, in a temporary file that has no name: it is removed
// when it is closed, which the system does on any end of the process, Ctrl-C
// and a crash included. Rows are written once, in any order, then read.
class RawRows final : public RegionSource
{
public:
    // Makes the file in folder; what names the picture in messages.
    RawRows(const Shape& shape, const std::string& folder, const std::string& what);
    ~RawRows() override;
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;

    // Writes count bytes at column x of row y. Throws Error naming the cause
    // (a full disk) when the system refuses them.
    void Write(int y, int x, const unsigned char* bytes, std::size_t count);
    void Read(const CBxRect<int>& rect, SBxPicBuf& into) override;

private:
    int fd_ = -1;
    std::string folder_;
    std::string what_;
};

// Decoded pieces (tiles or strips) by their number, the least recently used
// dropped first once more than the limit is held; a piece in use stays
// alive until its user lets it go, and a dropped one is decoded again when
// asked for.
class PieceCache
{
public:
    using Piece = std::shared_ptr<const std::vector<unsigned char>>;
    explicit PieceCache(std::int64_t limit) : limit_(limit) {}
    // The piece, from the cache or from decode (called without the lock, so
    // that pieces decode on several threads at once).
    Piece Get(std::int64_t index, const std::function<Piece()>& decode);
    // How many pieces were decoded, for the tests.
    std::int64_t Decoded() const;

private:
    struct Entry
    {
        Piece piece;
        std::list<std::int64_t>::iterator use;
    };
    mutable std::mutex mutex_;
    std::int64_t limit_;
    std::int64_t held_ = 0;
    std::int64_t decoded_ = 0;
    std::list<std::int64_t> uses_;  // most recent first
    std::unordered_map<std::int64_t, Entry> entries_;
};

}  // namespace bxpic

#endif  // BXPIC_REGIONS_H
