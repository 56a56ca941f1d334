// Builders and names of the document-event model.
#include "events.h"

#include <initializer_list>

namespace macwp::host {

// Builds Event values from a routine number and argument words, and gives routines and region
// kinds their printable names. The other builders all go through MakeEvent, fixing the number and
// order of the words for their routine. MakeEvent leaves the host's own fields at their defaults,
// so builders that need paragraphEnd or region set it afterwards. Argument words that are not
// given stay 0.
Event MakeEvent(uint32_t routine, std::initializer_list<uint32_t> args) {
    Event e;
    e.routine = routine;
    for (uint32_t a : args) {
        // Words beyond the fourth are dropped, since args has no room for them; argCount therefore
        // stays at 4 or less.
        if (e.argCount == e.args.size()) break;
        e.args[e.argCount++] = a;
    }
    return e;
}

Event CharEvent(uint32_t code) { return MakeEvent(KF_RTN_CHAR, {code}); }
Event SpecialEvent(uint32_t code) { return MakeEvent(KF_RTN_SPECIAL, {code}); }
Event BreakEvent(uint32_t kind, bool paragraphEnd) {
    // The 0 stands for the second word of the call, so argCount is 2, as in the events of
    // Decoder::OnBreak.
    Event e = MakeEvent(KF_RTN_BREAK, {kind, 0});
    e.paragraphEnd = paragraphEnd;
    return e;
}
Event PropertyEvent(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3) {
    return MakeEvent(KF_RTN_PROPERTY, {kind, v1, v2, v3});
}
Event TabStopEvent(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position) {
    return MakeEvent(KF_RTN_TAB_STOP, {kind, alignChar, leader, position});
}
Event RegionStartEvent(uint32_t position, RegionKind kind) {
    Event e = MakeEvent(KF_RTN_REGION_START, {KF_REGION_TAG, position, 0});
    e.region = kind;
    return e;
}
// 0xFFFFFFFF is -1 as an unsigned 32-bit word.
Event RegionEndEvent() { return MakeEvent(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu}); }

std::string_view RoutineName(uint32_t routine) {
    switch (routine) {
        case KF_RTN_CHAR: return "EmitChar";
        case KF_RTN_SPECIAL: return "EmitSpecial";
        case KF_RTN_FONT_SIZE: return "EmitFontSize";
        case KF_RTN_TAB_STOP: return "EmitTabStop";
        case KF_RTN_BREAK: return "EmitBreak";
        case KF_RTN_SECTION_KIND: return "EmitSectionKind";
        case KF_RTN_FORMAT_ERROR: return "EmitFormatError";
        case KF_RTN_FONT_ID: return "EmitFontId";
        case KF_RTN_LINE_SPACING: return "EmitLineSpacing";
        case KF_RTN_REGION_START: return "EmitRegionStart";
        case KF_RTN_REGION_END: return "EmitRegionEnd";
        case KF_RTN_PROPERTY: return "EmitProperty";
        default: return "Routine";
    }
}

std::string_view RegionKindName(RegionKind kind) {
    switch (kind) {
        case RegionKind::kHeader: return "header";
        case RegionKind::kFooter: return "footer";
        case RegionKind::kNote: return "note";
        case RegionKind::kUnknown: break;
    }
    // Reached by kUnknown and by a value outside the enumeration.
    return "";
}

}  // namespace macwp::host
