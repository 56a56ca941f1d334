// The HostFile family.
#include "hostcore/document_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hostcore/errors.h"
#include "hostcore/macbinary.h"
#include "hostcore/paths.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace macwp::hostcore {

// ------------------------------------------------------------------
// The HostFile functions, shared by the family.

DocumentSource::DocumentSource(std::string name) : name_(std::move(name)) {
    // The filter gets the address of binding_.file, and the static functions turn it back into a
    // Binding to find owner. That works while file is the first member of Binding and this object
    // stays at its address.
    binding_.file.word0 = nullptr;
    binding_.file.read = &Read;
    binding_.file.word2 = nullptr;
    binding_.file.seek = &Seek;
    binding_.file.tell = &Tell;
    binding_.owner = this;
}

// Answers 0 for success and 1 for failure. The end of the file is a success with nothing stored. A
// failed read leaves position_ where it was.
uint32_t KF_CALL DocumentSource::Read(HostFile *self, void *buffer, uint32_t count, uint32_t *stored) {
    DocumentSource *s = reinterpret_cast<Binding *>(self)->owner;
    uint32_t n = 0;
    // Past the data fork's end the file ends.
    if (s->position_ >= s->end_) {
        *stored = 0;
        return 0;
    }
    // The minimum is taken in 64 bits and is at most count, so narrowing it loses nothing. With 10
    // bytes left before end_, a request for 100 becomes 10.
    count = static_cast<uint32_t>(std::min<uint64_t>(count, s->end_ - s->position_));
    if (!s->ReadAt(s->position_, buffer, count, &n)) {
        *stored = 0;
        return 1;
    }
    // The observer sees the bytes before the position moves past them. If it refuses them the read
    // fails as a whole, with the reason it may have put into problem_.
    if (s->observer_ != nullptr && n > 0 &&
        !s->observer_->OnRead(*s, s->position_, static_cast<const uint8_t *>(buffer), n, s->problem_)) {
        *stored = 0;
        return 1;
    }
    *stored = n;
    // Moves by what was stored, not by what was asked for, so after a short read the next one goes
    // on without a gap.
    s->position_ += n;
    return 0;
}

void DocumentSource::EndAtDataFork() {
    // A peek at standard input shows just what its window already holds, so the header's bytes
    // have to be fetched before they are looked at.
    Prefetch(kMacBinaryHeaderSize);
    uint8_t head[kMacBinaryHeaderSize] = {};
    const uint32_t got = Peek(0, head, sizeof head);
    // The size matters not here: a fork past the file's end is a cut file.
    const MacBinaryHeader h = ReadMacBinary(std::span<const uint8_t>(head, got), got, /*sizeKnown=*/false);
    dataForkEnd_ = DataForkEnd(h);
    // When the header gives no data fork end, end_ keeps its value and Read goes on as for a plain
    // file.
    if (dataForkEnd_) end_ = *dataForkEnd_;
}

uint32_t KF_CALL DocumentSource::Seek(HostFile *self, uint32_t origin, uint32_t position) {
    DocumentSource *s = reinterpret_cast<Binding *>(self)->owner;
    // Origin 0, counted from the start, is the one accepted. The position is not checked against
    // the end: a seek past it succeeds, and the next Read then stores 0 bytes.
    if (origin != 0) return 1;
    s->position_ = position;
    return 0;
}

uint32_t KF_CALL DocumentSource::Tell(HostFile *self, uint32_t *position) {
    DocumentSource *s = reinterpret_cast<Binding *>(self)->owner;
    *position = static_cast<uint32_t>(s->position_);
    return 0;
}

// ------------------------------------------------------------------
// A regular file.

namespace {

// Copied into a string at once, since a later strerror call may overwrite the text it returned.
std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace

// A constructor that throws never reaches the destructor, so each failure after the open closes
// the handle or descriptor itself.
FileSource::FileSource(const std::string &path) : DocumentSource(path) {
#if defined(_WIN32)
    std::wstring wide = PathFromUtf8(path).wstring();
    // Asked before the open, because CreateFileW refuses a directory when opened this way and the
    // message could not tell why.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw EnvironmentError(path + ": no such file");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw EnvironmentError(path + ": is a directory");
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw EnvironmentError(path + ": cannot be opened");
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw EnvironmentError(path + ": not a regular file");
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        throw EnvironmentError(path + ": cannot be read");
    }
    handle_ = h;
    size_ = static_cast<uint64_t>(size.QuadPart);
#else
    // Opened without blocking, so that a FIFO without a writer does not
    // hang; anything but a regular file is refused before it is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        // Kept first: building the message may allocate and change errno.
        int e = errno;
        if (e == ENOENT) throw EnvironmentError(path + ": no such file");
        throw EnvironmentError(path + ": cannot be opened: " + SystemReason(e));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // Taken before close, which may set errno itself.
        int e = errno;
        ::close(fd_);
        throw EnvironmentError(path + ": cannot be read: " + SystemReason(e));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        throw EnvironmentError(path + ": is a directory");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw EnvironmentError(path + ": not a regular file");
    }
    size_ = static_cast<uint64_t>(st.st_size);
