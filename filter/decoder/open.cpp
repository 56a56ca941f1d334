// KfStreamOpen: the file description, the state defaults, and the MacBinary
// header test.
#include <cstring>

#include "decoder/decoder.h"
#include "decoder/file_types.h"
#include "interface/export.h"

namespace macwp {

namespace {

constexpr uint32_t kMacBinaryHeader = 128;
constexpr uint32_t kMacBinaryZeroByte = 74;
constexpr uint8_t kAttributeKeptAtOpen = 0x08;  // the 0x92/0x93 attribute

// The defaults of a new document.  resumePos, the tab arrays and bit 0x08
// of attrFlags are kept from whatever the instance last held, and so is
// savedState, with whether it holds a main text: a record put back after
// this open with a region open goes back at the region's end to the main
// text an earlier document left there.
void SetDefaults(DocState &st) {
    st.leftIndent = 0;
    st.rightIndent = 0;
    st.firstLineIndent = 0;
    st.spacingKind = KF_SPACING_AUTO;
    st.lineHeight = 240;
    st.spacingHalves = 2;
    st.tabCount = 0;
    st.regionLength = 0;
    st.regionUsed = 0;
    st.columnIndex = 0;
    st.regionCode = 0;
    st.decimalChar = 0x2E;
    st.alignment = static_cast<uint8_t>(AlignCode::kLeft);
    st.underlineMode = 0;
    st.alignmentPending = 0;
    st.fontId = 0;
    st.fontSize = 24;
    st.attrFlags = static_cast<uint8_t>(st.attrFlags & kAttributeKeptAtOpen);
    st.columnCount = 0;
    st.regionKind = 0;
    st.regionPlacement = 0;
    st.leftMargin = KF_DEFAULT_MARGIN;
    st.rightMargin = KF_DEFAULT_MARGIN;
    st.columnLeftMargin = KF_DEFAULT_MARGIN;
    st.columnRightMargin = KF_DEFAULT_MARGIN;
}

}  // namespace

}  // namespace macwp

KF_EXPORT uint32_t KF_CALL KfStreamOpen(Stream *stream, uint32_t /*unused1*/,
                                        uint32_t /*unused2*/,
                                        FileDescription *desc, Proc *proc) {
    using namespace macwp;
    const FileType &type = kFileTypes[0];
    desc->descType = KF_DESC_TYPE;
    desc->descFlags = KF_DESC_FLAGS;
    std::memcpy(desc->formatName, type.formatName, std::strlen(type.formatName) + 1);

    SetDefaults(proc->state);

    // A MacBinary header has the bytes 0 and 74 both zero; a byte that
    // cannot be read counts as not zero.
    bool header = false;
    if (ReadStreamByte(stream) == 0) {
        SeekStream(stream, kMacBinaryZeroByte, 0);
        header = ReadStreamByte(stream) == 0;
    }
    SeekStream(stream, header ? kMacBinaryHeader : 0, 0);
    return 0;
}
