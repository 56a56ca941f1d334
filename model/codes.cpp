// Lookups over the tables of codes.h.
#include "model/codes.h"

namespace macwp::writers {

// Scans in table order and returns the first entry whose `field` equals `key`; the member pointer
// lets one search serve tables keyed by `code` or by `number`. The result points into the constant
// table, so nobody frees it.
template <typename T, size_t N>
static const T *FindIn(const T (&table)[N], uint32_t key, uint32_t T::*field) {
    for (const T &entry : table)
        if (entry.*field == key) return &entry;
    return nullptr;
}

const SpecialMeaning *FindSpecial(uint32_t code) { return FindIn(kSpecials, code, &SpecialMeaning::code); }
const AttributeMeaning *FindAttribute(uint32_t number) {
    return FindIn(kAttributes, number, &AttributeMeaning::number);
}
const FontFamily *FindFont(uint32_t number) { return FindIn(kFonts, number, &FontFamily::number); }

// Code 1 has no case: it shares the default with 0 and unknown codes.
Align AlignmentOf(uint32_t code) {
    switch (code) {
        case 2: return Align::kRight;
        case 3: return Align::kCentre;
        case 4: return Align::kJustify;
        default: return Align::kLeft;
    }
}

// Not interchangeable with AlignmentOf: 4 means decimal here but justify there.
TabKind TabKindOf(uint32_t stopKind) {
    switch (stopKind) {
        case 2: return TabKind::kRight;
        case 3: return TabKind::kCentre;
        case 4: return TabKind::kDecimal;
        default: return TabKind::kLeft;
    }
}

std::string_view AlignmentCss(Align align) {
    switch (align) {
        case Align::kRight: return "right";
        case Align::kCentre: return "center";
        case Align::kJustify: return "justify";
        // Leaves for the final return, which also covers values outside the enumerators; having no
        // default lets compilers warn when an enumerator lacks a case.
        case Align::kLeft: break;
    }
    return "left";
}

}  // namespace macwp::writers
