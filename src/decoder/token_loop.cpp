// The token loop: KfStreamRead, the one-byte control codes, paragraph
// breaks, the end of the data, and the groups that are only passed over.
//
// A byte from 0x20 to 0x7F other than 0x2D goes to EmitChar by a range
// test.  Every other value goes through kTokenTable.  Each token's count is
// then added to an open region's count; a token that ends the call (a stop,
// a format error, the end of the data) is not counted.
#include "decoder/token_table.h"
#include "host/export.h"

namespace macwp {

namespace {

// One-byte control codes.  Columns are on while columnIndex is not 0.

bool ColumnsOn(const Proc *proc) { return proc->state.columnIndex != 0; }

TokenResult TabCode(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 1);
    return 1;
}

TokenResult SoftReturn(Proc *proc, Stream *, uint8_t) {
    if (ColumnsOn(proc)) AdvanceColumn(proc);
    EmitChar(proc, 0x20);
    return 1;
}

TokenResult PageBreak(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 4);
    if (ColumnsOn(proc)) AdvanceColumn(proc);
    return 1;
}

TokenResult ReturnSpace(Proc *proc, Stream *, uint8_t) {
    EmitChar(proc, 0x20);  // a space, not a break
    return 1;
}

TokenResult Hyphen(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 7);  // the document's own hyphen is no character
    return 1;
}

TokenResult Special8(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 8);
    return 1;
}

TokenResult HardSpace(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 6);
    return 1;
}

TokenResult HyphenChar(Proc *proc, Stream *, uint8_t) {
    EmitChar(proc, 0x2D);
    return 1;
}

TokenResult HyphenCharColumn(Proc *proc, Stream *, uint8_t) {
    EmitChar(proc, 0x2D);
    if (ColumnsOn(proc)) AdvanceColumn(proc);
    return 1;
}

TokenResult SoftHyphen(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 3);
    return 1;
}

TokenResult SoftHyphenColumn(Proc *proc, Stream *, uint8_t) {
    EmitSpecial(proc, 3);
    if (ColumnsOn(proc)) AdvanceColumn(proc);
    return 1;
}

TokenResult PlainText(Proc *proc, Stream *, uint8_t code) {
    EmitChar(proc, code);
    return 1;
}

TokenResult IgnoredByte(Proc *, Stream *, uint8_t) { return 1; }

TokenResult EndOfDataReached(Proc *proc, Stream *, uint8_t) {
    EmitRegionEnd(proc);  // whether or not a region is open
    EmitBreak(proc, 2);   // its answer is not read
    return kEndCall;
}

// Groups without a meaning.

template <uint8_t Length>
TokenResult DropGroup(Proc *, Stream *stream, uint8_t) {
    SkipStream(stream, Length - 1);
    return Length;
}

template <uint8_t Length>
TokenResult SeekOverGroup(Proc *, Stream *stream, uint8_t) {
    SeekStream(stream, Length - 1, 1);
    return Length;
}

// Code, N, N + 4 bytes, code.  The closing code's place is a 32-bit
// position; a group whose closing code would lie past 0xFFFFFFFF cannot be
// in any file, and is malformed at once, right behind its length field.
// One whose closing code lies exactly at 0xFFFFFFFF is tested there like any
// other: no data is ever there, so the test fails, and the stream, whose
// position stops at 0xFFFFFFFF, stays at the end of the data.
TokenResult PassLengthPrefixed(Proc *proc, Stream *stream, uint8_t code) {
    uint32_t n = ReadBE32(stream);
    uint64_t end = static_cast<uint64_t>(TellStream(stream)) + n + 4u;
    if (end > kLastPosition) return FormatError(proc);
    SeekStream(stream, n + 4u, 1);
    if (!ClosingCodeMatches(stream, code)) return FormatError(proc);
    return static_cast<uint32_t>(n + 10u);
}

// Code, any bytes but the code, the code again; the inner bytes are dropped.
TokenResult PassScanned(Proc *proc, Stream *stream, uint8_t code) {
    return ScanToClosingCode(proc, stream, code, [](uint8_t) {});
}

