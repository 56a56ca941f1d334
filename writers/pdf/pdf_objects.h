// The PDF object writer: numbered objects written as they are made, content
// streams deflated by zlib at one fixed level, and at the end the
// cross-reference table and the trailer.  Only the objects' byte offsets
// are kept, eight bytes each, so memory grows with the number of objects
// and not with their size.
//
// The bytes are the same on every run and every build: no time is read,
// numbers are integers written by fixed rules, and the file's ID is made
// from its own bytes (zlib's CRC-32 and Adler-32 of everything before the
// trailer, and the length).
#ifndef MACWP_WRITERS_PDF_PDF_OBJECTS_H
#define MACWP_WRITERS_PDF_PDF_OBJECTS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace macwp::writers::pdf {

// zlib's level for every stream: the bytes depend on it.
inline constexpr int kDeflateLevel = 1;

class PdfObjects {
public:
    explicit PdfObjects(std::function<void(std::string_view)> out);
    ~PdfObjects();
    PdfObjects(const PdfObjects &) = delete;
    PdfObjects &operator=(const PdfObjects &) = delete;

    // The header line and the binary comment; the first bytes written.
    void Header(std::string_view version = "1.4");
    // A number for an object written later (forward references).
    uint32_t Reserve();
    // "N 0 obj\n" body "\nendobj\n"; n from Reserve, written once.
    void Object(uint32_t n, std::string_view body);
    // A stream object: the dictionary's entries besides /Length (and
    // /Filter when deflated), then the data.
    void Stream(uint32_t n, std::string_view entries, std::string_view data, bool packed = true);
    // A stream object whose data is already deflated (Deflated below): the
    // same bytes as Stream would write for the data before deflating.
    void DeflatedStream(uint32_t n, std::string_view entries, std::string_view deflated);
    // The cross-reference table and the trailer, which names the root and
    // the information dictionary (0: none).  Every reserved object must
    // have been written.
    void Finish(uint32_t root, uint32_t info);

    uint64_t written() const { return written_; }
    uint32_t count() const { return static_cast<uint32_t>(offsets_.size()); }

private:
    void Put(std::string_view bytes);
    void Begin(uint32_t n);
    void WriteStream(uint32_t n, std::string_view entries, std::string_view bytes, bool packed);

    std::function<void(std::string_view)> out_;
    std::vector<uint64_t> offsets_;  // by object number - 1; kUnwritten until written
    uint64_t written_ = 0;
    uint32_t crc_ = 0, adler_ = 1;
    z_stream z_{};
    bool zInit_ = false;
    std::unique_ptr<unsigned char[]> deflated_;
    size_t deflatedCapacity_ = 0;
};

// `data` deflated as a stream object's data is (kDeflateLevel, zlib's
// format).
std::string Deflated(std::string_view data);

// Decimal forms without the locale and without floating point.
// `value` / 10^decimals, trailing zeros dropped: Fixed(-12345, 3) "-12.345".
void AppendFixed(std::string &out, int64_t value, unsigned decimals);
// A PDF string literal of bytes: "(" ... ")" with \, ( and ) escaped and
// the bytes below 0x20 and above 0x7E as octal escapes.
void AppendLiteral(std::string &out, std::string_view bytes);
// A PDF text string (document information): UTF-16BE with its byte order
// mark, as a hex string, for any text beyond printable ASCII; a literal
// otherwise.
void AppendTextString(std::string &out, std::string_view utf8);

}  // namespace macwp::writers::pdf

#endif
