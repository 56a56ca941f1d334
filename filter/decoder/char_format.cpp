// Character formatting: the underline mode, font and size, the two groups
// that yield characters (0xE1, 0xEB), and the replay of the attributes in
// force (the attribute codes themselves are in attributes.h).
//
// fontId and fontSize already hold their new values when the call that
// reports them is made.  The one exception is the underline mode group,
// which stores the new mode after its calls.
#include <array>

#include "decoder/attributes.h"

namespace macwp {

namespace {

// The replay order of the bits; bit 0x08 is never replayed.
struct ReplayEntry {
    uint8_t bit;
    uint8_t attribute;  // 0 for underline
};
constexpr std::array<ReplayEntry, 7> kReplayOrder{{
    {0x01, 2}, {0x04, 3}, {0x10, 8}, {0x20, 7}, {0x02, 0}, {0x40, 10}, {0x80, 11},
}};

}  // namespace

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
    return 0;
}

// 0xCB: 3 skipped, the font number, 1 skipped.
TokenResult HandleFont(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 3);
    // The value read is used as it stands: at the end of the data that is
    // the end-of-data value, as for every field read without a check.
    proc->state.fontId = ReadStreamByte(stream);
    EmitFontId(proc, proc->state.fontId);
    SkipStream(stream, 1);
    return 0;
}

// 0xF4: 1 skipped, the size in points, 1 skipped.
TokenResult HandleFontSize(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 1);
    uint16_t points = ReadStreamByte(stream);
    proc->state.fontSize = static_cast<uint16_t>(points * 2u);
    EmitFontSize(proc, proc->state.fontSize);
    SkipStream(stream, 1);
    return 0;
}

// 0xE1: the character code, 1 skipped.  A group cut off by the end of the
// data passes the end-of-data value on as it is.
TokenResult HandleCharacter(Proc *proc, Stream *stream, uint8_t /*code*/) {
    uint16_t character = ReadStreamByte(stream);
    if (character != 0) EmitChar(proc, character);
    SkipStream(stream, 1);
    return 0;
}

// 0xEB, scanned to the next 0xEB: at most one special 10 and one special 9,
// in the order their first byte occurs.
TokenResult HandleSpecialScan(Proc *proc, Stream *stream, uint8_t code) {
    bool sentTen = false;
    bool sentNine = false;
    return ScanToClosingCode(proc, stream, code, [&](uint8_t byte) {
        if (byte == 0xE0 || byte == 0xE7 || byte == 0xE8 || byte == 0xE9) {
            if (!sentTen) EmitSpecial(proc, static_cast<uint32_t>(Special::kScanMark10));
            sentTen = true;
        } else if (byte >= 0xE1 && byte <= 0xE6) {
            if (!sentNine) EmitSpecial(proc, static_cast<uint32_t>(Special::kScanMark9));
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
