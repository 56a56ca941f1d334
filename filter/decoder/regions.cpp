// Regions (headers, footers and notes stored inline) and columns.
//
// A region group copies the whole state into savedState and opens a region
// whose text the ordinary token loop decodes.  The two groups count their
// preamble differently, and a record copied during EmitRegionStart shows
// it: 0xD1 sets regionUsed to its 19 bytes before the call and counts 0,
// 0xE2 sets it to 0 before the call and counts its 23 + 2A + 4B bytes as
// its token, so that regionUsed holds the preamble once the group is
// counted, before the first text byte.  Every later token's count goes into
// regionUsed; when it equals regionLength the state is copied back.  Every
// region end, the nested one below included, leaves the region kind and
// placement at 0 whatever the state put back holds.
// There is one savedState, so one region can be open at a time: a region
// group met inside a region closes the open one (the main text's state put
// back, EmitRegionEnd, no trailer skipped) and is then read as if it stood
// in the main text.  What is left of the outer region, its trailer
// included, is main text from there on.
#include <cstring>

#include "decoder/decoder.h"

namespace macwp {

namespace {

constexpr uint32_t kHeaderPreamble = 19;  // data-area bytes before the text
constexpr uint32_t kNotePreamble = 23;    // the same, before the two tables
constexpr uint16_t kTrailerBytes = 5;

void OpenRegion(Proc *proc, Stream *stream, uint8_t code) {
    std::memcpy(&proc->savedState, &proc->state, sizeof proc->state);
    proc->state.regionCode = code;
    proc->state.regionLength = ReadBE32(stream);
}

// Puts the main text's state back; no report.  savedState keeps it.  The
// region kind and placement are 0 after every region end, also when
// savedState came from a put-back record that held a region's.
void RestoreMainText(Proc *proc) {
    std::memcpy(&proc->state, &proc->savedState, sizeof proc->state);
    proc->state.regionKind = 0;
    proc->state.regionPlacement = 0;
}

// A region group inside a region: the open region ends here, and the group
// goes on from the main text's state.
void EndOuterRegion(Proc *proc) {
    if (proc->state.regionCode == 0) return;
    RestoreMainText(proc);
    EmitRegionEnd(proc);
}

}  // namespace

// 0xD1: L; flag byte; 14 skipped; left and right margins; L - 19 bytes of
// text; 5-byte trailer.  With L of 19 or less the group is passed over
// whole and opens no region.
TokenResult HandleHeaderFooter(Proc *proc, Stream *stream, uint8_t code) {
    EndOuterRegion(proc);
    OpenRegion(proc, stream, code);
    DocState &st = proc->state;
    if (st.regionLength <= kHeaderPreamble) {
        st.regionCode = 0;
        SeekStream(stream, st.regionLength + kTrailerBytes, 1);
        return 0;
    }
    proc->savedStateValid = 1;
    // The flag byte: bit 0x02 a footer, else a header; the placement from
    // bits 0x01, 0x02 and 0x04.  Kept in the record for the host, which
    // reads them there while the region is open; no routine receives them.
    const uint8_t flags = static_cast<uint8_t>(ReadStreamByte(stream));
    st.regionKind = static_cast<uint8_t>((flags & 0x02) ? KF_REGION_KIND_FOOTER : KF_REGION_KIND_HEADER);
    st.regionPlacement = (flags & 0x03) ? 3 : (flags & 0x04) ? 2 : 1;
    SkipStream(stream, 14);
    st.leftMargin = static_cast<int16_t>(ReadBE16Twips(stream));   // the region's, kept in the record
    st.rightMargin = static_cast<int16_t>(ReadBE16Twips(stream));
    st.leftIndent = 0;
    st.rightIndent = 0;
    st.regionUsed = static_cast<int32_t>(kHeaderPreamble);
    EmitRegionStart(proc, TellStream(stream));
    return 0;
}

// 0xE2: L; 1 skipped; a 16-bit number; 8 skipped; left and right margins;
// 4 skipped; A and 2A bytes; B and 4B bytes; the note's text; trailer.
TokenResult HandleNote(Proc *proc, Stream *stream, uint8_t code) {
    EndOuterRegion(proc);
    OpenRegion(proc, stream, code);
    proc->savedStateValid = 1;
    DocState &st = proc->state;
    SkipStream(stream, 1);
    st.regionKind = KF_REGION_KIND_NOTE;
    st.regionPlacement = ReadBE16(stream);  // kept for the host, as for 0xD1
    SkipStream(stream, 8);
    st.leftIndent = 0;
    st.leftMargin = static_cast<int16_t>(ReadBE16Twips(stream));   // the region's, kept in the record
    st.rightIndent = 0;
    st.rightMargin = static_cast<int16_t>(ReadBE16Twips(stream));
    SkipStream(stream, 4);

    st.regionUsed = 0;

    // 2A and 4B are 16-bit amounts.  Whatever A and B hold, the amounts
    // skipped are the amounts counted, so the count stays exact and the
    // region ends by its length as for any other note (or at the end of the
    // data, when the data ends inside the group).
    uint16_t twoA = static_cast<uint16_t>(ReadBE16(stream) * 2u);
    if (twoA != 0) SkipStream(stream, twoA);
    uint16_t fourB = static_cast<uint16_t>(ReadBE16(stream) * 4u);
    SkipStream(stream, fourB);

    // regionUsed is still 0 during the call; the preamble is the group's
    // count, which the loop adds (and which ends a note that holds nothing
    // else at once).
    EmitRegionStart(proc, TellStream(stream));
    return static_cast<TokenResult>(kNotePreamble + twoA + fourB);
}

// 0xF3: 97 skipped, the column count in the low 7 bits, 97 skipped.
TokenResult HandleColumnDefinition(Proc *proc, Stream *stream, uint8_t /*code*/) {
    SkipStream(stream, 97);
    proc->state.columnCount = static_cast<uint8_t>(ReadStreamByte(stream) & 0x7F);
    SkipStream(stream, 97);
    return 0;
}

// 0x87: columns on, at the next column; the margins set aside.
TokenResult HandleColumnStart(Proc *proc, Stream * /*stream*/, uint8_t /*code*/) {
    DocState &st = proc->state;
    st.columnLeftMargin = st.leftMargin;
    st.columnRightMargin = st.rightMargin;
    AdvanceColumn(proc);
    return 0;
}

// 0x88 and 0xAF: columns off, both indents cleared, unreported, and the
// margins set aside at the column start put back.
TokenResult HandleColumnEnd(Proc *proc, Stream * /*stream*/, uint8_t /*code*/) {
    DocState &st = proc->state;
    st.columnIndex = 0;
    st.leftIndent = 0;
    st.rightIndent = 0;
    st.leftMargin = st.columnLeftMargin;
    st.rightMargin = st.columnRightMargin;
    return 0;
}

// The next column is never 0: 1 after 0, then up to the column count and
// back to 1.  The column table's margins reach no output routine, so the
// advance reads nothing from the file (which would seek back and forth at
// every column): the record's margins never take a column's own.
void AdvanceColumn(Proc *proc) {
    DocState &st = proc->state;
    unsigned next = st.columnIndex + 1u;
    if (st.columnIndex == 0 || next > st.columnCount) next = 1;
    st.columnIndex = static_cast<uint8_t>(next);
    st.leftIndent = 0;
}

void CloseRegion(Proc *proc, Stream *stream) {
    RestoreMainText(proc);
    SkipStream(stream, kTrailerBytes);
    EmitRegionEnd(proc);
}

// A record put back with a region open goes back, at the region's end, to
// the main text that savedState holds, as KfGetData, KfSetData and
// KfStreamOpen leave savedState alone: on an instance used again, that may
// be the main text at the last region group of an earlier document.  An
// instance that has never opened a region holds no main text there: it
// takes such a record as its own main text instead of the zeros of a new
// instance, with its region cleared (regionCode here; the region end
// clears the kind and placement) and the margins of open in place of the
// region's.
void AdoptPutBackRegion(Proc *proc) {
    if (proc->state.regionCode == 0 || proc->savedStateValid != 0) return;
    std::memcpy(&proc->savedState, &proc->state, sizeof proc->state);
    proc->savedState.regionCode = 0;
    proc->savedState.leftMargin = KF_DEFAULT_MARGIN;
    proc->savedState.rightMargin = KF_DEFAULT_MARGIN;
    proc->savedStateValid = 1;
}

}  // namespace macwp
