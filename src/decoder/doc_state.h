// DocState: everything the decoder needs to go on from one read call to the
// next, in the 200-byte record that hosts copy out and put back.
//
// How decoding resumes: the token loop keeps no counters of its own.  A
// read call stops only at a paragraph break in the main text, right after
// the break byte, so the record (formatting in force, region fields with
// regionCode 0) and the stream position that KfStreamTell writes into
// resumePos are all that a later call needs.  The record holds no address,
// so it is byte-identical on every build.
#ifndef MACWP_DECODER_DOC_STATE_H
#define MACWP_DECODER_DOC_STATE_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace macwp {

constexpr int kMaxTabs = 40;

struct DocState {
    uint32_t resumePos;        // stream position recorded by KfStreamTell
    int32_t leftIndent;        // twips, current paragraph
    int32_t rightIndent;       // twips, current paragraph
    int32_t firstLineIndent;   // twips, current paragraph
    uint8_t spacingKind;       // 2: no explicit line height, 3: explicit
    uint32_t lineHeight;       // twips, base line height
    uint8_t spacingHalves;     // line spacing in half-lines
    uint16_t tabCount;         // stops in use, 0 to 40 from documents
    uint16_t tabPos[kMaxTabs]; // twips, in list order
    uint8_t tabKind[kMaxTabs]; // the document's kind byte of each stop
    uint32_t regionLength;     // bytes in the open region's data area
    int32_t regionUsed;        // bytes of that area consumed so far
    uint8_t columnIndex;       // 0 while columns are off
    uint8_t regionCode;        // 0 in main text, else 0xD1 or 0xE2
    uint8_t decimalChar;       // decimal-alignment character of tab stops
    uint8_t alignment;         // paragraph alignment, 1 to 4
    uint8_t underlineMode;     // attribute number of underline, 0 to 3
    uint8_t alignmentPending;  // 1 while a one-line alignment must be undone
    uint16_t fontId;           // current font number
    uint16_t fontSize;         // current size, half-points
    uint8_t attrFlags;         // one bit per character attribute that is on
    // The decoder's own value in the free bytes: the column count of the
    // last column definition, which the column advance cycles by.
    uint8_t columnCount;
    uint8_t reserved[32];      // free, carries nothing
};

static_assert(sizeof(DocState) == 200);
static_assert(std::is_trivially_copyable_v<DocState>);
static_assert(std::is_standard_layout_v<DocState>);
static_assert(offsetof(DocState, resumePos) == 0);
static_assert(offsetof(DocState, leftIndent) == 4);
static_assert(offsetof(DocState, rightIndent) == 8);
static_assert(offsetof(DocState, firstLineIndent) == 12);
static_assert(offsetof(DocState, spacingKind) == 16);
static_assert(offsetof(DocState, lineHeight) == 20);
static_assert(offsetof(DocState, spacingHalves) == 24);
static_assert(offsetof(DocState, tabCount) == 26);
static_assert(offsetof(DocState, tabPos) == 28);
static_assert(offsetof(DocState, tabKind) == 108);
static_assert(offsetof(DocState, regionLength) == 148);
static_assert(offsetof(DocState, regionUsed) == 152);
static_assert(offsetof(DocState, columnIndex) == 156);
static_assert(offsetof(DocState, regionCode) == 157);
static_assert(offsetof(DocState, decimalChar) == 158);
static_assert(offsetof(DocState, alignment) == 159);
static_assert(offsetof(DocState, underlineMode) == 160);
static_assert(offsetof(DocState, alignmentPending) == 161);
static_assert(offsetof(DocState, fontId) == 162);
static_assert(offsetof(DocState, fontSize) == 164);
static_assert(offsetof(DocState, attrFlags) == 166);
static_assert(offsetof(DocState, columnCount) == 167);

}  // namespace macwp

#endif
