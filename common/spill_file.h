// The file a spill buffer keeps its bytes in past its memory bound: a
// temporary file with no name (removed by the system when it is closed,
// however the process ends), in the spill folder:
//
//   - $TMPDIR, when it is set and not empty;
//   - else the folder of the output being written, when the caller has
//     named one for this thread (SpillFolderScope: the command does for an
//     output file and a batch for its output folder);
//   - else the system's temporary folder (/tmp; on Windows the one
//     GetTempPath gives).
//
// Every write and read is checked: a file that cannot be made, written or
// read throws hostcore::EnvironmentError with the system's reason and the
// folder, and the bytes are never kept in memory instead, so memory stays
// bounded whatever happens.
#ifndef MACWP_COMMON_SPILL_FILE_H
#define MACWP_COMMON_SPILL_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace macwp::writers {

// The folder spill files are made in now, on this thread.
std::string SpillFolder();

// Names the output's folder as this thread's spill folder while it lives
// (an empty name: none), and puts back the one before.
class SpillFolderScope {
public:
    explicit SpillFolderScope(std::string folder);
    ~SpillFolderScope();
    SpillFolderScope(const SpillFolderScope &) = delete;
    SpillFolderScope &operator=(const SpillFolderScope &) = delete;

private:
    std::string before_;
};

class SpillFile {
public:
    SpillFile();  // made in SpillFolder()
    ~SpillFile();
    SpillFile(const SpillFile &) = delete;
    SpillFile &operator=(const SpillFile &) = delete;

    // Appends `count` bytes at the end of the file.
    void Append(const char *bytes, size_t count);
    // Reads `count` bytes from `position`, all within what was appended.
    void Read(uint64_t position, char *buffer, size_t count);
    uint64_t size() const { return size_; }

private:
    [[noreturn]] void Fail(const char *what, int error) const;

    std::string folder_;
    uint64_t size_ = 0;
#if defined(_WIN32)
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// For tests of what a failing file does: called before every write
// (`write` true) and read of a spill file; a non-zero result is taken as
// the system's error number for that write or read.  Null (the default):
// no failure is made.
using SpillFault = int (*)(bool write);
void SetSpillFaultForTesting(SpillFault fault);

}  // namespace macwp::writers

#endif
