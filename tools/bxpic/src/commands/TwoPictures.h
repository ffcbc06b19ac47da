// What the commands that combine two pictures share. They take BASE OTHER OUT,
// or many bases and one other picture with --out-dir: BASE... OTHER, each base
// combined with the same other picture into its own output, as a batch.
#ifndef BXPIC_COMMANDS_TWOPICTURES_H
#define BXPIC_COMMANDS_TWOPICTURES_H

#include "Batch.h"
#include "PictureFiles.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace bxpic {

// What a command does to one base with the other picture, which all the
// files of a batch share and which it only reads.
using TwoPictureWork = std::function<Picture(Picture& base, const std::string& basePath, const Picture& other,
                                             const std::string& otherPath)>;
// The same for a base that streams: the job that makes its output from the
// base and the other picture, both read by rectangles.
using TwoPictureStream = std::function<StreamJob(RegionSource& base, const std::string& basePath, RegionSource& other,
                                                 const std::string& otherPath, const StreamContext& context)>;

// "usage: bxpic add A B OUT ...\n   or: bxpic add A... B --out-dir DIR ...\n".
inline std::string TwoPictureUsage(const std::string& command, const std::string& base, const std::string& other,
                                   const std::string& options)
{
    const std::string tail = options.empty() ? std::string() : " " + options;
    return "usage: bxpic " + command + " " + base + " " + other + " OUT" + tail + "\n   or: bxpic " + command + " " +
           base + "... " + other + " --out-dir DIR" + tail + "\n";
}

// The other picture is held whole when it takes at most a quarter of the
// budget, and the bases share the rest; else it is read by rectangles too,
// with a quarter of the budget for its cache, and every base streams.
inline void RunTwoPictureCommand(const std::string& command, const std::string& names, BatchArgs batch,
                                 const TwoPictureWork& work, const TwoPictureStream& stream)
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
    const std::int64_t quarter = batch.memory / 4;
    std::int64_t otherBytes = 0;
    try {
        const FileDescription d = DescribePicture(otherPath);
        if (d.info.readable)
            otherBytes = ShapeOfInfo(d.info).Bytes();
    } catch (const Error&) {
        // LoadPicture says what is wrong with it.
    }
    const bool otherWhole = otherBytes <= quarter && otherBytes <= kMaxPictureBytes;
    Picture other;
    std::unique_ptr<RegionSource> otherRegions;
    if (otherWhole) {
        other = LoadPicture(otherPath);
        otherRegions.reset(new MemorySource(other.Buf()));
        batch.memory = std::max<std::int64_t>(1, batch.memory - otherBytes);
    } else {
        RegionSettings settings;
        settings.cacheBytes = quarter;
        settings.tempFolder = TemporaryFolder(outputs.front());
        settings.threads = batch.threads > 0 ? batch.threads : DefaultThreadCount();
        std::vector<std::string> notes;
        otherRegions = OpenPictureRegions(otherPath, settings, &notes);
        for (const std::string& n : notes)
            std::cerr << "bxpic: note: " + n + "\n" << std::flush;
        batch.memory = std::max<std::int64_t>(1, batch.memory - quarter);
    }
    PictureCommand picture;
    picture.work = [&work, &other, &otherPath](Picture& base, const std::string& path, Pool&) {
        return work(base, path, other, otherPath);
    };
    picture.stream = [&stream, &otherRegions, &otherPath](RegionSource& base, const std::string& path,
                                                          const StreamContext& context) {
        return stream(base, path, *otherRegions, otherPath, context);
    };
    if (!otherWhole)
        picture.need = [](const Shape&) { return std::numeric_limits<std::int64_t>::max(); };
    RunPictureCommand(command, batch, outputs, picture);
}

}  // namespace bxpic

#endif  // BXPIC_COMMANDS_TWOPICTURES_H
