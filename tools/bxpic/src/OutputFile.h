// A file that appears at its path only once it is complete: the bytes go to a
// temporary file in the same folder, which Commit renames over the target.
// A file it replaces keeps its permissions.
#ifndef BXPIC_OUTPUTFILE_H
#define BXPIC_OUTPUTFILE_H

#include <cstdio>
#include <string>

namespace bxpic {

class OutputFile
{
public:
    // Creates the temporary file; throws Error when the folder cannot take it,
    // the target is a folder, or the target is a file this user may not write.
    explicit OutputFile(const std::string& target);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* Stream() { return file_; }
    // Flushes, closes and renames the file into place; throws Error on failure.
    void Commit();

private:
    void Discard();

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    int slot_ = -1;  // in the interrupt handler's table
};

// Opens a new file for reading and writing in folder that has no name, so
// that it goes when it is closed, on any end of the process: O_TMPFILE where
// the file system has it, else a file named and removed at once (known to the
// interrupt handler in between). -1 with errno set on failure.
int OpenNamelessFile(const std::string& folder);

// Removes every pending temporary file when the process is interrupted
// (SIGINT, SIGTERM, SIGHUP), then ends it by the same signal.
void InstallInterruptCleanup();

}  // namespace bxpic

#endif  // BXPIC_OUTPUTFILE_H
