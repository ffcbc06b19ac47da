// What the commands that combine two pictures into a third share: their three
// file names and the quality of the output.
#ifndef BXPIC_COMMANDS_TWOPICTURES_H
#define BXPIC_COMMANDS_TWOPICTURES_H

#include "Command.h"
#include "PictureFiles.h"

#include <string>
#include <vector>

namespace bxpic {

struct TwoPictureArgs
{
    std::vector<std::string> files;
    int quality = 90;
};

inline void AddTwoPictureOptions(CLI::App& app, TwoPictureArgs* args, const std::string& names)
{
    app.add_option("files", args->files, names)->required()->type_name("FILE");
    AddQuality(app, &args->quality);
}

// Checks the count of file names and the output's extension, before any file
// is read.
inline void CheckTwoPictureFiles(const TwoPictureArgs& args, const std::string& command, const std::string& names)
{
    if (args.files.size() != 3)
        throw UsageError(command + " takes " + names + ", got " + std::to_string(args.files.size()) + " file name" +
                         (args.files.size() == 1 ? "" : "s") + " (see: bxpic " + command + " --help)");
    FormatForOutput(args.files[2]);
}

inline void SaveResult(const TwoPictureArgs& args, const SBxPicBuf& pic)
{
    WriteSettings settings;
    settings.jpegQuality = args.quality;
    SavePicture(args.files[2], pic, settings);
}

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_TWOPICTURES_H
