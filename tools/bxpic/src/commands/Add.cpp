// add: Plus.
#include "Checks.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"

#include <memory>

namespace bxpic {

namespace {

const char kHelp[] =
    "usage: bxpic add A B OUT [--quality Q]\n"
    "\n"
    "Adds B to A with Plus, saturating at 255; A and B are 8-bit pictures of one\n"
    "size and format (an RGB picture is added plane by plane).\n";

const char kExamples[] =
    "example:\n"
    "  bxpic add photo.png glow.png out.png\n";

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<TwoPictureArgs>();
    SetHelp(app, kHelp, kExamples);
    AddTwoPictureOptions(app, o.get(), "A B OUT");
    return [o]() {
        CheckTwoPictureFiles(*o, "add", "A B OUT");
        Picture a = LoadPicture(o->files[0]);
        Picture b = LoadPicture(o->files[1]);
        RequireEightBit(a.Buf(), o->files[0], "add");
        RequireSameShape(a.Buf(), o->files[0], b.Buf(), o->files[1]);
        ForEachPlane(a.Buf(), &b.Buf(), [](SBxPicBuf& plane, SBxPicBuf* addend, int) {
            CBxPicBufAPI::Plus(plane, *addend);
        });
        SaveResult(*o, a.Buf());
    };
}

}  // namespace

Command AddCommand() { return {"add", "add two pictures, saturating", Define}; }

}  // namespace bxpic
