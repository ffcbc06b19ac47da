// add: Plus.
#include "Checks.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"
#include "formats/SampleOrder.h"

#include <memory>

namespace bxpic {

namespace {

// Adds one picture to another, clamping each sum at 255. Define registers the options and returns
// a runner, which hands RunTwoPictureCommand two routes to the same result: one on whole pictures,
// one that makes any rectangle of the output from the same rectangle of both inputs. Both routes
// run the same checks before touching a pixel and share one adding lambda.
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
    // Shared with the runner, which outlives this call: the parser fills it after Define has
    // returned.
    auto o = std::make_shared<BatchArgs>();
    SetHelp(app, TwoPictureUsage("add", "A", "B", "") + kHelp + "\n" + kBatchHelp, kExamples);
    AddBatchOptions(app, o.get());
    return [o]() {
        // The library only reads the addend.
        const auto add = [](SBxPicBuf& a, SBxPicBuf addend) {
            ForEachPlane(a, &addend, [](SBxPicBuf& plane, SBxPicBuf* other, int) { CBxPicBufAPI::Plus(plane, *other); });
        };
        RunTwoPictureCommand(
            "add", "A B OUT", *o,
            [add](Picture& a, const std::string& aPath, const Picture& b, const std::string& bPath) {
                RequireEightBit(a.Buf(), aPath, "add");
                RequireSameShape(a.Buf(), aPath, b.Buf(), bPath);
                add(a.Buf(), b.Buf());
                return std::move(a);
            },
            [add](RegionSource& a, const std::string& aPath, RegionSource& b, const std::string& bPath,
                  const StreamContext&) {
                RequireEightBit(ShapeRecord(a.GetShape()), aPath, "add");
                RequireSameShape(ShapeRecord(a.GetShape()), aPath, ShapeRecord(b.GetShape()), bPath);
                StreamJob job;
                job.out = a.GetShape();
                // The job keeps references, so both sources must outlive it. A's pixels go
                // straight into the output part and B's are added on top; the picture ReadRect
                // returns lives until the add has finished.
                job.make = [&a, &b, add](const CBxRect<int>& rect, SBxPicBuf& into) {
                    a.Read(rect, into);
                    add(into, ReadRect(b, rect).Buf());
                };
                return job;
            });
    };
}

}  // namespace

Command AddCommand() { return {"add", "add two pictures, saturating", Define}; }

}  // namespace bxpic
