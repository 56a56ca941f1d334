#include "common/spill_buffer.h"

#include <algorithm>
#include <utility>

#include "writers/document_writer.h"

namespace macwp::writers {
namespace {

int SeekTo(std::FILE *file, uint64_t position, int origin) {
#if defined(_WIN32)
    return _fseeki64(file, static_cast<long long>(position), origin);
#else
    return fseeko(file, static_cast<off_t>(position), origin);
#endif
}

}  // namespace

void HeldBytes::Grow(size_t n) {
    const size_t capacity = std::max({size_ + n, 2 * capacity_, size_t{256}});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

SpillBuffer::~SpillBuffer() { Clear(); }

SpillBuffer::SpillBuffer(SpillBuffer &&other) noexcept
    : memory_(std::move(other.memory_)), file_(std::exchange(other.file_, nullptr)),
      fileSize_(std::exchange(other.fileSize_, 0)), size_(std::exchange(other.size_, 0)) {
    other.memory_.clear();
}

SpillBuffer &SpillBuffer::operator=(SpillBuffer &&other) noexcept {
    if (this != &other) {
        Clear();
        memory_ = std::move(other.memory_);
        other.memory_.clear();
        file_ = std::exchange(other.file_, nullptr);
        fileSize_ = std::exchange(other.fileSize_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SpillBuffer::Append(SpillBuffer &other) {
    if (&other == this) return;
    if (size_ == 0 && file_ == nullptr) {
        *this = std::move(other);
        return;
    }
    other.ForEach([&](std::string_view piece) { Append(piece); });
    other.Clear();
}

void SpillBuffer::Spill() {
    if (file_ == nullptr) {
        file_ = std::tmpfile();
        if (file_ == nullptr) return;  // no temporary file: the bytes stay in memory
    }
    if (SeekTo(file_, 0, SEEK_END) != 0 ||
        std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size())
        return;  // kept in memory; tried again at the next append
    fileSize_ += memory_.size();
    memory_.clear();
    if (memory_.capacity() > 4 * kParagraphBound) memory_.Release();
}

bool SpillBuffer::ReadAt(uint64_t position, char *buffer, size_t count) {
    if (std::fflush(file_) != 0) return false;
    if (SeekTo(file_, position, SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, count, file_) == count;
}

void SpillBuffer::Clear() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    fileSize_ = 0;
    size_ = 0;
    memory_.clear();
    if (memory_.capacity() > 4 * kParagraphBound) memory_.Release();
}

}  // namespace macwp::writers
