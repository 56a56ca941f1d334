// Mac Roman to UTF-8: one 256-entry table in the source, the same on every
// build (native, Windows, WebAssembly), so their outputs are byte for byte
// alike.  See mac_roman.cpp for the three bytes the platforms disagree on.
#ifndef MACWP_HOSTCORE_MAC_ROMAN_H
#define MACWP_HOSTCORE_MAC_ROMAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace macwp::hostcore {

struct MacRomanEntry {
    uint8_t length;  // 0 for the control codes, which carry no text
    uint8_t bytes[3];  // the UTF-8 form
};
extern const MacRomanEntry kMacRomanUtf8[256];

// The UTF-8 form of one character code; "" for control codes and for
// anything above 0xFF (the end-of-data value).
std::string_view MacRomanToUtf8(uint32_t code);

// Where the printable ASCII (0x20 to 0x7E) that starts at bytes[from]
// ends: the first byte at or after it that is not, or n.  Those bytes are
// their own UTF-8 form.
size_t PrintableEnd(const char *bytes, size_t from, size_t n);

// Appends the UTF-8 form of a run of Mac Roman bytes to `out`, a string or
// any buffer with append(std::string_view): printable ASCII in one piece,
// every other byte by the table.
template <typename Out>
void AppendMacRomanTo(Out &out, std::string_view bytes) {
    const char *p = bytes.data();
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const size_t j = PrintableEnd(p, i, n);
        if (j > i) out.append(std::string_view(p + i, j - i));
        if (j == n) return;
        const MacRomanEntry &e = kMacRomanUtf8[static_cast<unsigned char>(p[j])];
        if (e.length != 0) out.append(std::string_view(reinterpret_cast<const char *>(e.bytes), e.length));
        i = j + 1;
    }
}
void AppendMacRoman(std::string &out, std::string_view bytes);

}  // namespace macwp::hostcore

#endif
