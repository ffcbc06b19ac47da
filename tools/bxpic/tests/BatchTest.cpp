// bxpic end to end on files of every kind: batches with a bad file among
// good ones, the progress line on a terminal and not on a pipe, an
// interrupted batch, refusals that leave no output, and info.
#include "FormatFiles.h"
#include "PictureFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <pty.h>

using bxpictest::RunBxpic;
using bxpictest::ScratchDir;

namespace {

// Starts the built bxpic with standard error on errFd (standard output to
// /dev/null) and returns its process id.
pid_t StartBxpic(const std::vector<std::string>& args, int errFd)
{
    // The actions are carried out in the child before bxpic starts, so the test's own descriptors
    // stay as they are. The caller must reap the returned process, through Collect or WaitBxpic.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    const pid_t pid = bxpictest::SpawnBxpic(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Everything readable from fd until the writer is gone (EOF, or EIO on a
// terminal whose other side has closed), while pid runs; its exit code.
int Collect(pid_t pid, int fd, std::string* text)
{
    // The caller must already have closed its own copy of the writing end, or the read never sees
    // the end and this hangs.
    char buf[4096];
    for (;;) {
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0)
            break;
        text->append(buf, static_cast<std::size_t>(got));
    }
    // Waiting comes after the reading: a child that had filled the pipe would block on its write
    // and never exit.
    return bxpictest::WaitBxpic(pid);
}

// n pictures of every kind (PNG, JPEG, TIFF in turn), each its own content.
std::vector<std::string> WritePictures(const ScratchDir& dir, int n, int w = 48, int h = 36)
{
    std::vector<std::string> names;
    const char* exts[] = {".png", ".jpg", ".tif"};
    // The factor i + 1 makes the contents differ, and the cast keeps the value modulo 256: at x =
    // 100, y = 2, picture 1 holds 206 and picture 2 holds 306 - 256 = 50. The names run in0.png,
    // in1.jpg, in2.tif, in3.png and so on.
    for (int i = 0; i < n; ++i) {
        bxpic::Picture pic(w, h, 3, 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                pic.Row(y)[x] = static_cast<unsigned char>(x * (i + 1) + y * 3);
        names.push_back(dir / ("in" + std::to_string(i) + exts[i % 3]));
        bxpic::SavePicture(names.back(), pic.Buf());
    }
    return names;
}

// What a run of args shows on a terminal's standard error; its exit code.
int RunOnATerminal(const std::vector<std::string>& args, std::string* shown)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -1;
    const pid_t pid = StartBxpic(args, slave);
    close(slave);
    const int exitCode = pid > 0 ? Collect(pid, master, shown) : -1;
    close(master);
    return exitCode;
}

// Takes a by value and extends that copy, so calls can be nested to build an argument list without
// changing the caller's inputs.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every file below folder with its bytes (a link with where it leads).
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = e.path().string().substr(folder.size());
        if (e.is_symlink())
            files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            files[name] = bxpictest::ReadAll(e.path().string());
        else
            files[name] = "folder";
    }
    return files;
}

unsigned int ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

}  // namespace

// ---- Batches ---------------------------------------------------------------

