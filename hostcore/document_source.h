// The HostFile family: a document's bytes as the filter reads them.
//
//   FileSource    a regular file, read at explicit offsets (pread, or
//                 ReadFile with an offset on Windows): the filter's seeks
//                 and tells only move a number, and no fill costs a seek.
//   MemorySource  bytes in memory, owned or viewed (Python bytes, a page's
//                 Uint8Array, tests).
//   StdinSource   standard input, streamed through a small window: the
//                 filter reads forward, and the only steps back it takes
//                 (at open, to look for a MacBinary header) stay inside the
//                 window.  Refused once it passes 4 GiB.
//
// Each object begins a HostFile whose three functions the filter calls; the
// filter sees no other part of it.  Positions are 32-bit, so a file of 4 GiB
// or more is refused when it is opened.
#ifndef MACWP_HOSTCORE_DOCUMENT_SOURCE_H
#define MACWP_HOSTCORE_DOCUMENT_SOURCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "macwp/macwp.h"

namespace macwp::hostcore {

// The largest document: positions are 32-bit.
inline constexpr uint64_t kMaxDocumentSize = 0xFFFFFFFFull;

class DocumentSource;

// Looks at the document's bytes as the filter reads them (the index hashes
// them there, and checks them against its hashes).
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // The `count` bytes at `position` that a read is about to hand the
    // filter.  False fails the read, which the filter takes as the end of
    // the data, with `problem` set (problem() reports it).
    virtual bool OnRead(DocumentSource &source, uint64_t position, const uint8_t *bytes, uint32_t count,
                        std::string &problem) = 0;
    // Standard input is about to forget the bytes before `end`, those the
    // filter passed over by a seek among them; they can still be peeked.
    virtual void OnForget(DocumentSource &source, uint64_t end) {
        (void)source;
        (void)end;
    }
};

class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    DocumentSource(const DocumentSource &) = delete;
    DocumentSource &operator=(const DocumentSource &) = delete;

    // What the filter is given.
    HostFile *file() { return &binding_.file; }
    const std::string &name() const { return name_; }
    // The size in bytes of what the filter is given: the file, or behind a
    // MacBinary header that gives its data fork (EndAtDataFork) the file up
    // to the fork's end.  For standard input the bytes read so far, which
    // is the size once the filter has met the end of the data.
    uint64_t size() const { return size_ < end_ ? size_ : end_; }
    // The whole file's size (for standard input, likewise so far).
    uint64_t fileSize() const { return size_; }
    // Behind a MacBinary header the host trusts for it (DataForkEnd), the
    // filter is given the file only up to the data fork's end: positions
    // stay file positions, and the padding and the resource fork after it
    // are not the document's.  Looks at the first 128 bytes (standard input
    // reads them first); call it before the filter reads.
    void EndAtDataFork();
    // Where the header says the data fork ends, when EndAtDataFork found
    // one; it lies past fileSize() when the file is cut short.
    std::optional<uint64_t> dataForkEnd() const { return dataForkEnd_; }
    // Up to `count` bytes from `position`, without moving what the filter
    // sees; fewer at the end, none where the source no longer holds them.
    virtual uint32_t Peek(uint64_t position, void *buffer, uint32_t count) = 0;
    // A problem met while the filter read (a read error, standard input
    // past 4 GiB), "" when none.  The filter takes such a read as the end of
    // the data; the host reports the problem once the read call returns.
    const std::string &problem() const { return problem_; }
    // The problem is the size limit (a document problem), not a read error.
    bool tooLarge() const { return tooLarge_; }

    // Shows every read of the filter to `observer` (null: to nobody).
    void SetReadObserver(ReadObserver *observer) { observer_ = observer; }
    // Reads what the filter left of the document, so that size() is its
    // size (standard input to its end, each piece shown to the observer
    // before it is forgotten).  False on a read error or past the size
    // limit, with problem() set.
    virtual bool ReadToEnd() { return true; }

protected:
    explicit DocumentSource(std::string name);
    // Makes the bytes before `end` peekable (standard input reads them).
    virtual void Prefetch(uint64_t end) { (void)end; }
    // Reads up to `count` bytes at `position`; false on a failure.
    virtual bool ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) = 0;

    std::string name_;
    uint64_t size_ = 0;
    std::string problem_;
    bool tooLarge_ = false;
    ReadObserver *observer_ = nullptr;
    uint64_t end_ = UINT64_MAX;  // the filter reads nothing from here on
    std::optional<uint64_t> dataForkEnd_;

private:
    struct Binding {
        HostFile file;  // first: the filter's HostFile* is this object
        DocumentSource *owner;
    };
    static uint32_t KF_CALL Read(HostFile *self, void *buffer, uint32_t count, uint32_t *stored);
    static uint32_t KF_CALL Seek(HostFile *self, uint32_t origin, uint32_t position);
    static uint32_t KF_CALL Tell(HostFile *self, uint32_t *position);

    Binding binding_;
    uint64_t position_ = 0;  // where the HostFile stands
};

class FileSource final : public DocumentSource {
public:
    // Opens a regular file (UTF-8 path).  Throws EnvironmentError for a
    // missing or unreadable path, a folder, or anything that is not a
    // regular file (a FIFO or device is never opened for reading, so it
    // cannot hang); DocumentError for a file of 4 GiB or more.
    explicit FileSource(const std::string &path);
    ~FileSource() override;
    uint32_t Peek(uint64_t position, void *buffer, uint32_t count) override;

    // The bytes a read of the file brings in at once.
    static constexpr uint32_t kWindowSize = 64 * 1024;

private:
    // Served from a window read ahead: the filter's 2048-byte reads and the
    // index's looks cost one system call per kWindowSize bytes.
    bool ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) override;
    // One read of the file itself.
    bool ReadFromFile(uint64_t position, void *buffer, uint32_t count, uint32_t *stored);
#if defined(_WIN32)
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::vector<uint8_t> window_;  // the file's bytes from windowStart_ on
    uint64_t windowStart_ = 0;
    uint32_t windowLength_ = 0;
};

class MemorySource final : public DocumentSource {
public:
    // Owns the bytes.
    explicit MemorySource(std::vector<uint8_t> bytes, std::string name = "<memory>");
    // Views bytes that outlive the source.
    explicit MemorySource(std::span<const uint8_t> view, std::string name = "<memory>");
    uint32_t Peek(uint64_t position, void *buffer, uint32_t count) override;
    std::span<const uint8_t> bytes() const { return view_; }

private:
    bool ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) override;
    std::vector<uint8_t> owned_;
    std::span<const uint8_t> view_;
};

class StdinSource final : public DocumentSource {
public:
    StdinSource();
    uint32_t Peek(uint64_t position, void *buffer, uint32_t count) override;
    bool ReadToEnd() override;

protected:
    void Prefetch(uint64_t end) override { Fill(end); }

private:
    bool ReadAt(uint64_t position, void *buffer, uint32_t count, uint32_t *stored) override;
    // Drops the window's bytes before `end`, once the observer has seen them.
    void Forget(uint64_t end);
    // Reads from standard input until the window reaches `end` or the input
    // ends; false on a read error or past the size limit.
    bool Fill(uint64_t end);

    std::vector<uint8_t> window_;  // the bytes from windowStart_ on
    uint64_t windowStart_ = 0;
    bool ended_ = false;
};

// A file by its path, or standard input for "-", ending at its data fork's
// end behind a MacBinary header (EndAtDataFork).
std::unique_ptr<DocumentSource> OpenDocument(const std::string &path);

}  // namespace macwp::hostcore

#endif
