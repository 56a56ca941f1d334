#include "support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace macwp::test {

namespace {

MemoryFile *Self(HostFile *file) { return reinterpret_cast<MemoryFile *>(file); }

uint32_t KF_CALL Read(HostFile *file, void *buffer, uint32_t count, uint32_t *stored) {
    MemoryFile *self = Self(file);
    uint32_t available = self->position < self->data.size()
                             ? static_cast<uint32_t>(self->data.size()) - self->position
                             : 0;
    uint32_t n = std::min(count, available);
    if (self->maxChunk != 0) n = std::min(n, self->maxChunk);
    if (n > 0) std::memcpy(buffer, self->data.data() + self->position, n);
    self->position += n;
    *stored = n;
    uint32_t result = 0;
    int number = ++self->readsSoFar;
    if (self->failReadNumber != 0 && number == self->failReadNumber) result = 1;
    ++self->readCalls;
    self->bytesStored += n;
    if (self->logCalls) self->calls.push_back({FileCall::kRead, n, result});
    return result;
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
    if (self->logCalls) self->calls.push_back({FileCall::kSeek, position, result});
    return result;
}

uint32_t KF_CALL Tell(HostFile *file, uint32_t *position) {
    MemoryFile *self = Self(file);
    uint32_t result = self->failTell ? 1 : 0;
    *position = self->position + static_cast<uint32_t>(self->tellLie);
    ++self->tellCalls;
    if (self->logCalls) self->calls.push_back({FileCall::kTell, *position, result});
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
