#include "Batch.h"

#include "PictureFiles.h"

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

const char kBatchHelp[] =
    "Files: IN OUT, or IN... with --out-dir; the kind of IN is read from the file,\n"
    "the kind of OUT comes from its extension (.png, .jpg/.jpeg, .tif/.tiff).\n"
    "  --out-dir DIR      write one output per input into DIR (made if missing):\n"
    "                     DIR/NAME + SUFFIX + EXT, NAME the input's name without\n"
    "                     its extension\n"
    "  --suffix S         added to each output's name (default none)\n"
    "  --ext EXT          the outputs' kind: png, jpg, jpeg, tif or tiff\n"
    "                     (default each input's own extension)\n"
    "  --threads N        threads to use, 1 to 256 (default: the machine's cores);\n"
    "                     a batch runs files in parallel, the output is the same\n"
    "                     for every N\n"
    "  --quality Q        JPEG quality of the outputs, 1 to 100 (default 90)\n"
    "A batch goes on past a file that fails, reports each failure on its own line\n"
    "and exits with 1 if any failed; on a terminal it shows its progress.\n";

std::string BatchUsage(const std::string& command, const std::string& options)
{
    const std::string tail = options.empty() ? std::string() : " " + options;
    return "usage: bxpic " + command + " IN OUT" + tail + "\n   or: bxpic " + command + " IN... --out-dir DIR" + tail +
           "\n";
}

void AddBatchOptions(CLI::App& app, BatchArgs* args)
{
    app.add_option("files", args->files, "IN OUT, or IN... with --out-dir")->required()->type_name("FILE");
    AddText(app, "--out-dir", &args->outDir, "write one output per input into DIR", "DIR");
    AddText(app, "--suffix", &args->suffix, "added to each output's name", "S");
    AddText(app, "--ext", &args->ext, "the outputs' kind: png, jpg, jpeg, tif or tiff", "EXT");
    AddInteger(app, "--threads", &args->threads, 1, 256, "threads to use (default: the machine's cores)");
    AddQuality(app, &args->quality);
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

// The progress line of a batch, on standard error and only on a terminal.
// Error lines are printed above it; it is redrawn below them.
class Progress
{
public:
    explicit Progress(int total) : total_(total), shown_(isatty(STDERR_FILENO) == 1), start_(Clock::now())
    {
        Draw();
    }
    ~Progress()
    {
        if (shown_)
            std::fputs("\n", stderr);
    }

    void FileDone()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        Draw();
    }

    void Report(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(stderr, "%s%s\n", shown_ ? "\r\033[K" : "", line.c_str());
        Draw();
    }

private:
    using Clock = std::chrono::steady_clock;

    void Draw()
    {
        if (!shown_)
            return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        std::string line = std::to_string(done_) + "/" + std::to_string(total_) + " files, " + Seconds(elapsed);
        if (done_ > 0 && done_ < total_)
            line += ", about " + Seconds(elapsed / done_ * (total_ - done_)) + " left";
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
    }

    std::mutex mutex_;
    int total_;
    int done_ = 0;
    bool shown_;
    Clock::time_point start_;
};

// Reads in, runs work and writes out; the reader's notes go to note.
void RunOne(const std::string& in, const std::string& out, const BatchArgs& args, const PictureWork& work,
            Pool& pool, const std::function<void(const std::string&)>& note)
{
    std::vector<std::string> notes;
    Picture picture = ReadPicture(in, &notes);
    for (const std::string& n : notes)
        note("bxpic: note: " + n);
    Picture result = work(picture, in, pool);
    WriteSettings settings;
    settings.jpegQuality = args.quality;
    SavePicture(out, result.Buf(), settings);
}

// Where a name leads, for telling whether two names are one file: the
// device and inode of the file when it exists, and the absolute path with
// the links of its existing folders followed and no "." or ".." left.
struct FileKey
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

FileKey KeyOf(const std::string& name)
{
    FileKey key;
    struct stat st;
    if (stat(name.c_str(), &st) == 0) {
        key.exists = true;
        key.device = st.st_dev;
        key.inode = st.st_ino;
    }
    std::error_code ec;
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
    void Add(const FileKey& key, int index)
    {
        if (key.exists)
            byFile_.emplace(std::make_pair(key.device, key.inode), index);
        byPath_.emplace(key.path, index);
    }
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
    std::vector<std::string> read = inputs;
    read.insert(read.end(), alsoRead.begin(), alsoRead.end());
    FileIndex readIndex;
    for (std::size_t i = 0; i < read.size(); ++i)
        readIndex.Add(KeyOf(read[i]), static_cast<int>(i));
    FileIndex written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string& out = outputs[i];
        const FileKey key = KeyOf(out);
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
        if (h == i)
            throw UsageError(inputs[i] + " would be overwritten by its own output " + out + advice);
        const std::string what = h < inputs.size() ? "the input " : "the other picture ";
        throw UsageError("the output " + out + (batch ? " of " + inputs[i] : std::string()) + " would replace " +
                         what + read[h] + advice);
    }
}

}  // namespace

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

void RunPictureCommand(const std::string& command, const BatchArgs& args, const PictureWork& work)
{
    RunPictureCommand(command, args, PlanOutputs(command, args), work);
}

void RunPictureCommand(const std::string& command, const BatchArgs& args, const std::vector<std::string>& outputs,
                       const PictureWork& work)
{
    Pool pool(args.threads > 0 ? args.threads : DefaultThreadCount());
    if (args.outDir.empty()) {
        RunOne(args.files[0], outputs[0], args, work, pool,
               [](const std::string& line) { std::cerr << line + "\n" << std::flush; });
        return;
    }

    std::error_code ec;
    std::filesystem::create_directories(args.outDir, ec);
    if (ec || !std::filesystem::is_directory(args.outDir))
        throw Error("cannot make the folder " + args.outDir + (ec ? ": " + ec.message() : ""));

    const int n = static_cast<int>(args.files.size());
    std::vector<char> failed(static_cast<std::size_t>(n), 0);
    {
        Progress progress(n);
        pool.ForEach(n, [&](int i) {
            const std::string& in = args.files[static_cast<std::size_t>(i)];
            std::string message;
            try {
                FormatForOutput(outputs[static_cast<std::size_t>(i)]);
                RunOne(in, outputs[static_cast<std::size_t>(i)], args, work, pool,
                       [&progress](const std::string& line) { progress.Report(line); });
            } catch (const std::bad_alloc&) {
                message = "out of memory";
            } catch (const std::exception& e) {
                message = e.what();
            }
            if (!message.empty()) {
                failed[static_cast<std::size_t>(i)] = 1;
                if (message.find(in) == std::string::npos)
                    message = in + ": " + message;
                progress.Report("bxpic " + command + ": error: " + message);
            }
            progress.FileDone();
        });
    }
    int failures = 0;
    for (char f : failed)
        failures += f;
    if (failures > 0)
        throw Error(std::to_string(failures) + " of " + std::to_string(n) + " files failed");
}

}  // namespace bxpic
