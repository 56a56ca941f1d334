// The token table: one row per token value, indexed by the value plus one.
// Row 0 is the end of the data (0xFFFF + 1 in 16 bits); rows 1 to 256 are
// the bytes 0x00 to 0xFF, so that every value the stream delivers has its
// row and the loop needs no bounds test.
//
// A row says all the token loop needs: the row's form picks the loop's
// step, `length` is what the token counts (the whole length of a fixed
// group, the fixed part of a group of variable length, to which its handler
// adds the rest), `closing` makes the loop test the group's last byte
// against its code after the handler.  The one-byte codes that pass a
// character or a special character carry it, and their column step, as
// data; the attribute codes carry their entry of kAttributeCodes.
#ifndef MACWP_DECODER_TOKEN_TABLE_H
#define MACWP_DECODER_TOKEN_TABLE_H

#include <array>
#include <cstdint>

#include "decoder/decoder.h"

namespace macwp {

enum class Form : uint8_t {
    kEnd,         // the end of the data
    kText,        // plain text (taken by the range test before the table)
    kIgnored,     // a byte that produces nothing
    kOutput,      // a one-byte code that passes one character or special
    kAttribute,   // a one-byte attribute on or off code
    kBreak,       // a paragraph break
    kDropped,     // a fixed group without a meaning, read byte by byte
    kSeekedOver,  // a fixed group without a meaning, passed by one seek
    kHandled,     // a one-byte code or a group whose handler gives its meaning
    kTabSet,      // the tab group: handled, and its list reported once closed
};

// Whether a kOutput row steps to the next column while columns are on, and
// on which side of its output.
enum class ColumnStep : uint8_t { kNone, kBefore, kAfter };

struct TokenRule {
    Form form;
    uint8_t length;      // what the token counts, or the fixed part of it
    bool closing;        // the group's last byte must repeat its code
    ColumnStep step;     // kOutput: the column step
    uint8_t routine;     // kOutput: KF_RTN_CHAR or KF_RTN_SPECIAL
    uint8_t value;       // kOutput: the code passed; kAttribute: the bit
    uint8_t attribute;   // kAttribute: the number reported, 0 for underline
    uint8_t set;         // kAttribute: the bit if the code turns it on, else 0
    TokenHandler handler;  // kHandled and kTabSet
};

extern const std::array<TokenRule, 257> kTokenTable;

// The row of a token value: a byte, or the end of the data.
inline const TokenRule *FindTokenRule(uint16_t value) {
    return &kTokenTable[static_cast<uint16_t>(value + 1u) & 0x1FFu];
}

// The bytes the loop's range test sends straight to EmitChar.
constexpr bool IsPlainText(uint16_t value) {
    return value >= 0x20 && value <= 0x7F && value != kCodeHyphen;
}

}  // namespace macwp

#endif
