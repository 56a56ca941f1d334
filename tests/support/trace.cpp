/*
 * Builds the calls a test expects, to be held against recorded ones. The helpers for one call put
 * their values in the routine's argument order and fill the other arguments with fixed words;
 * attributes, alignment, indents and tab marks all go through Property, with 0 for the values they
 * do not use. The list helpers string such calls together, and Seq joins the lists into one trace.
 */
#include "support/trace.h"

#include "macwp/macwp.h"

namespace macwp::test {

using hostcore::MakeCall;

FilterCall Char(uint32_t code) { return MakeCall(KF_RTN_CHAR, {code}); }
FilterCall Special(uint32_t code) { return MakeCall(KF_RTN_SPECIAL, {code}); }
FilterCall FontSize(uint32_t halfPoints) { return MakeCall(KF_RTN_FONT_SIZE, {halfPoints}); }
FilterCall TabStop(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position) {
    return MakeCall(KF_RTN_TAB_STOP, {kind, alignChar, leader, position});
}
FilterCall Break(uint32_t kind) { return MakeCall(KF_RTN_BREAK, {kind, 0}); }
FilterCall SectionKind() { return MakeCall(KF_RTN_SECTION_KIND, {0, 0, 0}); }
FilterCall FormatError() { return MakeCall(KF_RTN_FORMAT_ERROR, {1}); }
FilterCall FontId(uint32_t font) { return MakeCall(KF_RTN_FONT_ID, {font}); }
FilterCall LineSpacing(uint32_t kind, uint32_t height) {
    return MakeCall(KF_RTN_LINE_SPACING, {kind, height, 0, 0});
}
FilterCall RegionStart(uint32_t position) {
    return MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, position, 0});
}
// The second argument is all ones, where RegionStart carries a position.
FilterCall RegionEnd() { return MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu}); }
FilterCall Property(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3) {
    return MakeCall(KF_RTN_PROPERTY, {kind, v1, v2, v3});
}
FilterCall Attribute(uint32_t attribute, bool on) {
    return Property(KF_PROP_ATTRIBUTE, attribute, on ? 1 : 0, 0);
}
FilterCall Alignment(uint32_t code) { return Property(KF_PROP_ALIGNMENT, code, 0, 0); }
// Negative indents travel as their 32-bit two's complement: -18 becomes 0xFFFFFFEE.
FilterCall Indents(int32_t left, int32_t right, int32_t firstLine) {
    return Property(KF_PROP_INDENTS, static_cast<uint32_t>(left), static_cast<uint32_t>(right),
                    static_cast<uint32_t>(firstLine));
}
FilterCall TabsBegin() { return Property(KF_PROP_TABS_BEGIN, 0, 0, 0); }
FilterCall TabsEnd() { return Property(KF_PROP_TABS_END, 0, 0, 0); }

std::vector<FilterCall> EndOfData() { return {RegionEnd(), Break(2)}; }

// The order counts as much as the values when traces are compared; the size is in half points, so
// 24 is 12 points.
std::vector<FilterCall> DefaultReadStart() {
    return {Alignment(1), Indents(0, 0, 0), LineSpacing(2, 240), TabsBegin(), TabsEnd(),
            FontId(0), FontSize(24)};
}

std::vector<FilterCall> Chars(const std::string &text) {
    std::vector<FilterCall> calls;
    // Unsigned, so that a byte such as 0x80 gives code 128 and is not sign-extended.
    for (unsigned char c : text) calls.push_back(Char(c));
    return calls;
}

// Keeps the order of the parts, and an empty part adds nothing: DefaultReadStart(), Chars("ab")
// and EndOfData() give 7 + 2 + 2 = 11 calls.
std::vector<FilterCall> Seq(std::initializer_list<std::vector<FilterCall>> parts) {
    std::vector<FilterCall> out;
    for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace macwp::test
