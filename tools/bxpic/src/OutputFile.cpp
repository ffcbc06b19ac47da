#include "OutputFile.h"

#include "Picture.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bxpic {

namespace {

// The temporary files being written, for the interrupt handler. Each output
// holds one slot while its temporary file exists; the handler removes the
// file of every slot in use. A slot's name is written before the slot is
// marked in use and the mark is cleared before the name changes, so the
// handler never reads a name half written.
constexpr int kSlots = 512;
struct PendingSlot
{
    std::atomic<int> state;  // 0 free, 1 taken (name being set), 2 in use
    char name[4096];
};
PendingSlot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

extern "C" void RemovePendingAndExit(int sig)
{
    for (PendingSlot& slot : g_slots)
        if (slot.state.load() == 2)
            unlink(slot.name);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

int TakeSlot(const std::string& name)
{
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_slots[i].name, name.c_str(), name.size() + 1);
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1;  // more outputs at once than slots: that file is not cleaned up
}

void FreeSlot(int slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(0);
}

std::string SystemMessage(int err) { return std::strerror(err); }

// umask can only be read by setting it, so it is read once: outputs written
// on several threads must not see each other's momentary mask of 0.
mode_t CreationMode()
{
    static const mode_t mode = []() {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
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
    if (m_temp.size() >= sizeof g_slots[0].name)
        throw Error("cannot write " + target + ": the path is too long");

    std::string pattern = m_temp;
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        const int err = errno;
        throw Error("cannot write " + target + ": " + SystemMessage(err));
    }
    m_temp = pattern;
    m_slot = TakeSlot(m_temp);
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
    FreeSlot(m_slot);
    m_slot = -1;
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
    FreeSlot(m_slot);
    m_slot = -1;
    m_committed = true;
}

}  // namespace bxpic