// Row builders.

constexpr TokenRule EndOfData() { return {Form::kEnd, 0, false, &EndOfDataReached}; }
constexpr TokenRule Text() { return {Form::kText, 0, false, &PlainText}; }
constexpr TokenRule Control(TokenHandler handler) {
    return {Form::kControl, 0, false, handler};
}
constexpr TokenRule Attribute() { return {Form::kAttribute, 0, false, &HandleAttribute}; }
constexpr TokenRule Ignored() { return {Form::kIgnored, 0, false, &IgnoredByte}; }

constexpr bool kClosing = true;
constexpr bool kOpen = false;
constexpr TokenRule Group(uint8_t length, bool closing, TokenHandler handler) {
    return {Form::kFixed, length, closing, handler};
}
template <uint8_t Length>
constexpr TokenRule Dropped() {
    return {Form::kDropped, Length, false, &DropGroup<Length>};
}
template <uint8_t Length>
constexpr TokenRule SeekedOver() {
    return {Form::kSeekedOver, Length, false, &SeekOverGroup<Length>};
}
constexpr TokenRule LengthPrefixed() {
    return {Form::kLengthPrefixed, 0, true, &PassLengthPrefixed};
}
constexpr TokenRule Scanned(TokenHandler handler) {
    return {Form::kScanned, 0, false, handler};
}
constexpr TokenRule TabGroup() { return {Form::kTab, 0, true, &HandleTabSet}; }
constexpr TokenRule Region(TokenHandler handler) {
    return {Form::kRegion, 0, false, handler};
}

}  // namespace

// Paragraph break at 0x0A, 0x8C and 0xB0.  The break is counted into
// regionUsed for the duration of the call, so a record copied out while
// EmitBreak runs already counts it; a stop leaves it counted.
TokenResult ParagraphBreak(Proc *proc, Stream * /*stream*/, uint8_t code) {
    DocState &st = proc->state;
    if (code == kCodeColumnsOffBreak) st.columnIndex = 0;  // before the call
    st.regionUsed = AddWrap(st.regionUsed, 1);
    uint32_t answer = EmitBreak(proc, 1);
    if (static_cast<uint16_t>(answer) == 1 && st.regionCode == 0) return kStopCall;
    st.regionUsed = AddWrap(st.regionUsed, -1);
    if (code == kCodeColumnParagraph && ColumnsOn(proc)) AdvanceColumn(proc);
    ResetParagraph(proc);
    return 1;
}

