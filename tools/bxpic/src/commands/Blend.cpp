// blend: TransparentCopy.
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"

#include <memory>

namespace bxpic {

namespace {

const char kHelp[] =
    "usage: bxpic blend BASE TOP OUT --alpha A [--rect L,T,R,B] [--quality Q]\n"
    "\n"
    "Lays TOP over BASE with TransparentCopy: inside the rectangle (default all of\n"
    "BASE) each sample becomes A * BASE + (1 - A) * TOP. A is from 0 to 1; TOP has\n"
    "BASE's format and covers the rectangle. RGB pictures are blended plane by plane.\n";

const char kExamples[] =
    "example:\n"
    "  bxpic blend photo.png turned.png out.png --alpha 0.5 --rect 10,10,200,150\n";

struct Options
{
    TwoPictureArgs files;
    double alpha = 0.0;
    std::string rect;
};

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<Options>();
    SetHelp(app, kHelp, kExamples);
    AddTwoPictureOptions(app, &o->files, "BASE TOP OUT");
    AddReal(app, "--alpha", &o->alpha, 0.0, 1.0, "the weight of BASE", "A")->required();
    AddText(app, "--rect", &o->rect, "the rectangle to blend", "L,T,R,B");
    return [o]() {
        CheckTwoPictureFiles(o->files, "blend", "BASE TOP OUT");
        const std::vector<std::string>& f = o->files.files;
        CBxRect<int> rect(0, 0, 0, 0);
        if (!o->rect.empty())
            rect = ParseRect(o->rect, "--rect");
        Picture base = LoadPicture(f[0]);
        Picture top = LoadPicture(f[1]);
        RequireEightBit(base.Buf(), f[0], "blend");
        if (top.Comp() != base.Comp() || top.Bpc() != base.Bpc())
            throw Error(f[1] + " is " + FormatName(top.Buf()) + " but " + f[0] + " is " + FormatName(base.Buf()) +
                        "; the pictures must have one format");
        if (o->rect.empty())
            rect = CBxRect<int>(0, 0, base.Width(), base.Height());
        RequireInside(rect, base.Width(), base.Height(), "--rect", "picture " + f[0]);
        RequireInside(rect, top.Width(), top.Height(), o->rect.empty() ? "the rectangle" : "--rect",
                      "picture " + f[1]);
        // Same-size planes of the top picture: the blend reads only inside rect.
        if (base.Comp() == 1) {
            CBxPicBufAPI::TransparentCopy(base.Buf(), top.Buf(), rect, o->alpha);
        } else {
            Picture basePlane(base.Width(), base.Height(), 1, 8);
            Picture topPlane(top.Width(), top.Height(), 1, 8);
            for (unsigned int k = 0; k < 3; ++k) {
                Check(CBxPicBufAPI::ExtractComponent(basePlane.Buf(), k, base.Buf()), "ExtractComponent");
                Check(CBxPicBufAPI::ExtractComponent(topPlane.Buf(), k, top.Buf()), "ExtractComponent");
                CBxPicBufAPI::TransparentCopy(basePlane.Buf(), topPlane.Buf(), rect, o->alpha);
                Check(CBxPicBufAPI::InsertComponent(base.Buf(), k, basePlane.Buf()), "InsertComponent");
            }
        }
        SaveResult(o->files, base.Buf());
    };
}

}  // namespace

Command BlendCommand() { return {"blend", "lay one picture over another with an alpha weight", Define}; }

}  // namespace bxpic
