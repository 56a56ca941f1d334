/*
 * Moves held bytes from a growing array to a file and between buffers. size_ stays equal to
 * fileSize_ plus the bytes in memory, and the file's bytes come first in order.
 */
#include "common/spill_buffer.h"

#include <algorithm>
#include <utility>

#include "writers/document_writer.h"

namespace macwp::writers {

void HeldBytes::Grow(size_t n) {
    // Doubling keeps small appends cheap: size 250, capacity 256 and n = 10 give max(260, 512,
    // 256) = 512.
    const size_t capacity = std::max({size_ + n, 2 * capacity_, size_t{256}});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

SpillBuffer::~SpillBuffer() { Clear(); }

SpillBuffer::SpillBuffer(SpillBuffer &&other) noexcept
    : memory_(std::move(other.memory_)), file_(std::move(other.file_)),
      fileSize_(std::exchange(other.fileSize_, 0)), size_(std::exchange(other.size_, 0)) {
    other.memory_.clear();
}

SpillBuffer &SpillBuffer::operator=(SpillBuffer &&other) noexcept {
    if (this != &other) {
        Clear();
        memory_ = std::move(other.memory_);
        other.memory_.clear();
        file_ = std::move(other.file_);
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
    // Each piece may spill here on its way in; `other` is cleared only after the last one is
    // copied.
    other.ForEach([&](std::string_view piece) { Append(piece); });
    other.Clear();
}

void SpillBuffer::Spill() {
    if (file_ == nullptr) file_ = std::make_unique<SpillFile>();
    file_->Append(memory_.data(), memory_.size());
    fileSize_ += memory_.size();
    memory_.clear();
    // One huge append must not pin its memory; smaller arrays are kept for reuse.
    if (memory_.capacity() > 4 * kParagraphBound) memory_.Release();
}

void SpillBuffer::Clear() {
    // Without a file, MemoryBound() is kParagraphBound again.
    file_.reset();
    fileSize_ = 0;
    size_ = 0;
    memory_.clear();
    if (memory_.capacity() > 4 * kParagraphBound) memory_.Release();
}

}  // namespace macwp::writers