constexpr std::array<TokenRule, 256> kTokenTable{{
    /* end  */ EndOfData(),
    /* 0x00 */ Ignored(),
    /* 0x01 */ Ignored(),
    /* 0x02 */ Ignored(),
    /* 0x03 */ Ignored(),
    /* 0x04 */ Ignored(),
    /* 0x05 */ Ignored(),
    /* 0x06 */ Ignored(),
    /* 0x07 */ Ignored(),
    /* 0x08 */ Ignored(),
    /* 0x09 */ Control(&TabCode),
    /* 0x0A */ Control(&ParagraphBreak),
    /* 0x0B */ Control(&SoftReturn),
    /* 0x0C */ Control(&PageBreak),
    /* 0x0D */ Control(&ReturnSpace),
    /* 0x0E */ Ignored(),
    /* 0x0F */ Ignored(),
    /* 0x10 */ Ignored(),
    /* 0x11 */ Ignored(),
    /* 0x12 */ Ignored(),
    /* 0x13 */ Ignored(),
    /* 0x14 */ Ignored(),
    /* 0x15 */ Ignored(),
    /* 0x16 */ Ignored(),
    /* 0x17 */ Ignored(),
    /* 0x18 */ Ignored(),
    /* 0x19 */ Ignored(),
    /* 0x1A */ Ignored(),
    /* 0x1B */ Ignored(),
    /* 0x1C */ Ignored(),
    /* 0x1D */ Ignored(),
    /* 0x1E */ Ignored(),
    /* 0x1F */ Ignored(),
    /* 0x20 */ Text(),
    /* 0x21 */ Text(),
    /* 0x22 */ Text(),
    /* 0x23 */ Text(),
    /* 0x24 */ Text(),
    /* 0x25 */ Text(),
    /* 0x26 */ Text(),
    /* 0x27 */ Text(),
    /* 0x28 */ Text(),
    /* 0x29 */ Text(),
    /* 0x2A */ Text(),
    /* 0x2B */ Text(),
    /* 0x2C */ Text(),
    /* 0x2D */ Control(&Hyphen),
    /* 0x2E */ Text(),
    /* 0x2F */ Text(),
    /* 0x30 */ Text(),
    /* 0x31 */ Text(),
    /* 0x32 */ Text(),
    /* 0x33 */ Text(),
    /* 0x34 */ Text(),
    /* 0x35 */ Text(),
    /* 0x36 */ Text(),
    /* 0x37 */ Text(),
    /* 0x38 */ Text(),
    /* 0x39 */ Text(),
    /* 0x3A */ Text(),
    /* 0x3B */ Text(),
    /* 0x3C */ Text(),
    /* 0x3D */ Text(),
    /* 0x3E */ Text(),
    /* 0x3F */ Text(),
    /* 0x40 */ Text(),
    /* 0x41 */ Text(),
    /* 0x42 */ Text(),
    /* 0x43 */ Text(),
    /* 0x44 */ Text(),
    /* 0x45 */ Text(),
    /* 0x46 */ Text(),
    /* 0x47 */ Text(),
    /* 0x48 */ Text(),
    /* 0x49 */ Text(),
    /* 0x4A */ Text(),
    /* 0x4B */ Text(),
    /* 0x4C */ Text(),
    /* 0x4D */ Text(),
    /* 0x4E */ Text(),
    /* 0x4F */ Text(),
    /* 0x50 */ Text(),
    /* 0x51 */ Text(),
    /* 0x52 */ Text(),
    /* 0x53 */ Text(),
    /* 0x54 */ Text(),
    /* 0x55 */ Text(),
    /* 0x56 */ Text(),
    /* 0x57 */ Text(),
    /* 0x58 */ Text(),
    /* 0x59 */ Text(),
    /* 0x5A */ Text(),
    /* 0x5B */ Text(),
    /* 0x5C */ Text(),
    /* 0x5D */ Text(),
    /* 0x5E */ Text(),
    /* 0x5F */ Text(),
    /* 0x60 */ Text(),
    /* 0x61 */ Text(),
    /* 0x62 */ Text(),
    /* 0x63 */ Text(),
    /* 0x64 */ Text(),
    /* 0x65 */ Text(),
    /* 0x66 */ Text(),
    /* 0x67 */ Text(),
    /* 0x68 */ Text(),
    /* 0x69 */ Text(),
    /* 0x6A */ Text(),
    /* 0x6B */ Text(),
    /* 0x6C */ Text(),
    /* 0x6D */ Text(),
    /* 0x6E */ Text(),
    /* 0x6F */ Text(),
    /* 0x70 */ Text(),
    /* 0x71 */ Text(),
    /* 0x72 */ Text(),
    /* 0x73 */ Text(),
    /* 0x74 */ Text(),
    /* 0x75 */ Text(),
    /* 0x76 */ Text(),
    /* 0x77 */ Text(),
    /* 0x78 */ Text(),
    /* 0x79 */ Text(),
    /* 0x7A */ Text(),
    /* 0x7B */ Text(),
    /* 0x7C */ Text(),
    /* 0x7D */ Text(),
    /* 0x7E */ Text(),
    /* 0x7F */ Text(),
    /* 0x80 */ Ignored(),
    /* 0x81 */ Ignored(),
    /* 0x82 */ Ignored(),
    /* 0x83 */ Ignored(),
    /* 0x84 */ Ignored(),
    /* 0x85 */ Ignored(),
    /* 0x86 */ Ignored(),
    /* 0x87 */ Control(&HandleColumnStart),
    /* 0x88 */ Control(&HandleColumnEnd),
    /* 0x89 */ Control(&TabCode),
    /* 0x8A */ Ignored(),
    /* 0x8B */ Ignored(),
    /* 0x8C */ Control(&ParagraphBreak),
    /* 0x8D */ Ignored(),
    /* 0x8E */ Ignored(),
    /* 0x8F */ Control(&Special8),
    /* 0x90 */ Ignored(),
    /* 0x91 */ Ignored(),
    /* 0x92 */ Attribute(),
    /* 0x93 */ Attribute(),
    /* 0x94 */ Attribute(),
    /* 0x95 */ Attribute(),
    /* 0x96 */ Ignored(),
    /* 0x97 */ Ignored(),
    /* 0x98 */ Ignored(),
    /* 0x99 */ Ignored(),
    /* 0x9A */ Ignored(),
    /* 0x9B */ Ignored(),
    /* 0x9C */ Attribute(),
    /* 0x9D */ Attribute(),
    /* 0x9E */ Ignored(),
    /* 0x9F */ Ignored(),
    /* 0xA0 */ Control(&HardSpace),
    /* 0xA1 */ Ignored(),
    /* 0xA2 */ Ignored(),
    /* 0xA3 */ Ignored(),
    /* 0xA4 */ Ignored(),
    /* 0xA5 */ Ignored(),
    /* 0xA6 */ Ignored(),
    /* 0xA7 */ Ignored(),
    /* 0xA8 */ Ignored(),
    /* 0xA9 */ Control(&HyphenChar),
    /* 0xAA */ Control(&HyphenChar),
    /* 0xAB */ Control(&HyphenCharColumn),
    /* 0xAC */ Control(&SoftHyphen),
    /* 0xAD */ Control(&SoftHyphen),
    /* 0xAE */ Control(&SoftHyphenColumn),
    /* 0xAF */ Control(&HandleColumnEnd),
    /* 0xB0 */ Control(&ParagraphBreak),
    /* 0xB1 */ Ignored(),
    /* 0xB2 */ Attribute(),
    /* 0xB3 */ Attribute(),
    /* 0xB4 */ Attribute(),
    /* 0xB5 */ Attribute(),
    /* 0xB6 */ Attribute(),
    /* 0xB7 */ Attribute(),
    /* 0xB8 */ Attribute(),
    /* 0xB9 */ Attribute(),
    /* 0xBA */ Ignored(),
    /* 0xBB */ Ignored(),
    /* 0xBC */ Attribute(),
    /* 0xBD */ Attribute(),
    /* 0xBE */ Ignored(),
    /* 0xBF */ Ignored(),
    /* 0xC0 */ Group(10, kClosing, &HandleMargins),
    /* 0xC1 */ Group(4, kOpen, &HandleLineSpacing),
    /* 0xC2 */ Group(4, kClosing, &HandleFirstLineIndent),
    /* 0xC3 */ Group(7, kOpen, &HandleOneLineAlignment),
    /* 0xC4 */ Group(7, kOpen, &HandleOneLineAlignment),
    /* 0xC5 */ Dropped<10>(),
    /* 0xC6 */ Dropped<4>(),
    /* 0xC7 */ Dropped<6>(),
    /* 0xC8 */ SeekedOver<8>(),
    /* 0xC9 */ TabGroup(),
    /* 0xCA */ Dropped<4>(),
    /* 0xCB */ Group(6, kOpen, &HandleFont),
    /* 0xCC */ Group(6, kClosing, &HandleIndent),
    /* 0xCD */ Ignored(),
    /* 0xCE */ Dropped<6>(),
    /* 0xCF */ Dropped<3>(),
    /* 0xD0 */ Dropped<6>(),
    /* 0xD1 */ Region(&HandleHeaderFooter),
    /* 0xD2 */ Dropped<2>(),
    /* 0xD3 */ Dropped<4>(),
    /* 0xD4 */ Ignored(),
    /* 0xD5 */ Group(4, kOpen, &HandleLineHeight),
    /* 0xD6 */ Dropped<6>(),
    /* 0xD7 */ Dropped<2>(),
    /* 0xD8 */ Group(4, kClosing, &HandleDecimalChar),
    /* 0xD9 */ Dropped<4>(),
    /* 0xDA */ Group(4, kOpen, &HandleUnderlineMode),
    /* 0xDB */ Dropped<4>(),
    /* 0xDC */ Dropped<2>(),
    /* 0xDD */ SeekedOver<24>(),
    /* 0xDE */ Dropped<6>(),
    /* 0xDF */ LengthPrefixed(),
    /* 0xE0 */ Group(4, kClosing, &HandleIndentBoth),
    /* 0xE1 */ Group(3, kOpen, &HandleCharacter),
    /* 0xE2 */ Region(&HandleNote),
    /* 0xE3 */ SeekedOver<150>(),
    /* 0xE4 */ Dropped<7>(),
    /* 0xE5 */ SeekedOver<23>(),
    /* 0xE6 */ Dropped<11>(),
    /* 0xE7 */ Dropped<3>(),
    /* 0xE8 */ Dropped<3>(),
    /* 0xE9 */ Dropped<8>(),
    /* 0xEA */ Scanned(&PassScanned),
    /* 0xEB */ Scanned(&HandleSpecialScan),
    /* 0xEC */ Dropped<5>(),
    /* 0xED */ Dropped<2>(),
    /* 0xEE */ Scanned(&PassScanned),
    /* 0xEF */ Scanned(&PassScanned),
    /* 0xF0 */ Dropped<6>(),
    /* 0xF1 */ SeekedOver<106>(),
    /* 0xF2 */ Dropped<2>(),
    /* 0xF3 */ Group(196, kOpen, &HandleColumnDefinition),
    /* 0xF4 */ Group(4, kOpen, &HandleFontSize),
    /* 0xF5 */ LengthPrefixed(),
    /* 0xF6 */ Dropped<2>(),
    /* 0xF7 */ Dropped<4>(),
    /* 0xF8 */ Dropped<4>(),
    /* 0xF9 */ Dropped<8>(),
    /* 0xFA */ LengthPrefixed(),
    /* 0xFB */ Group(4, kClosing, &HandleAlignment),
    /* 0xFC */ Dropped<2>(),
    /* 0xFD */ Dropped<2>(),
    /* 0xFE */ LengthPrefixed(),
}};

}  // namespace macwp

