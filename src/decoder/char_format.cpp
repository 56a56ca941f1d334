// Character formatting: the eight on/off attributes, the underline mode,
// font and size, and the two groups that yield characters (0xE1, 0xEB).
//
// The attribute bit, fontId and fontSize already hold their new values when
// the call that reports them is made.  The one exception is the underline
// mode group, which stores the new mode after its calls.
#include <array>

#include "decoder/decoder.h"

namespace macwp {

namespace {

constexpr uint8_t kUnderlineBit = 0x02;

// The attribute number reported for underline in each underline mode; 0
// means that mode reports nothing.  Modes above 3 come only from a record
// a host put back, and are silent.
constexpr std::array<uint8_t, 4> kUnderlineAttribute{13, 5, 4, 5};

uint8_t UnderlineAttribute(uint8_t mode) {
    return mode < kUnderlineAttribute.size() ? kUnderlineAttribute[mode] : 0;
}

struct AttributeCode {
    uint8_t code;
    uint8_t bit;
    bool on;
    uint8_t attribute;  // 0 for underline: it depends on the mode
};

// Note the pairs that are not neighbours: 0x9D turns bold on and 0x9C off,
// 0xBD/0xB8 and 0xBC/0xB9 go together.
constexpr std::array<AttributeCode, 16> kAttributeCodes{{
    {0x92, 0x08, true, 12},  {0x93, 0x08, false, 12},
    {0x94, 0x02, true, 0},   {0x95, 0x02, false, 0},
    {0x9C, 0x01, false, 2},  {0x9D, 0x01, true, 2},
    {0xB2, 0x04, true, 3},   {0xB3, 0x04, false, 3},
    {0xB4, 0x10, true, 8},   {0xB5, 0x10, false, 8},
    {0xB6, 0x20, true, 7},   {0xB7, 0x20, false, 7},
    {0xB8, 0x40, false, 10}, {0xB9, 0x80, false, 11},
    {0xBC, 0x80, true, 11},  {0xBD, 0x40, true, 10},
}};

// The entry of each code, by code: one load instead of a search.
constexpr std::array<uint8_t, 256> kAttributeEntry = [] {
    std::array<uint8_t, 256> index{};  // codes without an entry: the first
    for (size_t i = 0; i < kAttributeCodes.size(); ++i) {
        index[kAttributeCodes[i].code] = static_cast<uint8_t>(i);
    }
    return index;
}();

const AttributeCode &FindAttributeCode(uint8_t code) {
    // The token table sends only the sixteen codes above.
    return kAttributeCodes[kAttributeEntry[code]];
}

// The replay order of the bits; bit 0x08 is never replayed.
struct ReplayEntry {
    uint8_t bit;
    uint8_t attribute;  // 0 for underline
};
constexpr std::array<ReplayEntry, 7> kReplayOrder{{
    {0x01, 2}, {0x04, 3}, {0x10, 8}, {0x20, 7}, {0x02, 0}, {0x40, 10}, {0x80, 11},
}};

void ReportAttribute(Proc *proc, uint8_t attribute, bool on) {
    EmitProperty(proc, KF_PROP_ATTRIBUTE, attribute, on ? 1 : 0, 0);
}

}  // namespace

TokenResult HandleAttribute(Proc *proc, Stream * /*stream*/, uint8_t code) {
    DocState &st = proc->state;
    const AttributeCode &entry = FindAttributeCode(code);
    bool isOn = (st.attrFlags & entry.bit) != 0;
    if (isOn == entry.on) return 1;  // no real change, no report

    if (entry.on) {
        st.attrFlags = static_cast<uint8_t>(st.attrFlags | entry.bit);
    } else {
        st.attrFlags = static_cast<uint8_t>(st.attrFlags & ~entry.bit);
    }
    uint8_t attribute = entry.attribute;
    if (entry.bit == kUnderlineBit) attribute = UnderlineAttribute(st.underlineMode);
    if (attribute != 0) ReportAttribute(proc, attribute, entry.on);
    return 1;
}

// 0xDA: 1 skipped, mode in the low two bits, 1 skipped.
TokenResult HandleUnderlineMode(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    SkipStream(stream, 1);
    uint8_t mode = static_cast<uint8_t>(ReadStreamByte(stream) & 3);
    if ((st.attrFlags & kUnderlineBit) != 0 && mode != st.underlineMode) {
        // Mode values are compared, not attribute numbers: 1 to 3 reports
        // attribute 5 off and on again.
        uint8_t before = UnderlineAttribute(st.underlineMode);
        if (before != 0) ReportAttribute(proc, before, false);
        ReportAttribute(proc, UnderlineAttribute(mode), true);
    }
    st.underlineMode = mode;  // stored after the calls
    SkipStream(stream, 1);
    return 4;
}

// 0xCB: 3 skipped, the font number, 1 skipped.
TokenResult HandleFont(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 3);
    // The value read is used as it stands: at the end of the data that is
    // the end-of-data value, as for every field read without a check.
    proc->state.fontId = ReadStreamByte(stream);
    EmitFontId(proc, proc->state.fontId);
    SkipStream(stream, 1);
    return 6;
}

// 0xF4: 1 skipped, the size in points, 1 skipped.
TokenResult HandleFontSize(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 1);
    uint16_t points = ReadStreamByte(stream);
    proc->state.fontSize = static_cast<uint16_t>(points * 2u);
    EmitFontSize(proc, proc->state.fontSize);
    SkipStream(stream, 1);
    return 4;
}

// 0xE1: the character code, 1 skipped.  A group cut off by the end of the
// data passes the end-of-data value on as it is.
TokenResult HandleCharacter(Proc *proc, Stream *stream, uint8_t /*code*/) {
    uint16_t character = ReadStreamByte(stream);
    if (character != 0) EmitChar(proc, character);
    SkipStream(stream, 1);
    return 3;
}

// 0xEB, scanned to the next 0xEB: at most one special 10 and one special 9,
// in the order their first byte occurs.
TokenResult HandleSpecialScan(Proc *proc, Stream *stream, uint8_t code) {
    bool sentTen = false;
    bool sentNine = false;
    return ScanToClosingCode(proc, stream, code, [&](uint8_t byte) {
        if (byte == 0xE0 || byte == 0xE7 || byte == 0xE8 || byte == 0xE9) {
            if (!sentTen) EmitSpecial(proc, 10);
            sentTen = true;
        } else if (byte >= 0xE1 && byte <= 0xE6) {
            if (!sentNine) EmitSpecial(proc, 9);
            sentNine = true;
        }
    });
}

void ReplayCharacterFormat(Proc *proc) {
    const DocState &st = proc->state;
    for (const ReplayEntry &entry : kReplayOrder) {
        if ((st.attrFlags & entry.bit) == 0) continue;
        uint8_t attribute = entry.attribute;
        if (entry.bit == kUnderlineBit) attribute = UnderlineAttribute(st.underlineMode);
        if (attribute != 0) ReportAttribute(proc, attribute, true);
    }
    EmitFontId(proc, st.fontId);
    EmitFontSize(proc, st.fontSize);
}

}  // namespace macwp
