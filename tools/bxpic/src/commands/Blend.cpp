// blend: TransparentCopy.
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"

#include <memory>

namespace bxpic {

namespace {

// Mixes a second picture into a rectangle of the first. Define only checks that the rectangle text
// is well formed; Blend parses it again for each base, because its default and its limits depend
// on that picture's size. Grey pictures go to the library directly, while others pass through a
// pair of one-component scratch planes, and the base picture itself carries the result out.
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
    BatchArgs batch;
    // The option is marked required, so this starting value is replaced before a run.
    double alpha = 0.0;
    std::string rect;
};

Picture Blend(const Options& o, Picture& base, const std::string& basePath, const Picture& top,
              const std::string& topPath)
{
    RequireEightBit(base.Buf(), basePath, "blend");
    // Both the component count and the depth must agree, since the loop below takes the same
    // component index from both pictures.
    if (top.Comp() != base.Comp() || top.Bpc() != base.Bpc())
        throw Error(topPath + " is " + FormatName(top.Buf()) + " but " + basePath + " is " + FormatName(base.Buf()) +
                    "; the pictures must have one format");
    // Without --rect the whole base is blended, so a 640x480 base then needs a top picture of at
    // least 640x480.
    const CBxRect<int> rect = o.rect.empty() ? CBxRect<int>(0, 0, base.Width(), base.Height())
                                             : ParseRect(o.rect, "--rect");
    RequireInside(rect, base.Width(), base.Height(), "--rect", "picture " + basePath);
    // The same coordinates address both pictures, so the rectangle has to fit the top one as well;
    // the message avoids naming --rect when the user gave none.
    RequireInside(rect, top.Width(), top.Height(), o.rect.empty() ? "the rectangle" : "--rect",
                  "picture " + topPath);
    // Same-size planes of the top picture: the blend reads only inside rect.
    if (base.Comp() == 1) {
        CBxPicBufAPI::TransparentCopy(base.Buf(), top.Buf(), rect, o.alpha);
    } else {
        // Each scratch plane has the full size of its own picture, so rect needs no shifting. The
        // whole base plane is taken out and put back, which keeps the samples outside rect as they
        // were.
        Picture basePlane(base.Width(), base.Height(), 1, 8);
        Picture topPlane(top.Width(), top.Height(), 1, 8);
        SBxPicBuf source = top.Buf();  // the library only reads it
        for (unsigned int k = 0; k < 3; ++k) {
            Check(CBxPicBufAPI::ExtractComponent(basePlane.Buf(), k, base.Buf()), "ExtractComponent");
            Check(CBxPicBufAPI::ExtractComponent(topPlane.Buf(), k, source), "ExtractComponent");
            CBxPicBufAPI::TransparentCopy(basePlane.Buf(), topPlane.Buf(), rect, o.alpha);
            Check(CBxPicBufAPI::InsertComponent(base.Buf(), k, basePlane.Buf()), "InsertComponent");
        }
    }
    return std::move(base);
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
        // The result is dropped: this call only makes a malformed rectangle fail before the
        // command starts on its pictures.
        if (!o->rect.empty())
            ParseRect(o->rect, "--rect");
        RunTwoPictureCommand("blend", "BASE TOP OUT", o->batch,
                             [o](Picture& base, const std::string& basePath, const Picture& top,
                                 const std::string& topPath) { return Blend(*o, base, basePath, top, topPath); });
    };
}

}  // namespace

Command BlendCommand() { return {"blend", "lay one picture over another with an alpha weight", Define}; }

}  // namespace bxpic
