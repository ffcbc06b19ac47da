#include "OutputFile.h"

#include "Picture.h"

#include <csignal>
#include <cstring>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bxpic {

namespace {

// The temporary file being written, for the interrupt handler. One file is
// written at a time, so one slot is enough.
char g_pendingTemp[4096];
volatile std::sig_atomic_t g_pending = 0;

extern "C" void RemovePendingAndExit(int sig)
{
    if (g_pending)
        unlink(g_pendingTemp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string SystemMessage(int err) { return std::strerror(err); }

mode_t CreationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void InstallInterruptCleanup()
{
    std::signal(SIGINT, RemovePendingAndExit);
    std::signal(SIGTERM, RemovePendingAndExit);
    std::signal(SIGHUP, RemovePendingAndExit);
}

OutputFile::OutputFile(const std::string& target) : m_target(target)
{
    if (target.empty())
        throw Error("the output file name is empty");
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw Error("cannot write " + target + ": it is a folder");
    if (target.back() == '/')
        throw Error("cannot write " + target + ": it names a folder");

    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    m_temp = folder + "." + name + ".XXXXXX";
    if (m_temp.size() >= sizeof g_pendingTemp)
        throw Error("cannot write " + target + ": the path is too long");

    std::string pattern = m_temp;
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        const int err = errno;
        throw Error("cannot write " + target + ": " + SystemMessage(err));
    }
    m_temp = pattern;
    std::memcpy(g_pendingTemp, m_temp.c_str(), m_temp.size() + 1);
    g_pending = 1;
    // mkstemp creates the file for its owner only; an output file gets the
    // permissions any new file of this user gets.
    if (fchmod(fd, CreationMode()) != 0 || (m_file = fdopen(fd, "wb")) == nullptr) {
        const int err = errno;
        close(fd);
        Discard();
        throw Error("cannot write " + target + ": " + SystemMessage(err));
    }
}

OutputFile::~OutputFile()
{
    if (!m_committed)
        Discard();
}

void OutputFile::Discard()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty())
        unlink(m_temp.c_str());
    g_pending = 0;
}

void OutputFile::Commit()
{
    std::FILE* file = m_file;
    m_file = nullptr;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const int flushErr = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeErr = errno;
    if (!written || !closed) {
        Discard();
        throw Error("cannot write " + m_target + ": " + SystemMessage(!written ? flushErr : closeErr));
    }
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        Discard();
        throw Error("cannot write " + m_target + ": " + SystemMessage(err));
    }
    g_pending = 0;
    m_committed = true;
}

}  // namespace bxpic
