// transform: Transform through a map made from an angle, a scale and anchors.
#include "commands/Transform.h"

#include "Bands.h"
#include "Batch.h"
#include "Checks.h"
#include "Values.h"
#include "Regions.h"
#include "Streaming.h"
#include "commands/CommandList.h"
#include "formats/SampleOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace bxpic {

namespace {

// Define puts this text between the usage lines and kBatchHelp. The defaults and ranges it states
// are set in Options, MakeGeometry and Define, so a change there needs the same change here.
const char kHelp[] =
    "\n"
    "Turns, scales and shifts IN (grey or RGB, 8 or 16 bits) into OUT with\n"
    "Transform. By default the centre of IN lands on the centre of OUT.\n"
    "16-bit pictures are resampled plane by plane in double precision.\n"
    "JPEG files are read as stored: their EXIF orientation is not applied.\n"
    "\n"
    "  --angle DEG          turn the picture DEG degrees anticlockwise (default 0)\n"
    "  --scale S            enlarge by S; below 1 shrinks (default 1)\n"
    "  --size WxH           size of OUT (default the size of IN)\n"
    "  --dst-anchor X,Y     the OUT pixel that shows the source anchor\n"
    "                       (default the centre, ((W-1)/2, (H-1)/2))\n"
    "  --src-anchor X,Y     the IN point shown there, in continuous coordinates\n"
    "                       (default the centre, (W/2, H/2))\n"
    "  --interp KIND        nearest, bilinear or bicubic (default bilinear)\n"
    "  --fast               the fixed-point kernels instead of the double ones\n"
    "                       (8-bit pictures)\n"
    "  --rect L,T,R,B       resample only this rectangle of OUT (right, bottom exclusive)\n"
    "  --frame L,T,R,B/L,T,R,B\n"
    "                       resample only between an outer and an inner rectangle\n"
    "  --fill V             value 0 to 255 of OUT's pixels before resampling\n"
    "                       (default 0; of a 16-bit picture, V/255 of its range);\n"
    "                       pixels without a source position keep it\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic transform photo.jpg turned.jpg --angle 30 --interp bicubic --quality 95\n"
    "  bxpic transform scan.tif turned.tif --angle -2.5 --interp bicubic\n"
    "  bxpic transform photo.png zoom.png --scale 4 --size 256x256 --src-anchor 100,80 --interp nearest --fast\n"
    "  bxpic transform photo.png framed.png --angle 10 --fill 128 --frame 0,0,320,240/80,60,240,180\n"
    "  bxpic transform shots/*.jpg --out-dir turned --suffix -r90 --angle 90 --size 3000x4000\n";

// The fast kernels step positions in 16.16 fixed point, which covers
// sources of up to 32768 pixels a side.
constexpr int kFastMaxSide = 32768;

// Raw option values as the command line leaves them. The text options stay strings until MakePlan
// parses them, and an empty string there means the option was not given. The initial values are
// the defaults that the help promises.
struct Options
{
    BatchArgs batch;
    double angle = 0.0;
    double scale = 1.0;
    std::string interp = "bilinear";
    bool fast = false;
    int fill = 0;
    std::string size, dstAnchor, srcAnchor, rect, frame;
};

// The match is exact, case included. MakePlan calls this before any picture is opened, so a
// misspelt kind stops the whole batch at once.
EBxInterpolation ParseInterp(const std::string& text)
{
    if (text == "nearest")
        return eBxConstant;
    if (text == "bilinear")
        return eBxBilinear;
    if (text == "bicubic")
        return eBxBicubic;
    throw UsageError("--interp expects nearest, bilinear or bicubic, got '" + text + "'");
}

// The values of the options, parsed before any file is read.
struct Plan
{
    double angle, scale;
    EBxInterpolation interp;
    bool fast;
    unsigned char fill;
    // Each flag tells whether its option was given. The values below cannot show that themselves,
    // since 0,0 is a valid anchor and differs from the default, the centre.
    bool hasSize = false, hasRect = false, hasFrame = false, hasDst = false, hasSrc = false;
    CBxSize<int> size{0, 0};
    // outer holds the rectangle of --rect or the outer one of --frame, which is one reason the two
    // options exclude each other; inner counts only with hasFrame.
    CBxRect<int> outer{0, 0, 0, 0}, inner{0, 0, 0, 0};
    double dstX = 0, dstY = 0, srcX = 0, srcY = 0;
};

Plan MakePlan(const Options& o)
{
    Plan p;
    p.angle = o.angle;
    p.scale = o.scale;
    p.interp = ParseInterp(o.interp);
    p.fast = o.fast;
    // The cast loses nothing, because Define limits --fill to 0 to 255.
    p.fill = static_cast<unsigned char>(o.fill);
    if (!o.rect.empty() && !o.frame.empty())
        throw UsageError("give either --rect or --frame, not both");
    // The assignment inside the condition is intended: it sets the flag and tests it in one step.
    // The options below follow the same pattern.
    if ((p.hasSize = !o.size.empty()))
        p.size = ParseSize(o.size, "--size");
    if ((p.hasRect = !o.rect.empty()))
        p.outer = ParseRect(o.rect, "--rect");
    if ((p.hasFrame = !o.frame.empty())) {
        // For example 0,0,320,240/80,60,240,180 splits into two rectangles; a missing or an extra
        // slash gives another number of fields and is refused.
        const std::vector<std::string> parts = SplitFields(o.frame, '/');
        if (parts.size() != 2)
            throw UsageError("--frame expects OUTER/INNER as L,T,R,B/L,T,R,B, got '" + o.frame + "'");
        p.outer = ParseRect(parts[0], "--frame outer");
        p.inner = ParseRect(parts[1], "--frame inner");
    }
    if ((p.hasDst = !o.dstAnchor.empty()))
        ParsePoint(o.dstAnchor, "--dst-anchor", &p.dstX, &p.dstY);
    if ((p.hasSrc = !o.srcAnchor.empty()))
        ParsePoint(o.srcAnchor, "--src-anchor", &p.srcX, &p.srcY);
    return p;
}

// Where and how the picture is resampled, from the plan and the source's
// shape; the checks that refuse a source or a rectangle.
struct Geometry
{
    // The size of the destination, not of the source.
    int width, height;
    CBxRect<int> outer;
    bool frame;
    // Meaningful only when frame is true; otherwise it is an empty rectangle that Run does not
    // pass on.
    CBxRect<int> inner;
    CBxPicMap map;
};

// Both the whole-picture path (Run) and the streaming path (StreamedTransform) come through here,
// so they refuse the same sources and use the same map. The name in serves only the messages.
Geometry MakeGeometry(const Plan& p, const Shape& s, const std::string& in)
{
    const SBxPicBuf shape = ShapeRecord(s);
    if (s.bpc > 16)
        throw Error("transform works on 8- and 16-bit pictures; " + in + " is " + FormatName(shape));
    if (p.fast && s.bpc != 8)
        throw Error("--fast serves 8-bit pictures; " + in + " is " + FormatName(shape));
    // Only the source's sides are limited here; the destination may be larger.
    if (p.fast && (s.width > kFastMaxSide || s.height > kFastMaxSide))
        throw Error("--fast serves sources of up to " + std::to_string(kFastMaxSide) + " pixels a side; " + in +
                    " is " + SizeText(s.width, s.height));
    Geometry g;
    g.width = p.hasSize ? p.size.cx : s.width;
    g.height = p.hasSize ? p.size.cy : s.height;
    const int w = g.width, h = g.height;
    // Without --rect or --frame the whole destination is resampled, so the code after this needs
    // no separate case for it.
    g.outer = p.hasRect || p.hasFrame ? p.outer : CBxRect<int>(0, 0, w, h);
    RequireInside(g.outer, w, h, p.hasFrame ? "--frame outer" : "--rect", "destination");
    g.frame = p.hasFrame;
    g.inner = p.hasFrame ? p.inner : CBxRect<int>(0, 0, 0, 0);
    const CBxRect<int>& inner = g.inner;
    const CBxRect<int>& outer = g.outer;
    // Edges may coincide: an inner rectangle that touches or equals the outer one passes.
    if (p.hasFrame && (inner.left < outer.left || inner.top < outer.top || inner.right > outer.right ||
                       inner.bottom > outer.bottom))
        throw Error("--frame inner " + RectText(inner) + " reaches outside the outer rectangle " + RectText(outer));
    // Centre to centre unless anchors are given: destination pixel indices
    // against continuous source coordinates.
    const double dstX = p.hasDst ? p.dstX : (w - 1) / 2.0, dstY = p.hasDst ? p.dstY : (h - 1) / 2.0;
    // The two defaults differ by half a pixel on purpose. With both pictures 4 wide, the
    // destination centre is index 1.5 and the source centre is coordinate 2.0, which are the same
    // place when pixel i covers i to i+1. Using one formula for both would shift the picture by
    // half a pixel.
    const double srcX = p.hasSrc ? p.srcX : s.width / 2.0, srcY = p.hasSrc ? p.srcY : s.height / 2.0;
    g.map.Compute(dstX, dstY, srcX, srcY, p.angle, p.scale);
    return g;
}

// The work on a picture held whole. The pointer to g.inner stays valid because g lives until
// TransformPicture returns; a null pointer asks for the plain rectangle.
Picture Run(const Plan& p, const SBxPicBuf& s, const std::string& in, Pool& pool)
{
    const Geometry g = MakeGeometry(p, ShapeOf(s), in);
    return TransformPicture(s, g.width, g.height, g.map, p.interp, p.fast, p.fill, g.outer,
                            g.frame ? &g.inner : nullptr, pool);
}

// What the whole work holds: the source and the destination, and for a
// 16-bit picture one plane of each as double samples.
std::int64_t MemoryNeed(const Plan& p, const Shape& s)
{
    const Shape out{p.hasSize ? p.size.cx : s.width, p.hasSize ? p.size.cy : s.height, s.comp, s.bpc};
    // An output over the limit for a picture in memory answers with the largest number, which no
    // budget can meet. RunTwoPictureCommand uses the same answer to make every base stream.
    if (out.Bytes() > kMaxPictureBytes)
        return std::numeric_limits<std::int64_t>::max();
    std::int64_t need = s.Bytes() + out.Bytes();
    // One plane of doubles for each side is enough, because TransformPicture reuses its two planes
    // for every component. With source and destination both 1000x1000 this adds 8 * 2,000,000 =
    // 16,000,000 bytes, whether grey or RGB. The casts make the products 64-bit before they can
    // overflow an int.
    if (s.bpc > 8)
        need += 8 * (static_cast<std::int64_t>(s.width) * s.height + static_cast<std::int64_t>(out.width) * out.height);
    return need;
}

// Declared ahead because Define refers to it, while its definition needs StreamedTransform further
// down.
StreamJob Stream(const Plan& p, RegionSource& in, const std::string& path, const StreamContext& context);

Runner Define(CLI::App& app)
{
    // The option parser is given addresses inside this object, and the returned runner reads it
    // after Define has ended. The runner's copy of the shared pointer keeps it alive until then.
    auto o = std::make_shared<Options>();
    SetHelp(app, BatchUsage("transform", "[options]") + kHelp + "\n" + kBatchHelp, kExamples);
    AddBatchOptions(app, &o->batch);
    AddReal(app, "--angle", &o->angle, -1e6, 1e6, "degrees anticlockwise", "DEG");
    AddReal(app, "--scale", &o->scale, 1e-6, 1e6, "enlargement", "S");
    AddText(app, "--size", &o->size, "size of OUT", "WxH");
    AddText(app, "--dst-anchor", &o->dstAnchor, "OUT pixel of the anchor", "X,Y");
    AddText(app, "--src-anchor", &o->srcAnchor, "IN point of the anchor", "X,Y");
    AddText(app, "--interp", &o->interp, "nearest, bilinear or bicubic", "KIND");
    app.add_flag("--fast", o->fast, "fixed-point kernels");
    AddText(app, "--rect", &o->rect, "rectangle of OUT to resample", "L,T,R,B");
    AddText(app, "--frame", &o->frame, "frame of OUT to resample", "L,T,R,B/L,T,R,B");
    AddInteger(app, "--fill", &o->fill, 0, 255, "first value of OUT's pixels", "V");
    return [o]() {
        // Parsing waits until the runner is called, when the options have their values. The three
        // functions below hold plan by reference, so they must not be used after this call ends.
        const Plan plan = MakePlan(*o);
        PictureCommand command;
        command.work = [&plan](Picture& in, const std::string& path, Pool& pool) {
            return Run(plan, in.Buf(), path, pool);
        };
        command.need = [&plan](const Shape& in) { return MemoryNeed(plan, in); };
        command.stream = [&plan](RegionSource& in, const std::string& path, const StreamContext& context) {
            return Stream(plan, in, path, context);
        };
        RunPictureCommand("transform", o->batch, command);
    };
}

// ---- 16-bit pictures through double samples --------------------------------

// Component k of words (16-bit samples) as the double samples of one plane.
void PlaneToDoubles(const SBxPicBuf& words, int k, SBxPicBuf& doubles)
{
    // Samples are interleaved in words, while doubles has one sample a pixel and must be at least
    // as large as words.
    const int comp = words.nComp;
    for (int y = 0; y < words.nHeight; ++y) {
        const unsigned char* from = words.pData + static_cast<std::ptrdiff_t>(y) * words.nStride;
        unsigned char* to = doubles.pData + static_cast<std::ptrdiff_t>(y) * doubles.nStride;
        for (int x = 0; x < words.nWidth; ++x) {
            std::uint16_t w;
            // With 3 components, sample k = 1 of pixel 5 lies at byte 2 * (3 * 5 + 1) = 32.
            // Copying bytes avoids any demand on the alignment of the rows.
            std::memcpy(&w, from + 2 * (comp * x + k), 2);
            const double d = w;
            std::memcpy(to + 8 * x, &d, 8);
        }
    }
}

// Rounds to the nearest word (halves up) within [0, max] into component k
// of words; the interpolation can overshoot the range, and a NaN cannot
// arise from finite samples but would give 0.
void DoublesToPlane(const SBxPicBuf& doubles, SBxPicBuf& words, int k, double max)
{
    const int comp = words.nComp;
    for (int y = 0; y < words.nHeight; ++y) {
        const unsigned char* from = doubles.pData + static_cast<std::ptrdiff_t>(y) * doubles.nStride;
        unsigned char* to = words.pData + static_cast<std::ptrdiff_t>(y) * words.nStride;
        for (int x = 0; x < words.nWidth; ++x) {
            double d;
            std::memcpy(&d, from + 8 * x, 8);
            // Limiting comes before the cast, since converting a double outside the range of
            // uint16_t is undefined. With max 65535, 70000.2 gives 65535, -3.2 gives 0, 100.5
            // gives 101 and 65534.7 gives 65535. A NaN fails both comparisons and so ends at 0.
            const double r = d >= max ? max : d > 0.0 ? std::floor(d + 0.5) : 0.0;
            const auto w = static_cast<std::uint16_t>(r);
            std::memcpy(to + 2 * (comp * x + k), &w, 2);
        }
    }
}

// Resets a whole plane of one double a pixel. Pixels the resampling leaves alone are still
// converted back by DoublesToPlane, so they must hold the fill beforehand.
void FillDoubles(SBxPicBuf& pic, double value)
{
    for (int y = 0; y < pic.nHeight; ++y)
        for (int x = 0; x < pic.nWidth; ++x)
            std::memcpy(pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride + 8 * x, &value, 8);
}

// The largest sample and the fill of a picture of bpc bits.
double MaxSample(unsigned int bpc) { return static_cast<double>((1u << bpc) - 1); }
// Scales the byte to the range of the depth and rounds to a whole sample: 128 at 16 bits gives 128
// * 65535 / 255 = 32896, and 255 gives the largest sample at each depth.
double FillSample(unsigned char fill, unsigned int bpc) { return std::floor(fill * MaxSample(bpc) / 255.0 + 0.5); }

// Every sample of pic set to the fill.
void Fill(SBxPicBuf& pic, unsigned char fill)
{
    // Counts the samples of a row, not its bytes, and leaves any padding up to the stride
    // untouched.
    const std::size_t samples = static_cast<std::size_t>(pic.nWidth) * static_cast<std::size_t>(pic.nComp);
    if (pic.nBpc == 8) {
        for (int y = 0; y < pic.nHeight; ++y)
            std::memset(pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride, fill, samples);
        return;
    }
    // Every depth other than 8 is stored here as 16-bit words, so callers must not bring deeper
    // pictures; MakeGeometry refuses those for the command.
    const auto word = static_cast<std::uint16_t>(FillSample(fill, pic.nBpc));
    for (int y = 0; y < pic.nHeight; ++y)
        for (std::size_t i = 0; i < samples; ++i)
            std::memcpy(pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride + 2 * i, &word, 2);
}

// ---- Streaming --------------------------------------------------------------

// One streamed resampling: each part of the destination is made from the
// window of the source its pixels read, which TransformSourceRect gives; a
// part whose window would pass a thread's share of the budget is halved
// until it fits (every cut gives the whole call's bytes).
class StreamedTransform
{
public:
    // Building the geometry here makes an unsuitable source or rectangle fail before any part is
    // made. The plan is copied, so the object does not depend on the caller's plan, but the source
    // is held by reference and must outlive it.
    StreamedTransform(const Plan& p, RegionSource& in, const std::string& path, const StreamContext& context)
        : plan_(p), in_(in), shape_(in.GetShape()), geometry_(MakeGeometry(p, shape_, path)),
          workBytes_(context.workBytes)
    {
    }

