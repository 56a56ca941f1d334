// The zip writer over zlib's raw deflate and crc32.
#include "common/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace macwp::writers {

namespace {

constexpr uint16_t kVersion = 20;       // 2.0: deflate, data descriptors
// Bit 3 of the flags: the CRC and sizes in the local header are zero, and the true ones follow the
// data.
constexpr uint16_t kDescriptorFlag = 0x0008;
constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr uint16_t kTime = 0;                            // 00:00:00
// Years since 1980 sit above bit 9, the month in bits 5 to 8 and the day in bits 0 to 4. Month and
// day count from 1, so the earliest valid date is 33, not 0.
constexpr uint16_t kDate = (0 << 9) | (1 << 5) | 1;      // 1980-01-01
// The largest value a 32-bit size or offset field can hold.
constexpr uint64_t kLimit = 0xFFFFFFFFu;

// Low byte first, as zip wants, whatever the machine's own byte order: 0x1234 goes out as 34 12.
void Le16(std::string &out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
// Bits above 32 are dropped without a word, so sizes and offsets must have been held to kLimit
// before they get here.
void Le32(std::string &out, uint64_t v) {
    Le16(out, static_cast<uint32_t>(v & 0xFFFF));
    Le16(out, static_cast<uint32_t>(v >> 16 & 0xFFFF));
}

// The length goes into a 16-bit header field, so a longer name could not be recorded.
void CheckName(std::string_view name) {
    if (name.empty() || name.size() > 0xFFFF) throw std::invalid_argument("zip entry name length");
}

}  // namespace

// One deflate stream for every entry of the archive, reset between them
// (a reset gives the same bytes as a new stream, without its buffers'
// allocations).
struct ZipWriter::Deflater {
    z_stream stream{};
    Entry entry;
    bool open = false;  // an entry is being written
};

ZipWriter::ZipWriter(std::function<void(std::string_view)> emit) : emit_(std::move(emit)) {}

// deflater_ is set only once deflateInit2 has succeeded, so there is always a started stream to
// end here. Finish is not called: an archive dropped before it has no central directory.
ZipWriter::~ZipWriter() {
    if (deflater_) deflateEnd(&deflater_->stream);
}

bool ZipWriter::EntryOpen() const { return deflater_ && deflater_->open; }

// Called before any byte of the new entry goes out. As only one entry can be open at a time,
// entries_ holds all the earlier ones: with 65535 in it the next is refused.
void ZipWriter::CountEntry() {
    if (entries_.size() >= kMaxEntries) throw std::length_error("too many zip entries");
}

// All output passes through here, which keeps offset_ equal to the position in the archive. The
// limit is tested before the bytes are emitted, but offset_ has already grown, so once this
// throws, each later Put throws too.
void ZipWriter::Put(std::string_view bytes) {
    offset_ += bytes.size();
    if (offset_ > kLimit) throw std::length_error("the document is too large for a zip file (4 GiB)");
    emit_(bytes);
}

void ZipWriter::LocalHeader(const Entry &e) {
    std::string h;
    Le32(h, 0x04034b50);
    Le16(h, kVersion);
    Le16(h, e.flags);
    Le16(h, e.method);
    Le16(h, kTime);
    Le16(h, kDate);
    Le32(h, e.crc);
    Le32(h, e.compressed);
    Le32(h, e.size);
    Le16(h, static_cast<uint32_t>(e.name.size()));
    Le16(h, 0);  // no extra field
    h += e.name;
    Put(h);
}

void ZipWriter::AddStored(std::string_view name, std::string_view data) {
    if (EntryOpen()) throw std::logic_error("zip entry still open");
    CheckName(name);
    CountEntry();
    if (data.size() > kLimit) throw std::length_error("zip entry too large");
    // offset_ is read before LocalHeader moves it on, because the central directory must point at
    // the start of the header.
    Entry e{std::string(name), 0, kStored, 0, data.size(), data.size(), offset_};
    e.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef *>(data.data()),
                                        static_cast<uInt>(data.size())));
    LocalHeader(e);
    Put(data);
    entries_.push_back(std::move(e));
}