#endif
    if (size_ > kMaxDocumentSize) {
#if defined(_WIN32)
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
#else
        ::close(fd_);
        fd_ = -1;
#endif
        throw DocumentError(path + ": too large (" + std::to_string(size_) +
                            " bytes); documents of 4 GiB or more cannot be read");
    }
}

FileSource::~FileSource() {
#if defined(_WIN32)
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
#else
    // Descriptor 0 is a valid one, so the test is for negative values, not for zero.
    if (fd_ >= 0) ::close(fd_);
#endif
}

// Serves small reads from a window that starts at the position of the last miss, so a run of short
// reads costs one system read. A read at or past the end succeeds with 0 bytes.
bool FileSource::ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) {
    *stored = 0;
    if (position >= size_) return true;  // the end of the file
    count = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - position));
    // A request this large gains nothing from the window and goes straight to the caller's buffer.
    // What remains below is shorter than the window, so one load can hold it.
    if (count >= kWindowSize) return ReadFromFile(position, buffer, count, stored);
    // The whole request must lie inside the window. With a window of 50 bytes from 100, 20 bytes
    // at 120 are served from it, while 20 bytes at 140 would reach 160 and load a new window from
    // 140.
    if (position < windowStart_ || position + count > windowStart_ + windowLength_) {
        window_.resize(kWindowSize);
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kWindowSize, size_ - position));
        uint32_t got = 0;
        const std::string keep = problem_;
        if (!ReadFromFile(position, window_.data(), want, &got)) {
            // Perhaps only past what is asked for: the read itself decides.
            windowLength_ = 0;
            // The failed load may have overwritten part of the window, hence its length of 0. Its
            // message is dropped too, so that problem_ speaks of the exact read that follows, if
            // that fails as well.
            problem_ = keep;
            return ReadFromFile(position, buffer, count, stored);
        }
        windowStart_ = position;
        windowLength_ = got;
        count = std::min(count, got);  // a file cut short since it was opened
    }
    std::memcpy(buffer, window_.data() + (position - windowStart_), count);
    *stored = count;
    return true;
}

// Each read names its own position, so nothing depends on where an earlier read or peek left the
// file. Fewer bytes than asked for still count as success.
bool FileSource::ReadFromFile(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) {
    *stored = 0;
    if (position >= size_) return true;  // the end of the file
    count = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - position));
#if defined(_WIN32)
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), buffer, count, &n, &at)) {
        // With an explicit offset, ReadFile reports a read at the end as this error instead of as
        // zero bytes. The file may have become shorter than size_.
        if (GetLastError() == ERROR_HANDLE_EOF) return true;
        problem_ = name_ + ": read error (system error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    *stored = n;
#else
    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    // pread may return less than asked for, so the loop goes on from done. A signal repeats the
    // call, and zero bytes means the file ends early, which keeps what was read so far.
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            problem_ = name_ + ": read error: " + SystemReason(errno);
            return false;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *stored = done;
#endif
    return true;
}

uint32_t FileSource::Peek(uint64_t position, void *buffer, uint32_t count) {
    uint32_t stored = 0;
    std::string keep = problem_;
    if (!ReadAt(position, buffer, count, &stored)) stored = 0;
    problem_ = keep;  // a peek is the host's own look, not the filter's read
    return stored;
}

// ------------------------------------------------------------------
// Bytes in memory.

MemorySource::MemorySource(std::vector<uint8_t> bytes, std::string name)
    : DocumentSource(std::move(name)), owned_(std::move(bytes)), view_(owned_) {
    if (view_.size() > kMaxDocumentSize)
        throw DocumentError(name_ + ": too large; documents of 4 GiB or more cannot be read");
    size_ = view_.size();
}

// The bytes are not copied: the caller must keep them alive and in place as long as this source is
// used.
MemorySource::MemorySource(std::span<const uint8_t> view, std::string name)
    : DocumentSource(std::move(name)), view_(view) {
    if (view_.size() > kMaxDocumentSize)
        throw DocumentError(name_ + ": too large; documents of 4 GiB or more cannot be read");
    size_ = view_.size();
}

bool MemorySource::ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) {
    *stored = Peek(position, buffer, count);
    return true;
}

uint32_t MemorySource::Peek(uint64_t position, void *buffer, uint32_t count) {
    if (position >= view_.size()) return 0;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, view_.size() - position));
    std::memcpy(buffer, view_.data() + position, n);
    return n;
}

// ------------------------------------------------------------------
// Standard input, through a window.