TEST(Batch, ABadFileIsReportedTheOthersAreWrittenTheSameForAnyThreadCount)
{
    ScratchDir dir;
    std::vector<std::string> inputs = WritePictures(dir, 6);
    bxpictest::WriteAll(dir / "bad.png", "not a picture");
    // Position 3 puts the bad file between in2.tif and in3.png, so good files come before and
    // after it, and the batch counts 7.
    inputs.insert(inputs.begin() + 3, dir / "bad.png");
    const std::vector<std::string> options = {"--angle", "33", "--interp", "bicubic", "--size", "40x50"};
    std::vector<std::string> first;
    // Each thread count writes to its own folder, out1 and out8, so neither pass sees the other's
    // files.
    for (const char* threads : {"1", "8"}) {
        const std::string out = dir / (std::string("out") + threads);
        const bxpictest::RunResult r =
            RunBxpic(dir, Concat(Concat({"transform"}, inputs), Concat(options, {"--out-dir", out, "--threads", threads})));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // One line for the bad file, one for the count; no progress on a file.
        EXPECT_NE(r.err.find("bxpic transform: error: " + dir / "bad.png" + " is not a picture file"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("1 of 7 files failed"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        std::vector<std::string> made;
        for (const std::string& name : bxpictest::ScratchDir::NamesIn(out))
            made.push_back(bxpictest::ReadAll(out + "/" + name));
        EXPECT_EQ(bxpictest::ScratchDir::NamesIn(out),
                  (std::vector<std::string>{"in0.png", "in1.jpg", "in2.tif", "in3.png", "in4.jpg", "in5.tif"}));
        // first is empty only on the pass with one thread, which fills it; the pass with eight is
        // then compared with it byte for byte, file by file.
        if (first.empty())
            first = made;
        else
            EXPECT_TRUE(made == first) << "the outputs differ between 1 and 8 threads";
    }
    // The inputs are 48 by 36, so 40 by 50 can only come from --size.
    const bxpic::Picture turned = bxpic::ReadPicture(dir / "out8/in2.tif", nullptr);
    EXPECT_EQ(turned.Width(), 40);
    EXPECT_EQ(turned.Height(), 50);
}

TEST(Batch, OutputNamesSuffixAndKind)
{
    ScratchDir dir;
    const std::vector<std::string> inputs = WritePictures(dir, 3);
    // The extension goes into the names as typed, capitals included, and also chooses the kind for
    // inputs that were PNG, JPEG and TIFF.
    ASSERT_EQ(RunBxpic(dir, Concat(Concat({"convert"}, inputs), {"--comp", "1", "--out-dir", dir / "grey", "--suffix",
                                                                   "-g", "--ext", "TIFF"}))
                  .exitCode,
              0);
    EXPECT_EQ(bxpictest::ScratchDir::NamesIn(dir / "grey"),
              (std::vector<std::string>{"in0-g.TIFF", "in1-g.TIFF", "in2-g.TIFF"}));
    // in1 was written with 3 components, so the single one read back shows that --comp was
    // applied.
    EXPECT_EQ(bxpic::ReadPicture(dir / "grey/in1-g.TIFF", nullptr).Comp(), 1);

    bxpictest::WriteAll(dir / "sub/in0.png", "");
    // Each row is an argument list and a part of the message it must give. The same input twice
    // collides because outputs take the input's name, and an --out-dir equal to the input's folder
    // would put in0.png onto itself.
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"yuv", inputs[0], inputs[1], "--out-dir", dir / "x", "--ext", "gif"}, "the extension .gif, which names no kind"},
        {{"yuv", inputs[0], dir / "x.png", "--suffix", "-y"}, "--suffix and --ext name the outputs of a batch"},
        {{"yuv", inputs[0], inputs[0], "--out-dir", dir / "x"}, "would both be written to"},
        {{"yuv", inputs[0], "--out-dir", dir.Path()}, "would be overwritten by its own output"},
        {{"yuv", inputs[0], inputs[1], inputs[2]}, "takes IN OUT, or several inputs with --out-dir DIR; got 3"},
    };
    // Taken after the inputs are written. The listing must be the same after every case, so a
    // refusal may not even leave the new output folder behind.
    const std::vector<std::string> before = dir.Names();
    for (const auto& c : refused) {
        const bxpictest::RunResult r = RunBxpic(dir, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.Names(), before) << c.message;
    }
}

