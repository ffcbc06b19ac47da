// info: what a picture file holds and how bxpic reads it.
#include "PictureFiles.h"
#include "commands/CommandList.h"

#include <iostream>
#include <memory>

namespace bxpic {

namespace {

const char kHelp[] =
    "usage: bxpic info FILE...\n"
    "\n"
    "Prints for each file its kind (read from its content), its size, its\n"
    "components and bits per sample as stored, and whether the library takes its\n"
    "pixels as they are, after a change (a palette expanded, transparency\n"
    "dropped), or not at all, by the checks that reading makes from the header\n"
    "(a picture too large to hold, TIFF strips or tiles the file cannot fill).\n"
    "Exits with 1 if a file cannot be opened or is of no kind bxpic reads.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic info photo.jpg scan.tif\n"
    "  bxpic info shots/*\n";

std::string Describe(const std::string& path)
{
    const FileDescription d = DescribePicture(path);
    const PictureInfo& i = d.info;
    std::string line = path + ": " + d.format->Name() + ", " + SizeText(i.width, i.height) + ", " +
                       std::to_string(i.components) + " component" + (i.components == 1 ? "" : "s") + " of " +
                       std::to_string(i.bits) + " bit" + (i.bits == 1 ? "" : "s") + " (" + i.layout + "); ";
    if (!i.readable)
        return line + "not readable: " + i.change;
    if (i.change.empty())
        return line + "taken as it is, as " + i.readAs;
    return line + "taken as " + i.readAs + " after a change: " + i.change;
}

Runner Define(CLI::App& app)
{
    auto files = std::make_shared<std::vector<std::string>>();
    SetHelp(app, kHelp, kExamples);
    app.add_option("files", *files, "the files to describe")->required()->type_name("FILE");
    return [files]() {
        int failed = 0;
        for (const std::string& path : *files) {
            try {
                std::cout << Describe(path) << '\n';
            } catch (const Error& e) {
                std::cout << std::flush;
                std::cerr << "bxpic info: error: " << e.what() << '\n';
                ++failed;
            }
        }
        if (failed > 0)
            throw Error(std::to_string(failed) + " of " + std::to_string(files->size()) + " files could not be described");
    };
}

}  // namespace

Command InfoCommand() { return {"info", "say what picture files hold and how bxpic reads them", Define}; }

}  // namespace bxpic
