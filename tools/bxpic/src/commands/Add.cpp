// add: Plus.
#include "Checks.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"

#include <memory>

namespace bxpic {

namespace {

// Adds one picture to another in place. Define binds the options to a shared BatchArgs and returns
// a runner, which passes RunTwoPictureCommand a callback for a pair of loaded pictures. The
// callback checks depth and then shape before a sample changes, and gives back the altered first
// picture as the result.
const char kHelp[] =
    "\n"
    "Adds B to A with Plus, saturating at 255; A and B are 8-bit pictures of one\n"
    "size and format (an RGB picture is added plane by plane). With --out-dir,\n"
    "each A is added to the same B.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic add photo.png glow.png out.png\n"
    "  bxpic add frames/*.png glow.png --out-dir glowing\n";

Runner Define(CLI::App& app)
{
    // The runner holds this pointer too, so the parsed arguments are still alive when it runs
    // after Define has returned.
    auto o = std::make_shared<BatchArgs>();
    SetHelp(app, TwoPictureUsage("add", "A", "B", "") + kHelp + "\n" + kBatchHelp, kExamples);
    AddBatchOptions(app, o.get());
    return [o]() {
        RunTwoPictureCommand("add", "A B OUT", *o,
                             [](Picture& a, const std::string& aPath, const Picture& b, const std::string& bPath) {
                                 RequireEightBit(a.Buf(), aPath, "add");
                                 RequireSameShape(a.Buf(), aPath, b.Buf(), bPath);
                                 // The library only reads the addend.
                                 SBxPicBuf addend = b.Buf();
                                 ForEachPlane(a.Buf(), &addend, [](SBxPicBuf& plane, SBxPicBuf* other, int) {
                                     CBxPicBufAPI::Plus(plane, *other);
                                 });
                                 // The parameter is a reference, so a plain return would ask for a
                                 // copy.
                                 return std::move(a);
                             });
    };
}

}  // namespace

Command AddCommand() { return {"add", "add two pictures, saturating", Define}; }

}  // namespace bxpic