    Shape Out() const { return Shape{geometry_.width, geometry_.height, shape_.comp, shape_.bpc}; }

    // The source pixels that a destination rectangle reads, empty when it reads none. Resample
    // uses it to load its window and Stream to order the parts, so both follow the same rule.
    CBxRect<int> SourceRect(const CBxRect<int>& rect) const
    {
        return CBxPicBufAPI::TransformSourceRect(rect, CBxSize<int>(geometry_.width, geometry_.height),
                                                 CBxSize<int>(shape_.width, shape_.height), geometry_.map,
                                                 plan_.interp, plan_.fast);
    }

    // into holds exactly the rectangle rect of the destination. It is filled first because pixels
    // outside the outer rectangle, inside the inner one or without a source position are not
    // written afterwards.
    void Make(const CBxRect<int>& rect, SBxPicBuf& into) const
    {
        Fill(into, plan_.fill);
        for (const CBxRect<int>& part : ResampledParts(rect, geometry_.outer, geometry_.frame, geometry_.inner)) {
            // Parts are in destination coordinates, but into starts at rect's corner. With rect
            // starting at 100,200, a part at 120,200 goes to 20,0 of into.
            SBxPicBuf dst = SubRecord(into, part.left - rect.left, part.top - rect.top, part.Width(), part.Height());
            Resample(part, dst);
        }
    }

private:
    // Calls itself on halves until the memory fits. dst must already hold the fill and have the
    // size of part.
    void Resample(const CBxRect<int>& part, SBxPicBuf& dst) const
    {
        const CBxRect<int> src = SourceRect(part);
        if (src.left >= src.right || src.top >= src.bottom)
            return;  // nothing read, nothing written
        const std::int64_t area = static_cast<std::int64_t>(src.Width()) * src.Height();
        const std::int64_t partArea = static_cast<std::int64_t>(part.Width()) * part.Height();
        // The window as stored, plus, for deeper samples, the two double planes allocated below. A
        // 100x100 window at 2 bytes a pixel serving a 50x50 part needs 20,000 + 8 * (10,000 +
        // 2,500) = 120,000 bytes.
        std::int64_t bytes = area * shape_.PixelBytes();
        if (shape_.bpc > 8)
            bytes += 8 * (area + partArea);
        // A part of a single pixel cannot be cut further, so it goes ahead even when its window is
        // over the share; this also ends the recursion.
        if (bytes > workBytes_ && partArea > 1) {
            // Halve the longer side.
            const bool across = part.Width() >= part.Height();
            // The longer side is at least 2 here, so neither half is empty. A part from 10 to 15
            // is cut at 12, into 10 to 12 and 12 to 15, with no pixel lost or done twice.
            const int mid = across ? part.left + part.Width() / 2 : part.top + part.Height() / 2;
            const CBxRect<int> a = across ? CBxRect<int>(part.left, part.top, mid, part.bottom)
                                          : CBxRect<int>(part.left, part.top, part.right, mid);
            const CBxRect<int> b = across ? CBxRect<int>(mid, part.top, part.right, part.bottom)
                                          : CBxRect<int>(part.left, mid, part.right, part.bottom);
            // The halves run one after the other and before this call has read a window, so the
            // levels of the recursion do not add up their windows.
            for (const CBxRect<int>& half : {a, b}) {
                SBxPicBuf sub = SubRecord(dst, half.left - part.left, half.top - part.top, half.Width(), half.Height());
                Resample(half, sub);
            }
            return;
        }
        const Picture window = ReadRect(in_, src);
        // The map is made for the whole pictures. These records say where the window and the part
        // lie within them and how large the whole pictures are, so the map applies unchanged to a
        // piece.
        const SBxPicWindow srcAt{src.left, src.top, shape_.width, shape_.height};
        const SBxPicWindow dstAt{part.left, part.top, geometry_.width, geometry_.height};
        if (shape_.bpc == 8) {
            Check(CBxPicBufAPI::TransformWindow(dst, dstAt, window.Buf(), srcAt, geometry_.map, plan_.interp,
                                                plan_.fast),
                  "TransformWindow");
            return;
        }
        Picture samples(src.Width(), src.Height(), 1, 64);
        Picture result(part.Width(), part.Height(), 1, 64);
        for (int k = 0; k < shape_.comp; ++k) {
            PlaneToDoubles(window.Buf(), k, samples.Buf());
            // result is reused, so without this refill the pixels that have no source position
            // would carry the previous component's samples. The value equals the one Fill wrote,
            // because both come from FillSample.
            FillDoubles(result.Buf(), FillSample(plan_.fill, shape_.bpc));
            // The fast kernels are switched off outright; MakeGeometry has already refused --fast
            // for this depth, so SourceRect worked without them too.
            Check(CBxPicBufAPI::TransformWindow(result.Buf(), dstAt, samples.Buf(), srcAt, geometry_.map,
                                                plan_.interp, false),
                  "TransformWindow");
            DoublesToPlane(result.Buf(), dst, k, MaxSample(shape_.bpc));
        }
    }

