// The token table: one row per token value, indexed by the value plus one.
// Row 0 is the end of the data (0xFFFF + 1 in 16 bits); rows 1 to 255 are
// the bytes 0x00 to 0xFE; the byte 0xFF lies outside the table and is
// ignored.
#ifndef MACWP_DECODER_TOKEN_TABLE_H
#define MACWP_DECODER_TOKEN_TABLE_H

#include <array>
#include <cstdint>

#include "decoder/decoder.h"

namespace macwp {

enum class Form : uint8_t {
    kEnd,             // the end of the data
    kText,            // plain text (taken by the fast path before the table)
    kControl,         // a one-byte control code
    kAttribute,       // a one-byte attribute on or off code
    kIgnored,         // a byte that produces nothing
    kFixed,           // a group of fixed length with a meaning
    kDropped,         // a fixed group without a meaning, read byte by byte
    kSeekedOver,      // a fixed group without a meaning, passed by one seek
    kLengthPrefixed,  // code, N, N + 4 bytes, code
    kScanned,         // code, bytes other than the code, code
    kTab,             // the tab group, framed by its list terminators
    kRegion,          // a header, footer or note
};

struct TokenRule {
    Form form;
    uint8_t length;   // bytes of a fixed group, the code included; else 0
    bool closing;     // the group's last byte must repeat its code
    TokenHandler handler;
};

extern const std::array<TokenRule, 256> kTokenTable;

// The row of a token value, or null for the byte 0xFF.
inline const TokenRule *FindTokenRule(uint16_t value) {
    uint16_t index = static_cast<uint16_t>(value + 1u);
    return index < kTokenTable.size() ? &kTokenTable[index] : nullptr;
}

}  // namespace macwp

#endif
