// Outputs written whole or not at all.
#include "features/output/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "hostcore/errors.h"
#include "hostcore/paths.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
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

unsigned long ProcessId() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// ------------------------------------------------------------------
// The temporary files in progress, for the signal handler: fixed slots
// it can walk without taking a lock or allocating.

constexpr int kSlots = 512;
#if defined(_WIN32)
constexpr size_t kSlotPath = 4096;
// The path is copied into the slot because the handler cannot rely on a string that another thread
// may be changing.
struct TemporarySlot {
    std::atomic<int> state{0};     // 0 free, 1 being filled, 2 holds a live temporary
    wchar_t path[kSlotPath]{};
};
#else
// dir is borrowed from the OutputFile that registered it. The slot therefore has to be freed
// before that descriptor is closed, which the destructor ensures by calling Discard first.
struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live temporary
    int dir = -1;               // the folder, and the temporary's name in it
    char name[64]{};
};
#endif
constinit TemporarySlot gTemporaries[kSlots];

// The exchange from 0 to 1 claims a slot for one thread alone. When all are taken the result is
// -1, and the caller writes its file without signal cleanup.
int TakeSlot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (gTemporaries[i].state.compare_exchange_strong(expected, 1)) return i;
    }
    return -1;
}

#if defined(_WIN32)
int Register(const fs::path &path) {
    const auto &native = path.native();
    // Counted in wide characters with the terminator, while the copy below is counted in bytes.
    if (native.size() + 1 > kSlotPath) return -1;
    int i = TakeSlot();
    if (i < 0) return -1;
    std::memcpy(gTemporaries[i].path, native.c_str(), (native.size() + 1) * sizeof(wchar_t));
    gTemporaries[i].state.store(2);
    return i;
}
#else
// Called before the file exists. A result of -1 is no error: the output is still written, but a
// signal will not remove its temporary.
int Register(int dir, const std::string &name) {
    // A name from NewTemporaryName fits easily: with the process number 12345 it has 23
    // characters.
    if (name.size() + 1 > sizeof gTemporaries[0].name) return -1;
    int i = TakeSlot();
    if (i < 0) return -1;
    gTemporaries[i].dir = dir;
    std::memcpy(gTemporaries[i].name, name.c_str(), name.size() + 1);
    // State 2 is stored last, so the handler does not read a folder or a name that is half
    // written.
    gTemporaries[i].state.store(2);
    return i;
}
#endif

// Takes -1 for a file that got no slot. Callers set their own number to -1 afterwards, because the
// slot may at once belong to another file.
void Unregister(int slot) {
    if (slot >= 0) gTemporaries[slot].state.store(0);
}

// Holds one function, and a later SetLastWordsOnSignal replaces it. It is atomic because the
// handler may read it at any moment.
std::atomic<void (*)(int)> gLastWords{nullptr};

