// What the commands that combine two pictures share. They take BASE OTHER OUT,
// or many bases and one other picture with --out-dir: BASE... OTHER, each base
// combined with the same other picture into its own output, as a batch.
#ifndef BXPIC_COMMANDS_TWOPICTURES_H
#define BXPIC_COMMANDS_TWOPICTURES_H

#include "Batch.h"
#include "PictureFiles.h"

#include <string>
#include <vector>

namespace bxpic {

// What a command does to one base with the other picture, which all the
// files of a batch share and which it only reads.
using TwoPictureWork = std::function<Picture(Picture& base, const std::string& basePath, const Picture& other,
                                             const std::string& otherPath)>;

// "usage: bxpic add A B OUT ...\n   or: bxpic add A... B --out-dir DIR ...\n".
inline std::string TwoPictureUsage(const std::string& command, const std::string& base, const std::string& other,
                                   const std::string& options)
{
    const std::string tail = options.empty() ? std::string() : " " + options;
    return "usage: bxpic " + command + " " + base + " " + other + " OUT" + tail + "\n   or: bxpic " + command + " " +
           base + "... " + other + " --out-dir DIR" + tail + "\n";
}

inline void RunTwoPictureCommand(const std::string& command, const std::string& names, BatchArgs batch,
                                 const TwoPictureWork& work)
{
    std::vector<std::string>& files = batch.files;
    std::string otherPath;
    if (batch.outDir.empty()) {
        if (files.size() != 3)
            throw UsageError(command + " takes " + names + ", or several of the first with --out-dir DIR; got " +
                             std::to_string(files.size()) + " file name" + (files.size() == 1 ? "" : "s") +
                             " (see: bxpic " + command + " --help)");
        otherPath = files[1];
        files.erase(files.begin() + 1);
    } else {
        if (files.size() < 2)
            throw UsageError(command + " with --out-dir takes the pictures to change and then the one to combine "
                                       "them with (see: bxpic " + command + " --help)");
        otherPath = files.back();
        files.pop_back();
    }
    // No output may replace the other picture either; all is checked before it is read.
    const std::vector<std::string> outputs = PlanOutputs(command, batch, {otherPath});
    const Picture other = LoadPicture(otherPath);
    RunPictureCommand(command, batch, outputs,
                      [&work, &other, &otherPath](Picture& base, const std::string& path, Pool&) {
                          return work(base, path, other, otherPath);
                      });
}

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_TWOPICTURES_H
