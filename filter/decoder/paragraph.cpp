// Paragraph layout and tab stops: indents, paragraph and one-line
// alignment, line spacing, the decimal character, the tab list, the
// paragraph-end reset and the read-start report.
//
// Every field already holds its new value when the call that reports it is
// made, except alignmentPending, which the one-line groups set after their
// call and ResetParagraph clears before its call.
#include <array>

#include "decoder/decoder.h"

namespace macwp {

namespace {

// A document length in points, as twips taken as a signed 16-bit number and
// widened: 0xFFFF (minus one point) gives -20.
int32_t ReadIndentTwips(Stream *stream) {
    return static_cast<int16_t>(ReadBE16Twips(stream));
}

void ReportIndents(Proc *proc) {
    const DocState &st = proc->state;
    EmitProperty(proc, KF_PROP_INDENTS, static_cast<uint32_t>(st.leftIndent),
                 static_cast<uint32_t>(st.rightIndent),
                 static_cast<uint32_t>(st.firstLineIndent));
}

void ReportAlignment(Proc *proc, uint32_t alignment) {
    EmitProperty(proc, KF_PROP_ALIGNMENT, alignment, 0, 0);
}

void ReportLineSpacing(Proc *proc) {
    const DocState &st = proc->state;
    // An unsigned 32-bit product, halved.
    uint32_t height = (static_cast<uint32_t>(st.spacingHalves) * st.lineHeight) >> 1;
    EmitLineSpacing(proc, st.spacingKind, height);
}

// Clears the three indents and reports it, if any of them is set.
void ClearIndents(Proc *proc) {
    DocState &st = proc->state;
    if (st.leftIndent == 0 && st.rightIndent == 0 && st.firstLineIndent == 0) return;
    st.leftIndent = 0;
    st.rightIndent = 0;
    st.firstLineIndent = 0;
    EmitProperty(proc, KF_PROP_INDENTS, 0, 0, 0);
}

// The record of each of the document's tab kinds.
struct TabKindRecord {
    uint8_t stopKind;
    bool decimal;  // carries decimalChar as its alignChar
    uint8_t leader;
};
constexpr TabKindRecord kPlainTab{1, false, 0x20};
constexpr std::array<TabKindRecord, 8> kTabKinds{{
    /* 0 */ kPlainTab,
    /* 1 */ {3, false, 0x20},
    /* 2 */ {2, false, 0x20},
    /* 3 */ {4, true, 0x20},
    /* 4 */ {1, false, 0x2E},
    /* 5 */ kPlainTab,  // like kind 0: a blank leader, not a dot leader
    /* 6 */ {2, false, 0x2E},
    /* 7 */ {4, true, 0x2E},
}};
// Kinds 8 to 255, those of 0x80 to 0xFE included, are plain stops.

constexpr uint16_t kListEnd = 0xFF;

}  // namespace

// 0xC0: 4 skipped, left and right margins, closing code.
TokenResult HandleMargins(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 4);
    // Kept in the record; no output routine receives them.
    proc->state.leftMargin = static_cast<int16_t>(ReadBE16Twips(stream));
    proc->state.rightMargin = static_cast<int16_t>(ReadBE16Twips(stream));
    ClearIndents(proc);     // alignmentPending is left alone
    return 0;
}

// 0xC1: 1 skipped, spacing in half-lines, 1 skipped.
TokenResult HandleLineSpacing(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 1);
    proc->state.spacingHalves = static_cast<uint8_t>(ReadStreamByte(stream));
    ReportLineSpacing(proc);
    SkipStream(stream, 1);
    return 0;
}

// 0xC2: the value, closing code.  Reported before the closing test.
TokenResult HandleFirstLineIndent(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    int32_t v = ReadIndentTwips(stream);
    st.firstLineIndent = AddWrap(st.firstLineIndent, -v);
    ReportIndents(proc);
    return 0;
}

// 0xC3 and 0xC4: the selector, 5 skipped.
TokenResult HandleOneLineAlignment(Proc *proc, Stream *stream, uint8_t code) {
    uint16_t selector = ReadStreamByte(stream);
    if (code == kCodeCenterLine) {
        if (selector == kCenterSelector) {
            ReportAlignment(proc, static_cast<uint32_t>(AlignCode::kCentre));
            proc->state.alignmentPending = 1;  // after the call
        }
    } else if (selector == kFlushRightSelector) {
        ReportAlignment(proc, static_cast<uint32_t>(AlignCode::kRight));
        proc->state.alignmentPending = 1;
    } else {
        EmitSpecial(proc, static_cast<uint32_t>(Special::kTab));
    }
    SkipStream(stream, 5);
    return 0;
}

