#include "support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace macwp::test {

namespace {

MemoryFile *Self(HostFile *file) { return reinterpret_cast<MemoryFile *>(file); }

// Out of line, so that the calls themselves keep no object on the stack.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void LogCall(MemoryFile *self, FileCall::Kind kind, uint32_t value, uint32_t result) {
    self->calls.push_back({kind, value, result});
}

// Out of line too: a read that stores bytes, or that is logged.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
uint32_t ReadStoring(MemoryFile *self, void *buffer, uint32_t count, uint32_t *stored, uint32_t result) {
    const uint32_t size = static_cast<uint32_t>(self->data.size());
    uint32_t n = 0;
    if (self->position < size) {
        n = size - self->position;
        if (count < n) n = count;
        if (self->maxChunk != 0 && self->maxChunk < n) n = self->maxChunk;
        std::memcpy(buffer, self->data.data() + self->position, n);
        self->position += n;
        self->bytesStored += n;
    }
    *stored = n;
    if (self->logCalls) LogCall(self, FileCall::kRead, n, result);
    return result;
}

// Reads and tells at the end of the data come once a byte for every byte
// the filter reads or skips past it (a note's tables can skip 131,000
// bytes there): an unlogged read there is a few instructions that touch
// only counters, and everything else is out of line.
uint32_t KF_CALL Read(HostFile *file, void *buffer, uint32_t count, uint32_t *stored) {
    MemoryFile *self = Self(file);
    const int number = ++self->readsSoFar;
    ++self->readCalls;
    const uint32_t result = number == self->failReadNumber ? 1 : 0;  // numbers start at 1: 0 fails none
    if (self->position >= self->data.size() && !self->logCalls) {
        *stored = 0;
        return result;
    }
    return ReadStoring(self, buffer, count, stored, result);
}

uint32_t KF_CALL Seek(HostFile *file, uint32_t origin, uint32_t position) {
    MemoryFile *self = Self(file);
    uint32_t result = 0;
    if (origin != 0 || self->failAllSeeks ||
        (self->failSeeksPastEnd && position > self->data.size())) {
        result = 1;
    } else {
        self->position = position;
    }
    ++self->seekCalls;
    if (self->logCalls) LogCall(self, FileCall::kSeek, position, result);
    return result;
}

uint32_t KF_CALL Tell(HostFile *file, uint32_t *position) {
    MemoryFile *self = Self(file);
    ++self->tellCalls;
    *position = self->position + static_cast<uint32_t>(self->tellLie);
    const uint32_t result = self->failTell ? 1 : 0;
    if (self->logCalls) LogCall(self, FileCall::kTell, *position, result);
    return result;
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    host.word0 = nullptr;
    host.read = &Read;
    host.word2 = nullptr;
    host.seek = &Seek;
    host.tell = &Tell;
}

int MemoryFile::count(FileCall::Kind kind) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [kind](const FileCall &c) { return c.kind == kind; }));
}

std::string MemoryFile::log() const {
    std::string out;
    for (const FileCall &c : calls) {
        const char *name = c.kind == FileCall::kRead ? "read" : c.kind == FileCall::kSeek ? "seek" : "tell";
        out += name;
        out += ' ';
        out += std::to_string(c.value);
        if (c.result != 0) out += " failed";
        out += '\n';
    }
    return out;
}

}  // namespace macwp::test
