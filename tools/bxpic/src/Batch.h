// The commands that turn one picture into another take one input and one
// output, or many inputs with --out-dir: then each input gives one output in
// that folder, the files run in parallel on the pool, a failed file is
// reported on its own line and the others go on, and on a terminal a
// progress line shows files done, time spent and time left.
#ifndef BXPIC_BATCH_H
#define BXPIC_BATCH_H

#include "Command.h"
#include "Memory.h"
#include "Picture.h"
#include "Pool.h"
#include "Streaming.h"
#include "formats/PictureFormat.h"

#include <string>
#include <vector>

namespace bxpic {

struct BatchArgs
{
    std::vector<std::string> files;
    std::string outDir;
    std::string suffix;
    std::string ext;
    int threads = 0;  // 0: the machine's cores
    int quality = 90;
    std::int64_t memory = kDefaultMemory;
    TiffCompression compression = TiffCompression::kDeflate;
    int tileWidth = 256;
    int tileHeight = 256;
};

// Adds the files (IN OUT, or IN... with --out-dir), --out-dir, --suffix,
// --ext, --threads, --quality, --memory, --compression and --tile.
void AddBatchOptions(CLI::App& app, BatchArgs* args);

// The usage lines of such a command, for its help text.
std::string BatchUsage(const std::string& command, const std::string& options);
// The help of the options that AddBatchOptions adds.
extern const char kBatchHelp[];

// What a command does to one picture, on a thread of the pool; it may use
// the pool for its own parts. Throws Error for this file.
using PictureWork = std::function<Picture(Picture& in, const std::string& inPath, Pool& pool)>;

// Checks a run before any file is read and gives the output of each input,
// in order: the file names (IN OUT, or inputs with --out-dir), the outputs'
// kinds, two inputs with one output, and an output that is an input or one
// of alsoRead (the other files the run reads). Files are compared by path
// and, where they exist, as files: a hard or symbolic link or a spelling
// such as a/../a.png names the file it reaches. Throws UsageError naming
// both files.
std::vector<std::string> PlanOutputs(const std::string& command, const BatchArgs& args,
                                     const std::vector<std::string>& alsoRead = {});

// A command's work on one file: whole, and, when it can stream, a part at a
// time. A file whose whole work (need, by default its input and an output
// of its size) fits the budget goes whole; a larger one streams with the
// whole budget.
struct PictureCommand
{
    PictureWork work;
    StreamWork stream;  // empty: the command always works on whole pictures
    MemoryNeed need;
};

// Runs the command on every input and writes the outputs that PlanOutputs
// gave; files of a batch start only while the budget allows. In a batch,
// failures are reported one per line and the run ends with Error when any
// file failed.
void RunPictureCommand(const std::string& command, const BatchArgs& args, const std::vector<std::string>& outputs,
                       const PictureCommand& picture);
// The same, planned here.
void RunPictureCommand(const std::string& command, const BatchArgs& args, const PictureCommand& picture);
// A command that works on whole pictures only.
void RunPictureCommand(const std::string& command, const BatchArgs& args, const PictureWork& work);

// The write settings that the batch options give.
WriteSettings SettingsOf(const BatchArgs& args);

// The output path of input in a batch: DIR/NAME SUFFIX EXT, where EXT is
// --ext or else the input's own extension.
std::string BatchOutput(const BatchArgs& args, const std::string& input);

}  // namespace bxpic

#endif  // BXPIC_BATCH_H