// The token loop starts on a 64-byte boundary, where its common path fits
// two cache lines whatever the code before it: placed at the end of one
// line it took three, and plain text ran a tenth slower.
#if defined(__GNUC__) && !defined(__clang__)
#define MACWP_ALIGNED_LOOP __attribute__((optimize("align-loops=64")))
#else
#define MACWP_ALIGNED_LOOP
#endif

KF_EXPORT MACWP_ALIGNED_LOOP uint32_t KF_CALL KfStreamRead(Stream *stream,
                                                            Proc *proc) {
    using namespace macwp;
    AdoptPutBackRegion(proc);
    ReportReadStart(proc);
    // In the main text there is nothing to count: CountRegionBytes is called
    // only while a region is open.
    for (;;) {
        uint16_t value = ReadStreamByte(stream);
        if (value >= 0x20 && value <= 0x7F && value != kCodeHyphen) {
            EmitChar(proc, value);
            if (proc->state.regionCode != 0) CountRegionBytes(proc, stream, 1);
            continue;
        }
        TokenResult count = 1;
        if (const TokenRule *rule = FindTokenRule(value)) {
            count = rule->handler(proc, stream, static_cast<uint8_t>(value));
            if (count < 0) return count == kEndCall ? 0xFFFFu : 0u;
        }
        if (proc->state.regionCode != 0) {
            CountRegionBytes(proc, stream, static_cast<uint32_t>(count));
        }
    }
}
