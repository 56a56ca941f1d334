// The metrics of the fourteen standard PDF fonts that the PDF writer uses
// without embedding them, generated from Adobe's Core 14 AFM files
// (core14_metrics.cpp; the source and its notice: core14-afm-notice.txt).
//
// The twelve Latin faces share one character set; a Mac Roman byte is drawn
// in them under its own code, with the glyph kLatinGlyphNames names (the
// font's encoding differences).  The seven Mac Roman characters they lack
// (infinity, product, pi, integral, Omega, approxequal and the apple) are
// drawn in Symbol, under the code kSymbolFallback gives.
#ifndef MACWP_WRITERS_PDF_CORE14_METRICS_H
#define MACWP_WRITERS_PDF_CORE14_METRICS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace macwp::writers::pdf {

enum Core14Face : uint8_t {
    kTimesRoman, kTimesBold, kTimesItalic, kTimesBoldItalic,
    kHelvetica, kHelveticaBold, kHelveticaOblique, kHelveticaBoldOblique,
    kCourier, kCourierBold, kCourierOblique, kCourierBoldOblique,
    kSymbol, kZapfDingbats,
    kCore14Count
};

struct Core14Metrics {
    std::string_view name;  // the PostScript name, the PDF's BaseFont
    int16_t bboxBottom, bboxTop;  // the font box's lowest and highest, 1/1000 em
    int16_t underlinePosition, underlineThickness;
    int16_t capHeight;
    bool fixedPitch;
    uint16_t widths[256];  // by code, 1/1000 em; 0 where the face has no glyph
};

extern const Core14Metrics kCore14[kCore14Count];
extern const char *const kLatinGlyphNames[256];
extern const uint8_t kSymbolFallback[256];

struct SymbolGlyph {
    uint8_t macRoman, code;
    const char *name;
};
extern const SymbolGlyph kSymbolFallbackGlyphs[];
extern const size_t kSymbolFallbackGlyphCount;

// The Symbol code the apple (Mac Roman 0xF0) is given.
inline constexpr uint8_t kAppleCode = 0xF0;

}  // namespace macwp::writers::pdf

#endif
