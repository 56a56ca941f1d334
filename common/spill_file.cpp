// Spill files: unnamed temporary files, every write and read checked.
#include "common/spill_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "hostcore/errors.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>

#include "hostcore/paths.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace macwp::writers {

namespace {

// Set and put back by SpillFolderScope, read by SpillFolder; empty means no folder is named. Each
// thread has its own, so a scope opened on one thread has no effect on spill files made on
// another.
thread_local std::string tOutputFolder;
std::atomic<SpillFault> gFault{nullptr};

// Gives the error number to report in place of doing the write or read, or 0 to go on. The pointer
// is loaded once into a local, so a change to null between the test and the call cannot lead to a
// call through null.
int InjectedFault(bool write) {
    const SpillFault fault = gFault.load(std::memory_order_relaxed);
    return fault != nullptr ? fault(write) : 0;
}

#if defined(_WIN32)
std::string SystemTemporaryFolder() {
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, path);
    // GetTempPathW gives 0 on failure and the needed size when the buffer is too small; in neither
    // case does the buffer hold a usable path, so the current folder stands in.
    if (n == 0 || n > MAX_PATH) return ".";
    return hostcore::PathToUtf8(std::filesystem::path(std::wstring(path, n)));
}

// System messages end in a full stop and a line break, which are trimmed because the text closes a
// longer message. IGNORE_INSERTS is needed since no arguments are passed for placeholders such as
// %1. When there is no text for the number, n is 0 and the result is, for example, "system error
// 5".
std::string Reason(int error) {
    char text[256];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s.empty() ? "system error " + std::to_string(error) : s;
}
#else
std::string SystemTemporaryFolder() { return "/tmp"; }

std::string Reason(int error) { return std::strerror(error); }
#endif

}  // namespace

// Looked up afresh at each call. A SpillFile copies the answer into folder_ when it is made, so a
// later change of TMPDIR or of the scope does not alter the folder its errors name.
std::string SpillFolder() {
    const char *tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    if (!tOutputFolder.empty()) return tOutputFolder;
    return SystemTemporaryFolder();
}

// The old name is moved into before_ first, and the body then gives the moved-from variable its
// new value. Scopes must end on the thread that made them and in reverse order, or the wrong name
// is put back.
SpillFolderScope::SpillFolderScope(std::string folder) : before_(std::move(tOutputFolder)) {
    tOutputFolder = std::move(folder);
}

SpillFolderScope::~SpillFolderScope() { tOutputFolder = std::move(before_); }

void SetSpillFaultForTesting(SpillFault fault) { gFault.store(fault); }

// The constructors call this too: folder_ is already set by then, and no handle or descriptor is
// held yet, which matters because the destructor does not run for an object whose constructor
// throws.
void SpillFile::Fail(const char *what, int error) const {
    throw hostcore::EnvironmentError(std::string("cannot ") + what + " a temporary file in " + folder_ +
                                     " (what the output holds back): " + Reason(error));
}

#if defined(_WIN32)

SpillFile::SpillFile() : folder_(SpillFolder()) {
    std::random_device seed;
    std::mt19937_64 draw((uint64_t{seed()} << 32) ^ seed() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "macwp-spill-%lu-%016llx.tmp", GetCurrentProcessId(),
                      static_cast<unsigned long long>(draw()));
        const std::filesystem::path path = hostcore::PathFromUtf8(folder_) / name;
        // Removed by the system when the last handle closes, and shared
        // with nobody meanwhile.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        // CREATE_NEW fails when the name exists, so success means that this call made the file and
        // did not open someone else's.
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            return;
        }
        const DWORD error = GetLastError();
        // Only a name already taken is worth another draw. Any other error, such as a missing
        // folder, is reported at once with its own reason.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) Fail("make", static_cast<int>(error));
    }
    Fail("make", ERROR_FILE_EXISTS);
}

SpillFile::~SpillFile() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

void SpillFile::Append(const char *bytes, size_t count) {
    while (count > 0) {
        if (const int fault = InjectedFault(true)) Fail("write", fault);
        OVERLAPPED at{};
        // The offset is passed in two 32-bit halves: a size_ of 5 GiB (0x140000000) gives Offset
        // 0x40000000 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(size_);
        at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
        // WriteFile takes a 32-bit count, so at most 1 GiB goes in one call; 2.5 GiB takes at
        // least three turns of the loop.
        const DWORD n = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes, n, &written, &at) || written == 0)
            Fail("write", static_cast<int>(GetLastError()));
        bytes += written;
        count -= written;
        // size_ moves on with each partial write, so after a failure it still counts just the
        // bytes that were written.
        size_ += written;
    }
}

void SpillFile::Read(uint64_t position, char *buffer, size_t count) {
    while (count > 0) {
        if (const int fault = InjectedFault(false)) Fail("read", fault);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD n = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), buffer, n, &got, &at))
            Fail("read", static_cast<int>(GetLastError()));
        // Without this check a read that delivers nothing would leave count unchanged and the loop
        // would never end.
        if (got == 0) Fail("read", ERROR_HANDLE_EOF);
        buffer += got;
        count -= got;
        position += got;
    }
}

#else

SpillFile::SpillFile() : folder_(SpillFolder()) {
#if defined(O_TMPFILE)
    // A file that never has a name.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    // Where the system or the file system has no such files (or says so
    // in its own way): a named one, unnamed at once, whose failure is the
    // one told.
#endif
    // mkstemp writes the chosen name over the X's, so it needs a string of its own to change. Both
    // "/var/tmp" and "/var/tmp/" give "/var/tmp/macwp-spill-XXXXXX".
    std::string name = folder_ + (folder_.empty() || folder_.back() != '/' ? "/" : "") + "macwp-spill-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) Fail("make", errno);
    ::unlink(name.c_str());
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

void SpillFile::Append(const char *bytes, size_t count) {
    while (count > 0) {
        if (const int fault = InjectedFault(true)) Fail("write", fault);
        const ssize_t n = ::pwrite(fd_, bytes, count, static_cast<off_t>(size_));
        // A signal came before anything was written: the same bytes are tried again at the same
        // place.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("write", errno);
        // A write of zero bytes sets no errno, so a full disk is given as the reason; going on
        // would loop without progress.
        if (n == 0) Fail("write", ENOSPC);
        bytes += n;
        count -= static_cast<size_t>(n);
        size_ += static_cast<uint64_t>(n);
    }
}

// pread takes its own position and neither uses nor moves a shared file offset, so reads and
// appends can be mixed in any order. The range is not checked beforehand: one that runs past the
// end fills part of the buffer and then throws.
void SpillFile::Read(uint64_t position, char *buffer, size_t count) {
    while (count > 0) {
        if (const int fault = InjectedFault(false)) Fail("read", fault);
        const ssize_t n = ::pread(fd_, buffer, count, static_cast<off_t>(position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("read", errno);
        if (n == 0) Fail("read", EIO);  // shorter than what was written to it
        buffer += n;
        count -= static_cast<size_t>(n);
        position += static_cast<uint64_t>(n);
    }
}

#endif

}  // namespace macwp::writers
