// blend: TransparentCopy.
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"
#include "formats/SampleOrder.h"

#include <algorithm>
#include <memory>

namespace bxpic {

namespace {

// Mixes a rectangle of one picture into another by a weight. BlendRect checks the pair and settles
// the rectangle for both routes; BlendPixels does the mixing, either on whole pictures or, through
// BlendStream, on one part of the output at a time. The rectangle has the same coordinates in both
// pictures, so TOP is not shifted to the rectangle's corner.
const char kHelp[] =
    "\n"
    "Lays TOP over BASE with TransparentCopy: inside the rectangle (default all of\n"
    "BASE) each sample becomes A * BASE + (1 - A) * TOP. A is from 0 to 1; TOP has\n"
    "BASE's format and covers the rectangle. RGB pictures are blended plane by plane.\n"
    "With --out-dir, the same TOP is laid over each BASE.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic blend photo.png turned.png out.png --alpha 0.5 --rect 10,10,200,150\n"
    "  bxpic blend shots/*.jpg logo.png --out-dir marked --alpha 0.8 --rect 0,0,120,40\n";

struct Options
{
    // The rectangle stays as text because an empty one means all of BASE, whose size is known only
    // once a picture is opened.
    BatchArgs batch;
    double alpha = 0.0;
    std::string rect;
};

// The checks of both pictures, and the rectangle to blend.
CBxRect<int> BlendRect(const Options& o, const SBxPicBuf& base, const std::string& basePath, const SBxPicBuf& top,
                       const std::string& topPath)
{
    RequireEightBit(base, basePath, "blend");
    // Depth and component count must agree, since the planes are mixed sample by sample; the sizes
    // may differ as long as both pictures hold the rectangle.
    if (top.nComp != base.nComp || top.nBpc != base.nBpc)
        throw Error(topPath + " is " + FormatName(top) + " but " + basePath + " is " + FormatName(base) +
                    "; the pictures must have one format");
    // Without --rect, TOP must cover BASE entirely: a 100x50 TOP on a 640x480 BASE is refused, but
    // passes with --rect 0,0,100,50.
    const CBxRect<int> rect = o.rect.empty() ? CBxRect<int>(0, 0, base.nWidth, base.nHeight)
                                             : ParseRect(o.rect, "--rect");
    RequireInside(rect, base.nWidth, base.nHeight, "--rect", "picture " + basePath);
    RequireInside(rect, top.nWidth, top.nHeight, o.rect.empty() ? "the rectangle" : "--rect", "picture " + topPath);
    return rect;
}

// Blends rect of top into base, pictures of one format that hold rect.
void BlendPixels(SBxPicBuf& base, const SBxPicBuf& top, const CBxRect<int>& rect, double alpha)
{
    // Same-size planes of the top picture: the blend reads only inside rect.
    if (base.nComp == 1) {
        CBxPicBufAPI::TransparentCopy(base, top, rect, alpha);
        return;
    }
    // The depth is fixed at 8 because BlendRect has refused other depths. Both planes are reused
    // for the three components.
    Picture basePlane(base.nWidth, base.nHeight, 1, 8);
    Picture topPlane(top.nWidth, top.nHeight, 1, 8);
    SBxPicBuf source = top;  // the library only reads it
    // Each round takes component k out of both pictures, blends within rect and puts the result
    // back, so the other components of base stay as they are. With alpha 0.8, a base sample of 200
    // under a top sample of 100 becomes 0.8 * 200 + 0.2 * 100 = 180.
    for (unsigned int k = 0; k < 3; ++k) {
        Check(CBxPicBufAPI::ExtractComponent(basePlane.Buf(), k, base), "ExtractComponent");
        Check(CBxPicBufAPI::ExtractComponent(topPlane.Buf(), k, source), "ExtractComponent");
        CBxPicBufAPI::TransparentCopy(basePlane.Buf(), topPlane.Buf(), rect, alpha);
        Check(CBxPicBufAPI::InsertComponent(base, k, basePlane.Buf()), "InsertComponent");
    }
}

// Each part of the output is the base's, with the part of the rectangle
// that falls in it blended with the top picture's pixels there.
StreamJob BlendStream(const Options& o, RegionSource& base, const std::string& basePath, RegionSource& top,
                      const std::string& topPath)
{
    // The checks need only the shapes, so they run once for the file, before a part is made.
    const CBxRect<int> blend = BlendRect(o, ShapeRecord(base.GetShape()), basePath, ShapeRecord(top.GetShape()), topPath);
    const double alpha = o.alpha;
    StreamJob job;
    job.out = base.GetShape();
    job.make = [&base, &top, blend, alpha](const CBxRect<int>& rect, SBxPicBuf& into) {
        // The whole part is filled from the base first, so pixels outside the blend rectangle are
        // already final.
        base.Read(rect, into);
        // The overlap of this part and the blend rectangle, in picture coordinates. A part
        // 256,0,512,256 and a blend of 200,10,300,60 give 256,10,300,60.
        const CBxRect<int> inside(std::max(rect.left, blend.left), std::max(rect.top, blend.top),
                                  std::min(rect.right, blend.right), std::min(rect.bottom, blend.bottom));
        // Right and bottom are exclusive, so rectangles that only share an edge count as apart,
        // and the part stays pure base.
        if (inside.left >= inside.right || inside.top >= inside.bottom)
            return;
        // The same overlap counted from the part's corner, as into is addressed: 0,10,44,60 in
        // that example.
        const CBxRect<int> local(inside.left - rect.left, inside.top - rect.top, inside.right - rect.left,
                                 inside.bottom - rect.top);
        const Shape& s = top.GetShape();
        // As large as the part, so that one local rectangle fits both pictures. Only the overlap
        // is read into it, through a record that shares its block; the blend must not look outside
        // local.
        Picture topPart(rect.Width(), rect.Height(), s.comp, static_cast<int>(s.bpc));
        SBxPicBuf at = SubRecord(topPart.Buf(), local.left, local.top, local.Width(), local.Height());
        top.Read(inside, at);
        BlendPixels(into, topPart.Buf(), local, alpha);
    };
    return job;
}

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<Options>();
    SetHelp(app, TwoPictureUsage("blend", "BASE", "TOP", "--alpha A [--rect L,T,R,B]") + kHelp + "\n" + kBatchHelp,
            kExamples);
    AddBatchOptions(app, &o->batch);
    AddReal(app, "--alpha", &o->alpha, 0.0, 1.0, "the weight of BASE", "A")->required();
    AddText(app, "--rect", &o->rect, "the rectangle to blend", "L,T,R,B");
    return [o]() {
        // Parsed here only to reject malformed text before the command starts; BlendRect parses it
        // again for each pair, when it can also test it against the sizes.
        if (!o->rect.empty())
            ParseRect(o->rect, "--rect");
        RunTwoPictureCommand(
            "blend", "BASE TOP OUT", o->batch,
            [o](Picture& base, const std::string& basePath, const Picture& top, const std::string& topPath) {
                const CBxRect<int> rect = BlendRect(*o, base.Buf(), basePath, top.Buf(), topPath);
                BlendPixels(base.Buf(), top.Buf(), rect, o->alpha);
                return std::move(base);
            },
            [o](RegionSource& base, const std::string& basePath, RegionSource& top, const std::string& topPath,
                const StreamContext&) { return BlendStream(*o, base, basePath, top, topPath); });
    };
}

}  // namespace

Command BlendCommand() { return {"blend", "lay one picture over another with an alpha weight", Define}; }

}  // namespace bxpic
