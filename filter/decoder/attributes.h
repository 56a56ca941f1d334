// The eight on/off character attributes: the sixteen codes that turn them
// on and off, and the step the token loop makes at each of them in place.
//
// The attribute bit already holds its new value when the call that reports
// it is made.  A code that repeats the attribute in force reports nothing.
#ifndef MACWP_DECODER_ATTRIBUTES_H
#define MACWP_DECODER_ATTRIBUTES_H

#include <array>
#include <cstdint>

#include "decoder/decoder.h"

namespace macwp {

constexpr uint8_t kUnderlineBit = 0x02;

// The attribute number reported for underline in each underline mode; 0
// means that mode reports nothing.  Modes above 3 come only from a record
// a host put back, and are silent.
constexpr std::array<uint8_t, 4> kUnderlineAttribute{13, 5, 4, 5};

inline uint8_t UnderlineAttribute(uint8_t mode) {
    return mode < kUnderlineAttribute.size() ? kUnderlineAttribute[mode] : 0;
}

struct AttributeCode {
    uint8_t code;
    uint8_t bit;
    bool on;
    uint8_t attribute;  // 0 for underline: it depends on the mode
};

// Note the pairs that are not neighbours: 0x9D turns bold on and 0x9C off,
// 0xBD/0xB8 and 0xBC/0xB9 go together.  The token table's attribute rows
// carry a copy of their entry; a check there ties the two together.
constexpr std::array<AttributeCode, 16> kAttributeCodes{{
    {0x92, 0x08, true, 12},  {0x93, 0x08, false, 12},
    {0x94, 0x02, true, 0},   {0x95, 0x02, false, 0},
    {0x9C, 0x01, false, 2},  {0x9D, 0x01, true, 2},
    {0xB2, 0x04, true, 3},   {0xB3, 0x04, false, 3},
    {0xB4, 0x10, true, 8},   {0xB5, 0x10, false, 8},
    {0xB6, 0x20, true, 7},   {0xB7, 0x20, false, 7},
    {0xB8, 0x40, false, 10}, {0xB9, 0x80, false, 11},
    {0xBC, 0x80, true, 11},  {0xBD, 0x40, true, 10},
}};

inline void ReportAttribute(const Proc *proc, uint8_t attribute, bool on) {
    EmitProperty(proc, KF_PROP_ATTRIBUTE, attribute, on ? 1 : 0, 0);
}

// An attribute code: the bit changes, and the change is reported when it is
// a real one.  `set` is the bit for a code that turns it on, else 0, so the
// new flags take no branch; only a real change takes one.  `attribute` is 0
// for underline, whose number the mode gives.
inline void ApplyAttribute(Proc *proc, uint8_t bit, uint8_t set, uint8_t attribute) {
    DocState &st = proc->state;
    const uint8_t before = st.attrFlags;
    const uint8_t after = static_cast<uint8_t>((before & ~bit) | set);
    if (after == before) return;  // no real change, no report
    st.attrFlags = after;
    if (bit == kUnderlineBit) attribute = UnderlineAttribute(st.underlineMode);
    if (attribute != 0) ReportAttribute(proc, attribute, set != 0);
}

}  // namespace macwp

#endif
