// Bytes held back for later, in memory up to kParagraphBound and past it
// in a spill file (an unnamed temporary file: common/spill_file.h), so that
// what a writer must hold back (an HTML paragraph until its end, region
// blocks) costs flat memory whatever its length.  Where the file cannot be
// made, written or read, the buffer throws hostcore::EnvironmentError with
// the system's reason; the bytes never stay in memory instead.
#ifndef MACWP_COMMON_SPILL_BUFFER_H
#define MACWP_COMMON_SPILL_BUFFER_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/spill_file.h"
#include "writers/document_writer.h"

namespace macwp::writers {

// Bytes in memory that are only appended to, then taken whole: a plain
// growing array, so that an append is a bounds check and a copy (the
// writers append a few bytes at a time).
class HeldBytes {
public:
    HeldBytes() = default;
    HeldBytes(HeldBytes &&other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    HeldBytes &operator=(HeldBytes &&other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    // Room for `n` more bytes at the end, counted in the size: the caller
    // writes them all.
    char *Extend(size_t n) {
        if (capacity_ - size_ < n) Grow(n);
        char *at = data_.get() + size_;
        size_ += n;
        return at;
    }
    // Room for `n` more bytes at the end, not counted in the size: the
    // caller may write all of them, then counts those it keeps (Commit),
    // so that a copy can write whole blocks past the end of its bytes.
    char *Room(size_t n) {
        if (capacity_ - size_ < n) Grow(n);
        return data_.get() + size_;
    }
    // Counts `n` bytes written into the Room at the end.
    void Commit(size_t n) { size_ += n; }
    void append(std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
    }
    HeldBytes &operator+=(std::string_view bytes) {
        append(bytes);
        return *this;
    }
    HeldBytes &operator+=(char c) {
        *Extend(1) = c;
        return *this;
    }
    const char *data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    operator std::string_view() const { return std::string_view(data_.get(), size_); }
    void clear() { size_ = 0; }
    // Gives the memory back.
    void Release() {
        data_.reset();
        size_ = capacity_ = 0;
    }

private:
    void Grow(size_t n);

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class SpillBuffer {
public:
    SpillBuffer() = default;
    ~SpillBuffer();
    SpillBuffer(SpillBuffer &&other) noexcept;
    SpillBuffer &operator=(SpillBuffer &&other) noexcept;
    SpillBuffer(const SpillBuffer &) = delete;
    SpillBuffer &operator=(const SpillBuffer &) = delete;

    void Append(std::string_view bytes) {
        memory_.append(bytes);
        size_ += bytes.size();
        if (memory_.size() > MemoryBound()) Spill();
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    // Appends in place: `write(HeldBytes &tail)` appends to the bytes
    // held in memory (and only appends), then the bound is kept as by
    // Append, so that a writer can build its markup where it stays.
    template <typename Write>
    void AppendWith(Write write) {
        const size_t before = memory_.size();
        write(memory_);
        size_ += memory_.size() - before;
        if (memory_.size() > MemoryBound()) Spill();
    }
    // Moves the whole of `other` to the end of this buffer.
    void Append(SpillBuffer &other);
    uint64_t size() const { return size_; }
    // The memory kept for the bytes not in the file, however many are held.
    size_t memoryCapacity() const { return memory_.capacity(); }
    bool empty() const { return size_ == 0; }
    // Calls `piece(std::string_view)` for the bytes in order.
    template <typename Piece>
    void ForEach(Piece piece);
    // Bytes [from, to) in order, as ForEach.
    template <typename Piece>
    void ForRange(uint64_t from, uint64_t to, Piece piece);
    void Clear();

private:
    // Past this many bytes in memory the bytes go to the file: the whole
    // bound before the first spill, pieces of 64 KiB after it.
    size_t MemoryBound() const { return file_ != nullptr ? size_t{64 * 1024} : kParagraphBound; }
    void Spill();

    HeldBytes memory_;                  // the bytes after those in the file
    std::unique_ptr<SpillFile> file_;   // the first fileSize_ bytes, once spilled
    uint64_t fileSize_ = 0;
    uint64_t size_ = 0;
};

template <typename Piece>
void SpillBuffer::ForEach(Piece piece) {
    ForRange(0, size_, piece);
}

template <typename Piece>
void SpillBuffer::ForRange(uint64_t from, uint64_t to, Piece piece) {
    if (to > size_) to = size_;
    char chunk[64 * 1024];
    while (from < to && from < fileSize_) {
        size_t n = static_cast<size_t>(std::min(std::min<uint64_t>(sizeof chunk, to - from), fileSize_ - from));
        file_->Read(from, chunk, n);
        piece(std::string_view(chunk, n));
        from += n;
    }
    if (from < to) piece(static_cast<std::string_view>(memory_).substr(static_cast<size_t>(from - fileSize_),
                                                          static_cast<size_t>(to - from)));
}

}  // namespace macwp::writers

#endif