// The last words come first, so the manifest is finished before the temporaries go. Slots hold the
// outputs' temporaries and not the manifest's, so the loop does not remove what was just renamed.
extern "C" void RemoveTemporariesAndDie(int sig) {
    if (void (*lastWords)(int) = gLastWords.load()) lastWords(sig);
    for (TemporarySlot &t : gTemporaries) {
        // A slot still being filled has no file yet, since the file is created only after Register
        // returns; skipping it loses nothing.
        if (t.state.load() != 2) continue;
#if defined(_WIN32)
        DeleteFileW(t.path);
#else
        ::unlinkat(t.dir, t.name, 0);
#endif
    }
    // With the default action restored, raising the signal again ends the process by that signal,
    // so a parent sees the real cause and not an ordinary exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// ------------------------------------------------------------------
// Temporaries left by a process that is gone (killed outright): removed by
// the next run that writes into their folder, once per folder and run.

bool ProcessGone(unsigned long pid) {
    // This process counts as alive, which protects the temporaries its other threads are writing.
    // 0 is no usable process number: kill() would take it for the whole process group.
    if (pid == ProcessId() || pid == 0) return false;
#if defined(_WIN32)
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // This error is what Windows gives for a number no process has. Any other, such as access
    // denied, may come from a living process, whose files must stay.
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // If the exit code cannot be read, the process is taken to be running, so that in doubt
    // nothing is removed.
    const bool running = GetExitCodeProcess(h, &code) == 0 || code == STILL_ACTIVE;
    CloseHandle(h);
    return !running;
#else
    // A larger number would change its value in the cast to pid_t and could turn negative, which
    // kill() reads as a process group.
    if (pid > static_cast<unsigned long>(INT_MAX)) return false;
    // Signal 0 delivers nothing and only checks. EPERM means the process exists under another
    // user, so ESRCH alone counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// Whether this run has looked at the folder already.
template <typename Key>
bool FirstLook(const Key &key) {
    // The set lives as long as the process, and insert reports whether the key was new. The lock
    // lets several threads open outputs at once while one of them does the cleaning.
    static std::mutex lock;
    static std::set<Key> seen;
    std::lock_guard<std::mutex> guard(lock);
    return seen.insert(key).second;
}

#if defined(_WIN32)
void RemoveStaleTemporaries(const fs::path &folder) {
    std::error_code ec;
    // The canonical path makes two spellings of one folder the same key.
    fs::path key = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (!FirstLook(key.native())) return;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        unsigned long pid = 0;
        if (!IsTemporaryName(PathToUtf8(it->path().filename()), pid) || !ProcessGone(pid)) continue;
        std::error_code e2;
        // The status is taken without following links, so a link or a folder that happens to bear
        // such a name is left alone.
        if (fs::is_regular_file(it->symlink_status(e2))) fs::remove(it->path(), e2);
    }
}
#else
void RemoveStaleTemporaries(int dir) {
    struct stat st {};
    // Device and inode identify the folder itself, however its path was written.
    if (::fstat(dir, &st) != 0 || !FirstLook(std::pair<dev_t, ino_t>(st.st_dev, st.st_ino))) return;
    // The listing needs a descriptor of its own, because closedir closes the one it was given and
    // dir must stay open for the output. dir may also have been opened with O_PATH, which does not
    // permit reading entries.
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // a folder one may write but not list
    DIR *listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(listing)) {
        unsigned long pid = 0;
        if (!IsTemporaryName(entry->d_name, pid) || !ProcessGone(pid)) continue;
        // The type is checked on the entry itself and not on a link's target; only a regular file
        // is removed.
        struct stat t {};
        if (::fstatat(dir, entry->d_name, &t, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(t.st_mode))
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

mode_t NewFileMode() {
    static const mode_t mode = [] {
        // The mask can be read only by setting it, and it belongs to the whole process, so this is
        // done once and the old value put straight back. A mask of 022 gives 0666 & ~022 = 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// A folder opened as a descriptor; one that may be written but not listed
// is opened for its path alone.
int OpenFolder(int at, const char *name, bool follow) {
    // Without follow, opening a link fails, with ELOOP or ENOTDIR depending on the system; Sub
    // tests for both.
    const int flags = O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = ::openat(at, name, O_RDONLY | flags);
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES) fd = ::openat(at, name, O_PATH | flags);
#endif
    return fd;
}

Standing StandingOfMode(mode_t mode) {
    return S_ISREG(mode)   ? Standing::kFile
           : S_ISDIR(mode) ? Standing::kFolder
           : S_ISLNK(mode) ? Standing::kLink
           : S_ISFIFO(mode) ? Standing::kPipe
           : S_ISCHR(mode) || S_ISBLK(mode) ? Standing::kDevice
                                            : Standing::kOther;
}
#endif

// The error is handed back and not thrown, so that the caller can discard the output first.
bool WriteAll(int fd, std::string_view data, int &error) {
    while (!data.empty()) {
#if defined(_WIN32)
        // _write takes an unsigned count and returns an int, so a large block is written in pieces
        // of at most 1 GiB.
        int n = _write(fd, data.data(), static_cast<unsigned>(std::min<size_t>(data.size(), 1 << 30)));
#else
        ssize_t n = ::write(fd, data.data(), data.size());
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // A write may take only part of the data; the loop goes on with the rest.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

// The process number in the name is what lets a later run tell, through IsTemporaryName and
// ProcessGone, whether the writer is gone.
std::string NewTemporaryName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator for each thread, so that drawing a name needs no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = ".macwp-" + std::to_string(ProcessId()) + "-";
    // sizeof counts the terminator as well, hence the 1 taken off: 62 characters to choose from.
    for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

bool IsTemporaryName(std::string_view name, unsigned long &pid) {
    constexpr std::string_view kPrefix = ".macwp-";
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    name.remove_prefix(kPrefix.size());
    // For "42-abcdefghij" after the prefix, digits ends at 2 and pid at 42. The length of 13 lies
    // between digits + 2 and digits + 33, which allows 1 to 32 characters after the dash. An
    // eleventh digit fails the test for the dash.
    size_t digits = 0;
    pid = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9')
        pid = pid * 10 + static_cast<unsigned long>(name[digits++] - '0');
    // Then letters and digits: ten in every temporary NewTemporaryName
    // makes, eight in a manifest's of earlier versions.
    if (digits == 0 || name.size() < digits + 2 || name.size() > digits + 33 || name[digits] != '-') return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(digits) + 1, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

Standing StandingOfStatus(const fs::file_status &status) {
    switch (status.type()) {
        case fs::file_type::regular: return Standing::kFile;
        case fs::file_type::directory: return Standing::kFolder;
        case fs::file_type::symlink: return Standing::kLink;
        case fs::file_type::fifo: return Standing::kPipe;
        case fs::file_type::block:
        case fs::file_type::character: return Standing::kDevice;
        // none is the type of a default file_status and of a failed look, so both count as nothing
        // there.
        case fs::file_type::none:
        case fs::file_type::not_found: return Standing::kNothing;
        default: return Standing::kOther;
    }
}

const char *StandingName(Standing s) {
    switch (s) {
        case Standing::kNothing: return "nothing";
        case Standing::kFile: return "a regular file";
        case Standing::kFolder: return "a folder";
        case Standing::kLink: return "a symbolic link";
        case Standing::kPipe: return "a pipe";
        case Standing::kDevice: return "a device";
        // Leaving out a default lets a compiler warn when a new Standing has no name here.
        case Standing::kOther: break;
    }
    return "neither a regular file nor a folder";
}

// Until this is called, neither the slots nor the last words have any effect, as nothing else
// installs the handler.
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
    // equivalent follows links and compares the files themselves, so two spellings of one file
    // match. An error, such as a missing file, counts as not the same.
    return fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), ec) && !ec;
}

bool IsStandardInput(const std::string &path) {
#if defined(_WIN32)
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    // A pipe or a console is no file a path could name, so the answer is no.
    if (in == INVALID_HANDLE_VALUE || in == nullptr || GetFileType(in) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (!GetFileInformationByHandle(in, &a)) return false;
    // No access rights are asked for, which is enough to read the file's identity, and full
    // sharing keeps the open from clashing with others that have the file open. The backup flag is
    // what allows a folder to be opened.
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
    // stat follows links, so a link to the file standard input reads from matches too.
    if (::stat(PathFromUtf8(path).c_str(), &out) != 0) return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
#endif
}

// ------------------------------------------------------------------
// OutputDirectory

OutputDirectory::~OutputDirectory() {
#if !defined(_WIN32)
    if (fd_ >= 0) ::close(fd_);
#endif
}

// Goes through the assignment, which closes fd_ if it is 0 or more, so a fresh object must start
// with a negative fd_.
OutputDirectory::OutputDirectory(OutputDirectory &&other) noexcept { *this = std::move(other); }

OutputDirectory &OutputDirectory::operator=(OutputDirectory &&other) noexcept {
    if (this == &other) return *this;
    path_ = std::move(other.path_);
#if defined(_WIN32)
    folder_ = std::move(other.folder_);
    other.folder_.clear();
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // The descriptor has one owner; without this both destructors would close it.
    other.fd_ = -1;
#endif
    return *this;
}

bool OutputDirectory::open() const {
#if defined(_WIN32)
    return !folder_.empty();
#else
    return fd_ >= 0;
#endif
}

OutputDirectory OutputDirectory::Open(const std::string &path, bool make) {
    const fs::path p = PathFromUtf8(path.empty() ? "." : path);
    std::error_code ec;
    if (make && !fs::is_directory(p, ec)) {
        fs::create_directories(p, ec);
        // Another process may have made the folder in the meantime, so what counts is whether it
        // is there now and not whether this call made it.
        if (ec && !fs::is_directory(p)) throw EnvironmentError("cannot create " + path + ": " + ec.message());
    }
    OutputDirectory d;
    d.path_ = path;
#if defined(_WIN32)
    if (!fs::is_directory(p, ec))
        throw EnvironmentError("cannot open the folder " + path + ": " + (ec ? ec.message() : "not a folder"));
    d.folder_ = p;
#else
    // The output folder itself may be reached through a link. Below it, Sub follows none.
    d.fd_ = OpenFolder(AT_FDCWD, p.c_str(), true);
    if (d.fd_ < 0) throw EnvironmentError("cannot open the folder " + path + ": " + Reason(errno));
#endif
    return d;
}

// name is what is opened inside this folder; path serves messages and the result's path_.
OutputDirectory OutputDirectory::Sub(const std::string &name, const std::string &path) const {
    OutputDirectory d;
    d.path_ = path;
    auto refuse = [&](Standing s) {
        throw EnvironmentError(path + " is " + StandingName(s) +
                               ", not a folder (nothing in the output folder is followed or replaced)");
    };
#if defined(_WIN32)
    const fs::path p = folder_ / PathFromUtf8(name);
    std::error_code ec;
    Standing s = Look(name);
    if (s == Standing::kNothing) {
        fs::create_directory(p, ec);
        if (ec) throw EnvironmentError("cannot create " + path + ": " + ec.message());
        s = Look(name);
    }
    if (s != Standing::kFolder) refuse(s);
    d.folder_ = p;
#else
    // At most two rounds: the first may find nothing and make the folder, the second opens it.
    // EEXIST from mkdirat means someone else made it first, which serves as well. If the name is
    // missing again in the second round, the error is thrown.
    for (int attempt = 0;; ++attempt) {
        d.fd_ = OpenFolder(fd_, name.c_str(), false);
        if (d.fd_ >= 0) break;
        // Kept at once, because the calls that follow may change errno.
        const int error = errno;
        if (error == ENOENT && attempt == 0) {
            if (::mkdirat(fd_, name.c_str(), 0777) == 0 || errno == EEXIST) continue;
            throw EnvironmentError("cannot create " + path + ": " + Reason(errno));
        }
        // These errors mean that the name exists but is a link or no folder, so the message can
        // say what stands there.
        if (error == ELOOP || error == ENOTDIR) refuse(Look(name));
        throw EnvironmentError("cannot open the folder " + path + ": " + Reason(error));
    }
#endif
    return d;
}

Standing OutputDirectory::Look(const std::string &name) const {
#if defined(_WIN32)
    std::error_code ec;
    const Standing s = StandingOfStatus(fs::symlink_status(folder_ / PathFromUtf8(name), ec));
    return s == Standing::kOther && ec ? Standing::kNothing : s;  // the write tells why
#else
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Standing::kNothing;  // the write tells why
    return StandingOfMode(st.st_mode);
#endif
}

// ------------------------------------------------------------------
// OutputFile

OutputFile::OutputFile(std::string path, Existing existing) : path_(std::move(path)), existing_(existing) {
    if (path_.empty() || path_ == "-") {
        stdout_ = true;
#if defined(_WIN32)
        // In text mode Windows would turn each line feed into two bytes.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return;
    }
    fs::path p = PathFromUtf8(path_);
    std::error_code ec;
    fs::file_status st;  // what is at the final name: nothing, for kNew
    if (existing_ != Existing::kNew) {
        // A link stays a link: the file it names is the one written.  A
        // loop of links names no file.
        std::vector<fs::path> chain{p};
        st = fs::symlink_status(p, ec);
        while (fs::is_symlink(st)) {
            fs::path target = fs::read_symlink(p, ec);
            if (ec) break;
            // A relative target is meant from the folder the link is in, not from the current one.
            p = (target.is_absolute() ? target : p.parent_path() / target).lexically_normal();
            // chain holds every path visited. With a linked to b and b back to a, the second visit
            // to a is found at index 0 and the message reads a -> b -> a; links before the loop
            // are left out of it.
            const size_t seen = static_cast<size_t>(std::find(chain.begin(), chain.end(), p) - chain.begin());
            const bool loop = seen != chain.size();
            chain.push_back(p);
            if (loop || chain.size() > 40) {
                std::string names;
                for (size_t i = loop ? seen : 0; i < chain.size(); ++i)
                    names += (names.empty() ? "" : " -> ") + PathToUtf8(chain[i]);
                throw EnvironmentError("cannot write " + path_ + ": " + (loop ? "a loop of symbolic links (" :
                                       "more than 40 symbolic links in a row (") + names + ")");
            }
            st = fs::symlink_status(p, ec);
        }
        if (ec == std::errc::too_many_symbolic_link_levels)
            throw EnvironmentError("cannot write " + path_ + ": a loop of symbolic links in its folder's path");
    }
    // For kNew st is still empty, so neither this test nor the one for devices applies, and
    // whatever stands at the name is met at Commit.
    if (fs::is_directory(st)) throw EnvironmentError("cannot write " + path_ + ": it is a directory");
    final_ = PathToUtf8(p);
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    name_ = PathToUtf8(p.filename());
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        // A device or a pipe: renaming over it would replace it.
        inPlace_ = true;
#if defined(_WIN32)
        fd_ = _wopen(p.c_str(), _O_WRONLY | _O_BINARY);
#else
        // O_NOCTTY keeps a terminal written to from becoming the controlling terminal of the
        // process.
        fd_ = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
#endif
        if (fd_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(errno));
        return;
    }
    if (name_.empty() || name_ == "." || name_ == "..") throw EnvironmentError("cannot write " + path_ + ": no file name");
#if defined(_WIN32)
    folder_ = dir;
#else
    // The folder is held by descriptor, so the temporary and the final name stay in the same
    // folder even if its path changes while the output is written.
    dir_ = OpenFolder(AT_FDCWD, dir.c_str(), true);
    if (dir_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(errno));
#endif
    Open();
}

// Nothing is looked up at the name and no link is followed: with kReplace, the rename at Commit
// replaces a link itself and not its target.
OutputFile::OutputFile(const OutputDirectory &folder, const std::string &name, std::string path, Existing existing)
    : path_(std::move(path)), existing_(existing) {
    final_ = path_;
    name_ = name;
#if defined(_WIN32)
    folder_ = folder.folder_;
#else
    // A duplicate of its own, so the OutputDirectory may be closed before this output is finished;
    // the destructor closes the copy.
    dir_ = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (dir_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(errno));
#endif
    Open();
}

// The file the output is written to, in the folder: with no name where the
// system has them, else under a temporary name.
void OutputFile::Open() {
#if defined(_WIN32)
    RemoveStaleTemporaries(folder_);
    // Starts as EEXIST so that the loop is entered; after that, only a name already taken leads to
    // another try.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd_ < 0 && error == EEXIST; ++attempt) {
        std::string candidate = NewTemporaryName();
        const fs::path full = folder_ / PathFromUtf8(candidate);
        slot_ = Register(full);
        fd_ = _wopen(full.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd_ >= 0) {
            temp_ = candidate;
        } else {
            error = errno;
            Unregister(slot_);
            slot_ = -1;
        }
    }
    if (fd_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
#else
    RemoveStaleTemporaries(dir_);
    mode_t mode = NewFileMode();
    struct stat old {};
    // An output that replaces a regular file takes over its permission bits, since the new file
    // would otherwise come with the default ones.
    if (existing_ == Existing::kReplace && ::fstatat(dir_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;
#if defined(__linux__) && defined(O_TMPFILE)
    // A file with no name in the folder, named at Commit through
    // /proc/self/fd: an interrupted run, killed outright too, leaves
    // nothing.  Without /proc, or on a file system without unnamed files,
    // a named temporary.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (procFds) {
        // Created for the owner alone; fchmod then sets the mode exactly, which the mask would
        // otherwise cut down.
        fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
            ::fchmod(fd_, mode);
            return;
        }
    }
#endif
    // A name of our own, registered for the signal cleanup before the file
    // exists (so that an interruption at any moment leaves nothing), then
    // created exclusively and without following a link planted at it.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd_ < 0 && error == EEXIST; ++attempt) {
        std::string candidate = NewTemporaryName();
        slot_ = Register(dir_, candidate);
        fd_ = ::openat(dir_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            // From here on Discard knows of the file and removes it; until then only the slot
            // names it.
            temp_ = candidate;
            ::fchmod(fd_, mode);
        } else {
            error = errno;
            Unregister(slot_);
            slot_ = -1;
        }
    }
    if (fd_ < 0) throw EnvironmentError("cannot write " + path_ + ": " + Reason(error));
#endif
}

OutputFile::~OutputFile() {
    // Comes before dir_ is closed, because removing the temporary needs that descriptor. After a
    // successful Commit there is nothing left to remove.
    Discard();
#if !defined(_WIN32)
    if (dir_ >= 0) ::close(dir_);
#endif
}

std::string OutputFile::folder() const {
    if (inPlace()) return {};
    const fs::path dir = PathFromUtf8(final_).parent_path();
    return dir.empty() ? std::string(".") : PathToUtf8(dir);
}

// May run more than once: each field is reset, so a second call, such as the destructor's after
// Fail, does nothing. A file without a name disappears when its descriptor is closed.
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
#if defined(_WIN32)
        std::error_code ec;
        fs::remove(folder_ / PathFromUtf8(temp_), ec);
#else
        ::unlinkat(dir_, temp_.c_str(), 0);
#endif
        temp_.clear();
    }
    // Freed only after the file is removed, so that a signal in between still finds it.
    Unregister(slot_);
    slot_ = -1;
}

// Throws for a failure, the output discarded.
void OutputFile::Fail(const std::string &what, int error) {
    // error was passed by value, so the message is right even if the cleanup changes errno.
    Discard();
    throw EnvironmentError(what + ": " + Reason(error));
}

void OutputFile::Write(std::string_view data) {
    if (data.empty()) return;
    int error = 0;
    if (stdout_) {
        // stdio buffers this, so a failure may show only at the flush in Commit.
        if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
            throw EnvironmentError("cannot write standard output: " + Reason(errno));
        return;
    }
    if (!WriteAll(fd_, data, error)) Fail("cannot write " + path_, error);
}

// Returns false only when the name was already taken and the output was not to replace it; the
// data is then discarded. Other failures throw. An output never committed is removed by the
// destructor, unless it went to standard output or in place.
bool OutputFile::Commit() {
    if (stdout_) {
        if (std::fflush(stdout) != 0) throw EnvironmentError("cannot write standard output: " + Reason(errno));
        return true;
    }
#if !defined(_WIN32)
    if (unnamed_) return CommitUnnamed();
#endif
#if defined(_WIN32)
    int closed = _close(fd_);
#else
    int closed = ::close(fd_);
#endif
    // The descriptor is spent whatever the close returned; closing it again in Discard could hit
    // another file that got its number.
    fd_ = -1;
    // Some file systems report a failed write only at the close, so this is tested before the file
    // gets its final name.
    if (closed != 0) Fail("cannot write " + path_, errno);
    if (inPlace_) return true;
#if defined(_WIN32)
    const fs::path temp = folder_ / PathFromUtf8(temp_), final = folder_ / PathFromUtf8(name_);
    // Without the flag the move fails where a file exists, and that error becomes the false below.
    DWORD flags = existing_ == Existing::kReplace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExW(temp.c_str(), final.c_str(), flags)) {
        DWORD error = GetLastError();
        Discard();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
        throw EnvironmentError("cannot write " + path_ + " (system error " + std::to_string(error) + ")");
    }
    temp_.clear();  // renamed
#else
    if (existing_ != Existing::kReplace) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        // Put in place only where nothing is, in one change of the folder.
        if (::renameat2(dir_, temp_.c_str(), dir_, name_.c_str(), RENAME_NOREPLACE) == 0) {
            // The temporary name no longer exists, so it must not be unlinked by the destructor.
            temp_.clear();
            Unregister(slot_);
            slot_ = -1;
            return true;
        }
        if (errno == EEXIST) {
            Discard();
            return false;
        }
        // These three errors mean that the call is not supported here; any other is a real
        // failure.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) Fail("cannot write " + path_, errno);
        // A file system without it: linkat() below.
#endif
        // Put in place only where nothing is: a link never replaces.
        if (::linkat(dir_, temp_.c_str(), dir_, name_.c_str(), 0) != 0) {
            if (errno == EEXIST) {
                Discard();
                return false;
            }
            Fail("cannot write " + path_, errno);
        }
    } else if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
        Fail("cannot write " + path_, errno);
    } else {
        temp_.clear();  // renamed: no name of it to remove
    }
