// What a command does to a picture it streams, and the run of one such file:
// the output computed a tile (or band) at a time on the pool, each part made
// from the rectangles of the input it needs, read through a cache that the
// file's part of the memory budget bounds.
#ifndef BXPIC_STREAMING_H
#define BXPIC_STREAMING_H

#include "Memory.h"
#include "Picture.h"
#include "Pool.h"
#include "Regions.h"
#include "formats/PictureFormat.h"

#include <cstdint>
#include <functional>
#include <string>

namespace bxpic {

struct StreamContext
{
    Pool& pool;
    // What the work on one part may hold beside the part itself (the input
    // it reads, its copies): one thread's share of the budget.
    std::int64_t workBytes;
    // The parts' usual size (a TIFF output's tiles).
    int partWidth, partHeight;
};

// The output's shape and how to make any rectangle of it (see PictureMaker).
struct StreamJob
{
    Shape out;
    std::function<void(const CBxRect<int>& rect, SBxPicBuf& into)> make;
    std::function<long long(const CBxRect<int>& rect)> order;
};

// Makes the job of one input, read through in; throws Error for this file.
using StreamWork = std::function<StreamJob(RegionSource& in, const std::string& inPath, const StreamContext& context)>;

// The bytes the whole-picture work holds at once for an input of this shape.
using MemoryNeed = std::function<std::int64_t(const Shape& in)>;

// A job whose every part is made from the same rectangle of the input by op,
// which receives that rectangle's pixels as a picture of their own.
StreamJob PerPixelJob(RegionSource& in, const Shape& out,
                      const std::function<void(Picture& part, SBxPicBuf& into)>& op);

// The pixels of rect of in as a picture of their own.
Picture ReadRect(RegionSource& in, const CBxRect<int>& rect);

// The shape the library gives a readable file's pixels, from its header.
Shape ShapeOfInfo(const PictureInfo& info);

// The memory of a file that streams: the cache of its input, each thread's
// work, and the rows of a band of a PNG or JPEG output.
struct StreamShares
{
    std::int64_t cache;
    std::int64_t workPerThread;
    int bandRows;
};
StreamShares ShareStreamBudget(std::int64_t budget, int threads, const Shape& out);

}  // namespace bxpic

#endif  // BXPIC_STREAMING_H
