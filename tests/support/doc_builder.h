// Builds documents from readable pieces, so that every test shows the
// document it decodes:
//
//   Doc().Text("Dear ").Bold().Text("Sir").BoldOff().Para().bytes()
//
// Numbers in groups are written big-endian.  Lengths in points are given
// in points.  Header-only, so that the sample maker can use it too.
#ifndef MACWP_TESTS_SUPPORT_DOC_BUILDER_H
#define MACWP_TESTS_SUPPORT_DOC_BUILDER_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace macwp::test {

class Doc {
public:
    using Bytes = std::vector<uint8_t>;

    // Raw pieces.
    Doc &Text(std::string_view text) {
        for (char c : text) out_.push_back(static_cast<uint8_t>(c));
        return *this;
    }
    Doc &Byte(int value) {
        out_.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    Doc &Raw(std::initializer_list<int> values) {
        for (int v : values) Byte(v);
        return *this;
    }
    Doc &Raw(const Bytes &values) {
        out_.insert(out_.end(), values.begin(), values.end());
        return *this;
    }
    Doc &Raw(const Doc &other) { return Raw(other.bytes()); }
    Doc &Zeros(size_t count) {
        out_.insert(out_.end(), count, 0);
        return *this;
    }
    // Bytes in hex, one piece per word: pairs of hex digits, and `78*8`
    // for a piece repeated 8 times ("e2 00000019 00 1234 78*8").
    Doc &Hex(std::string_view text) {
        auto digit = [](char c) {
            return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        };
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            Bytes piece;
            for (; i < text.size() && text[i] != ' ' && text[i] != '*'; i += 2) {
                const char low = i + 1 < text.size() ? text[i + 1] : '0';
                piece.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(low)));
            }
            size_t times = 1;
            if (i < text.size() && text[i] == '*') {
                times = 0;
                for (++i; i < text.size() && text[i] != ' '; ++i) {
                    times = times * 10 + static_cast<size_t>(text[i] - '0');
                }
            }
            for (size_t k = 0; k < times; ++k) Raw(piece);
        }
        return *this;
    }
    Doc &BE16(uint32_t value) { return Byte(value >> 8).Byte(value & 0xFF); }
    Doc &BE32(uint32_t value) {
        return Byte(value >> 24).Byte((value >> 16) & 0xFF).Byte((value >> 8) & 0xFF).Byte(value & 0xFF);
    }

    // One-byte codes.
    Doc &Para() { return Byte(0x0A); }
    Doc &Tab() { return Byte(0x09); }
    Doc &Bold() { return Byte(0x9D); }
    Doc &BoldOff() { return Byte(0x9C); }
    Doc &Italic() { return Byte(0xB2); }
    Doc &ItalicOff() { return Byte(0xB3); }
    Doc &Underline() { return Byte(0x94); }
    Doc &UnderlineOff() { return Byte(0x95); }

    // Fixed groups with a meaning.  `close` is the last byte; by default
    // the group's own code.
    Doc &Margins(uint16_t left, uint16_t right, int close = 0xC0) {
        return Byte(0xC0).Zeros(4).BE16(left).BE16(right).Byte(close);
    }
    Doc &LineSpacing(int halves) { return Raw({0xC1, 0, halves, 0xC1}); }
    Doc &FirstLineIndent(uint16_t points, int close = 0xC2) {
        return Byte(0xC2).BE16(points).Byte(close);
    }
    Doc &Center(int selector = 0) { return Byte(0xC3).Byte(selector).Zeros(4).Byte(0xC3); }
    Doc &FlushRight(int selector = 0x0A) { return Byte(0xC4).Byte(selector).Zeros(4).Byte(0xC4); }
    Doc &Font(int number) { return Raw({0xCB, 0, 0, 0, number, 0xCB}); }
    Doc &Indent(uint16_t points, int close = 0xCC) {
        return Byte(0xCC).Zeros(2).BE16(points).Byte(close);
    }
    Doc &LineHeight(int points) { return Raw({0xD5, 0, points, 0xD5}); }
    Doc &DecimalChar(int c, int close = 0xD8) { return Raw({0xD8, 0, c, close}); }
    Doc &UnderlineMode(int mode) { return Raw({0xDA, 0, mode, 0xDA}); }
    Doc &IndentBoth(uint16_t points, int close = 0xE0) {
        return Byte(0xE0).BE16(points).Byte(close);
    }
    Doc &Character(int code) { return Raw({0xE1, code, 0xE1}); }
    Doc &Size(int points) { return Raw({0xF4, 0, points, 0xF4}); }
    Doc &Align(int value, int close = 0xFB) { return Raw({0xFB, 0, value, close}); }

    // A fixed group of `length` bytes without a meaning: the code, zeros,
    // and the code again as its last byte.
    Doc &Dropped(int code, int length) {
        Byte(code);
        if (length > 2) Zeros(static_cast<size_t>(length - 2));
        if (length > 1) Byte(code);
        return *this;
    }

    // Code, N, N + 4 bytes, closing code.
    Doc &LengthPrefixed(int code, uint32_t n, int close = -1) {
        Byte(code).BE32(n).Zeros(n + 4);
        return Byte(close < 0 ? code : close);
    }

    // Code, inner bytes, code.
    Doc &Scanned(int code, std::initializer_list<int> inner) {
        Byte(code);
        for (int v : inner) Byte(v);
        return Byte(code);
    }

    // The tab group: N, the first list, the stops (kind, points), 4 bytes,
    // closing code.  N is what the lists take unless given.
    Doc &Tabs(const std::vector<std::pair<int, uint16_t>> &stops,
              const std::vector<std::pair<int, uint16_t>> &first = {}, int close = 0xC9,
              int64_t n = -1) {
        uint32_t length = static_cast<uint32_t>(3 * (stops.size() + first.size()) + 2);
        Byte(0xC9).BE32(n < 0 ? length : static_cast<uint32_t>(n));
        for (auto [lead, value] : first) Byte(lead).BE16(value);
        Byte(0xFF);
        for (auto [kind, points] : stops) Byte(kind).BE16(points);
        Byte(0xFF);
        return Zeros(4).Byte(close);
    }

    // A header or footer: L, flag, 14 bytes, margins, text, trailer.  L is
    // 19 plus the text unless given.
    Doc &HeaderFooter(const Doc &text, int flag = 0, int64_t length = -1, uint16_t left = 72, uint16_t right = 72) {
        const Bytes &t = text.bytes();
        uint32_t l = length < 0 ? static_cast<uint32_t>(19 + t.size()) : static_cast<uint32_t>(length);
        Byte(0xD1).BE32(l).Byte(flag).Zeros(14).BE16(left).BE16(right);
        Raw(t);
        return Zeros(4).Byte(0xD1);
    }

    // A note: L, 1 byte, placement, 8 bytes, margins, 4 bytes, A and 2A
    // bytes, B and 4B bytes, text, trailer.
    Doc &Note(const Doc &text, uint16_t a = 0, uint16_t b = 0, int64_t length = -1, uint16_t left = 72,
              uint16_t right = 72) {
        const Bytes &t = text.bytes();
        uint32_t preamble = 23u + 2u * a + 4u * b;
        uint32_t l = length < 0 ? static_cast<uint32_t>(preamble + t.size()) : static_cast<uint32_t>(length);
        Byte(0xE2).BE32(l).Byte(0).BE16(1).Zeros(8).BE16(left).BE16(right).Zeros(4);
        BE16(a).Zeros(2u * a).BE16(b).Zeros(4u * b);
        Raw(t);
        return Zeros(4).Byte(0xE2);
    }

    // The column definition: 97 bytes, the count, the column table.
    Doc &Columns(int count) {
        Byte(0xF3).Zeros(97).Byte(count);
        for (int i = 0; i < 24; ++i) BE16(static_cast<uint32_t>(72 + 200 * i)).BE16(0);
        return Byte(0xF3);
    }

    const Bytes &bytes() const { return out_; }
    size_t size() const { return out_.size(); }

    // The document behind a 128-byte MacBinary header (version I): its
    // name and its data fork's length.
    Bytes MacBinary() const {
        // Made whole first and copied into: g++ 12 at -O3 takes a growing
        // insert for a copy past the header's 128 bytes (-Warray-bounds).
        Bytes out(128 + out_.size(), 0);
        out[1] = 8;
        const char name[] = "Document";
        for (size_t i = 0; i + 1 < sizeof name; ++i) out[2 + i] = static_cast<uint8_t>(name[i]);
        const uint32_t length = static_cast<uint32_t>(out_.size());
        for (int i = 0; i < 4; ++i) out[83 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        std::copy(out_.begin(), out_.end(), out.begin() + 128);
        return out;
    }

private:
    Bytes out_;
};

// Writes bytes to a new file at path, as the document makers do; false on any
// error, the file's close included.
inline bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return std::fclose(fp) == 0 && written;
}

}  // namespace macwp::test

#endif
