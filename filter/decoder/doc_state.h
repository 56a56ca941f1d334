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

#include "macwp/macwp.h"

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
    // While a region is open, its kind and placement from the region
    // group (KF_REGION_KIND_...); 0 in main text: KfStreamOpen and every
    // region end set both to 0.
    uint8_t regionKind;
    uint16_t regionPlacement;
    // The margins, twips (KF_RECORD_LEFT_MARGIN): 1440 at open, a 0xC0
    // group's, or the open region group's; the values as read, times 20 in
    // 16 bits.  No routine receives them.
    int16_t leftMargin;
    int16_t rightMargin;
    // The margins set aside at a column start (0x87) and put back at a
    // column end (0x88, 0xAF); 1440 at open.
    int16_t columnLeftMargin;
    int16_t columnRightMargin;
    uint8_t reserved[20];      // free, carries nothing
};

static_assert(sizeof(DocState) == KF_STATE_SIZE);
static_assert(std::is_trivially_copyable_v<DocState>);
static_assert(std::is_standard_layout_v<DocState>);
static_assert(offsetof(DocState, resumePos) == KF_RECORD_RESUME_POS);
static_assert(offsetof(DocState, leftIndent) == KF_RECORD_LEFT_INDENT);
static_assert(offsetof(DocState, rightIndent) == KF_RECORD_RIGHT_INDENT);
static_assert(offsetof(DocState, firstLineIndent) == KF_RECORD_FIRST_LINE_INDENT);
static_assert(offsetof(DocState, spacingKind) == KF_RECORD_SPACING_KIND);
static_assert(offsetof(DocState, lineHeight) == KF_RECORD_LINE_HEIGHT);
static_assert(offsetof(DocState, spacingHalves) == KF_RECORD_SPACING_HALVES);
static_assert(offsetof(DocState, tabCount) == KF_RECORD_TAB_COUNT);
static_assert(offsetof(DocState, tabPos) == KF_RECORD_TAB_POS);
static_assert(offsetof(DocState, tabKind) == KF_RECORD_TAB_KIND);
static_assert(offsetof(DocState, regionLength) == KF_RECORD_REGION_LENGTH);
static_assert(offsetof(DocState, regionUsed) == KF_RECORD_REGION_USED);
static_assert(offsetof(DocState, columnIndex) == KF_RECORD_COLUMN_INDEX);
static_assert(offsetof(DocState, regionCode) == KF_RECORD_REGION_CODE);
static_assert(offsetof(DocState, decimalChar) == KF_RECORD_DECIMAL_CHAR);
static_assert(offsetof(DocState, alignment) == KF_RECORD_ALIGNMENT);
static_assert(offsetof(DocState, underlineMode) == KF_RECORD_UNDERLINE_MODE);
static_assert(offsetof(DocState, alignmentPending) == KF_RECORD_ALIGNMENT_PENDING);
static_assert(offsetof(DocState, fontId) == KF_RECORD_FONT_ID);
static_assert(offsetof(DocState, fontSize) == KF_RECORD_FONT_SIZE);
static_assert(offsetof(DocState, attrFlags) == KF_RECORD_ATTR_FLAGS);
static_assert(offsetof(DocState, columnCount) == KF_RECORD_COLUMN_COUNT);
static_assert(offsetof(DocState, regionKind) == KF_RECORD_REGION_KIND);
static_assert(offsetof(DocState, regionPlacement) == KF_RECORD_REGION_PLACEMENT);
static_assert(offsetof(DocState, leftMargin) == KF_RECORD_LEFT_MARGIN);
static_assert(offsetof(DocState, rightMargin) == KF_RECORD_RIGHT_MARGIN);
static_assert(offsetof(DocState, columnLeftMargin) == KF_RECORD_COLUMN_LEFT_MARGIN);
static_assert(offsetof(DocState, columnRightMargin) == KF_RECORD_COLUMN_RIGHT_MARGIN);

}  // namespace macwp

#endif
