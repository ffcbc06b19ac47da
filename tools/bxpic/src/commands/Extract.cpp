// extract: ExtractComponent.
#include "Batch.h"
#include "Checks.h"
#include "commands/CommandList.h"
#include "commands/ComponentOption.h"

#include <memory>

namespace bxpic {

namespace {

// Takes one component of each pixel out as a grey picture of the same size and depth. K is tested
// twice: against the widest possible picture before the batch starts, then against the components
// each picture really has. Whole pictures and streamed parts use the same library call.
const char kHelp[] =
    "\n"
    "Writes component K of every pixel of IN as a grey picture (ExtractComponent).\n"
    "Component 0 is blue, 1 green, 2 red; of a YUV picture, 0 is Y, 1 V, 2 U.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic extract photo.jpg red.png --comp 2\n"
    "  bxpic extract frames/*.png --out-dir blue --comp 0\n";

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<ComponentOptions>();
    SetHelp(app, BatchUsage("extract", "--comp K") + kHelp + "\n" + kBatchHelp, kExamples);
    AddComponentOptions(app, o.get(), "the component to take out");
    return [o]() {
        CheckComponent(*o);
        PictureCommand command;
        command.work = [o](Picture& src, const std::string&, Pool&) {
            // Throws when this picture lacks the component: --comp 2 passes the first test, but a
            // grey picture allows only 0.
            const unsigned int k = ComponentOf(*o, src.Comp());
            Picture plane(src.Width(), src.Height(), 1, static_cast<int>(src.Bpc()));
            Check(CBxPicBufAPI::ExtractComponent(plane.Buf(), k, src.Buf()), "ExtractComponent");
            return plane;
        };
        command.stream = [o](RegionSource& in, const std::string&, const StreamContext&) {
            const Shape& s = in.GetShape();
            // Settled once for the file and captured by value, so the parts need neither the
            // options nor another check.
            const unsigned int k = ComponentOf(*o, s.comp);
            // One component at the input's depth; the plane is extracted straight into the output
            // part.
            return PerPixelJob(in, Shape{s.width, s.height, 1, s.bpc}, [k](Picture& part, SBxPicBuf& into) {
                Check(CBxPicBufAPI::ExtractComponent(into, k, part.Buf()), "ExtractComponent");
            });
        };
        RunPictureCommand("extract", o->batch, command);
    };
}

}  // namespace

Command ExtractCommand() { return {"extract", "take one component plane out as a grey picture", Define}; }

}  // namespace bxpic