// Every run in which an output would replace a file that the run reads is
// refused before any work, whether the names match or lead to one file.
TEST(Batch, NoOutputMayReplaceAFileTheRunReads)
{
    ScratchDir dir;
    for (const char* folder : {"x", "o", "o2", "ax", "ay"})
        std::filesystem::create_directory(dir / folder);
    const auto grey = [](const std::string& path, int k) {
        bxpictest::WriteGreyPng(path, 8, 6, [k](int x, int y) { return k * 20 + x + y; });
    };
    grey(dir / "x/a.png", 1);
    grey(dir / "o/a-r.png", 2);
    grey(dir / "ay/other.png", 3);
    grey(dir / "ay/q.png", 4);
    grey(dir / "ax/other.png", 5);
    std::filesystem::create_hard_link(dir / "x/a.png", dir / "x/hard.png");
    std::filesystem::create_hard_link(dir / "x/a.png", dir / "o2/q.png");
    std::filesystem::create_symlink("a.png", dir / "x/link.png");
    const std::string a = dir / "x/a.png", other = dir / "ay/other.png", q = dir / "ay/q.png";
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // The output of one input is another input.
        {{"transform", a, dir / "o/a-r.png", "--out-dir", dir / "o", "--suffix", "-r", "--angle", "45"},
         "the output " + dir / "o/a-r.png" + " of " + a + " would replace the input " + dir / "o/a-r.png"},
        // ... the same file under another name.
        {{"extract", a, q, "--out-dir", dir / "o2", "--comp", "0"},
         "the output " + dir / "o2/q.png" + " of " + q + " would replace the input " + a},
        // The output of a base is the picture they are all combined with.
        {{"add", other, q, dir / "ax/other.png", "--out-dir", dir / "ax"},
         "the output " + dir / "ax/other.png" + " of " + other + " would replace the other picture " +
             dir / "ax/other.png"},
        {{"add", q, other, dir / "ay/../ay/other.png"},
         "the output " + dir / "ay/../ay/other.png" + " would replace the other picture " + other},
        // An output that is its own input: the same name, a hard or symbolic link, another spelling.
        {{"transform", a, a}, a + " would be overwritten by its own output " + a},
        {{"convert", a, dir / "x/hard.png", "--bpc", "16"}, a + " would be overwritten by its own output " + dir / "x/hard.png"},
        {{"yuv", a, dir / "x/link.png"}, "would be overwritten by its own output " + dir / "x/link.png"},
        {{"blend", q, other, dir / "x/../ay/q.png", "--alpha", "0.5"},
         q + " would be overwritten by its own output " + dir / "x/../ay/q.png"},
    };
    const std::map<std::string, std::string> before = Snapshot(dir.Path());
    for (const auto& c : cases) {
        const bxpictest::RunResult r = RunBxpic(dir, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message + "; nothing was written"), std::string::npos) << r.err;
        EXPECT_TRUE(Snapshot(dir.Path()) == before) << c.message << ": a file was written";
    }
}

