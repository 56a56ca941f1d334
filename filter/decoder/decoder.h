// What the decoder's files share: the handler signature, the token-loop
// results, the codes by name, and the operations one concern calls in
// another.
#ifndef MACWP_DECODER_DECODER_H
#define MACWP_DECODER_DECODER_H

#include <cstdint>

#include "interface/proc.h"
#include "stream/stream.h"

namespace macwp {

// A handler's result: what its token counts toward an open region beyond
// the row's length (0 or more), or kStopCall when the token ends the read
// call (a stop at a break, a format error).
using TokenResult = int64_t;
constexpr TokenResult kStopCall = -1;  // KfStreamRead returns 0

// Every token handler has this shape; it is called after the code byte.
using TokenHandler = TokenResult (*)(Proc *proc, Stream *stream, uint8_t code);

// The codes that have a meaning, by name.  The groups without one are in
// the token table by value and length.
enum Code : uint8_t {
    kCodeTab = 0x09,
    kCodeParagraph = 0x0A,
    kCodeSoftReturn = 0x0B,
    kCodePage = 0x0C,
    kCodeReturnSpace = 0x0D,
    kCodeHyphen = 0x2D,
    kCodeColumnStart = 0x87,
    kCodeColumnEnd = 0x88,
    kCodeTab2 = 0x89,
    kCodeColumnParagraph = 0x8C,
    kCodeSpecial8 = 0x8F,
    kCodeHardSpace = 0xA0,
    kCodeHyphenChar1 = 0xA9,
    kCodeHyphenChar2 = 0xAA,
    kCodeHyphenColumn = 0xAB,
    kCodeSoftHyphen1 = 0xAC,
    kCodeSoftHyphen2 = 0xAD,
    kCodeSoftHyphenColumn = 0xAE,
    kCodeColumnEnd2 = 0xAF,
    kCodeColumnsOffBreak = 0xB0,

    kCodeMargins = 0xC0,
    kCodeLineSpacing = 0xC1,
    kCodeFirstLineIndent = 0xC2,
    kCodeCenterLine = 0xC3,
    kCodeFlushRight = 0xC4,
    kCodeTabSet = 0xC9,
    kCodeFont = 0xCB,
    kCodeIndent = 0xCC,
    kCodeHeaderFooter = 0xD1,
    kCodeLineHeight = 0xD5,
    kCodeDecimalChar = 0xD8,
    kCodeUnderlineMode = 0xDA,
    kCodeLengthPrefixed1 = 0xDF,
    kCodeIndentBoth = 0xE0,
    kCodeCharacter = 0xE1,
    kCodeNote = 0xE2,
    kCodeScanned1 = 0xEA,
    kCodeSpecialScan = 0xEB,
    kCodeScanned2 = 0xEE,
    kCodeScanned3 = 0xEF,
    kCodeColumnDefinition = 0xF3,
    kCodeFontSize = 0xF4,
    kCodeLengthPrefixed2 = 0xF5,
    kCodeLengthPrefixed3 = 0xFA,
    kCodeAlignment = 0xFB,
    kCodeLengthPrefixed4 = 0xFE,
};

// The host's special-character codes that the filter passes (EmitSpecial).
enum class Special : uint8_t {
    kTab = 1,
    kSoftHyphen = 3,
    kPageBreak = 4,
    kHardSpace = 6,
    kHyphen = 7,
    kSpecial8 = 8,
    kScanMark9 = 9,    // 0xEB inner bytes 0xE1 to 0xE6
    kScanMark10 = 10,  // 0xEB inner bytes 0xE0, 0xE7, 0xE8, 0xE9
};

// The host's paragraph alignment codes (EmitProperty kind 12).
enum class AlignCode : uint8_t {
    kLeft = 1,
    kRight = 2,
    kCentre = 3,
    kJustify = 4,
};

constexpr uint8_t kCenterSelector = 0x00;     // 0xC3 selector that centres
constexpr uint8_t kFlushRightSelector = 0x0A; // 0xC4 selector that flushes

// 32-bit signed sums that wrap instead of overflowing: the record a host
// puts back may hold any value.
inline int32_t AddWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) +
                                static_cast<uint32_t>(b));
}

// The format-error exit: the group is malformed, the read call ends.
inline TokenResult FormatError(Proc *proc) {
    EmitFormatError(proc);
    return kStopCall;
}

// The closing-code test: the group's last byte must repeat its code.
inline bool ClosingCodeMatches(Stream *stream, uint8_t code) {
    return ReadStreamByte(stream) == code;
}

// A scanned group: the code, any bytes other than the code, the code again.
// Each inner byte goes to `inner`; the end of the data before the closing
// code is the format-error exit.  The result is the number of inner bytes.
template <typename Inner>
inline TokenResult ScanToClosingCode(Proc *proc, Stream *stream, uint8_t code, Inner inner) {
    uint32_t count = 0;
    for (;;) {
        uint16_t byte = ReadStreamByte(stream);
        if (byte == code) return count;
        if (byte == kEndOfData) return FormatError(proc);
        ++count;
        inner(static_cast<uint8_t>(byte));
    }
}

// Token loop (token_loop.cpp).
TokenResult ParagraphBreak(Proc *proc, uint8_t code);
TokenResult PassLengthPrefixed(Proc *proc, Stream *stream, uint8_t code);
TokenResult PassScanned(Proc *proc, Stream *stream, uint8_t code);

// Character formatting (char_format.cpp, attributes.h).
TokenResult HandleUnderlineMode(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleFont(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleFontSize(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleCharacter(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleSpecialScan(Proc *proc, Stream *stream, uint8_t code);
void ReplayCharacterFormat(Proc *proc);

// Paragraph layout and tabs (paragraph.cpp).  The groups with a closing
// code read up to it; the token loop makes the closing test.
TokenResult HandleMargins(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleLineSpacing(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleFirstLineIndent(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleOneLineAlignment(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleTabSet(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleIndent(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleLineHeight(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleDecimalChar(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleIndentBoth(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleAlignment(Proc *proc, Stream *stream, uint8_t code);
void ResetParagraph(Proc *proc);
void ReplayTabStops(Proc *proc);
void ReportReadStart(Proc *proc);

// Regions and columns (regions.cpp).
TokenResult HandleHeaderFooter(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleNote(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleColumnDefinition(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleColumnStart(Proc *proc, Stream *stream, uint8_t code);
TokenResult HandleColumnEnd(Proc *proc, Stream *stream, uint8_t code);
// The main text's state back, the trailer passed, EmitRegionEnd.
void CloseRegion(Proc *proc, Stream *stream);

// Adds a token's count to an open region's; the region closes when the
// count reaches its length.  Inline: the loop calls it after every token
// inside a region, and only the close is out of line.
inline void CountRegionBytes(Proc *proc, Stream *stream, uint32_t count) {
    DocState &st = proc->state;
    if (st.regionCode == 0) return;
    st.regionUsed = static_cast<int32_t>(static_cast<uint32_t>(st.regionUsed) + count);
    // Equality only: a count that steps over the length leaves the region
    // open to the end of the data.
    if (static_cast<uint32_t>(st.regionUsed) == st.regionLength) CloseRegion(proc, stream);
}
void AdvanceColumn(Proc *proc);
void AdoptPutBackRegion(Proc *proc);

}  // namespace macwp

#endif
