#include "fuzz_host.h"

namespace macwp::fuzz {

using test::RecordU16;
using test::RecordU32;
using test::RecordU8;

namespace {

bool IsAttributeNumber(uint32_t n) {
    switch (n) {
        case 2: case 3: case 4: case 5: case 7: case 8: case 10: case 11: case 12: case 13:
            return true;
        default:
            return false;
    }
}

bool IsSpecialCode(uint32_t n) {
    switch (n) {
        case 1: case 3: case 4: case 6: case 7: case 8: case 9: case 10:
            return true;
        default:
            return false;
    }
}

bool IsProperty(const FilterCall &call, uint32_t kind) {
    return call.routine == KF_RTN_PROPERTY && call.argCount == 4 && call.args[0] == kind;
}

}  // namespace

void CheckCall(const FilterCall &call, Origin origin) {
    const bool doc = origin == Origin::kDocument;
    const auto &a = call.args;
    switch (call.routine) {
        case KF_RTN_CHAR:
            FUZZ_CHECK((a[0] >= 1 && a[0] <= 0xFF) || a[0] == 0xFFFF,
                       "EmitChar passes 0x01 to 0xFF, or 0xFFFF");
            break;
        case KF_RTN_SPECIAL:
            FUZZ_CHECK(IsSpecialCode(a[0]), "EmitSpecial passes one of its eight codes");
            break;
        case KF_RTN_FONT_SIZE:
            FUZZ_CHECK(a[0] <= 0xFFFF, "EmitFontSize passes a 16-bit size");
            break;
        case KF_RTN_TAB_STOP:
            FUZZ_CHECK(a[0] >= 1 && a[0] <= 4, "a tab stop's kind is 1 to 4");
            FUZZ_CHECK(a[2] == 0x20 || a[2] == 0x2E, "a tab stop's leader is blank or dots");
            FUZZ_CHECK(a[0] == 4 || a[1] == 0, "only decimal stops carry an alignment character");
            FUZZ_CHECK(a[1] <= 0xFF && a[3] <= 0xFFFF, "tab stop fields in range");
            break;
        case KF_RTN_BREAK:
            FUZZ_CHECK((a[0] == 1 || a[0] == 2) && a[1] == 0, "EmitBreak(1 or 2, 0)");
            break;
        case KF_RTN_SECTION_KIND:
            FUZZ_CHECK(a[0] == 0 && a[1] == 0 && a[2] == 0, "EmitSectionKind(0, 0, 0)");
            break;
        case KF_RTN_FORMAT_ERROR:
            FUZZ_CHECK(a[0] == 1, "EmitFormatError(1)");
            break;
        case KF_RTN_FONT_ID:
            FUZZ_CHECK(a[0] <= 0xFFFF, "EmitFontId passes a 16-bit number, high half 0");
            break;
        case KF_RTN_LINE_SPACING:
            FUZZ_CHECK(doc ? (a[0] == 2 || a[0] == 3) : a[0] <= 0xFF,
                       "EmitLineSpacing kind is 2 or 3 from documents");
            FUZZ_CHECK(a[2] == 0 && a[3] == 0, "EmitLineSpacing ends with 0, 0");
            break;
        case KF_RTN_REGION_START:
            FUZZ_CHECK(a[0] == KF_REGION_TAG && a[2] == 0, "EmitRegionStart(tag, position, 0)");
            break;
        case KF_RTN_REGION_END:
            FUZZ_CHECK(a[0] == KF_REGION_TAG && a[1] == 0xFFFFFFFFu, "EmitRegionEnd(tag, -1)");
            break;
        case KF_RTN_PROPERTY:
            switch (a[0]) {
                case KF_PROP_ATTRIBUTE:
                    FUZZ_CHECK(IsAttributeNumber(a[1]) && a[2] <= 1 && a[3] == 0,
                               "EmitProperty(8, attribute, 0 or 1, 0)");
                    break;
                case KF_PROP_ALIGNMENT:
                    FUZZ_CHECK(doc ? (a[1] >= 1 && a[1] <= 4) : a[1] <= 0xFF,
                               "alignment is 1 to 4 from documents");
                    FUZZ_CHECK(a[2] == 0 && a[3] == 0, "EmitProperty(12, code, 0, 0)");
                    break;
                case KF_PROP_INDENTS:
                    break;
                case KF_PROP_TABS_BEGIN:
                case KF_PROP_TABS_END:
                    FUZZ_CHECK(a[1] == 0 && a[2] == 0 && a[3] == 0, "tab list bracket is (k, 0, 0, 0)");
                    break;
                default:
                    Fail("EmitProperty with a kind the filter never passes", __FILE__, __LINE__);
            }
            break;
        default:
            Fail("a routine number the filter never calls", __FILE__, __LINE__);
    }
}

size_t CheckReadStart(const std::vector<FilterCall> &calls, size_t from) {
    size_t i = from;
    auto at = [&](size_t k) -> const FilterCall * { return k < calls.size() ? &calls[k] : nullptr; };
    const FilterCall *c = at(i++);
    FUZZ_CHECK(c != nullptr && IsProperty(*c, KF_PROP_ALIGNMENT), "a read starts with the alignment");
    c = at(i++);
    FUZZ_CHECK(c != nullptr && IsProperty(*c, KF_PROP_INDENTS), "then the indents");
    c = at(i++);
    FUZZ_CHECK(c != nullptr && c->routine == KF_RTN_LINE_SPACING, "then the line spacing");
    c = at(i++);
    FUZZ_CHECK(c != nullptr && IsProperty(*c, KF_PROP_TABS_BEGIN), "then the tab list");
    size_t stops = 0;
    while ((c = at(i)) != nullptr && c->routine == KF_RTN_TAB_STOP) {
        ++stops;
        ++i;
    }
    FUZZ_CHECK(stops <= 40, "a tab list reports at most 40 stops");
    c = at(i++);
    FUZZ_CHECK(c != nullptr && IsProperty(*c, KF_PROP_TABS_END), "the tab list is closed");
    size_t attributes = 0;
    while ((c = at(i)) != nullptr && IsProperty(*c, KF_PROP_ATTRIBUTE)) {
        FUZZ_CHECK(c->args[2] == 1 && c->args[1] != 12, "the replay reports attributes that are on, not 12");
        ++attributes;
        ++i;
    }
    FUZZ_CHECK(attributes <= 7, "at most seven attributes are replayed");
    c = at(i++);
    FUZZ_CHECK(c != nullptr && c->routine == KF_RTN_FONT_ID, "then the font");
    c = at(i++);
    FUZZ_CHECK(c != nullptr && c->routine == KF_RTN_FONT_SIZE, "then the size");
    FUZZ_CHECK(i - from <= kReadStartCalls, "the read-start report is bounded");
    return i - from;
}

void CheckWork(const Work &work, size_t size, uint64_t extraEndReads) {
    const uint64_t s = size;
    FUZZ_CHECK(work.reads <= s + 2 + extraEndReads, "read calls reach the end within S + 2");
    FUZZ_CHECK(work.calls <= kCallsPerRead * work.reads + kCallsPerByte * s,
               "output calls grow at most linearly with the input");
    FUZZ_CHECK(work.fileBytes <= s + kFileBytesPerInstance * work.instances,
               "bytes read from the file grow at most linearly with the input");
}

uint32_t StreamPosition(Session &session) {
    session.Tell();
    return RecordU32(session.GetData(), KF_RECORD_RESUME_POS);
}

uint64_t FileBytesRead(const test::MemoryFile &file) { return file.bytesStored; }

void QuietFile(Session &session) { session.file.logCalls = false; }

void ApplyFaults(Session &session, const FileFaults &faults) {
    session.file.maxChunk = faults.chunk;
    session.file.failTell = faults.failTell;
    session.file.tellLie = faults.tellLie;
    session.file.failReadNumber = faults.failRead;
}

void CheckDocumentRecord(const StateRecord &record) {
    FUZZ_CHECK(RecordU16(record, KF_RECORD_TAB_COUNT) <= 40, "tabCount never exceeds 40");
    uint8_t kind = RecordU8(record, KF_RECORD_SPACING_KIND);
    FUZZ_CHECK(kind == 2 || kind == 3, "spacingKind is 2 or 3");
    uint8_t alignment = RecordU8(record, KF_RECORD_ALIGNMENT);
    FUZZ_CHECK(alignment >= 1 && alignment <= 4, "alignment is 1 to 4");
    FUZZ_CHECK(RecordU8(record, KF_RECORD_UNDERLINE_MODE) <= 3, "documents set underline modes 0 to 3");
    FUZZ_CHECK(RecordU8(record, KF_RECORD_ALIGNMENT_PENDING) <= 1, "alignmentPending is a flag");
    uint8_t region = RecordU8(record, KF_RECORD_REGION_CODE);
    FUZZ_CHECK(region == 0 || region == 0xD1 || region == 0xE2, "regionCode is 0, 0xD1 or 0xE2");
}

}  // namespace macwp::fuzz