// A replaced file keeps its permissions; a file this user may not write is
// not replaced, even in a folder the user may write.
TEST(Batch, AReplacedFileKeepsItsModeAndAReadOnlyFileIsLeftAlone)
{
    ScratchDir dir;
    const std::string in = WritePictures(dir, 1)[0];
    for (const char* name : {"private.png", "locked.png"})
        bxpictest::WriteAll(dir / name, "earlier");
    chmod((dir / "private.png").c_str(), 0600);
    chmod((dir / "locked.png").c_str(), 0444);
    ASSERT_EQ(RunBxpic(dir, {"transform", in, dir / "private.png"}).exitCode, 0);
    EXPECT_EQ(ModeOf(dir / "private.png"), 0600u);
    EXPECT_EQ(bxpic::ReadPicture(dir / "private.png", nullptr).Width(), 48);
    ASSERT_EQ(RunBxpic(dir, {"transform", in, dir / "new.png"}).exitCode, 0);
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(ModeOf(dir / "new.png"), 0666u & ~mask);

    // As root the program runs as another user, for whom the modes hold.
    chmod(dir.Path().c_str(), 0777);
    bxpictest::Limits notRoot;
    notRoot.notRoot = true;
    const bxpictest::RunResult r = bxpictest::RunBxpicUnder(dir, {"transform", in, dir / "locked.png"}, notRoot);
    if (r.exitCode == 127 && geteuid() == 0)
        GTEST_SKIP() << "root here cannot become another user";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + dir / "locked.png" + ": the file there may not be written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(bxpictest::ReadAll(dir / "locked.png"), "earlier");
    EXPECT_EQ(ModeOf(dir / "locked.png"), 0444u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in0.png", "locked.png", "new.png", "private.png"}));
}

// A write that fails, at the end or on the way, leaves no file and names
// the cause: the file-size limit fails writes as a full disk does.
TEST(Batch, AFailedWriteLeavesNoFileAndNamesTheCause)
{
    ScratchDir dir;
    // Noise, so that the outputs are not small.
    const std::string in = dir / "in.png";
    bxpictest::WriteRgbPng(in, 320, 240, [](int x, int y, int c) {
        unsigned int h = static_cast<unsigned int>(x * 3 + c) * 2654435761u ^ static_cast<unsigned int>(y) * 40503u;
        h ^= h >> 13;
        return static_cast<int>((h * 2246822519u) >> 24);
    });
    const std::string tooLarge = std::strerror(EFBIG);
    const struct
    {
        const char* out;
        std::vector<std::string> options;
        rlim_t limit;  // 0: one byte less than the file
        std::string message;
    } cases[] = {
        // The last bytes fail: the end of writing (and its flush) must see it.
        {"out.png", {}, 0, tooLarge},
        {"out.jpg", {}, 0, "cannot write"},
        {"out.tif", {}, 0, tooLarge},
        // A TIFF whose strips fail on the way: the cause, not libtiff's symptom.
        {"deep.tif", {"--bpc", "16"}, 4096, tooLarge},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = Concat({"convert", in, dir / c.out, "--comp", "1"}, c.options);
        ASSERT_EQ(RunBxpic(dir, args).exitCode, 0) << c.out;
        const auto size = static_cast<rlim_t>(std::filesystem::file_size(dir / c.out));
        std::filesystem::remove(dir / c.out);
        bxpictest::Limits limits;
        limits.fileSize = c.limit != 0 ? c.limit : size - 1;
        ASSERT_LT(limits.fileSize, size) << c.out;
        const bxpictest::RunResult r = bxpictest::RunBxpicUnder(dir, args, limits);
        EXPECT_EQ(r.exitCode, 1) << c.out << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write " + dir / c.out + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Maximum TIFF file size exceeded"), std::string::npos) << r.err;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.png"}) << c.out << ": a file was left";
    }
}

// ---- Progress --------------------------------------------------------------

TEST(Batch, TheProgressLineShowsOnATerminalAndNotOnAPipe)
{
    ScratchDir dir;
    const std::vector<std::string> inputs = WritePictures(dir, 3);
    const std::vector<std::string> args = Concat(Concat({"extract"}, inputs), {"--comp", "1", "--out-dir", dir / "o"});

    std::string shown;
    EXPECT_EQ(RunOnATerminal(args, &shown), 0) << shown;
    EXPECT_NE(shown.find("0/3 files"), std::string::npos) << shown;
    EXPECT_NE(shown.find("3/3 files"), std::string::npos) << shown;

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t onPipe = StartBxpic(args, pipeFds[1]);
    close(pipeFds[1]);
    ASSERT_GT(onPipe, 0);
    std::string piped;
    EXPECT_EQ(Collect(onPipe, pipeFds[0], &piped), 0);
    close(pipeFds[0]);
    EXPECT_EQ(piped, "");
}

