#include "OutputFile.h"

#include "Picture.h"

#include <atomic>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <signal.h>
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

// Threads making a temporary file, and whether the process is being ended.
// A thread counts itself in before it looks at the flag, and the handler sets
// the flag before it looks at the count: so either the thread sees the flag
// and makes no file, or the handler waits until the thread's file is made and
// registered, and removes it. The making is done with the signals blocked in
// that thread, so the handler never waits for the thread it interrupted.
std::atomic<int> g_creating(0);
std::atomic<int> g_interrupted(0);
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the counters");

extern "C" void RemovePendingAndExit(int sig)
{
    g_interrupted.store(1);
    // Bounded: a thread counted in takes microseconds to make its file.
    const timespec pause = {0, 1000000};
    for (int i = 0; i < 1000 && g_creating.load() > 0; ++i)
        nanosleep(&pause, nullptr);
    for (PendingSlot& slot : g_slots)
        if (slot.state.load() == 2)
            unlink(slot.name);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Blocks the signals that end the process for one thread while it lives.
class SignalsBlocked
{
public:
    SignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// Numbers the temporary files of this process.
std::atomic<unsigned long long> g_serial(0);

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

OutputFile::OutputFile(const std::string& target) : target_(target)
{
    if (target.empty())
        throw Error("the output file name is empty");
    struct stat st;
    const bool replacing = stat(target.c_str(), &st) == 0;
    if (replacing && S_ISDIR(st.st_mode))
        throw Error("cannot write " + target + ": it is a folder");
    if (target.back() == '/')
        throw Error("cannot write " + target + ": it names a folder");
    // The rename would replace a file that this user may not write, as long
    // as the folder is writable: such a file is left alone.
    if (replacing && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        throw Error("cannot write " + target + ": the file there may not be written (" + SystemMessage(err) +
                    "); it is left as it was");
    }

    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The name is registered with the interrupt handler before the file is
    // made, so that no moment has the file on disk and unknown to the
    // handler; a name already taken is replaced by the next one.
    const std::string stem = folder + "." + name + "." + std::to_string(getpid()) + "-";
    if (stem.size() + 24 >= sizeof g_slots[0].name)
        throw Error("cannot write " + target + ": the path is too long");
    const SignalsBlocked blocked;
    g_creating.fetch_add(1);
    if (g_interrupted.load() != 0) {
        // The process is being ended: make no file, and wait for the end.
        g_creating.fetch_sub(1);
        for (;;)
            pause();
    }
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp_ = stem + std::to_string(g_serial.fetch_add(1));
        slot_ = TakeSlot(temp_);
        fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            FreeSlot(slot_);
            slot_ = -1;
            if (err != EEXIST || attempt == 100) {
                g_creating.fetch_sub(1);
                throw Error("cannot write " + target + ": " + SystemMessage(err));
            }
        }
    }
    g_creating.fetch_sub(1);
    // The file is made for its owner only; an output file gets the
    // permissions of the file it replaces (without set-id bits), or else
    // those any new file of this user gets.
    const mode_t mode = replacing ? static_cast<mode_t>(st.st_mode & 0777) : CreationMode();
    if (fchmod(fd, mode) != 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
        const int err = errno;
        close(fd);
        Discard();
        throw Error("cannot write " + target + ": " + SystemMessage(err));
    }
}

int OpenNamelessFile(const std::string& folder)
{
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    const std::string stem = folder + "/.bxpic-rows." + std::to_string(getpid()) + "-";
    if (stem.size() + 24 >= sizeof g_slots[0].name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const SignalsBlocked blocked;
    for (int attempt = 0; attempt <= 100; ++attempt) {
        const std::string name = stem + std::to_string(g_serial.fetch_add(1));
        const int slot = TakeSlot(name);
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int err = errno;
        if (fd >= 0)
            unlink(name.c_str());
        FreeSlot(slot);
        if (fd >= 0 || err != EEXIST) {
            errno = err;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

OutputFile::~OutputFile()
{
    if (!committed_)
        Discard();
}

void OutputFile::Discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty())
        unlink(temp_.c_str());
    FreeSlot(slot_);
    slot_ = -1;
}

void OutputFile::Commit()
{
    std::FILE* file = file_;
    file_ = nullptr;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const int flushErr = errno;
    const bool closed = std::fclose(file) == 0;
    const int closeErr = errno;
    if (!written || !closed) {
        Discard();
        throw Error("cannot write " + target_ + ": " + SystemMessage(!written ? flushErr : closeErr));
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        Discard();
        throw Error("cannot write " + target_ + ": " + SystemMessage(err));
    }
    FreeSlot(slot_);
    slot_ = -1;
    committed_ = true;
}

}  // namespace bxpic