// 0xC9: N; a list of 3-byte entries ended by 0xFF, not used; the list of
// stops (kind byte, position in points) ended by 0xFF; 4 bytes not used;
// closing code.  The lists are framed by their terminators; N gives only
// the count.  The end of the data inside a list ends the group through
// the format-error exit, with the stops read so far kept and unreported.
// The token loop makes the closing test and then reports the new list.
TokenResult HandleTabSet(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    uint32_t n = ReadBE32(stream);

    for (;;) {
        uint16_t lead = ReadStreamByte(stream);
        if (lead == kListEnd) break;
        if (lead == kEndOfData) return FormatError(proc);
        SkipStream(stream, 2);
    }

    st.tabCount = 0;
    for (;;) {
        uint16_t kind = ReadStreamByte(stream);
        if (kind == kListEnd) break;
        if (kind == kEndOfData) return FormatError(proc);
        uint16_t position = ReadBE16Twips(stream);
        if (st.tabCount < kMaxTabs) {  // past 40 stops entries are dropped
            st.tabKind[st.tabCount] = static_cast<uint8_t>(kind);
            st.tabPos[st.tabCount] = position;
            ++st.tabCount;
        }
    }

    SkipStream(stream, 4);
    return n;
}

// 0xCC: 2 skipped, the value, closing code.
TokenResult HandleIndent(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    SkipStream(stream, 2);
    int32_t v = ReadIndentTwips(stream);
    st.firstLineIndent = v;
    st.leftIndent = v;
    ReportIndents(proc);
    return 0;
}

// 0xD5: 1 skipped, the line height in points, 1 skipped.
TokenResult HandleLineHeight(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    SkipStream(stream, 1);
    st.lineHeight = static_cast<uint32_t>(ReadStreamByte(stream)) * 20u;
    if (st.lineHeight == 0) {
        st.spacingKind = KF_SPACING_AUTO;
        st.lineHeight = 240;
    } else {
        st.spacingKind = KF_SPACING_EXACT;
    }
    ReportLineSpacing(proc);
    SkipStream(stream, 1);
    return 0;
}

// 0xD8: 1 skipped, the character, closing code.  Reported only through the
// next tab list.
TokenResult HandleDecimalChar(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 1);
    proc->state.decimalChar = static_cast<uint8_t>(ReadStreamByte(stream));
    return 0;
}

// 0xE0: the value, closing code.  The left indent follows the new
// first-line indent, not the old left indent.
TokenResult HandleIndentBoth(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    int32_t v = ReadIndentTwips(stream);
    st.firstLineIndent = AddWrap(st.firstLineIndent, v);
    st.leftIndent = st.firstLineIndent;
    st.rightIndent = AddWrap(st.rightIndent, v);
    ReportIndents(proc);
    return 0;
}

// 0xFB: 1 skipped, the alignment value, closing code.
TokenResult HandleAlignment(Proc *proc, Stream *stream, uint8_t /*code*/) {
    DocState &st = proc->state;
    SkipStream(stream, 1);
    AlignCode alignment;
    switch (ReadStreamByte(stream)) {
        case 1: alignment = AlignCode::kCentre; break;
        case 2: alignment = AlignCode::kRight; break;
        case 3: alignment = AlignCode::kJustify; break;
        default: alignment = AlignCode::kLeft; break;
    }
    st.alignment = static_cast<uint8_t>(alignment);
    ReportAlignment(proc, st.alignment);  // also when nothing changed
    return 0;
}

void ResetParagraph(Proc *proc) {
    ClearIndents(proc);
    if (proc->state.alignmentPending != 0) {
        proc->state.alignmentPending = 0;  // before the call
        ReportAlignment(proc, proc->state.alignment);
    }
}

void ReplayTabStops(Proc *proc) {
    const DocState &st = proc->state;
    EmitProperty(proc, KF_PROP_TABS_BEGIN, 0, 0, 0);
    // A record put back with more than 40 stops reports the 40 it holds.
    int count = st.tabCount < kMaxTabs ? st.tabCount : kMaxTabs;
    for (int i = 0; i < count; ++i) {
        uint8_t kind = st.tabKind[i];
        const TabKindRecord &r = kind < kTabKinds.size() ? kTabKinds[kind] : kPlainTab;
        TabStopRecord record{};
        record.stopKind = r.stopKind;
        record.alignChar = r.decimal ? st.decimalChar : 0;
        record.leaderChar = r.leader;
        record.position = st.tabPos[i];
        EmitTabStop(proc, &record);
    }
    EmitProperty(proc, KF_PROP_TABS_END, 0, 0, 0);
}

void ReportReadStart(Proc *proc) {
    ReportAlignment(proc, proc->state.alignment);
    ReportIndents(proc);
    ReportLineSpacing(proc);
    ReplayTabStops(proc);
    ReplayCharacterFormat(proc);
}

}  // namespace macwp
