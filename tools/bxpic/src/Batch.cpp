/*
 * Runs a picture command over one file or a batch: it plans the output names, decides for each
 * input whether it is held whole or streamed, and reports progress and errors on standard error.
 * PlanOutputs has to come before any writing, because it refuses outputs that collide with each
 * other or with files the run reads; its result is matched to the inputs by index. RouteOf weighs
 * an input against the memory budget, and RunOne reads, works and saves along that route. The
 * files of a run share one pool, one budget and one progress line.
 */
#include "Batch.h"

#include "PictureFiles.h"
#include "Values.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace bxpic {

// The limits here are written out by hand: a change to the checks in AddBatchOptions, such as 1 to
// 256 threads or tile sides up to 4096, has to be made in this text too.
const char kBatchHelp[] =
    "Files: IN OUT, or IN... with --out-dir; the kind of IN is read from the file,\n"
    "the kind of OUT comes from its extension (.png, .jpg/.jpeg, .tif/.tiff).\n"
    "  --out-dir DIR      write one output per input into DIR (made if missing):\n"
    "                     DIR/NAME + SUFFIX + EXT, NAME the input's name without\n"
    "                     its extension\n"
    "  --suffix S         added to each output's name (default none)\n"
    "  --ext EXT          the outputs' kind: png, jpg, jpeg, tif or tiff\n"
    "                     (default each input's own extension)\n"
    "  --threads N        threads that make the pixels, 1 to 256 (default: the\n"
    "                     machine's cores); a batch runs files in parallel, the\n"
    "                     output is the same for every N; with 1, a TIFF output\n"
    "                     has a second thread that compresses and writes its\n"
    "                     tiles (the first compresses some too when it is ahead)\n"
    "  --quality Q        JPEG quality of the outputs, 1 to 100 (default 90)\n"
    "  --memory SIZE      the pixels a run holds at once, such as 64M or 2G\n"
    "                     (default 64M: with the program, a run on all cores\n"
    "                     stays near 70-80 MB); a picture whose work needs more\n"
    "                     streams: its output is made tile by tile from the parts\n"
    "                     of the input each tile needs, with the same pixels; a\n"
    "                     batch starts files only while the budget allows\n"
    "  --compression C    TIFF outputs: none, deflate, lzw, zstd or jpeg (default\n"
    "                     deflate: lossless and read everywhere; jpeg takes 8-bit\n"
    "                     pictures and --quality)\n"
    "  --tile WxH         TIFF outputs' tiles, sides multiples of 16 up to 4096\n"
    "                     (default 256x256: small enough to compress on every\n"
    "                     core and to read back a part at a time, large enough\n"
    "                     that each tile's own costs do not count)\n"
    "A batch goes on past a file that fails, reports each failure on its own line\n"
    "and exits with 1 if any failed; on a terminal it shows its progress.\n";

// Both usage lines end in the same options; when there are none, no stray space is left behind the
// names.
std::string BatchUsage(const std::string& command, const std::string& options)
{
    const std::string tail = options.empty() ? std::string() : " " + options;
    return "usage: bxpic " + command + " IN OUT" + tail + "\n   or: bxpic " + command + " IN... --out-dir DIR" + tail +
           "\n";
}

