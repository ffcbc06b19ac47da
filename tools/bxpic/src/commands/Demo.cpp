// demo: the gallery of the built-in test picture (Gallery.cpp).
#include "Gallery.h"
#include "commands/CommandList.h"

#include <memory>

namespace bxpic {

namespace {

// Takes one required folder name from the command line and hands it to RunDemo, which does all the
// work; no picture options are bound here.
const char kHelp[] =
    "usage: bxpic demo OUTDIR\n"
    "\n"
    "Synthesises a test picture (colour gradients, a zone plate, a fine grid and\n"
    "sharp edges) and writes into OUTDIR a gallery of what the library does to it:\n"
    "the six resampling methods, the frame form, depth and grey conversion, the\n"
    "Y, V and U planes, a blend and drawings, with index.html showing them all.\n";

const char kExamples[] =
    "example:\n"
    "  bxpic demo out/gallery && xdg-open out/gallery/index.html\n";

Runner Define(CLI::App& app)
{
    // The parser writes into this string after Define has returned, and the runner shares
    // ownership so that it can read it later.
    auto folder = std::make_shared<std::string>();
    SetHelp(app, kHelp, kExamples);
    app.add_option("outdir", *folder, "the gallery's folder")->required()->type_name("OUTDIR");
    return [folder]() { RunDemo(*folder); };
}

}  // namespace

Command DemoCommand() { return {"demo", "write the demo gallery (no input needed)", Define}; }

}  // namespace bxpic