// One file that streams shows its tiles as they are written.
TEST(Batch, TheProgressLineCountsTheTilesOfAFileThatStreams)
{
    ScratchDir dir;
    bxpictest::WriteGreyPng(dir / "in.png", 400, 300, [](int x, int y) { return (x * 3 + y * 7) & 255; });
    // 25 x 19 tiles of 16 x 16.
    const std::vector<std::string> args = {"transform", dir / "in.png", dir / "out.tif", "--angle", "10",
                                           "--memory", "64K", "--tile", "16x16"};
    std::string shown;
    EXPECT_EQ(RunOnATerminal(args, &shown), 0) << shown;
    EXPECT_NE(shown.find("475/475 tiles"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("files"), std::string::npos) << shown;
}

// ---- Interruption ----------------------------------------------------------

// A file interrupted while it streams leaves neither its output nor the
// temporary copy of its input, beside the output or in TMPDIR.
TEST(Batch, AnInterruptedStreamLeavesNothing)
{
    ScratchDir dir, tmp;
    bxpictest::WriteGreyPng(dir / "in.png", 3000, 2000, [](int x, int y) { return (x * x + y * 7) & 255; });
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    const int devNull = open("/dev/null", O_WRONLY);
    const pid_t pid = StartBxpic({"transform", dir / "in.png", dir / "out.tif", "--angle", "10", "--interp", "bicubic",
                                  "--memory", "256K", "--threads", "2"},
                                 devNull);
    unsetenv("TMPDIR");
    close(devNull);
    ASSERT_GT(pid, 0);
    // Wait for the output's temporary file, then interrupt.
    for (int i = 0; i < 3000 && dir.Names().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGINT);
    bxpictest::WaitBxpic(pid);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.png"});
    EXPECT_TRUE(tmp.Names().empty());
}

// Whenever the signal lands, what is in the folder is complete outputs only:
// no temporary file and no partial picture.
TEST(Batch, AnInterruptedBatchLeavesOnlyCompleteOutputs)
{
    ScratchDir dir;
    // Twenty-four pictures, each turned and enlarged to 1800 by 1200, give the batch enough work
    // for the signal to land while it is still running.
    const std::vector<std::string> inputs = WritePictures(dir, 24, 600, 400);
    const std::string out = dir / "o";
    const int devNull = open("/dev/null", O_WRONLY);
    const pid_t pid = StartBxpic(Concat(Concat({"transform"}, inputs), {"--angle", "10", "--interp", "bicubic",
                                                                        "--scale", "3", "--size", "1800x1200",
                                                                        "--out-dir", out, "--threads", "4"}),
                                 devNull);
    close(devNull);
    ASSERT_GT(pid, 0);
    // Wait for the first output, then interrupt.
    for (int i = 0; i < 3000 && bxpictest::ScratchDir::NamesIn(out).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGINT);
    // The exit code is not checked, as the batch may have finished before the signal came. The
    // wait itself is needed: the folder may be judged only once the process is gone.
    bxpictest::WaitBxpic(pid);
    for (const std::string& name : bxpictest::ScratchDir::NamesIn(out)) {
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;
        // EXPECT goes on after a failure, so the name is tested again to keep a temporary file
        // from being read as a picture.
        if (name[0] != '.') {
            // Reading decodes the whole file, so a picture cut short shows up here and not only
            // one of the wrong width.
            EXPECT_EQ(bxpic::ReadPicture(out + "/" + name, nullptr).Width(), 1800) << name;
        }
    }
}

// ---- Refusals leave nothing ---------------------------------------------------

TEST(BadPictures, EachRefusalGivesItsMessageAndNoOutput)
{
    ScratchDir dir;
    const std::vector<std::string> good = WritePictures(dir, 3);
    bxpictest::WriteRawJpeg(dir / "cmyk.jpg", 8, 8, 4, JCS_CMYK, std::vector<unsigned char>(256, 100));
    bxpictest::TiffLayout planes{8, 8, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, PLANARCONFIG_SEPARATE};
    bxpictest::WriteRawTiff(dir / "planes.tif", planes, {});
    for (const std::string& path : good) {
        const std::string bytes = bxpictest::ReadAll(path);
        bxpictest::WriteAll(path + ".cut", bytes.substr(0, bytes.size() * 2 / 3));
    }
    bxpic::Picture deep(4, 4, 3, 16);
    std::memset(deep.Buf().pData, 0, static_cast<std::size_t>(deep.Buf().nSize));
    bxpic::SavePicture(dir / "deep.tif", deep.Buf());
    const std::string out = dir / "out.png";
    bxpictest::ExpectRefused(dir, {
        {{"transform", dir / "cmyk.jpg", out}, "a CMYK JPEG of 4 components is not supported", 1},
        {{"transform", dir / "planes.tif", out}, "a TIFF with each colour in its own plane is not supported", 1},
        {{"transform", good[0], dir / "out.gif"}, "the extension .gif, which names no kind bxpic writes", 2},
        {{"add", good[0], good[0], dir / "out"}, "has no extension to say its kind", 2},
        {{"convert", good[0] + ".cut", out, "--comp", "1"}, "damaged or truncated PNG", 1},
        {{"convert", good[1] + ".cut", out, "--comp", "1"}, "damaged or truncated JPEG", 1},
        {{"convert", good[2] + ".cut", out, "--comp", "1"}, "damaged or truncated TIFF", 1},
        {{"rgb", dir / "deep.tif", dir / "out.jpg"}, "cannot write a Rgb16 picture as JPEG", 1},
        {{"transform", good[0], dir / "out.jpg", "--quality", "101"}, "--quality must be from 1 to 100", 2},
    });
}

// ---- Sixteen bits and info ---------------------------------------------------

TEST(SixteenBitPictures, TurnWithEveryWordKept)
{
    ScratchDir dir;
    bxpictest::TiffLayout l{7, 5, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    std::vector<unsigned char> samples(7 * 5 * 3 * 2);
    for (std::size_t i = 0; i < samples.size() / 2; ++i) {
        // Wraps at 65536: word 64 is 65347 and word 65 is 66368 - 65536 = 832. The factor is odd,
        // so all 105 words differ, and since both bytes vary, a path that dropped the low byte
        // would be noticed.
        const auto w = static_cast<std::uint16_t>(i * 1021 + 3);
        std::memcpy(&samples[2 * i], &w, 2);
    }
    bxpictest::WriteRawTiff(dir / "in.tif", l, samples);
    ASSERT_EQ(RunBxpic(dir, {"transform", dir / "in.tif", dir / "half.tif", "--angle", "180", "--interp", "nearest"})
                  .exitCode,
              0);
    ASSERT_EQ(RunBxpic(dir, {"transform", dir / "in.tif", dir / "smooth.tif", "--angle", "180", "--interp", "bicubic"})
                  .exitCode,
              0);
    const bxpic::Picture in = bxpic::ReadPicture(dir / "in.tif", nullptr);
    const bxpic::Picture half = bxpic::ReadPicture(dir / "half.tif", nullptr);
    const bxpic::Picture smooth = bxpic::ReadPicture(dir / "smooth.tif", nullptr);
    // The comparisons below step 6 bytes a pixel, which holds only for three 16-bit components, so
    // the test stops here on any other depth.
    ASSERT_EQ(half.Bpc(), 16u);
    // A half turn about the centres samples pixel centres: every word lands
    // exactly, by nearest neighbour and, where its four by four taps lie
    // inside the source, by bicubic.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // The half turn takes (x, y) from (6 - x, 4 - y): the corner (0, 0) comes from (6, 4),
            // and the centre (3, 2) stays where it is.
            EXPECT_EQ(std::memcmp(half.Row(y) + 6 * x, in.Row(4 - y) + 6 * (6 - x), 6), 0) << x << "," << y;
            // In a source of 7 by 5 only columns 2 to 4 of row 2 have two pixels on every side,
            // which leaves room for the taps.
            if (x >= 2 && x <= 4 && y == 2) {
                EXPECT_EQ(std::memcmp(smooth.Row(y) + 6 * x, in.Row(4 - y) + 6 * (6 - x), 6), 0) << x << "," << y;
            }
        }
}

TEST(InfoCommand, DescribesEachKindAndSaysWhatCannotBeRead)
{
    ScratchDir dir;
    const std::vector<std::string> good = WritePictures(dir, 3);
    bxpictest::WriteRawJpeg(dir / "cmyk.jpg", 8, 8, 4, JCS_CMYK, std::vector<unsigned char>(256, 100));
    bxpictest::WriteRawPng(dir / "pal.png", 3, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0x14}}, {{255, 0, 0}, {0, 0, 255}});
    const bxpictest::RunResult r =
        RunBxpic(dir, {"info", good[0], good[1], good[2], dir / "cmyk.jpg", dir / "pal.png", dir / "missing.tif"});
    EXPECT_EQ(r.exitCode, 1);
    const std::string lines[] = {
        good[0] + ": PNG, 48x36, 3 components of 8 bits (RGB); taken as it is, as Rgb8",
        good[1] + ": JPEG, 48x36, 3 components of 8 bits (YCbCr); taken as it is, as Rgb8",
        good[2] + ": TIFF, 48x36, 3 components of 8 bits (RGB, tiles, AdobeDeflate); taken as it is, as Rgb8",
        dir / "cmyk.jpg" + ": JPEG, 8x8, 4 components of 8 bits (CMYK); not readable: a CMYK JPEG",
        dir / "pal.png" + ": PNG, 3x1, 1 component of 2 bits (palette); taken as Rgb8 after a change: palette colours "
                          "expanded to RGB",
    };
    for (const std::string& line : lines)
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.err.find("cannot open " + dir / "missing.tif"), std::string::npos) << r.err;
}

