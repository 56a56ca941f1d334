// Outputs written whole or not at all.
#include "features/output/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "hostcore/errors.h"
#include "hostcore/paths.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace macwp::writers {

using hostcore::EnvironmentError;
using hostcore::PathFromUtf8;
using hostcore::PathToUtf8;
namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error); }

// ------------------------------------------------------------------
// The temporary files in progress, for the signal handler: fixed slots
// it can walk without taking a lock or allocating.

#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr int kSlots = 512;
constexpr size_t kSlotPath = 4096;
struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live temporary
    PathChar path[kSlotPath]{};  // zero: the table is in .bss, no page of it touched at start
};
constinit TemporarySlot gTemporaries[kSlots];

int Register(const fs::path &path) {
    const auto &native = path.native();
    if (native.size() + 1 > kSlotPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!gTemporaries[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gTemporaries[i].path, native.c_str(), (native.size() + 1) * sizeof(PathChar));
        gTemporaries[i].state.store(2);
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot >= 0) gTemporaries[slot].state.store(0);
}

std::atomic<void (*)(int)> gLastWords{nullptr};

extern "C" void RemoveTemporariesAndDie(int sig) {
    if (void (*lastWords)(int) = gLastWords.load()) lastWords(sig);
    for (TemporarySlot &t : gTemporaries) {
        if (t.state.load() != 2) continue;
#if defined(_WIN32)
        DeleteFileW(t.path);
#else
        ::unlink(t.path);
#endif
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#if !defined(_WIN32)
mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}
#endif

bool WriteAll(int fd, std::string_view data, int &error) {
    while (!data.empty()) {
#if defined(_WIN32)
        int n = _write(fd, data.data(), static_cast<unsigned>(std::min<size_t>(data.size(), 1 << 30)));
#else
        ssize_t n = ::write(fd, data.data(), data.size());
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

void RemoveTemporariesOnSignals() {
    std::signal(SIGINT, RemoveTemporariesAndDie);
    std::signal(SIGTERM, RemoveTemporariesAndDie);
#if !defined(_WIN32)
    std::signal(SIGHUP, RemoveTemporariesAndDie);
#endif
}

void SetLastWordsOnSignal(void (*lastWords)(int)) { gLastWords.store(lastWords); }

bool SameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    return fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), ec) && !ec;
}

bool IsStandardInput(const std::string &path) {
#if defined(_WIN32)
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || in == nullptr || GetFileType(in) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (!GetFileInformationByHandle(in, &a)) return false;
    HANDLE h = CreateFileW(PathFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(h, &b) != 0;
    CloseHandle(h);
    return got && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
#else
    struct stat in {}, out {};
    if (::fstat(0, &in) != 0 || !S_ISREG(in.st_mode)) return false;
    if (::stat(PathFromUtf8(path).c_str(), &out) != 0) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
#endif
}

OutputFile::OutputFile(std::string path, Existing existing) : path_(std::move(path)), existing_(existing) {
    if (path_.empty() || path_ == "-") {
        stdout_ = true;
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return;
    }
    fs::path p = PathFromUtf8(path_);
    std::error_code ec;
    fs::file_status st;  // what is at the final name: nothing, for kNew
    if (existing_ != Existing::kNew) {
        // A link stays a link: the file it names is the one written.
        st = fs::symlink_status(p, ec);
        for (int hops = 0; hops < 40 && fs::is_symlink(st); ++hops) {
            fs::path target = fs::read_symlink(p, ec);
            if (ec) break;
            p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
            st = fs::symlink_status(p, ec);
        }
        if (fs::is_symlink(st)) st = fs::status(p, ec);
    }
    if (fs::is_directory(st)) throw EnvironmentError("cannot write " + path_ + ": it is a directory");
    const bool special = fs::exists(st) && !fs::is_regular_file(st);
    final_ = PathToUtf8(p);
    if (special) {
        // A device or a pipe: renaming over it would replace it.
#if defined(_WIN32)
        fd_ = _wopen(p.c_str(), _O_WRONLY | _O_BINARY);
#else
        fd_ = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
#endif
        if (fd_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(errno));
        return;
    }
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
#if defined(_WIN32)
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random()));
        fs::path candidate = dir / (L"." + p.filename().wstring() + L"." + suffix + L".macwp-partial");
        fd_ = _wopen(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd_ >= 0) temp_ = PathToUtf8(candidate);
        else if (errno != EEXIST) break;
    }