// The option callbacks keep the args pointer and run when app parses, so args has to stay alive
// until then.
void AddBatchOptions(CLI::App& app, BatchArgs* args)
{
    app.add_option("files", args->files, "IN OUT, or IN... with --out-dir")->required()->type_name("FILE");
    AddText(app, "--out-dir", &args->outDir, "write one output per input into DIR", "DIR");
    AddText(app, "--suffix", &args->suffix, "added to each output's name", "S");
    AddText(app, "--ext", &args->ext, "the outputs' kind: png, jpg, jpeg, tif or tiff", "EXT");
    AddInteger(app, "--threads", &args->threads, 1, 256, "threads that make the pixels (default: the machine's cores)");
    AddQuality(app, &args->quality);
    app.add_option_function<std::string>(
           "--memory", [args](const std::string& text) { args->memory = ParseMemory(text, "--memory"); },
           "the pixels a run holds at once (default 64M)")
        ->type_name("SIZE");
    app.add_option_function<std::string>(
           "--compression",
           [args](const std::string& text) {
               const std::pair<const char*, TiffCompression> kinds[] = {
                   {"none", TiffCompression::kNone}, {"deflate", TiffCompression::kDeflate},
                   {"lzw", TiffCompression::kLzw},   {"zstd", TiffCompression::kZstd},
                   {"jpeg", TiffCompression::kJpeg}};
               // Names are compared exactly, case included; one that matches no entry falls out of
               // the loop to the error below.
               for (const auto& k : kinds)
                   if (text == k.first) {
                       args->compression = k.second;
                       return;
                   }
               throw UsageError("--compression expects none, deflate, lzw, zstd or jpeg, got '" + text + "'");
           },
           "TIFF outputs: none, deflate, lzw, zstd or jpeg")
        ->type_name("C");
    app.add_option_function<std::string>(
           "--tile",
           [args](const std::string& text) {
               const CBxSize<int> size = ParseSize(text, "--tile");
               // The lower bound is needed beside the remainder test, since 0 and -16 leave no
               // remainder either. 64x48 passes, while 100x64 fails because 100 % 16 is 4.
               if (size.cx < 16 || size.cy < 16 || size.cx > 4096 || size.cy > 4096 || size.cx % 16 != 0 ||
                   size.cy % 16 != 0)
                   throw UsageError("--tile sides must be multiples of 16 from 16 to 4096, got " + text);
               args->tileWidth = size.cx;
               args->tileHeight = size.cy;
           },
           "TIFF outputs' tiles (default 256x256)")
        ->type_name("WxH");
}

// Carries over only what the command line says. The pool, and for a streaming file the band rows,
// waiting bytes and progress callback, are filled in by RunOne.
WriteSettings SettingsOf(const BatchArgs& args)
{
    WriteSettings settings;
    settings.jpegQuality = args.quality;
    settings.compression = args.compression;
    settings.tileWidth = args.tileWidth;
    settings.tileHeight = args.tileHeight;
    return settings;
}

std::string BatchOutput(const BatchArgs& args, const std::string& input)
{
    std::filesystem::path name = std::filesystem::path(input).filename();
    std::string ext = name.extension().string();
    if (!args.ext.empty())
        ext = args.ext[0] == '.' ? args.ext : "." + args.ext;
    const std::string stem = name.stem().string();
    std::string dir = args.outDir;
    if (dir.back() != '/')
        dir += '/';
    return dir + stem + args.suffix + ext;
}

namespace {

// Gives "9.4 s" for 9.4, "42 s" for 42 and "2 min 05 s" for 125.
std::string Seconds(double s)
{
    char text[32];
    if (s < 10)
        std::snprintf(text, sizeof text, "%.1f s", s);
    else if (s < 60)
        std::snprintf(text, sizeof text, "%.0f s", s);
    else
        std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(s / 60), static_cast<int>(s) % 60);
    return text;
}

// The progress line of a run, on standard error and only on a terminal: the
// files of a batch, and the tiles (or bands) of the files that stream. Error
// lines are printed above it; it is redrawn below them, at most ten times a
// second while tiles complete.
class Progress
{
public:
    // files: the files of a batch, or 0 for one file, whose line appears
    // only once it streams.
    explicit Progress(int files) : total_(files), shown_(isatty(STDERR_FILENO) == 1), start_(Clock::now())
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Draw(true);
    }
    ~Progress()
    {
        // Ends the progress line, so that whatever is printed next starts on a line of its own.
        if (shown_ && drawn_)
            std::fputs("\n", stderr);
    }

    void FileDone()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        Draw(true);
    }

    // Counts the parts of one file: the first call adds its total.
    class FileParts
    {
    public:
        explicit FileParts(Progress& progress) : progress_(progress) {}
        // done is the running count of this file, so only its growth since the last call is added:
        // calls with 3 and then 5 add 3 and then 2. That way several files of a batch can add up
        // in one pair of counters.
        void operator()(std::int64_t done, std::int64_t total)
        {
            std::lock_guard<std::mutex> lock(progress_.mutex_);
            if (!counted_)
                progress_.partsTotal_ += total;
            counted_ = true;
            progress_.partsDone_ += done - done_;
            done_ = done;
            // The last part is drawn regardless of the time limit, so that the line does not stop
            // short of the full count.
            progress_.Draw(done == total);
        }

    private:
        Progress& progress_;
        bool counted_ = false;
        std::int64_t done_ = 0;
    };

    void Report(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The carriage return and erase code wipe the progress line, which Draw then puts back
        // under the message. They are left out when no line stands on a terminal, so redirected
        // output gets the plain message.
        std::fprintf(stderr, "%s%s\n", shown_ && drawn_ ? "\r\033[K" : "", line.c_str());
        Draw(true);
    }