#endif
    Discard();  // the temporary's name, where the output is linked under its final name too
    return true;
}

#if !defined(_WIN32)
// The unnamed file gets its final name, which a link never replaces, and
// is then closed; a failure to close takes the name away again.  One that
// replaces a file is first linked to a temporary name, closed, and renamed
// over the final name at once.
bool OutputFile::CommitUnnamed() {
    char self[64];
    // linkat is told to follow this link, so it names the open file itself and not the entry in
    // /proc.
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (existing_ != Existing::kReplace) {
        // linkat fails with EEXIST where the name is taken, so the test for an existing file and
        // the naming are one step.
        if (::linkat(AT_FDCWD, self, dir_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                Discard();
                return false;
            }
            Fail("cannot write " + path_, errno);
        }
        int closed = ::close(fd_);
        fd_ = -1;
        unnamed_ = false;
        if (closed != 0) {
            // Saved before the unlink, which may change errno.
            int error = errno;
            ::unlinkat(dir_, name_.c_str(), 0);
            Fail("cannot write " + path_, error);
        }
        return true;
    }
    for (int attempt = 0; temp_.empty(); ++attempt) {
        std::string candidate = NewTemporaryName();
        // Registered before the link is made, as in Open, so that a signal just after it still
        // finds the name.
        slot_ = Register(dir_, candidate);
        if (::linkat(AT_FDCWD, self, dir_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = candidate;
            break;
        }
        const int error = errno;
        Unregister(slot_);
        slot_ = -1;
        // Gives up at once on any error but a taken name, and after 101 taken names.
        if (error != EEXIST || attempt == 100) Fail("cannot write " + path_, error);
    }
    int closed = ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    // temp_ is set by now, so Fail removes the temporary name and the file at the final name stays
    // untouched.
    if (closed != 0) Fail("cannot write " + path_, errno);
    if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) Fail("cannot write " + path_, errno);
    temp_.clear();
    Unregister(slot_);
    slot_ = -1;
    return true;
}
#endif

// If Write or Commit throws, the destructor of out clears away what was begun.
void WriteOutput(const std::string &path, std::string_view data) {
    OutputFile out(path);
    out.Write(data);
    out.Commit();
}

}  // namespace macwp::writers
