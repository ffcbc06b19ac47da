#include "Streaming.h"

#include <algorithm>

namespace bxpic {

Picture ReadRect(RegionSource& in, const CBxRect<int>& rect)
{
    const Shape& s = in.GetShape();
    Picture part(rect.Width(), rect.Height(), s.comp, static_cast<int>(s.bpc));
    in.Read(rect, part.Buf());
    return part;
}

StreamJob PerPixelJob(RegionSource& in, const Shape& out,
                      const std::function<void(Picture& part, SBxPicBuf& into)>& op)
{
    StreamJob job;
    job.out = out;
    RegionSource* source = &in;
    job.make = [source, op](const CBxRect<int>& rect, SBxPicBuf& into) {
        Picture part = ReadRect(*source, rect);
        op(part, into);
    };
    return job;
}

Shape ShapeOfInfo(const PictureInfo& info)
{
    const bool rgb = info.readAs.compare(0, 3, "Rgb") == 0;
    const bool deep = info.readAs.find("16") != std::string::npos;
    return Shape{info.width, info.height, rgb ? 3 : 1, deep ? 16u : 8u};
}

StreamShares ShareStreamBudget(std::int64_t budget, int threads, const Shape& out)
{
    // Three eighths for the cache, as much for the threads' work (a part and
    // the window it reads), a quarter for a band of output rows (as many rows
    // as fit, 1 to 256) or the parts in flight of a TIFF output.
    StreamShares s;
    s.cache = budget / 8 * 3;
    s.workPerThread = budget / 8 * 3 / std::max(1, threads);
    const std::int64_t rows = out.RowBytes() > 0 ? budget / 4 / out.RowBytes() : 256;
    s.bandRows = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(256, rows)));
    return s;
}

}  // namespace bxpic
