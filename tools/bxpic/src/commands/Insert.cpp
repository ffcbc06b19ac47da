// insert: InsertComponent.
#include "Checks.h"
#include "Values.h"
#include "commands/CommandList.h"
#include "commands/TwoPictures.h"

#include <memory>

namespace bxpic {

namespace {

const char kHelp[] =
    "usage: bxpic insert BASE PLANE OUT --comp K [--quality Q]\n"
    "\n"
    "Puts the grey picture PLANE into component K of BASE (InsertComponent) and\n"
    "writes the result; PLANE has the size and depth of BASE.\n";

const char kExamples[] =
    "example:\n"
    "  bxpic insert photo.png mask.png out.png --comp 1\n";

struct Options
{
    TwoPictureArgs files;
    std::string comp;
};

Runner Define(CLI::App& app)
{
    auto o = std::make_shared<Options>();
    SetHelp(app, kHelp, kExamples);
    AddTwoPictureOptions(app, &o->files, "BASE PLANE OUT");
    AddText(app, "--comp", &o->comp, "the component to replace", "K")->required();
    return [o]() {
        CheckTwoPictureFiles(o->files, "insert", "BASE PLANE OUT");
        const std::vector<std::string>& f = o->files.files;
        Picture base = LoadPicture(f[0]);
        Picture plane = LoadPicture(f[1]);
        const auto k = static_cast<unsigned int>(ParseInteger(o->comp, "--comp", 0, base.Comp() - 1));
        if (plane.Comp() != 1)
            throw Error("the plane " + f[1] + " must be grey; it is " + FormatName(plane.Buf()));
        if (plane.Width() != base.Width() || plane.Height() != base.Height())
            throw Error("the plane " + f[1] + " is " + SizeText(plane.Width(), plane.Height()) + " but " + f[0] +
                        " is " + SizeText(base.Width(), base.Height()));
        if (plane.Bpc() != base.Bpc())
            throw Error("the plane " + f[1] + " has " + std::to_string(plane.Bpc()) + " bits but " + f[0] + " has " +
                        std::to_string(base.Bpc()));
        Check(CBxPicBufAPI::InsertComponent(base.Buf(), k, plane.Buf()), "InsertComponent");
        SaveResult(o->files, base.Buf());
    };
}

}  // namespace

Command InsertCommand() { return {"insert", "put a grey picture into one component plane", Define}; }

}  // namespace bxpic