private:
    using Clock = std::chrono::steady_clock;

    // The caller must hold mutex_. With always set, the line is drawn at once; otherwise only when
    // 100 ms have passed since the last drawing.
    void Draw(bool always)
    {
        // For a single file both totals stay 0 until its first part is reported, so a file that
        // goes whole shows no line.
        if (!shown_ || (total_ == 0 && partsTotal_ == 0))
            return;
        const Clock::time_point now = Clock::now();
        if (!always && now - lastDraw_ < std::chrono::milliseconds(100))
            return;
        lastDraw_ = now;
        drawn_ = true;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        std::string line;
        if (total_ > 0)
            line = std::to_string(done_) + "/" + std::to_string(total_) + " files, ";
        if (partsTotal_ > 0)
            line += std::to_string(partsDone_) + "/" + std::to_string(partsTotal_) + " tiles, ";
        line += Seconds(elapsed);
        // Time left from the tiles while one file streams, else from the files.
        if (total_ == 0 || (partsTotal_ > 0 && done_ == 0)) {
            // With 30 of 120 parts done after 10 s, 10 / 30 * 90 gives about 30 s left. Testing
            // for more than 0 parts also keeps the division from dividing by zero.
            if (partsDone_ > 0 && partsDone_ < partsTotal_)
                line += ", about " + Seconds(elapsed / partsDone_ * (partsTotal_ - partsDone_)) + " left";
        } else if (done_ > 0 && done_ < total_) {
            line += ", about " + Seconds(elapsed / done_ * (total_ - done_)) + " left";
        }
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
    }

    // Guards the counters and the drawing state, which files running in parallel update, and keeps
    // their lines on standard error from mixing.
    std::mutex mutex_;
    int total_;
    int done_ = 0;
    std::int64_t partsTotal_ = 0;
    std::int64_t partsDone_ = 0;
    bool shown_;
    // Stays false until a line has really been put on the terminal; before that there is nothing
    // to erase or to end.
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

