// What the PDF writer draws a character with: the document's fonts mapped to
// the standard families by kind, and each character to a font resource and
// a code in it.
//
//   kind        faces (classic Macintosh font numbers)               family
//   ----------  ---------------------------------------------------  -------------
//   serif       New York 2, Athens 7, Toronto 9, Bookman 14,         Times
//               Palatino 16, Times 20, New Century Schoolbook 34
//   sans        Geneva 3, Helvetica Narrow 15, Helvetica 21,         Helvetica
//               Avant Garde 33
//   monospaced  Monaco 4, Courier 22                                 Courier
//   symbol      Symbol 23                                            Symbol
//   dingbats    Zapf Dingbats 13                                     ZapfDingbats
//   other       the default 0, Venice 5, London 6, San Francisco 8,  Times
//               Cairo 11, Los Angeles 12, Zapf Chancery 18 and any
//               number not listed
//
// Times, Helvetica and Courier have bold, italic and bold italic faces;
// Symbol and ZapfDingbats one face each.  A character a face cannot draw
// goes to the next that can: in Symbol or ZapfDingbats text a byte without
// a glyph there is drawn in Times; in the Latin faces the seven Mac Roman
// characters they lack are drawn in Symbol.
#ifndef MACWP_WRITERS_PDF_PDF_FONTS_H
#define MACWP_WRITERS_PDF_PDF_FONTS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "model/paragraph_model.h"
#include "writers/pdf/core14_metrics.h"

namespace macwp::writers::pdf {

enum class FontKind : uint8_t { kSerif, kSans, kMonospaced, kSymbol, kDingbats };
FontKind KindOfFont(uint32_t fontNumber);

// The font resources of a PDF: one per Latin face, Symbol twice (for the
// Latin faces' missing characters, and as the document's own font, whose
// text extracts as the Mac Roman characters it was typed as), ZapfDingbats.
enum FontResource : uint8_t {
    // 0 to 11: the Latin faces, as Core14Face numbers them
    kSymbolFallbackResource = 12,
    kSymbolTextResource = 13,
    kDingbatsTextResource = 14,
    kFontResourceCount = 15
};
Core14Face FaceOfResource(uint8_t resource);

// Two codes of the Latin encoding that no Mac Roman byte uses: the
// non-breaking hyphen and the hyphen of a soft hyphen at a line's end, both
// drawn as the hyphen and extracted as U+2011 and U+00AD.
inline constexpr uint8_t kNonBreakingHyphenCode = 0x01, kSoftHyphenCode = 0x02;
// The hyphen's own code, whose width both take.
inline constexpr uint8_t kHyphen = 0x2D;

struct DrawnChar {
    uint8_t resource;  // FontResource
    uint8_t code;      // in the resource's encoding
    uint16_t width;    // 1/1000 em
};

// The face of a character format's font and attributes.
uint8_t LatinFaceOf(FontKind kind, bool bold, bool italic);
// How Mac Roman byte `b` (0x20 to 0xFF) is drawn in a font of `kind` with
// those attributes, by the metrics `faces` (one per Core14Face); false for
// a byte without a glyph anywhere (0x7F).
bool DrawChar(const Core14Metrics *faces, FontKind kind, bool bold, bool italic, uint8_t b, DrawnChar &out);
inline constexpr uint8_t kNoDraw = 0xFF;

// The fourteen faces a PDF draws with and their metrics: the standard
// fonts, not embedded (Adobe's metrics), or their metric twins of Debian's
// fonts-urw-base35, embedded (their own metrics, so that the widths agree
// with the programs; lines may then break a little differently).
struct FontSet {
    Core14Metrics faces[kCore14Count];
    bool embedded = false;
    std::string programs[kCore14Count];  // the Type 1 programs (PFB files), when embedded
    int16_t italicAngle[kCore14Count] = {};
    int16_t bbox[kCore14Count][4] = {};  // the font box, left, bottom, right, top
    // How each byte is drawn, by kind, bold and italic (DrawChar);
    // `resource` is kNoDraw where nothing draws the byte.
    DrawnChar draw[5][2][2][256];
    const DrawnChar *DrawTable(FontKind kind, bool bold, bool italic) const {
        return draw[static_cast<int>(kind)][bold ? 1 : 0][italic ? 1 : 0];
    }
    void Tabulate();

    // An embedded face's program as its stream holds it: the PFB's three
    // parts (the clear text, the encrypted part in binary, the zeros) one
    // after the other, deflated; made once, when a document first uses the
    // face, and the same bytes for every document after it.
    struct PackedProgram {
        size_t lengths[3] = {};
        std::string deflated;
    };
    const PackedProgram &Program(int face) const;

private:
    mutable std::once_flag packedOnce_[kCore14Count];
    mutable PackedProgram packed_[kCore14Count];
};
const FontSet &StandardFonts();
// The URW fonts' folders (their AFM files and their PFB programs).
inline constexpr const char *kUrwMetricsFolder = "/usr/share/fonts/type1/urw-base35";
inline constexpr const char *kUrwProgramFolder = "/usr/share/fonts/X11/Type1";
// Loads them; throws hostcore::EnvironmentError naming the package when a
// file is missing or unreadable.
const FontSet &ArchiveFonts();
// The Mac Roman byte of a code point the model writes, or -1: those of the
// table, and U+2011 (the non-breaking hyphen) as -2.
int MacRomanOf(uint32_t codePoint);

}  // namespace macwp::writers::pdf

#endif
