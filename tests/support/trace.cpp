#include "support/trace.h"

#include <cstdio>

#include "macwp/macwp.h"

namespace macwp::test {

const char *RoutineName(uint32_t number) {
    switch (number) {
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

namespace {

bool IsSigned(const Call &call, size_t index) {
    if (call.number == KF_RTN_PROPERTY) return index > 0 && !call.args.empty() && call.args[0] == KF_PROP_INDENTS;
    if (call.number == KF_RTN_REGION_END) return index == 1;
    return false;
}

bool IsHex(const Call &call, size_t index) {
    return (call.number == KF_RTN_REGION_START || call.number == KF_RTN_REGION_END) && index == 0;
}

}  // namespace

std::string FormatCall(const Call &call) {
    std::string out = RoutineName(call.number);
    if (out == "Routine") out += std::to_string(call.number);
    out += '(';
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0) out += ", ";
        char buf[32];
        if (IsHex(call, i)) {
            std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(call.args[i]));
        } else if (IsSigned(call, i)) {
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<int32_t>(call.args[i])));
        } else {
            std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(call.args[i]));
        }
        out += buf;
    }
    out += ')';
    return out;
}

std::string FormatTrace(const std::vector<Call> &calls) {
    std::string out;
    for (const Call &call : calls) {
        out += FormatCall(call);
        out += '\n';
    }
    return out;
}

namespace {
Call Make(uint32_t number, std::vector<uint32_t> args) {
    Call call;
    call.number = number;
    call.args = std::move(args);
    return call;
}
}  // namespace

Call Char(uint32_t code) { return Make(KF_RTN_CHAR, {code}); }
Call Special(uint32_t code) { return Make(KF_RTN_SPECIAL, {code}); }
Call FontSize(uint32_t halfPoints) { return Make(KF_RTN_FONT_SIZE, {halfPoints}); }
Call TabStop(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position) {
    return Make(KF_RTN_TAB_STOP, {kind, alignChar, leader, position});
}
Call Break(uint32_t kind) { return Make(KF_RTN_BREAK, {kind, 0}); }
Call SectionKind() { return Make(KF_RTN_SECTION_KIND, {0, 0, 0}); }
Call FormatError() { return Make(KF_RTN_FORMAT_ERROR, {1}); }
Call FontId(uint32_t font) { return Make(KF_RTN_FONT_ID, {font}); }
Call LineSpacing(uint32_t kind, uint32_t height) {
    return Make(KF_RTN_LINE_SPACING, {kind, height, 0, 0});
}
Call RegionStart(uint32_t position) {
    return Make(KF_RTN_REGION_START, {KF_REGION_TAG, position, 0});
}
Call RegionEnd() { return Make(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu}); }
Call Property(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3) {
    return Make(KF_RTN_PROPERTY, {kind, v1, v2, v3});
}
Call Attribute(uint32_t attribute, bool on) {
    return Property(KF_PROP_ATTRIBUTE, attribute, on ? 1 : 0, 0);
}
Call Alignment(uint32_t code) { return Property(KF_PROP_ALIGNMENT, code, 0, 0); }
Call Indents(int32_t left, int32_t right, int32_t firstLine) {
    return Property(KF_PROP_INDENTS, static_cast<uint32_t>(left), static_cast<uint32_t>(right),
                    static_cast<uint32_t>(firstLine));
}
Call TabsBegin() { return Property(KF_PROP_TABS_BEGIN, 0, 0, 0); }
Call TabsEnd() { return Property(KF_PROP_TABS_END, 0, 0, 0); }

std::vector<Call> EndOfData() { return {RegionEnd(), Break(2)}; }

std::vector<Call> DefaultReadStart() {
    return {Alignment(1), Indents(0, 0, 0), LineSpacing(2, 240), TabsBegin(), TabsEnd(),
            FontId(0), FontSize(24)};
}

std::vector<Call> Chars(const std::string &text) {
    std::vector<Call> calls;
    for (unsigned char c : text) calls.push_back(Char(c));
    return calls;
}

std::vector<Call> Seq(std::initializer_list<std::vector<Call>> parts) {
    std::vector<Call> out;
    for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace macwp::test
