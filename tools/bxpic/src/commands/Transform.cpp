// transform: Transform through a map made from an angle, a scale and anchors.
#include "commands/Transform.h"

#include "Bands.h"
#include "Batch.h"
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace bxpic {

namespace {

// Resamples pictures through a map built from an angle, a scale and a pair of anchor points.
// Option text becomes a Plan before any file is read; for each picture, Run completes the Plan
// with defaults that depend on the size, checks it and computes the map, and TransformPicture does
// the work. Pictures of 8 bits go through TransformInBands in one pass. Deeper ones are split into
// planes, widened to double, resampled, rounded back and put together again.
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

struct Options
{
    BatchArgs batch;
    double angle = 0.0;
    double scale = 1.0;
    std::string interp = "bilinear";
    bool fast = false;
    int fill = 0;
    // Kept as text, where empty means not given; MakePlan turns each into a flag and parsed
    // numbers.
    std::string size, dstAnchor, srcAnchor, rect, frame;
};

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
    // This field and those down to fill have no initial value, so code that builds a Plan must set
    // each of them, as MakePlan does.
    double angle, scale;
    EBxInterpolation interp;
    bool fast;
    unsigned char fill;
    // The flags tell a value that was given from the zeros below, since 0,0 is a valid anchor.
    bool hasSize = false, hasRect = false, hasFrame = false, hasDst = false, hasSrc = false;
    CBxSize<int> size{0, 0};
    // outer holds the rectangle of either --rect or --frame, which is why the two cannot be
    // combined; inner has meaning only when hasFrame is set.
    CBxRect<int> outer{0, 0, 0, 0}, inner{0, 0, 0, 0};
    double dstX = 0, dstY = 0, srcX = 0, srcY = 0;
};

// Checks everything that can be judged without a picture. Limits that depend on the source or
// destination size are left to Run.
Plan MakePlan(const Options& o)
{
    Plan p;
    p.angle = o.angle;
    p.scale = o.scale;
    p.interp = ParseInterp(o.interp);
    p.fast = o.fast;
    // The cast relies on the 0 to 255 range that Define sets for the option.
    p.fill = static_cast<unsigned char>(o.fill);
    if (!o.rect.empty() && !o.frame.empty())
        throw UsageError("give either --rect or --frame, not both");
    // The assignment inside the condition is intended: it records whether the option was given and
    // tests it at once.
    if ((p.hasSize = !o.size.empty()))
        p.size = ParseSize(o.size, "--size");
    if ((p.hasRect = !o.rect.empty()))
        p.outer = ParseRect(o.rect, "--rect");
    if ((p.hasFrame = !o.frame.empty())) {
        // Splitting at the slash first leaves two ordinary rectangle texts, so a missing or an
        // extra slash is caught by the count.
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

// All checks are made before TransformPicture allocates the destination, so a picture that does
// not suit the plan fails early with its file name in the message.
Picture Run(const Plan& p, const SBxPicBuf& s, const std::string& in, Pool& pool)
{
    // Depths from 9 to 15 bits pass here and take the same path as 16 bits.
    if (s.nBpc > 16)
        throw Error("transform works on 8- and 16-bit pictures; " + in + " is " + FormatName(s));
    if (p.fast && s.nBpc != 8)
        throw Error("--fast serves 8-bit pictures; " + in + " is " + FormatName(s));
    // A side of exactly 32768 is accepted and 32769 is not. Only the source is limited, since the
    // fixed-point positions lie in it.
    if (p.fast && (s.nWidth > kFastMaxSide || s.nHeight > kFastMaxSide))
        throw Error("--fast serves sources of up to " + std::to_string(kFastMaxSide) + " pixels a side; " + in +
                    " is " + SizeText(s.nWidth, s.nHeight));
    const int w = p.hasSize ? p.size.cx : s.nWidth;
    const int h = p.hasSize ? p.size.cy : s.nHeight;
    // From here on outer is always set: without a rectangle or frame it is the whole destination.
    const CBxRect<int> outer = p.hasRect || p.hasFrame ? p.outer : CBxRect<int>(0, 0, w, h);
    RequireInside(outer, w, h, p.hasFrame ? "--frame outer" : "--rect", "destination");
    const CBxRect<int>& inner = p.inner;
    // Edges may coincide, which leaves no frame on that side; only an inner edge beyond the outer
    // one is an error.
    if (p.hasFrame && (inner.left < outer.left || inner.top < outer.top || inner.right > outer.right ||
                       inner.bottom > outer.bottom))
        throw Error("--frame inner " + RectText(inner) + " reaches outside the outer rectangle " + RectText(outer));
    // Centre to centre unless anchors are given: destination pixel indices
    // against continuous source coordinates.
    const double dstX = p.hasDst ? p.dstX : (w - 1) / 2.0, dstY = p.hasDst ? p.dstY : (h - 1) / 2.0;
    // The halves differ on purpose. For a 200-pixel row kept at 200, the anchors are 99.5 and 100,
    // so with no turn or scaling destination pixel 0 shows source position 0.5, the middle of the
    // first source pixel. Using the same formula for both would shift the picture by half a pixel.
    const double srcX = p.hasSrc ? p.srcX : s.nWidth / 2.0, srcY = p.hasSrc ? p.srcY : s.nHeight / 2.0;
    CBxPicMap map;
    map.Compute(dstX, dstY, srcX, srcY, p.angle, p.scale);
    // A null inner pointer means a plain rectangle. The address is of a member of the Plan, which
    // outlives the call.
    return TransformPicture(s, w, h, map, p.interp, p.fast, p.fill, outer, p.hasFrame ? &inner : nullptr, pool);
}

Runner Define(CLI::App& app)
{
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
        // One Plan serves the whole run. The callback holds it by reference, so it has to stay in
        // this scope until RunPictureCommand returns.
        const Plan plan = MakePlan(*o);
        RunPictureCommand("transform", o->batch, [&plan](Picture& in, const std::string& path, Pool& pool) {
            return Run(plan, in.Buf(), path, pool);
        });
    };
}

// ---- 16-bit pictures through double samples --------------------------------

void WordsToDoubles(const SBxPicBuf& words, SBxPicBuf& doubles)
{
    // Both buffers must have one component and the same size. Rows are found through each buffer's
    // own stride, and the row offset is computed in ptrdiff_t so that a large picture cannot
    // overflow int.
    for (int y = 0; y < words.nHeight; ++y) {
        const unsigned char* from = words.pData + static_cast<std::ptrdiff_t>(y) * words.nStride;
        unsigned char* to = doubles.pData + static_cast<std::ptrdiff_t>(y) * doubles.nStride;
        for (int x = 0; x < words.nWidth; ++x) {
            std::uint16_t w;
            // The buffer is addressed as bytes, and memcpy reads the word without any demand on
            // alignment or aliasing.
            std::memcpy(&w, from + 2 * x, 2);
            const double d = w;
            std::memcpy(to + 8 * x, &d, 8);
        }
    }
}

// Rounds to the nearest word (halves up) within [0, max]; the interpolation
// can overshoot the range, and a NaN cannot arise from finite samples but
// would give 0.
void DoublesToWords(const SBxPicBuf& doubles, SBxPicBuf& words, double max)
{
    for (int y = 0; y < words.nHeight; ++y) {
        const unsigned char* from = doubles.pData + static_cast<std::ptrdiff_t>(y) * doubles.nStride;
        unsigned char* to = words.pData + static_cast<std::ptrdiff_t>(y) * words.nStride;
        for (int x = 0; x < words.nWidth; ++x) {
            double d;
            std::memcpy(&d, from + 8 * x, 8);
            // Clamping comes before the cast, because converting a double outside the range of the
            // word type is undefined. With max 65535, 65540.2 gives 65535, -3.2 gives 0 and 12.5
            // gives 13. As max is a whole number, rounding a value below it cannot pass it.
            const double r = d >= max ? max : d > 0.0 ? std::floor(d + 0.5) : 0.0;
            const auto w = static_cast<std::uint16_t>(r);
            std::memcpy(to + 2 * x, &w, 2);
        }
    }
}

// Expects one component of 8-byte samples, and writes row by row so that bytes between the end of
// a row and the stride are left alone.
void FillDoubles(SBxPicBuf& pic, double value)
{
    for (int y = 0; y < pic.nHeight; ++y)
        for (int x = 0; x < pic.nWidth; ++x)
            std::memcpy(pic.pData + static_cast<std::ptrdiff_t>(y) * pic.nStride + 8 * x, &value, 8);
}

}  // namespace

// src must hold 8-bit samples or words of at most 16 bits: each depth other than 8 is read as
// two-byte words. A null inner selects the plain rectangle, otherwise only the area between rect
// and *inner is resampled.
Picture TransformPicture(const SBxPicBuf& src, int nWidth, int nHeight, const CBxPicMap& map,
                         EBxInterpolation interp, bool fast, unsigned char fill, const CBxRect<int>& rect,
                         const CBxRect<int>* inner, Pool& pool)
{
    Picture dst(nWidth, nHeight, src.nComp, static_cast<int>(src.nBpc));
    // One job serves all planes, so the same map and rectangles apply to each component and the
    // planes stay aligned.
    TransformJob job;
    job.map = map;
    job.interp = interp;
    job.fast = fast;
    job.outer = rect;
    job.frame = inner != nullptr;
    // The zero rectangle only fills the field; frame is false in that case.
    job.inner = inner != nullptr ? *inner : CBxRect<int>(0, 0, 0, 0);
    if (src.nBpc == 8) {
        // The fill must come before the resampling, because pixels outside the rectangle or
        // without a source position are not written later.
        CBxPicBufAPI::SetConst(dst.Buf(), fill);
        job.dst = &dst.Buf();
        job.src = &src;
        TransformInBands(job, pool);
        return dst;
    }
    // The largest value at the picture's own depth, such as 4095 for 12 bits, and not the full
    // range of the word.
    const double max = static_cast<double>((1u << src.nBpc) - 1);
    // Scales the fill from 0..255 to the picture's range and rounds it. A fill of 128 becomes 2056
    // at 12 bits (2055.53 rounded) and 32896 at 16 bits.
    const double fillValue = std::floor(fill * max / 255.0 + 0.5);
    Picture plane(src.nWidth, src.nHeight, 1, static_cast<int>(src.nBpc));
    // The two double pictures hold one component each and are reused, so the extra memory does not
    // grow with the component count.
    Picture source(src.nWidth, src.nHeight, 1, 64);
    Picture result(nWidth, nHeight, 1, 64);
    Picture resultPlane(nWidth, nHeight, 1, static_cast<int>(src.nBpc));
    SBxPicBuf& from = const_cast<SBxPicBuf&>(src);  // ExtractComponent only reads its source
    // A grey picture is its own single plane: it is read straight from src and written straight to
    // dst, and the extract and insert steps are skipped.
    const bool grey = src.nComp == 1;
    for (int k = 0; k < src.nComp; ++k) {
        const auto index = static_cast<unsigned int>(k);
        if (!grey)
            Check(CBxPicBufAPI::ExtractComponent(plane.Buf(), index, from), "ExtractComponent");
        WordsToDoubles(grey ? src : plane.Buf(), source.Buf());
        // Repeated for each plane, since result still holds the plane before it. Without this,
        // pixels that the resampling leaves alone would show the values of the previous component.
        FillDoubles(result.Buf(), fillValue);
        job.dst = &result.Buf();
        job.src = &source.Buf();
        TransformInBands(job, pool);
        // Rounds and clamps before the plane is inserted, because bicubic weights can push values
        // past the ends of the range.
        DoublesToWords(result.Buf(), grey ? dst.Buf() : resultPlane.Buf(), max);
        if (!grey)
            Check(CBxPicBufAPI::InsertComponent(dst.Buf(), index, resultPlane.Buf()), "InsertComponent");
    }
    return dst;
}

Command TransformCommand() { return {"transform", "turn, scale and shift pictures (six resampling methods)", Define}; }

}  // namespace bxpic