    Plan plan_;
    RegionSource& in_;
    // Must stay declared before geometry_: members are initialised in order of declaration, and
    // geometry_ is made from shape_.
    Shape shape_;
    Geometry geometry_;
    std::int64_t workBytes_;
};

StreamJob Stream(const Plan& p, RegionSource& in, const std::string& path, const StreamContext& context)
{
    // Both functions of the job share this object, which keeps it alive after Stream has returned
    // for as long as either function exists.
    const auto transform = std::make_shared<StreamedTransform>(p, in, path, context);
    StreamJob job;
    job.out = transform->Out();
    job.make = [transform](const CBxRect<int>& rect, SBxPicBuf& into) { transform->Make(rect, into); };
    // Parts in the order of the source they read: stripe by stripe of the
    // source's columns as wide as its cache can sweep (the window of a part
    // at the destination's centre for the reach of one read), and down each
    // stripe by the row each starts reading at; those that read nothing last.
    const Shape out = transform->Out();
    // An output 1000 wide with parts 256 wide gives cx = 500 - 128 = 372. The limits here and
    // below keep the sample part inside an output smaller than one part.
    const int cx = std::max(0, out.width / 2 - context.partWidth / 2), cy = std::max(0, out.height / 2 - context.partHeight / 2);
    const CBxRect<int> centre = transform->SourceRect(
        CBxRect<int>(cx, cy, std::min(out.width, cx + context.partWidth), std::min(out.height, cy + context.partHeight)));
    // The sample part may read nothing, for example when the anchors move the picture away; the
    // inner limit then still asks about one row. The outer limit keeps the division in job.order
    // from dividing by zero.
    const long long stripe = std::max(1, in.StripeWidth(std::max(1, centre.Height())));
    job.order = [transform, stripe](const CBxRect<int>& rect) {
        const CBxRect<int> src = transform->SourceRect(rect);
        if (src.left >= src.right)
            return std::numeric_limits<long long>::max();
        // The stripe number fills the high part of the key and the row the low 32 bits, so rows
        // only decide within a stripe. With stripes 512 wide, a window at column 1100 and row 300
        // is in stripe 2 and gets 2 * 2^32 + 300.
        return (src.left / stripe) * (1LL << 32) + src.top;
    };
    return job;
}

}  // namespace

