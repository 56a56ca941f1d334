// The PDF object writer.
#include "writers/pdf/pdf_objects.h"

#include <stdexcept>

#include <zlib.h>

namespace macwp::writers::pdf {

namespace {

constexpr uint64_t kUnwritten = UINT64_MAX;

void AppendPadded(std::string &out, uint64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

void AppendHexByte(std::string &out, uint32_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[(byte >> 4) & 15];
    out += kHex[byte & 15];
}

}  // namespace

PdfObjects::PdfObjects(std::function<void(std::string_view)> out) : out_(std::move(out)) {}

PdfObjects::~PdfObjects() {
    if (zInit_) deflateEnd(&z_);
}

void PdfObjects::Put(std::string_view bytes) {
    if (bytes.empty()) return;
    written_ += bytes.size();
    // zlib's checksums take at most 4 GiB at a time.
    for (size_t at = 0; at < bytes.size(); at += 1u << 30) {
        const std::string_view part = bytes.substr(at, 1u << 30);
        const auto *p = reinterpret_cast<const Bytef *>(part.data());
        crc_ = static_cast<uint32_t>(crc32(crc_, p, static_cast<uInt>(part.size())));
        adler_ = static_cast<uint32_t>(adler32(adler_, p, static_cast<uInt>(part.size())));
    }
    out_(bytes);
}

void PdfObjects::Header(std::string_view version) {
    Put("%PDF-");
    Put(version);
    // A comment of bytes above 0x7F marks the file as binary.
    Put("\n%\xE2\xE3\xCF\xD3\n");
}

uint32_t PdfObjects::Reserve() {
    offsets_.push_back(kUnwritten);
    return static_cast<uint32_t>(offsets_.size());
}

void PdfObjects::Begin(uint32_t n) {
    if (n == 0 || n > offsets_.size() || offsets_[n - 1] != kUnwritten)
        throw std::logic_error("PDF object " + std::to_string(n) + " not reserved or written twice");
    offsets_[n - 1] = written_;
    Put(std::to_string(n) + " 0 obj\n");
}

void PdfObjects::Object(uint32_t n, std::string_view body) {
    Begin(n);
    Put(body);
    Put("\nendobj\n");
}

void PdfObjects::Stream(uint32_t n, std::string_view entries, std::string_view data, bool packed) {
    std::string_view bytes = data;
    if (packed) {
        // One deflate stream for the file, reset for each stream object.
        if (!zInit_) {
            if (deflateInit(&z_, kDeflateLevel) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
            zInit_ = true;
        } else {
            deflateReset(&z_);
        }
        const size_t bound = deflateBound(&z_, static_cast<uLong>(data.size()));
        if (deflatedCapacity_ < bound) {
            deflated_ = std::make_unique<unsigned char[]>(bound);
            deflatedCapacity_ = bound;
        }
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        z_.next_out = deflated_.get();
        z_.avail_out = static_cast<uInt>(bound);
        if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
        bytes = std::string_view(reinterpret_cast<const char *>(deflated_.get()), z_.total_out);
    }
    WriteStream(n, entries, bytes, packed);
    if (deflatedCapacity_ > (1u << 20)) {
        deflated_.reset();
        deflatedCapacity_ = 0;
    }
}

void PdfObjects::DeflatedStream(uint32_t n, std::string_view entries, std::string_view deflated) {
    WriteStream(n, entries, deflated, true);
}

void PdfObjects::WriteStream(uint32_t n, std::string_view entries, std::string_view bytes, bool packed) {
    Begin(n);
    std::string head = "<<";
    head += entries;
    head += "/Length " + std::to_string(bytes.size());
    if (packed) head += "/Filter/FlateDecode";
    head += ">>\nstream\n";
    Put(head);
    Put(bytes);
    Put("\nendstream\nendobj\n");
}

std::string Deflated(std::string_view data) {
    z_stream z{};
    if (deflateInit(&z, kDeflateLevel) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
    return out;
}

void PdfObjects::Finish(uint32_t root, uint32_t info) {
    for (size_t i = 0; i < offsets_.size(); ++i)
        if (offsets_[i] == kUnwritten)
            throw std::logic_error("PDF object " + std::to_string(i + 1) + " reserved and never written");
    const uint64_t xref = written_;
    // The ID from the bytes so far: the same document gives the same file.
    std::string id;
    for (uint32_t word : {crc_, adler_, static_cast<uint32_t>(xref >> 32), static_cast<uint32_t>(xref)})
        for (int shift = 24; shift >= 0; shift -= 8) AppendHexByte(id, word >> shift & 0xFF);
    std::string x = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (uint64_t offset : offsets_) {
        AppendPadded(x, offset, 10);
        x += " 00000 n \n";
        if (x.size() >= 64 * 1024) {
            Put(x);
            x.clear();
        }
    }
    x += "trailer\n<</Size " + std::to_string(offsets_.size() + 1) + "/Root " + std::to_string(root) + " 0 R";
    if (info != 0) x += "/Info " + std::to_string(info) + " 0 R";
    x += "/ID[<" + id + "><" + id + ">]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Put(x);
}

void AppendFixed(std::string &out, int64_t value, unsigned decimals) {
    // Written backwards into a buffer and appended once: the fraction's
    // digits without its trailing zeros, the point, the whole digits, the
    // sign.
    char buffer[48];  // a sign, 20 digits, a point and at most 19 decimals (10^19 fits 64 bits)
    if (decimals > 19) decimals = 19;
    char *const end = buffer + sizeof buffer;
    char *p = end;
    const bool negative = value < 0;
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    bool shown = false;  // a fraction digit other than a trailing zero was written
    for (unsigned i = 0; i < decimals; ++i) {
        const char digit = static_cast<char>('0' + v % 10);
        v /= 10;
        if (digit != '0' || shown) {
            *--p = digit;
            shown = true;
        }
    }
    if (shown) *--p = '.';
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative && value != 0) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

void AppendLiteral(std::string &out, std::string_view bytes) {
    out += '(';
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + (c >> 3 & 7));
            out += static_cast<char>('0' + (c & 7));
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ')';
}

void AppendTextString(std::string &out, std::string_view utf8) {
    bool plain = true;
    for (unsigned char c : utf8) plain = plain && c >= 0x20 && c <= 0x7E;
    if (plain) {
        AppendLiteral(out, utf8);
        return;
    }
    out += "<FEFF";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            const uint32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            AppendHexByte(out, hi >> 8);
            AppendHexByte(out, hi & 0xFF);
            AppendHexByte(out, lo >> 8);
            AppendHexByte(out, lo & 0xFF);
        } else {
            AppendHexByte(out, cp >> 8);
            AppendHexByte(out, cp & 0xFF);
        }
    }
    out += '>';
}

}  // namespace macwp::writers::pdf