// The shape of a readable input from its header; false when the header
// cannot be read or says the file cannot be (reading then says why).
bool InputShape(const std::string& in, Shape* shape)
{
    try {
        const FileDescription d = DescribePicture(in);
        if (!d.info.readable)
            return false;
        *shape = ShapeOfInfo(d.info);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Reads in, runs the command and writes out, whole or streaming as the
// budget decides; the reader's notes go to note.
// How a file goes: whole, holding need bytes of the budget, or streaming
// with all of it.
struct Route
{
    // Set only when the header could be read; RunOne relies on it for streaming files alone, and
    // those have a known shape.
    Shape shape;
    bool whole;
    std::int64_t need;
};

// An input whose header cannot be read gets a need of 0 and goes whole, so that reading it in
// RunOne meets the problem and reports it. A command without a need function is counted at twice
// the input's bytes, which covers a source and a result of equal size.
Route RouteOf(const std::string& in, const PictureCommand& command, const MemoryBudget& budget)
{
    Route r;
    const bool known = InputShape(in, &r.shape);
    r.need = !known ? 0 : command.need ? command.need(r.shape) : 2 * r.shape.Bytes();
    // A command that cannot stream goes whole whatever its need. The others face two separate
    // limits, the budget for the work and kMaxPictureBytes for the input's own pixels: with a
    // budget of 64 MB, a 40 MB input at the default need of 80 MB streams.
    r.whole = !command.stream || !known || (r.need <= budget.Total() && r.shape.Bytes() <= kMaxPictureBytes);
    return r;
}

// Works on one input and throws on failure; the caller decides whether that ends the run. route
// must have been made by RouteOf for the same input, command and budget, since nothing is weighed
// again here.
void RunOne(const std::string& in, const std::string& out, const BatchArgs& args, const PictureCommand& command,
            const Route& route, Pool& pool, MemoryBudget& budget, Progress& progress,
            const std::function<void(const std::string&)>& note)
{
    const Shape& shape = route.shape;
    const bool whole = route.whole;
    const std::int64_t need = route.need;
    std::vector<std::string> notes;
    WriteSettings settings = SettingsOf(args);
    settings.pool = &pool;
    if (whole) {
        // The share stays in scope through reading, work and saving, because the source and the
        // result both live until this branch returns.
        const BudgetShare share(budget, need);
        Picture picture = ReadPicture(in, &notes);
        for (const std::string& n : notes)
            note("bxpic: note: " + n);
        Picture result = command.work(picture, in, pool);
        SavePicture(out, result.Buf(), settings);
        return;
    }
    const BudgetShare share(budget, budget.Total());
    // The cache's and the threads' shares do not depend on the output; the
    // rows of its bands are set once the job gives its shape.
    const StreamShares shares = ShareStreamBudget(share.Bytes(), pool.Threads(), shape);
    RegionSettings regions;
    regions.cacheBytes = shares.cache;
    regions.tempFolder = TemporaryFolder(out);
    regions.threads = pool.Threads();
    // source, context and parts are locals that outlive the SaveMade call below, as the job's
    // functions and the progress callback may refer to them while tiles are made.
    std::unique_ptr<RegionSource> source = OpenPictureRegions(in, regions, &notes);
    for (const std::string& n : notes)
        note("bxpic: note: " + n);
    const StreamContext context{pool, shares.workPerThread, args.tileWidth, args.tileHeight};
    const StreamJob job = command.stream(*source, in, context);
    PictureMaker maker;
    maker.shape = job.out;
    maker.make = job.make;
    maker.order = job.order;
    // Only the band rows are taken from this second split, which uses the output's shape; the
    // cache was already sized by the first one, before the source was opened.
    settings.bandRows = ShareStreamBudget(share.Bytes(), pool.Threads(), job.out).bandRows;
    settings.waitingBytes = share.Bytes() / 4;
    Progress::FileParts parts(progress);
    // Passed by reference so that the counts stay in one object. A copy of parts with its own
    // counted_ could add the file's total to the progress line a second time.
    settings.progress = std::ref(parts);
    SaveMade(out, maker, settings);
}

// Where a name leads, for telling whether two names are one file: the
// device and inode of the file when it exists, and the absolute path with
// the links of its existing folders followed and no "." or ".." left.
struct FileKey
{
    // device and inode mean something only when this is true.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

// Does not fail for a name that leads nowhere yet, as an output's usually does: the key then
// carries just the path.
FileKey KeyOf(const std::string& name)
{
    FileKey key;
    struct stat st;
    // stat follows symbolic links, so a link and its target get the same device and inode, as do
    // two hard links to one file.
    if (stat(name.c_str(), &st) == 0) {
        key.exists = true;
        key.device = st.st_dev;
        key.inode = st.st_ino;
    }
    std::error_code ec;
    // weakly_canonical accepts a name whose last parts do not exist. If it fails all the same, the
    // path is made absolute and tidied as text, without following links.
    std::filesystem::path path = std::filesystem::weakly_canonical(name, ec);
    if (ec)
        path = std::filesystem::absolute(name, ec).lexically_normal();
    key.path = path.string();
    return key;
}

// Names by where they lead; Find gives the index of an earlier name that
// leads to the same file, or -1.
class FileIndex
{
public:
    // emplace leaves an existing entry alone, so when several names lead to one file, Find returns
    // the index of the first one added.
    void Add(const FileKey& key, int index)
    {
        if (key.exists)
            byFile_.emplace(std::make_pair(key.device, key.inode), index);
        byPath_.emplace(key.path, index);
    }
    // Identity on disk is tried first and finds the same file under different names; the path then
    // covers files that do not exist yet.
    int Find(const FileKey& key) const
    {
        if (key.exists) {
            const auto it = byFile_.find(std::make_pair(key.device, key.inode));
            if (it != byFile_.end())
                return it->second;
        }
        const auto it = byPath_.find(key.path);
        return it != byPath_.end() ? it->second : -1;
    }

private:
    std::map<std::pair<dev_t, ino_t>, int> byFile_;
    std::map<std::string, int> byPath_;
};

// Refuses outputs that would replace a file the run reads (inputs, then
// alsoRead) or that two inputs would both write.
void RequireOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                         const std::vector<std::string>& alsoRead, bool batch)
{
    // The inputs come first, so an index below inputs.size() means an input, and index i is the
    // very input that output i is made from. The messages below depend on this order.
    std::vector<std::string> read = inputs;
    read.insert(read.end(), alsoRead.begin(), alsoRead.end());
    FileIndex readIndex;
    for (std::size_t i = 0; i < read.size(); ++i)
        readIndex.Add(KeyOf(read[i]), static_cast<int>(i));
    FileIndex written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i];
        const FileKey key = KeyOf(out);
        // written holds just the outputs before this one. With a/x.png and b/x.png sent to the
        // folder out, the second out/x.png finds index 0 and is refused; so is an input that is
        // given twice.
        const int twin = written.Find(key);
        if (twin >= 0)
            throw UsageError(inputs[i] + " and " + inputs[static_cast<std::size_t>(twin)] +
                             " would both be written to " + out + "; use --suffix or separate runs");
        written.Add(key, static_cast<int>(i));
        const int hit = readIndex.Find(key);
        if (hit < 0)
            continue;
        const auto h = static_cast<std::size_t>(hit);
        const std::string advice = batch ? "; nothing was written (use another --out-dir or --suffix)"
                                         : "; nothing was written (name another output)";
        // An input's own output gets a message of its own, for instance when --out-dir is the
        // folder the input lies in and neither the suffix nor the extension changes.
        if (h == i)
            throw UsageError(inputs[i] + " would be overwritten by its own output " + out + advice);
        const std::string what = h < inputs.size() ? "the input " : "the other picture ";
        throw UsageError("the output " + out + (batch ? " of " + inputs[i] : std::string()) + " would replace " +
                         what + read[h] + advice);
    }
}

}  // namespace

