// The PDF writer's fonts.
#include "writers/pdf/pdf_fonts.h"

#include <algorithm>
#include <array>
#include <utility>

#include "hostcore/mac_roman.h"

namespace macwp::writers::pdf {

namespace {

struct FontKindEntry {
    uint32_t number;
    FontKind kind;
};
constexpr FontKindEntry kFontKinds[] = {
    {2, FontKind::kSerif},       {3, FontKind::kSans},   {4, FontKind::kMonospaced}, {7, FontKind::kSerif},
    {9, FontKind::kSerif},       {13, FontKind::kDingbats}, {14, FontKind::kSerif},  {15, FontKind::kSans},
    {16, FontKind::kSerif},      {20, FontKind::kSerif}, {21, FontKind::kSans},      {22, FontKind::kMonospaced},
    {23, FontKind::kSymbol},     {33, FontKind::kSans},  {34, FontKind::kSerif},
};

// The code points of the Mac Roman bytes 0x80 to 0xFF, sorted, with their
// bytes.
struct Reverse {
    std::array<std::pair<uint32_t, uint8_t>, 128> entries{};
    Reverse() {
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const hostcore::MacRomanEntry &e = hostcore::kMacRomanUtf8[b];
            uint32_t cp = 0;
            if (e.length == 2) cp = (e.bytes[0] & 0x1Fu) << 6 | (e.bytes[1] & 0x3Fu);
            if (e.length == 3) cp = (e.bytes[0] & 0x0Fu) << 12 | (e.bytes[1] & 0x3Fu) << 6 | (e.bytes[2] & 0x3Fu);
            entries[b - 0x80] = {cp, static_cast<uint8_t>(b)};
        }
        std::sort(entries.begin(), entries.end());
    }
};

}  // namespace

FontKind KindOfFont(uint32_t fontNumber) {
    for (const FontKindEntry &e : kFontKinds)
        if (e.number == fontNumber) return e.kind;
    return FontKind::kSerif;
}

Core14Face FaceOfResource(uint8_t resource) {
    if (resource < 12) return static_cast<Core14Face>(resource);
    if (resource == kDingbatsTextResource) return kZapfDingbats;
    return kSymbol;
}

uint8_t LatinFaceOf(FontKind kind, bool bold, bool italic) {
    const uint8_t base = kind == FontKind::kSans ? kHelvetica : kind == FontKind::kMonospaced ? kCourier : kTimesRoman;
    return static_cast<uint8_t>(base + (bold ? 1 : 0) + (italic ? 2 : 0));
}

bool DrawChar(FontKind kind, bool bold, bool italic, uint8_t b, DrawnChar &out) {
    if (b < 0x20) return false;
    if (kind == FontKind::kSymbol || kind == FontKind::kDingbats) {
        const Core14Face face = kind == FontKind::kSymbol ? kSymbol : kZapfDingbats;
        const uint16_t w = kCore14[face].widths[b];
        if (w != 0 && b != 0x7F) {
            out = {kind == FontKind::kSymbol ? kSymbolTextResource : kDingbatsTextResource, b, w};
            return true;
        }
        kind = FontKind::kSerif;
    }
    const uint8_t face = LatinFaceOf(kind, bold, italic);
    if (kLatinGlyphNames[b] != nullptr) {
        out = {face, b, kCore14[face].widths[b]};
        return true;
    }
    if (kSymbolFallback[b] != 0) {
        const uint8_t code = kSymbolFallback[b];
        out = {kSymbolFallbackResource, code, kCore14[kSymbol].widths[code]};
        return true;
    }
    return false;
}

int MacRomanOf(uint32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    if (cp == 0x2011) return -2;
    static const Reverse reverse;
    auto it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(), std::pair<uint32_t, uint8_t>{cp, 0});
    if (it != reverse.entries.end() && it->first == cp) return it->second;
    return -1;
}

}  // namespace macwp::writers::pdf
