// The zip container of DOCX and ODT files, written as it goes: each entry
// a local header, its data and, for a deflated entry, a data descriptor;
// then the central directory.  Every entry carries the same fixed time
// (1980-01-01 00:00), names are ASCII, and deflate runs at one fixed level,
// so the same parts give the same bytes on every build.  There is no
// Zip64: an entry or an archive past 4 GiB is refused (std::length_error).
#ifndef MACWP_COMMON_ZIP_WRITER_H
#define MACWP_COMMON_ZIP_WRITER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace macwp::writers {

class ZipWriter {
public:
    // `emit` takes the archive's bytes in order.
    explicit ZipWriter(std::function<void(std::string_view)> emit);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // A whole entry, stored (not compressed), its sizes in its local header
    // (as an ODT file's first entry, "mimetype", must be).
    void AddStored(std::string_view name, std::string_view data);
    // A deflated entry, given piece by piece.
    void Begin(std::string_view name);
    void Write(std::string_view data);
    void End();
    void Add(std::string_view name, std::string_view data) {
        Begin(name);
        Write(data);
        End();
    }
    // The central directory; the archive is complete.
    void Finish();

    uint64_t size() const { return offset_; }

    // The most entries an archive holds (there is no Zip64): one more is
    // refused (std::length_error) when it begins.
    static constexpr size_t kMaxEntries = 0xFFFF;

private:
    struct Entry {
        std::string name;
        uint16_t flags, method;
        uint32_t crc;
        uint64_t compressed, size, offset;
    };
    struct Deflater;
    void Put(std::string_view bytes);
    void LocalHeader(const Entry &e);
    void Deflate(std::string_view data, bool finish);
    bool EntryOpen() const;
    void CountEntry();

    std::function<void(std::string_view)> emit_;
    std::vector<Entry> entries_;
    std::unique_ptr<Deflater> deflater_;  // made at the first deflated entry
    uint64_t offset_ = 0;
};

}  // namespace macwp::writers

#endif
