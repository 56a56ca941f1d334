// A document's bytes as the filter reads them: a HostFile over a real file
// (read, seek and tell on the file itself) or over bytes in memory
// (standard input).  Peek reads bytes at a position without moving what
// the filter sees.
#ifndef MACWP_HOST_SOURCE_H
#define MACWP_HOST_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "macwp/macwp.h"

namespace macwp::host {

class Source {
public:
    // Opens a file, or standard input for "-".  Throws EnvironmentError for
    // a missing, unreadable or directory path, DocumentError for a file too
    // large for the filter's 32-bit positions.
    static Source Open(const std::string &path);
    static Source FromBytes(std::vector<uint8_t> bytes, std::string name = "<memory>");

    Source(Source &&other) noexcept;
    Source &operator=(Source &&) = delete;
    Source(const Source &) = delete;
    ~Source();

    HostFile *file() { return &host_.file; }
    uint32_t size() const { return size_; }
    const std::string &name() const { return name_; }
    // Up to `count` bytes from `position`; fewer at the end of the file.
    std::vector<uint8_t> Peek(uint32_t position, uint32_t count);
    // The whole document (for its hash).
    std::vector<uint8_t> ReadAll();

private:
    Source() = default;
    struct Host {
        HostFile file;   // first: the filter's HostFile* is this object
        Source *owner;
    };
    bool ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored);
    static uint32_t KF_CALL Read(HostFile *self, void *buffer, uint32_t count, uint32_t *stored);
    static uint32_t KF_CALL Seek(HostFile *self, uint32_t origin, uint32_t position);
    static uint32_t KF_CALL Tell(HostFile *self, uint32_t *position);
    void Bind();

    Host host_{};
    std::FILE *fp_ = nullptr;       // a real file, or
    std::vector<uint8_t> bytes_;    // bytes in memory
    uint32_t size_ = 0;
    uint32_t position_ = 0;         // where the HostFile stands
    std::string name_;
};

}  // namespace macwp::host

#endif