// info and the readers share their checks: what info calls readable is
// read, what it calls unreadable is refused with the same reason.
TEST(InfoCommand, SaysWhatReadingWillDo)
{
    ScratchDir dir;
    // A 100000 x 100000 grey PNG: its header and the start of its pixels,
    // which neither reader reaches.
    {
        std::FILE* f = std::fopen((dir / "huge.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
        png_init_io(png, f);
        png_set_IHDR(png, info, 100000, 100000, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::ofstream(dir / "huge.png", std::ios::binary | std::ios::app)
            << std::string("\0\0\0\4IDAT\x78\x9c\0\0\0\0\0\0", 16);
    }
    bxpictest::WriteHollowTiff(dir / "hollow.tif", 64, 64, 46336, COMPRESSION_ADOBE_DEFLATE);
    // JPEGs of 64 x 64 pixels whose frame header declares 46000 x 46000.
    for (const bool progressive : {false, true}) {
        const std::string path = dir / (progressive ? "huge-progressive.jpg" : "huge.jpg");
        std::vector<unsigned char> samples(64 * 64);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<unsigned char>(i * 7);
        bxpictest::WriteRawJpeg(path, 64, 64, 1, JCS_GRAYSCALE, samples, 90, 0, progressive);
        std::string bytes = bxpictest::ReadAll(path);
        const std::string::size_type frame = bytes.find(progressive ? "\xff\xc2" : "\xff\xc0");
        ASSERT_NE(frame, std::string::npos);
        bytes[frame + 5] = bytes[frame + 7] = static_cast<char>(46000 >> 8);
        bytes[frame + 6] = bytes[frame + 8] = static_cast<char>(46000 & 255);
        bxpictest::WriteAll(path, bytes);
    }
    const struct
    {
        std::string file;
        std::string info;   // what info says after the file's layout
        std::string error;  // what a command says
    } cases[] = {
        // Too large to hold, so it streams: the header costs nothing, and the
        // damage is found at the first row decoded into the temporary copy.
        {dir / "huge.png", "; taken as it is, as Gray8; streams under the budget of 64 MiB (9.3 GiB of pixels)",
         "damaged or truncated PNG at row 0"},
        {dir / "hollow.tif", "; not readable: damaged or truncated TIFF (tile 0 needs",
         "damaged or truncated TIFF (tile 0 needs"},
        {dir / "huge.jpg", "; taken as it is, as Gray8; streams under the budget of 64 MiB (2.0 GiB of pixels)",
         "damaged or truncated JPEG at row "},
        // Its coefficients, held whole while it decodes, would take 4 GB.
        {dir / "huge-progressive.jpg", "streams under the budget",
         "a progressive JPEG of 46000x46000 needs more than 1 GiB to decode"},
    };
    for (const auto& c : cases) {
        const bxpictest::RunResult info = RunBxpic(dir, {"info", c.file});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(c.info), std::string::npos) << info.out;
        long peakKiB = 0;
        const bxpictest::RunResult turn = bxpictest::RunBxpicUnder(
            dir, {"transform", c.file, dir / "out.png", "--angle", "5"}, bxpictest::Limits(), &peakKiB);
        EXPECT_EQ(turn.exitCode, 1) << turn.err;
        EXPECT_NE(turn.err.find(c.file + ": " + c.error), std::string::npos) << turn.err;
        EXPECT_LT(peakKiB, 128 * 1024) << c.file;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hollow.tif", "huge-progressive.jpg", "huge.jpg", "huge.png"}))
            << c.file;
    }
}

// A small file declaring huge tiles is refused before they are allocated.
TEST(BadPictures, HugeTilesOfASmallFileAreRefusedBeforeTheyAreAllocated)
{
    ScratchDir dir;
    bxpictest::WriteHollowTiff(dir / "tiles.tif", 46336, 46336, 46336, COMPRESSION_ADOBE_DEFLATE);
    ASSERT_LT(std::filesystem::file_size(dir / "tiles.tif"), 1024u);
    long peakKiB = 0;
    const bxpictest::RunResult r =
        bxpictest::RunBxpicUnder(dir, {"convert", dir / "tiles.tif", dir / "out.tif", "--comp", "3"},
                                 bxpictest::Limits(), &peakKiB);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("tile 0 needs 2147024896 bytes"), std::string::npos) << r.err;
    EXPECT_LT(peakKiB, 256 * 1024) << "the program's memory peaked at " << peakKiB << " KiB";
}

TEST(Batch, TwoPictureCommandsCombineEachBaseWithTheSameOther)
{
    ScratchDir dir;
    const std::vector<std::string> bases = {dir / "a.png", dir / "b.png"};
    // The bases have different formulas, so outputs mixed up between them would be caught. At x =
    // 5, y = 3 they hold 53 and 215, and with the addend's 25 the sums are 78 and 240.
    bxpictest::WriteGreyPng(bases[0], 6, 4, [](int x, int y) { return 10 * x + y; });
    bxpictest::WriteGreyPng(bases[1], 6, 4, [](int x, int y) { return 200 + x * y; });
    bxpictest::WriteGreyPng(dir / "add.png", 6, 4, [](int x, int) { return 5 * x; });
    // The last picture is the one added to each of the others, so two bases give two outputs,
    // named after the bases.
    const bxpictest::RunResult r = RunBxpic(dir, {"add", bases[0], bases[1], dir / "add.png", "--out-dir", dir / "o"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The expected sums are formed from the files as read back, through the same reader as the
    // outputs.
    const bxpic::Picture addend = bxpic::ReadPicture(dir / "add.png", nullptr);
    for (const std::string& base : bases) {
        const bxpic::Picture in = bxpic::ReadPicture(base, nullptr);
        const bxpic::Picture sum = bxpic::ReadPicture(dir / "o/" + base.substr(base.rfind('/') + 1), nullptr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(sum.Row(y)[x], std::min(255, in.Row(y)[x] + addend.Row(y)[x])) << base << " " << x << "," << y;
    }
    // With --out-dir one picture is too few, since the last one named is taken as the other
    // operand and no base would remain; this counts as a usage error, hence 2.
    const bxpictest::RunResult lone = RunBxpic(dir, {"blend", bases[0], "--out-dir", dir / "p", "--alpha", "0.5"});
    EXPECT_EQ(lone.exitCode, 2);
    EXPECT_NE(lone.err.find("blend with --out-dir takes the pictures to change and then the one to combine them with"),
              std::string::npos)
        << lone.err;
}
