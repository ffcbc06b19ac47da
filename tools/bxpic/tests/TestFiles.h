// Files for the host's tests: a scratch folder, PNG files written straight
// through libpng (so that the host's reader is checked against an
// independent writer), and running the built bxpic program.
#ifndef BXPIC_TESTS_TESTFILES_H
#define BXPIC_TESTS_TESTFILES_H

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bxpictest {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir
{
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bxpic-test-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Names() const { return NamesIn(path_); }
    // The names of the files in any folder, sorted; none when it is missing.
    static std::vector<std::string> NamesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A PNG with the given rows exactly as they lie in the file (RGB order,
// big-endian 16-bit samples). palette and trns are optional chunks.
inline void WriteRawPng(const std::string& path, int width, int height, int colorType, int bitDepth,
                        const std::vector<std::vector<unsigned char>>& rows,
                        const std::vector<png_color>& palette = {}, const std::vector<unsigned char>& trns = {},
                        bool interlaced = false)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(f);
        FAIL() << "libpng failed writing " << path;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (const auto& row : rows)
            png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// An 8-bit RGB PNG whose pixel (x, y) is fn(x, y, channel) for channel 0 red, 1 green, 2 blue.
template <class Fn>
void WriteRgbPng(const std::string& path, int width, int height, Fn fn)
{
    std::vector<std::vector<unsigned char>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rows[static_cast<std::size_t>(y)].push_back(static_cast<unsigned char>(fn(x, y, c)));
    WriteRawPng(path, width, height, PNG_COLOR_TYPE_RGB, 8, rows);
}

template <class Fn>
void WriteGreyPng(const std::string& path, int width, int height, Fn fn)
{
    std::vector<std::vector<unsigned char>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[static_cast<std::size_t>(y)].push_back(static_cast<unsigned char>(fn(x, y)));
    WriteRawPng(path, width, height, PNG_COLOR_TYPE_GRAY, 8, rows);
}

struct RunResult
{
    int exitCode;
    std::string out;
    std::string err;
};

#ifdef BXPIC_EXE
// The built bxpic's command line with args, as exec takes it.
class BxpicLine
{
public:
    explicit BxpicLine(const std::vector<std::string>& args) : words_{BXPIC_EXE}
    {
        words_.insert(words_.end(), args.begin(), args.end());
        for (std::string& w : words_)
            argv_.push_back(&w[0]);
        argv_.push_back(nullptr);
    }
    char* const* Argv() const { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Starts the built bxpic with args and the given file actions; its process
// id, or -1.
inline pid_t SpawnBxpic(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions)
{
    const BxpicLine line(args);
    pid_t pid = -1;
    if (posix_spawn(&pid, line.Argv()[0], actions, nullptr, line.Argv(), environ) != 0)
        pid = -1;
    return pid;
}

// The exit code of a started bxpic, or 128 + the signal that ended it.
inline int WaitBxpic(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where a run in dir leaves its standard output and error.
inline std::string OutPath(const ScratchDir& dir) { return dir.Path() + ".stdout"; }
inline std::string ErrPath(const ScratchDir& dir) { return dir.Path() + ".stderr"; }

// What a run that ended with exitCode printed; its files are removed.
inline RunResult Printed(const ScratchDir& dir, int exitCode)
{
    RunResult result{exitCode, ReadAll(OutPath(dir)), ReadAll(ErrPath(dir))};
    std::remove(OutPath(dir).c_str());
    std::remove(ErrPath(dir).c_str());
    return result;
}

// Runs the built bxpic with args; its output goes to files beside dir.
inline RunResult RunBxpic(const ScratchDir& dir, const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, OutPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, ErrPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int exitCode = WaitBxpic(SpawnBxpic(args, &actions));
    posix_spawn_file_actions_destroy(&actions);
    return Printed(dir, exitCode);
}

// What RunBxpicUnder changes for the program.
struct Limits
{
    // The largest file it may write, in bytes (RLIMIT_FSIZE), with SIGXFSZ
    // ignored: a write beyond it fails with EFBIG as on a full disk. 0: none.
    rlim_t fileSize = 0;
    // When the tests run as root, run it as the user nobody, for whom file
    // permissions hold; otherwise it runs as the tests' own user.
    bool notRoot = false;
};

// RunBxpic under limits; *peakKiB receives the program's peak resident
// memory when given.
inline RunResult RunBxpicUnder(const ScratchDir& dir, const std::vector<std::string>& args, const Limits& limits,
                               long* peakKiB = nullptr)
{
    const BxpicLine line(args);
    const int outFd = open(OutPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(ErrPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool drop = limits.notRoot && geteuid() == 0;
    // Between fork and exec only calls that are safe in a child of a
    // threaded process.
    const pid_t pid = fork();
    if (pid == 0) {
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(127);
        if (limits.fileSize != 0) {
            struct sigaction ignore;
            std::memset(&ignore, 0, sizeof ignore);
            ignore.sa_handler = SIG_IGN;
            const rlimit limit = {limits.fileSize, limits.fileSize};
            if (sigaction(SIGXFSZ, &ignore, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        if (drop && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(127);
        execve(line.Argv()[0], line.Argv(), environ);
        _exit(127);
    }
    int status = 0;
    rusage usage;
    std::memset(&usage, 0, sizeof usage);
    int exitCode = -1;
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (peakKiB != nullptr)
        *peakKiB = usage.ru_maxrss;
    close(outFd);
    close(errFd);
    return Printed(dir, exitCode);
}

// A command line that bxpic refuses: a part of the one line of error it
// prints, and its exit code.
struct Refusal
{
    std::vector<std::string> args;
    std::string message;
    int exitCode;
};

// Runs each refused line in dir and expects its exit code, its message as the
// one line of error, and the files in dir as they were.
inline void ExpectRefused(const ScratchDir& dir, const std::vector<Refusal>& cases)
{
    const std::vector<std::string> before = dir.Names();
    for (const Refusal& c : cases) {
        const RunResult r = RunBxpic(dir, c.args);
        const std::string line = c.args.front() + " ... " + c.args.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << line << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << line << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << ": " << r.err;
        EXPECT_EQ(dir.Names(), before) << line << " left a file behind";
    }
}
#endif

}  // namespace bxpictest

#endif  // BXPIC_TESTS_TESTFILES_H