void ZipWriter::Begin(std::string_view name) {
    if (EntryOpen()) throw std::logic_error("zip entry still open");
    CheckName(name);
    CountEntry();
    if (!deflater_) {
        // zlib's inner state points back to its z_stream, so the stream must stay at one address;
        // on the heap only the pointer to it is moved.
        auto d = std::make_unique<Deflater>();
        if (deflateInit2(&d->stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflate cannot start");
        deflater_ = std::move(d);
    } else if (deflateReset(&deflater_->stream) != Z_OK) {
        throw std::runtime_error("deflate cannot start");
    }
    deflater_->entry = Entry{std::string(name), kDescriptorFlag, kDeflated,
                             static_cast<uint32_t>(crc32(0L, Z_NULL, 0)), 0, 0, offset_};
    deflater_->open = true;
    LocalHeader(deflater_->entry);
}

void ZipWriter::Deflate(std::string_view data, bool finish) {
    z_stream &z = deflater_->stream;
    char chunk[64 * 1024];
    // zlib takes at most 4 GiB at once: feed in slices.
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(data.size() - at, 1u << 30);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
        z.avail_in = static_cast<uInt>(n);
        at += n;
        // Z_FINISH may go only with the last slice. End passes no data at all, and the do loop
        // still runs once, with n at 0, to flush what zlib holds.
        const int flush = finish && at == data.size() ? Z_FINISH : Z_NO_FLUSH;
        int result;
        // A full chunk means zlib may have more to give, so the loop goes on until room is left
        // over, and when finishing until the stream's end is reached. If the last chunk was filled
        // exactly, the next call may return Z_BUF_ERROR; that is no failure and just ends the
        // loop.
        do {
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
            const size_t produced = sizeof chunk - z.avail_out;
            deflater_->entry.compressed += produced;
            if (produced > 0) Put(std::string_view(chunk, produced));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    } while (at < data.size());
}

void ZipWriter::Write(std::string_view data) {
    if (!EntryOpen()) throw std::logic_error("no zip entry open");
    if (data.empty()) return;
    Entry &e = deflater_->entry;
    // Size and CRC are of the uncompressed bytes, built up over all the Write calls of the entry;
    // Deflate counts the compressed ones.
    e.size += data.size();
    if (e.size > kLimit) throw std::length_error("the document is too large for a zip file (4 GiB)");
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min<size_t>(data.size() - at, 1u << 30);
        e.crc = static_cast<uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef *>(data.data() + at),
                                            static_cast<uInt>(n)));
        at += n;
    }
    Deflate(data, false);
}

void ZipWriter::End() {
    if (!EntryOpen()) throw std::logic_error("no zip entry open");
    // The stream must be finished first: only then is the compressed size final, and the
    // descriptor has to follow the last data byte directly.
    Deflate({}, true);
    deflater_->open = false;
    Entry e = std::move(deflater_->entry);
    std::string d;
    Le32(d, 0x08074b50);
    Le32(d, e.crc);
    Le32(d, e.compressed);
    Le32(d, e.size);
    Put(d);
    entries_.push_back(std::move(e));
}

void ZipWriter::Finish() {
    if (EntryOpen()) End();
    // Taken after a still open entry has been ended, so it is the place where the central
    // directory begins.
    const uint64_t start = offset_;
    std::string cd;
    for (const Entry &e : entries_) {
        Le32(cd, 0x02014b50);
        Le16(cd, kVersion);  // made by: MS-DOS attributes, 2.0
        Le16(cd, kVersion);
        Le16(cd, e.flags);
        Le16(cd, e.method);
        Le16(cd, kTime);
        Le16(cd, kDate);
        Le32(cd, e.crc);
        Le32(cd, e.compressed);
        Le32(cd, e.size);
        Le16(cd, static_cast<uint32_t>(e.name.size()));
        Le16(cd, 0);  // extra
        Le16(cd, 0);  // comment
        Le16(cd, 0);  // disk
        Le16(cd, 0);  // internal attributes
        Le32(cd, 0);  // external attributes
        Le32(cd, e.offset);
        cd += e.name;
    }
    Put(cd);
    std::string end;
    Le32(end, 0x06054b50);
    Le16(end, 0);
    Le16(end, 0);
    // The entry count on this disk and in the whole archive, the same here. CountEntry keeps it
    // within 16 bits.
    Le16(end, static_cast<uint32_t>(entries_.size()));
    Le16(end, static_cast<uint32_t>(entries_.size()));
    Le32(end, cd.size());
    Le32(end, start);
    Le16(end, 0);  // no comment
    Put(end);
    entries_.clear();
}

}  // namespace macwp::writers