// Returns one output for each input, in the order of args.files; without --out-dir, files[0] is
// the one input and files[1] its output. Wrong use throws UsageError before any file is written.
std::vector<std::string> PlanOutputs(const std::string& command, const BatchArgs& args,
                                     const std::vector<std::string>& alsoRead)
{
    const std::string seeHelp = " (see: bxpic " + command + " --help)";
    std::vector<std::string> inputs, outputs;
    if (args.outDir.empty()) {
        if (!args.suffix.empty() || !args.ext.empty())
            throw UsageError("--suffix and --ext name the outputs of a batch; give --out-dir too" + seeHelp);
        if (args.files.size() != 2)
            throw UsageError(command + " takes IN OUT, or several inputs with --out-dir DIR; got " +
                             std::to_string(args.files.size()) + " file name" + (args.files.size() == 1 ? "" : "s") +
                             seeHelp);
        FormatForOutput(args.files[1]);  // a wrong extension fails before any work
        inputs = {args.files[0]};
        outputs = {args.files[1]};
    } else {
        // A wrong --ext fails the run; a wrong extension of an input's own
        // fails that file only.
        if (!args.ext.empty())
            FormatForOutput("x" + std::string(args.ext[0] == '.' ? "" : ".") + args.ext);
        inputs = args.files;
        for (const std::string& in : inputs)
            outputs.push_back(BatchOutput(args, in));
    }
    RequireOutputsApart(inputs, outputs, alsoRead, !args.outDir.empty());
    return outputs;
}

void RunPictureCommand(const std::string& command, const BatchArgs& args, const PictureCommand& picture)
{
    RunPictureCommand(command, args, PlanOutputs(command, args), picture);
}

// A command given just as its work has no stream function, so RouteOf sends its files whole
// whatever their size.
void RunPictureCommand(const std::string& command, const BatchArgs& args, const PictureWork& work)
{
    PictureCommand picture;
    picture.work = work;
    RunPictureCommand(command, args, PlanOutputs(command, args), picture);
}

