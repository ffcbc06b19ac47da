// info: what a picture file holds and how bxpic reads it.
#include "Memory.h"
#include "PictureFiles.h"
#include "Streaming.h"
#include "commands/CommandList.h"

#include <iostream>
#include <memory>

namespace bxpic {

namespace {

// Prints one line for each file, saying what it stores, how its pixels would be taken and whether
// it would be held whole or streamed. Describe builds the line from the file's description and the
// budget; the runner goes through the files, reports failures as it meets them and fails as a
// whole only at the end.
const char kHelp[] =
    "usage: bxpic info FILE...\n"
    "\n"
    "Prints for each file its kind (read from its content), its size, its\n"
    "components and bits per sample as stored, and whether the library takes its\n"
    "pixels as they are, after a change (a palette expanded, transparency\n"
    "dropped), or not at all, by the checks that reading makes from the header\n"
    "(a picture too large to read, TIFF strips or tiles the file cannot fill),\n"
    "and whether commands hold it whole under the memory budget or stream it:\n"
    "a picture streams when it and a result of its size pass the budget.\n"
    "\n"
    "  --memory SIZE   the budget, as the commands take it (default 64M)\n"
    "\n"
    "Exits with 1 if a file cannot be opened or is of no kind bxpic reads.\n";

const char kExamples[] =
    "examples:\n"
    "  bxpic info photo.jpg scan.tif\n"
    "  bxpic info shots/*\n";

std::string Describe(const std::string& path, std::int64_t memory)
{
    const FileDescription d = DescribePicture(path);
    const PictureInfo& i = d.info;
    std::string line = path + ": " + d.format->Name() + ", " + SizeText(i.width, i.height) + ", " +
                       std::to_string(i.components) + " component" + (i.components == 1 ? "" : "s") + " of " +
                       std::to_string(i.bits) + " bit" + (i.bits == 1 ? "" : "s") + " (" + i.layout + "); ";
    // A file of a known kind whose pixels cannot be taken still gets a normal line, with the
    // reason from change, and does not count as a failure.
    if (!i.readable)
        return line + "not readable: " + i.change;
    if (i.change.empty())
        line += "taken as it is, as " + i.readAs;
    else
        line += "taken as " + i.readAs + " after a change: " + i.change;
    // The size of the pixels as the library would hold them, not as stored, so an expanded palette
    // counts at its expanded size.
    const std::int64_t bytes = ShapeOfInfo(i).Bytes();
    // Doubled for the picture and a result of its size. Under 64M, 30M of pixels are held whole
    // (60M), while 40M stream (80M). A picture above kMaxPictureBytes streams however large the
    // budget is.
    if (2 * bytes <= memory && bytes <= kMaxPictureBytes)
        return line + "; held whole under the budget of " + MemoryText(memory);
    return line + "; streams under the budget of " + MemoryText(memory) + " (" + MemoryText(bytes) + " of pixels)";
}

Runner Define(CLI::App& app)
{
    auto files = std::make_shared<std::vector<std::string>>();
    // Holds the default until --memory replaces it; shared, like the file list, because the runner
    // reads it after parsing.
    auto memory = std::make_shared<std::int64_t>(kDefaultMemory);
    SetHelp(app, kHelp, kExamples);
    app.add_option("files", *files, "the files to describe")->required()->type_name("FILE");
    app.add_option_function<std::string>(
           "--memory", [memory](const std::string& text) { *memory = ParseMemory(text, "--memory"); },
           "the memory budget (default 64M)")
        ->type_name("SIZE");
    return [files, memory]() {
        int failed = 0;
        for (const std::string& path : *files) {
            // Caught file by file, so that one bad file does not stop the ones after it.
            try {
                std::cout << Describe(path, *memory) << '\n';
            } catch (const Error& e) {
                // Pushes out the lines already printed, so the error appears after them when both
                // streams go to one place.
                std::cout << std::flush;
                std::cerr << "bxpic info: error: " << e.what() << '\n';
                ++failed;
            }
        }
        // Thrown only after every file has had its turn, so the command still ends in failure,
        // with the count.
        if (failed > 0)
            throw Error(std::to_string(failed) + " of " + std::to_string(files->size()) + " files could not be described");
    };
}

}  // namespace

Command InfoCommand() { return {"info", "say what picture files hold and how bxpic reads them", Define}; }

}  // namespace bxpic