Picture TransformPicture(const SBxPicBuf& src, int nWidth, int nHeight, const CBxPicMap& map,
                         EBxInterpolation interp, bool fast, unsigned char fill, const CBxRect<int>& rect,
                         const CBxRect<int>* inner, Pool& pool)
{
    Picture dst(nWidth, nHeight, src.nComp, static_cast<int>(src.nBpc));
    TransformJob job;
    job.map = map;
    job.interp = interp;
    job.fast = fast;
    job.outer = rect;
    job.frame = inner != nullptr;
    // Set even without a frame, so that the job holds a defined value; job.frame says whether it
    // counts.
    job.inner = inner != nullptr ? *inner : CBxRect<int>(0, 0, 0, 0);
    Fill(dst.Buf(), fill);
    if (src.nBpc == 8) {
        // The job only points at the pictures, so TransformInBands must be finished with them when
        // it returns.
        job.dst = &dst.Buf();
        job.src = &src;
        TransformInBands(job, pool);
        return dst;
    }
    // These two planes are the extra memory that MemoryNeed counts; keep the two in step.
    Picture source(src.nWidth, src.nHeight, 1, 64);
    Picture result(nWidth, nHeight, 1, 64);
    for (int k = 0; k < src.nComp; ++k) {
        PlaneToDoubles(src, k, source.Buf());
        // Needed before each component, as result still holds the last one and DoublesToPlane
        // copies every pixel back, including those outside rect.
        FillDoubles(result.Buf(), FillSample(fill, src.nBpc));
        job.dst = &result.Buf();
        job.src = &source.Buf();
        TransformInBands(job, pool);
        DoublesToPlane(result.Buf(), dst.Buf(), k, MaxSample(src.nBpc));
    }
    return dst;
}

// The six methods are the three kinds of --interp, each with the double or the fixed-point
// kernels.
Command TransformCommand() { return {"transform", "turn, scale and shift pictures (six resampling methods)", Define}; }

}  // namespace bxpic