// outputs[i] must be the place for input i, as PlanOutputs returns them; the collisions are not
// looked for again here. For a single file an exception goes straight to the caller, while a batch
// notes each failure, carries on and throws one Error at the end.
void RunPictureCommand(const std::string& command, const BatchArgs& args, const std::vector<std::string>& outputs,
                       const PictureCommand& picture)
{
    // A thread count that is not above 0 falls back to DefaultThreadCount.
    Pool pool(args.threads > 0 ? args.threads : DefaultThreadCount());
    MemoryBudget budget(args.memory);
    if (args.outDir.empty()) {
        Progress progress(0);
        RunOne(args.files[0], outputs[0], args, picture, RouteOf(args.files[0], picture, budget), pool, budget,
               progress, [&progress](const std::string& line) { progress.Report(line); });
        return;
    }
    std::error_code ec;
    // create_directories also returns false when the folder is already there, so the outcome is
    // judged by ec and by whether a folder now stands at that name.
    std::filesystem::create_directories(args.outDir, ec);
    if (ec || !std::filesystem::is_directory(args.outDir))
        throw Error("cannot make the folder " + args.outDir + (ec ? ": " + ec.message() : ""));

    // The files that go whole run in parallel, as the budget lets them
    // start; then those that stream, one after another, each with all of
    // the budget and all of the pool (a file waiting for the budget would
    // hold a thread that the streaming file's tiles need).
    const int n = static_cast<int>(args.files.size());
    // Kept by file index, like failed and outputs, so that runFile can look up all three with the
    // same i although whole and streaming files run in separate groups.
    std::vector<Route> routes;
    std::vector<int> wholeFiles, streamedFiles;
    for (int i = 0; i < n; ++i) {
        routes.push_back(RouteOf(args.files[static_cast<std::size_t>(i)], picture, budget));
        (routes.back().whole ? wholeFiles : streamedFiles).push_back(i);
    }
    // Elements of char and not bool: vector<bool> packs its entries into shared words, so threads
    // that mark neighbouring files would race.
    std::vector<char> failed(static_cast<std::size_t>(n), 0);
    {
        // The block around this ends the progress line before the closing error is thrown.
        Progress progress(n);
        // Standard exceptions are caught here, inside the task, so that one file's failure does
        // not stop the others or travel into the pool.
        const auto runFile = [&](int i) {
            const std::string& in = args.files[static_cast<std::size_t>(i)];
            std::string message;
            try {
                // Checked for each file because PlanOutputs leaves an input's own extension
                // unchecked; a wrong one fails here before the picture is read.
                FormatForOutput(outputs[static_cast<std::size_t>(i)]);
                RunOne(in, outputs[static_cast<std::size_t>(i)], args, picture, routes[static_cast<std::size_t>(i)],
                       pool, budget, progress, [&progress](const std::string& line) { progress.Report(line); });
            } catch (const std::bad_alloc&) {
                // This handler has to stand ahead of the general one, since bad_alloc is itself a
                // std::exception and would be caught there with a less clear text.
                message = "out of memory";
            } catch (const std::exception& e) {
                message = e.what();
            }
            if (!message.empty()) {
                failed[static_cast<std::size_t>(i)] = 1;
                // Puts the file's name in front unless the message already holds it, so that each
                // reported line tells which input it is about.
                if (message.find(in) == std::string::npos)
                    message = in + ": " + message;
                progress.Report("bxpic " + command + ": error: " + message);
            }
            // Reached after a failure too, so the count of files still gets to n.
            progress.FileDone();
        };
        pool.ForEach(static_cast<int>(wholeFiles.size()),
                     [&](int k) { runFile(wholeFiles[static_cast<std::size_t>(k)]); });
        // These run on the calling thread, one at a time, and RunOne passes the pool on to the
        // making and saving of their tiles.
        for (const int i : streamedFiles)
            runFile(i);
    }
    int failures = 0;
    for (char f : failed)
        failures += f;
    // Thrown only after every file has had its turn; the outputs of those that succeeded stay in
    // place.
    if (failures > 0)
        throw Error(std::to_string(failures) + " of " + std::to_string(n) + " files failed");
}

}  // namespace bxpic
