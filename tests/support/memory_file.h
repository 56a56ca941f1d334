// A HostFile over bytes in memory that counts and logs every call the
// filter makes on it and can be told to fail or lie.
#ifndef MACWP_TESTS_SUPPORT_MEMORY_FILE_H
#define MACWP_TESTS_SUPPORT_MEMORY_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "macwp/macwp.h"

namespace macwp::test {

struct FileCall {
    enum Kind { kRead, kSeek, kTell } kind;
    uint32_t value;   // read: bytes stored; seek: target; tell: position given
    uint32_t result;  // what the call answered
};

struct MemoryFile {
    HostFile host;  // first, so the filter's HostFile* is this object

    std::vector<uint8_t> data;
    uint32_t position = 0;
    std::vector<FileCall> calls;  // the log, while logCalls is on

    // Counters of every call, whether logged or not; clearLog leaves them.
    // A host that makes millions of calls (reads past the end of the data
    // call the file once a byte) turns the log off and reads these.
    bool logCalls = true;
    uint64_t readCalls = 0;
    uint64_t seekCalls = 0;
    uint64_t tellCalls = 0;
    uint64_t bytesStored = 0;  // by every read, a failing one included

    // Faults.  A read number (1-based) that fails after storing its bytes;
    // a seek that fails (every one, or only those past the end); a tell
    // that fails or reports a position off by tellLie; reads that store
    // at most maxChunk bytes.
    int failReadNumber = 0;
    bool failAllSeeks = false;
    bool failSeeksPastEnd = false;
    bool failTell = false;
    int32_t tellLie = 0;
    uint32_t maxChunk = 0;
    int readsSoFar = 0;  // read calls made, the failing one included

    explicit MemoryFile(std::vector<uint8_t> bytes = {});
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    HostFile *file() { return &host; }
    int count(FileCall::Kind kind) const;
    void clearLog() { calls.clear(); }
    // The log as text, one call a line: "read 2048", "seek 74", "tell 0".
    std::string log() const;
};

}  // namespace macwp::test

#endif
