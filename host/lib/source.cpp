// The HostFile over a real file or over memory.
#include "source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "errors.h"

namespace macwp::host {

// Points the callbacks and the owner at this very object. It must run again whenever a Source
// takes a new address, which is why the move constructor calls it.
void Source::Bind() {
    host_.file.word0 = nullptr;
    host_.file.read = &Source::Read;
    host_.file.word2 = nullptr;
    host_.file.seek = &Source::Seek;
    host_.file.tell = &Source::Tell;
    host_.owner = this;
}

Source Source::FromBytes(std::vector<uint8_t> bytes, std::string name) {
    // Sizes and positions are 32-bit, so the largest size accepted is 0xFFFFFFFF bytes.
    if (bytes.size() > 0xFFFFFFFFull) throw DocumentError(name + ": too large (4 GiB or more)");
    Source s;
    s.bytes_ = std::move(bytes);
    s.size_ = static_cast<uint32_t>(s.bytes_.size());
    s.name_ = std::move(name);
    s.Bind();
    return s;
}

Source Source::Open(const std::string &path) {
    if (path == "-") {
        // A pipe cannot seek, so standard input is read to its end and served from memory.
        std::vector<uint8_t> bytes;
        std::freopen(nullptr, "rb", stdin);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        if (std::ferror(stdin)) throw EnvironmentError("standard input: cannot be read");
        return FromBytes(std::move(bytes), "<stdin>");
    }
    // With an error code these calls report failure here instead of throwing the library's own
    // exception.
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) throw EnvironmentError(path + ": no such file");
    if (std::filesystem::is_directory(status)) throw EnvironmentError(path + ": is a directory");
    std::FILE *fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) throw EnvironmentError(path + ": cannot be opened: " + std::strerror(errno));
    uint64_t size = 0;
    if (std::filesystem::is_regular_file(status)) {
        size = std::filesystem::file_size(path, ec);
        if (ec) {
            // No Source owns the handle yet, so each error path up to the constructor below closes
            // it by hand.
            std::fclose(fp);
            throw EnvironmentError(path + ": cannot be read: " + ec.message());
        }
    } else {
        std::fclose(fp);
        throw EnvironmentError(path + ": not a regular file");
    }
    if (size > 0xFFFFFFFFull) {
        std::fclose(fp);
        throw DocumentError(path + ": too large (4 GiB or more)");
    }
    Source s;
    // From here the destructor closes the file, also when the probe below throws.
    s.fp_ = fp;
    s.size_ = static_cast<uint32_t>(size);
    s.name_ = path;
    // A file that opens but cannot be read (no permission to read after
    // all, an I/O error) is told now rather than read as empty.
    if (s.size_ > 0) {
        uint8_t probe;
        uint32_t got = 0;
        if (!s.ReadAt(0, &probe, 1, &got) || got != 1) throw EnvironmentError(path + ": cannot be read");
    }
    s.Bind();
    return s;
}

// The read position moves along, but host_ does not: it is bound afresh to this object. A pointer
// taken from file() before the move still refers to the old one.
Source::Source(Source &&other) noexcept
    : fp_(other.fp_), bytes_(std::move(other.bytes_)), size_(other.size_), position_(other.position_),
      name_(std::move(other.name_)) {
    // Keeps the old object's destructor from closing the file that now belongs here.
    other.fp_ = nullptr;
    Bind();
}

Source::~Source() {
    if (fp_ != nullptr) std::fclose(fp_);
}

// Reads at a position without touching position_. False means an I/O error; the end of the data is
// a success with fewer bytes, or none, in *stored.
bool Source::ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) {
    *stored = 0;
    if (position >= size_ || count == 0) return true;
    // With size 100, position 90 and count 20, n is 10. The check above keeps the subtraction from
    // wrapping.
    uint64_t n = std::min<uint64_t>(count, size_ - position);
    if (fp_ == nullptr) {
        std::memcpy(buffer, bytes_.data() + position, static_cast<size_t>(n));
        *stored = static_cast<uint32_t>(n);
        return true;
    }
#if defined(_WIN32)
    if (_fseeki64(fp_, static_cast<long long>(position), SEEK_SET) != 0) return false;
#else
    // Peek() and the callbacks share one file handle, so each read seeks first and relies on no
    // earlier place.
    if (fseeko(fp_, static_cast<off_t>(position), SEEK_SET) != 0) return false;
#endif
    size_t got = std::fread(buffer, 1, static_cast<size_t>(n), fp_);
    if (got != n && std::ferror(fp_)) {
        // Clears the error flag, or a later short read would be taken for a failure too.
        std::clearerr(fp_);
        return false;
    }
    *stored = static_cast<uint32_t>(got);
    return true;
}

// Returns 0 for success and 1 for failure. The position advances by what was stored, so a failed
// read leaves it alone.
uint32_t KF_CALL Source::Read(HostFile *self, void *buffer, uint32_t count, uint32_t *stored) {
    // The cast holds because `file` is the first member of Host.
    Source *s = reinterpret_cast<Host *>(self)->owner;
    if (!s->ReadAt(s->position_, buffer, count, stored)) return 1;
    s->position_ += *stored;
    return 0;
}

uint32_t KF_CALL Source::Seek(HostFile *self, uint32_t origin, uint32_t position) {
    Source *s = reinterpret_cast<Host *>(self)->owner;
    // Only origin 0, counting from the start, is supported.
    if (origin != 0) return 1;
    // A position past the end is allowed; reads there store nothing.
    s->position_ = position;
    return 0;
}

uint32_t KF_CALL Source::Tell(HostFile *self, uint32_t *position) {
    *position = reinterpret_cast<Host *>(self)->owner->position_;
    return 0;
}

std::vector<uint8_t> Source::Peek(uint32_t position, uint32_t count) {
    std::vector<uint8_t> out(count);
    uint32_t got = 0;
    // A failed read gives an empty vector, the same as a read at the end; ReadAll() tells them
    // apart by comparing sizes.
    if (!ReadAt(position, out.data(), count, &got)) got = 0;
    out.resize(got);
    return out;
}

std::vector<uint8_t> Source::ReadAll() {
    std::vector<uint8_t> out = Peek(0, size_);
    if (out.size() != size_) throw EnvironmentError(name_ + ": cannot be read");
    return out;
}

}  // namespace macwp::host