namespace {

// What the window keeps behind the position read last; the filter steps
// back only at open, by at most a buffer and a few bytes.
constexpr uint64_t kKeptBehind = 64 * 1024;
// Bytes asked of standard input at a time.
constexpr size_t kStdinChunk = 64 * 1024;

}  // namespace

StdinSource::StdinSource() : DocumentSource("<stdin>") {
#if defined(_WIN32)
    // In text mode the C library would turn CR LF into LF and take a Ctrl-Z as the end, which
    // would damage binary documents.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

// Reads until the window reaches end, which is exclusive, or the input ends. An input that ends
// earlier still gives true, so callers learn from Peek how much is there; false means a read error
// or too much data.
bool StdinSource::Fill(uint64_t end) {
    while (!ended_ && windowStart_ + window_.size() < end) {
        size_t old = window_.size();
        // Room for a full chunk is made first and cut back to what arrived. Each way out of the
        // loop body must do so, or the window would hold bytes that were never read.
        window_.resize(old + kStdinChunk);
#if defined(_WIN32)
        int n = _read(0, window_.data() + old, static_cast<unsigned>(kStdinChunk));
#else
        ssize_t n = ::read(0, window_.data() + old, kStdinChunk);
#endif
        if (n < 0) {
#if !defined(_WIN32)
            if (errno == EINTR) {
                window_.resize(old);
                continue;
            }
#endif
            window_.resize(old);
            problem_ = "standard input: read error: " + SystemReason(errno);
            ended_ = true;
            return false;
        }
        window_.resize(old + static_cast<size_t>(n));
        // Counts forgotten bytes as well, so the limit applies to the whole input and not to the
        // window.
        size_ += static_cast<uint64_t>(n);
        if (n == 0) ended_ = true;
        if (size_ > kMaxDocumentSize) {
            problem_ = "standard input: more than 4 GiB; documents of 4 GiB or more cannot be read";
            tooLarge_ = true;
            ended_ = true;
            return false;
        }
    }
    return true;
}

bool StdinSource::ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) {
    *stored = 0;
    // A failure is final: once problem_ is set, later reads fail too, even for bytes still in the
    // window.
    if (!problem_.empty()) return false;
    if (position < windowStart_) {
        problem_ = "standard input: the filter asked for bytes already passed";
        return false;
    }
    // A long step forward (a group passed over by its length) reads the
    // bytes in between and forgets them at once.
    while (!ended_ && position > windowStart_ + window_.size() + kKeptBehind) {
        Forget(windowStart_ + window_.size());
        // Stops kKeptBehind short of the position, so bytes just before it stay available. For
        // position 200000 from an empty window at 0, full chunks move the start to 65536 and then
        // 131072; the window then ends at 196608, near enough for the loop to stop.
        if (!Fill(windowStart_ + std::min<uint64_t>(kStdinChunk, position - kKeptBehind - windowStart_))) return false;
    }
    // Forget what lies well behind the position, a large piece at a time.
    if (position - windowStart_ > 16 * kKeptBehind) {
        // Cutting starts once the position is more than 1 MiB past the window's start and leaves
        // 64 KiB behind it, so the costly move of the remaining bytes is rare. The position can
        // lie past the window's end, hence the bound by its size.
        Forget(windowStart_ + std::min<uint64_t>(position - kKeptBehind - windowStart_, window_.size()));
    }
    if (!Fill(position + count)) return false;
    *stored = Peek(position, buffer, count);
    return true;
}

void StdinSource::Forget(uint64_t end) {
    if (end <= windowStart_) return;
    // The observer is told before the bytes go, while Peek can still show them.
    if (observer_ != nullptr) observer_->OnForget(*this, end);
    uint64_t drop = std::min<uint64_t>(end - windowStart_, window_.size());
    window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(drop));
    windowStart_ += drop;
}

// Drains the input a chunk at a time without keeping it, so that size_ becomes the full length.
// Bytes dropped on the way cannot be read afterwards.
bool StdinSource::ReadToEnd() {
    if (!problem_.empty()) return false;
    while (!ended_) {
        Forget(windowStart_ + window_.size());
        if (!Fill(windowStart_ + kStdinChunk)) return false;
    }
    return problem_.empty();
}

// Never reads from standard input: a position outside the window gives 0, even if its bytes are
// still to come.
uint32_t StdinSource::Peek(uint64_t position, void *buffer, uint32_t count) {
    if (position < windowStart_ || position >= windowStart_ + window_.size()) return 0;
    uint64_t offset = position - windowStart_;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, window_.size() - offset));
    std::memcpy(buffer, window_.data() + offset, n);
    return n;
}

std::unique_ptr<DocumentSource> OpenDocument(const std::string &path) {
    std::unique_ptr<DocumentSource> source;
    if (path == "-")
        source = std::make_unique<StdinSource>();
    else
        source = std::make_unique<FileSource>(path);
    // Has to come before the first Read, which takes end_ as its limit.
    source->EndAtDataFork();
    return source;
}

}  // namespace macwp::hostcore
