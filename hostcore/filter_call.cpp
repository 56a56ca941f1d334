/*
 * Decides when two output calls count as equal and turns a routine number into its name; the
 * functions share no state.
 */
#include "hostcore/filter_call.h"

namespace macwp::hostcore {

bool FilterCall::operator==(const FilterCall &other) const {
    if (routine != other.routine || argCount != other.argCount) return false;
    // Words past argCount are ignored, whatever they hold. argCount must not exceed the four words
    // of args, a limit MakeCall keeps.
    for (uint32_t i = 0; i < argCount; ++i) {
        if (args[i] != other.args[i]) return false;
    }
    return true;
}

// The views point at string literals, so they stay valid for the whole run.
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
        default: return {};
    }
}

}  // namespace macwp::hostcore
