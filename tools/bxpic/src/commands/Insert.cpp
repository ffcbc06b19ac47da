// insert: InsertComponent.
#include "Checks.h"
#include "commands/CommandList.h"
#include "commands/ComponentOption.h"
#include "commands/TwoPictures.h"

#include <memory>

namespace bxpic {

namespace {

const char kHelp[] =
    "\n"
    "Puts the grey picture PLANE into component K of BASE (InsertComponent) and\n"
    "writes the result; PLANE has the size and depth of BASE. With --out-dir, the\n"
    "same PLANE goes into each BASE.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic insert photo.png mask.png out.png --comp 1\n"
    "  bxpic insert shots/*.tif mask.tif --out-dir masked --comp 1\n";

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<ComponentOptions>();
    SetHelp(app, TwoPictureUsage("insert", "BASE", "PLANE", "--comp K") + kHelp + "\n" + kBatchHelp, kExamples);
    AddComponentOptions(app, o.get(), "the component to replace");
    return [o]() {
        CheckComponent(*o);
        RunTwoPictureCommand("insert", "BASE PLANE OUT", o->batch,
                             [o](Picture& base, const std::string& basePath, const Picture& plane,
                                 const std::string& planePath) {
                                 const unsigned int k = ComponentOf(*o, base);
                                 if (plane.Comp() != 1)
                                     throw Error("the plane " + planePath + " must be grey; it is " +
                                                 FormatName(plane.Buf()));
                                 if (plane.Width() != base.Width() || plane.Height() != base.Height())
                                     throw Error("the plane " + planePath + " is " +
                                                 SizeText(plane.Width(), plane.Height()) + " but " + basePath +
                                                 " is " + SizeText(base.Width(), base.Height()));
                                 if (plane.Bpc() != base.Bpc())
                                     throw Error("the plane " + planePath + " has " + std::to_string(plane.Bpc()) +
                                                 " bits but " + basePath + " has " + std::to_string(base.Bpc()));
                                 // The library only reads the plane.
                                 SBxPicBuf source = plane.Buf();
                                 Check(CBxPicBufAPI::InsertComponent(base.Buf(), k, source), "InsertComponent");
                                 return std::move(base);
                             });
    };
}

}  // namespace

Command InsertCommand() { return {"insert", "put a grey picture into one component plane", Define}; }

}  // namespace bxpic