#else
#if defined(__linux__) && defined(O_TMPFILE)
    // A new output (kKeep, kNew) is written as a file with no name in the target's
    // folder and given its name at Commit: the folder changes once, where a
    // named temporary changes it at its creation and again at its rename, and
    // an interrupted run leaves nothing behind.  The name is given through
    // /proc/self/fd; without it, or on a file system without unnamed files,
    // a named temporary is used.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (existing_ != Existing::kReplace && procFds) {
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
    }
#endif
    // A name of our own, registered for the signal cleanup before the file
    // exists (so that an interruption at any moment leaves nothing), then
    // created exclusively and without following a link planted at it.
    std::random_device random;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd_ < 0 && error == EEXIST; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 10; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
        fs::path candidate = dir / ("." + p.filename().string() + ".macwp-" + suffix);
        slot_ = Register(candidate);
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_ = candidate.string();
            struct stat old {};
            ::fchmod(fd_, existing_ == Existing::kReplace && ::stat(p.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                                                         : NewFileMode());
        } else {
            error = errno;
            Unregister(slot_);
            slot_ = -1;
        }
    }
    if (fd_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
#endif
#if defined(_WIN32)
    if (fd_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(errno));
    slot_ = Register(PathFromUtf8(temp_));
#endif
}

OutputFile::~OutputFile() { Discard(); }

std::string OutputFile::folder() const {
    if (inPlace()) return {};
    const fs::path dir = PathFromUtf8(final_).parent_path();
    return dir.empty() ? std::string(".") : PathToUtf8(dir);
}

void OutputFile::Discard() {
    if (fd_ >= 0 && !stdout_) {
#if defined(_WIN32)
        _close(fd_);
#else
        ::close(fd_);
#endif
    }
    fd_ = -1;
    unnamed_ = false;
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(PathFromUtf8(temp_), ec);
        temp_.clear();
    }
    Unregister(slot_);
    slot_ = -1;
}

void OutputFile::Write(std::string_view data) {
    if (data.empty()) return;
    int error = 0;
    if (stdout_) {
        if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
            throw EnvironmentError("cannot write standard output: " + Reason(errno));
        return;
    }
    if (!WriteAll(fd_, data, error)) {
        Discard();
        throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
    }
}

bool OutputFile::Commit() {
    if (stdout_) {
        if (std::fflush(stdout) != 0) throw EnvironmentError("cannot write standard output: " + Reason(errno));
        return true;
    }
#if defined(_WIN32)
    int closed = _close(fd_);
#else
    if (unnamed_) return CommitUnnamed();
    int closed = ::close(fd_);
#endif
    fd_ = -1;
    if (closed != 0) {
        int error = errno;
        Discard();
        throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
    }
    if (temp_.empty()) return true;  // written in place
    const fs::path temp = PathFromUtf8(temp_), final = PathFromUtf8(final_);
#if defined(_WIN32)
    DWORD flags = existing_ == Existing::kReplace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExW(temp.c_str(), final.c_str(), flags)) {
        DWORD error = GetLastError();
        Discard();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
        throw EnvironmentError("cannot write " + path_ + " (system error " + std::to_string(error) + ")");
    }
#else
    if (existing_ != Existing::kReplace) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        // Put in place only where nothing is, in one change of the folder
        // (a batch's workers take turns at the folder's lock for each one).
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) {
            temp_.clear();
            Unregister(slot_);
            slot_ = -1;
            return true;
        }
        if (errno == EEXIST) {
            Discard();
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            int error = errno;
            Discard();
            throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
        }
        // A file system without it: link() below.
#endif
        // Put in place only where nothing is: link() never replaces.
        if (::link(temp.c_str(), final.c_str()) != 0) {
            int error = errno;
            Discard();
            if (error == EEXIST) return false;
            throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
        }
        ::unlink(temp.c_str());
    } else if (::rename(temp.c_str(), final.c_str()) != 0) {
        int error = errno;
        Discard();
        throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
    }
#endif
    temp_.clear();
    Unregister(slot_);
    slot_ = -1;
    return true;
}

#if !defined(_WIN32)
// The unnamed file gets its final name, which link() never replaces, and is
// then closed; a failure to close takes the name away again.
bool OutputFile::CommitUnnamed() {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, PathFromUtf8(final_).c_str(), AT_SYMLINK_FOLLOW) != 0) {
        int error = errno;
        Discard();
        if (error == EEXIST) return false;
        throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
    }
    int closed = ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (closed != 0) {
        int error = errno;
        ::unlink(PathFromUtf8(final_).c_str());
        throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
    }
    return true;
}
#endif

void WriteOutput(const std::string &path, std::string_view data) {
    OutputFile out(path);
    out.Write(data);
    out.Commit();
}

}  // namespace macwp::writers
