// The trace text form.
#include "hostcore/call_text.h"

#include <charconv>
#include <ostream>

namespace macwp::hostcore {
namespace {

// The indents of EmitProperty(13, ...) and the -1 of EmitRegionEnd are
// signed words.
bool IsSigned(const FilterCall &call, uint32_t index) {
    // Index 0 is the property kind itself and stays unsigned, so in EmitProperty(13, -20, 0, -20)
    // the sign applies from the second word on. The argCount test comes before args[0] is read,
    // for a call without arguments.
    if (call.routine == KF_RTN_PROPERTY) return index > 0 && call.argCount > 0 && call.args[0] == KF_PROP_INDENTS;
    if (call.routine == KF_RTN_REGION_END) return index == 1;
    return false;
}

// The region tag reads as what it is.
bool IsHex(const FilterCall &call, uint32_t index) {
    return (call.routine == KF_RTN_REGION_START || call.routine == KF_RTN_REGION_END) && index == 0;
}

void AppendNumber(std::string &out, uint32_t value, bool isSigned) {
    char buffer[16];
    // The cast keeps the 32 bits and changes how they read: 0xFFFFFFFF prints as -1 when signed,
    // as 4294967295 when not. The longest result, -2147483648, takes 11 characters, so the
    // conversion cannot run out of buffer and r.ec needs no check.
    std::to_chars_result r = isSigned ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int32_t>(value))
                                      : std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void AppendHex(std::string &out, uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buffer[10] = {'0', 'x'};
    // The top four bits come first: the shift runs 28, 24 down to 0, so 0xA00A0000 starts with A.
    // Leading zeros stay, which keeps the width at ten characters.
    for (int i = 0; i < 8; ++i) buffer[2 + i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
    out.append(buffer, sizeof buffer);
}

}  // namespace

// Adds to whatever out already holds, which lets FormatTrace build a whole trace in one string.
void AppendCall(std::string &out, const FilterCall &call) {
    std::string_view name = RoutineName(call.routine);
    if (name.empty()) {
        // A number the filter never calls: "Routine7(...)".
        out += "Routine";
        AppendNumber(out, call.routine, false);
    } else {
        out += name;
    }
    out += '(';
    for (uint32_t i = 0; i < call.argCount; ++i) {
        if (i > 0) out += ", ";
        if (IsHex(call, i)) {
            AppendHex(out, call.args[i]);
        } else {
            AppendNumber(out, call.args[i], IsSigned(call, i));
        }
    }
    out += ')';
}

std::string FormatCall(const FilterCall &call) {
    std::string out;
    AppendCall(out, call);
    return out;
}

std::string FormatTrace(std::span<const FilterCall> calls) {
    std::string out;
    for (const FilterCall &call : calls) {
        AppendCall(out, call);
        out += '\n';
    }
    return out;
}

std::ostream &operator<<(std::ostream &out, const FilterCall &call) { return out << FormatCall(call); }

}  // namespace macwp::hostcore
