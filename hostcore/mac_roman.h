// Mac Roman to UTF-8: one 256-entry table in the source, the same on every
// build (native, Windows, WebAssembly), so their outputs are byte for byte
// alike.  See mac_roman.cpp for the three bytes the platforms disagree on.
#ifndef MACWP_HOSTCORE_MAC_ROMAN_H
#define MACWP_HOSTCORE_MAC_ROMAN_H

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

// Appends the UTF-8 form of a run of Mac Roman bytes.
void AppendMacRoman(std::string &out, std::string_view bytes);

}  // namespace macwp::hostcore

#endif
