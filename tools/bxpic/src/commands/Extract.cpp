// extract: ExtractComponent.
#include "Batch.h"
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"

#include <memory>

namespace bxpic {

namespace {

// Copies one component of a picture into a new grey picture of the same size and depth. The
// component number stays text until the runner starts, and it is checked twice: once against the
// widest range and once against the picture at hand.
const char kHelp[] =
    "\n"
    "Writes component K of every pixel of IN as a grey picture (ExtractComponent).\n"
    "Component 0 is blue, 1 green, 2 red; of a YUV picture, 0 is Y, 1 V, 2 U.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic extract photo.jpg red.png --comp 2\n"
    "  bxpic extract frames/*.png --out-dir blue --comp 0\n";

struct Options
{
    BatchArgs batch;
    std::string comp;
};

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<Options>();
    SetHelp(app, BatchUsage("extract", "--comp K") + kHelp + "\n" + kBatchHelp, kExamples);
    AddBatchOptions(app, &o->batch);
    AddText(app, "--comp", &o->comp, "the component to take out", "K")->required();
    return [o]() {
        // Makes a number that suits no picture fail before any is read.
        ParseInteger(o->comp, "--comp", 0, 2);
        RunPictureCommand("extract", o->batch, [o](Picture& src, const std::string&, Pool&) {
            // The upper limit now follows the picture: 2 passes the first check, but a grey
            // picture allows only 0.
            const auto k = static_cast<unsigned int>(ParseInteger(o->comp, "--comp", 0, src.Comp() - 1));
            Picture plane(src.Width(), src.Height(), 1, static_cast<int>(src.Bpc()));
            Check(CBxPicBufAPI::ExtractComponent(plane.Buf(), k, src.Buf()), "ExtractComponent");
            return plane;
        });
    };
}

}  // namespace

Command ExtractCommand() { return {"extract", "take one component plane out as a grey picture", Define}; }

}  // namespace bxpic
