// The PDF writer's fonts.
#include "writers/pdf/pdf_fonts.h"

#include "writers/pdf/pdf_objects.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "hostcore/errors.h"
#include "hostcore/mac_roman.h"

namespace macwp::writers::pdf {

namespace {

struct FontKindEntry {
    uint32_t number;
    FontKind kind;
};
// KindOfFont takes the first row whose number matches and falls back to kSerif, so a kSerif row
// gives the same answer as no row at all.
constexpr FontKindEntry kFontKinds[] = {
    {2, FontKind::kSerif},       {3, FontKind::kSans},   {4, FontKind::kMonospaced}, {7, FontKind::kSerif},
    {9, FontKind::kSerif},       {13, FontKind::kDingbats}, {14, FontKind::kSerif},  {15, FontKind::kSans},
    {16, FontKind::kSerif},      {20, FontKind::kSerif}, {21, FontKind::kSans},      {22, FontKind::kMonospaced},
    {23, FontKind::kSymbol},     {33, FontKind::kSans},  {34, FontKind::kSerif},
};

// The code points of the Mac Roman bytes 0x80 to 0xFF, sorted, with their
// bytes.
struct Reverse {
    // Pairs compare by code point first, and MacRomanOf's binary search relies on that order.
    std::array<std::pair<uint32_t, uint8_t>, 128> entries{};
    Reverse() {
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const hostcore::MacRomanEntry &e = hostcore::kMacRomanUtf8[b];
            // The UTF-8 is decoded by hand: the bytes C3 84 give 3 << 6 | 4, which is U+00C4. An
            // entry that is neither two nor three bytes long keeps code point 0.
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

// Resource numbers below 12 are the Latin faces' own Core14Face values. Every other number except
// the dingbats one draws from Symbol, so the Symbol text resource and the fallback resource share
// one face.
Core14Face FaceOfResource(uint8_t resource) {
    if (resource < 12) return static_cast<Core14Face>(resource);
    if (resource == kDingbatsTextResource) return kZapfDingbats;
    return kSymbol;
}

// Relies on each family standing in the enum as regular, bold, italic, bold italic: bold italic
// sans is kHelvetica + 3. Symbol and dingbats kinds get the Times faces here.
uint8_t LatinFaceOf(FontKind kind, bool bold, bool italic) {
    const uint8_t base = kind == FontKind::kSans ? kHelvetica : kind == FontKind::kMonospaced ? kCourier : kTimesRoman;
    return static_cast<uint8_t>(base + (bold ? 1 : 0) + (italic ? 2 : 0));
}

// Returns false, with `out` untouched, for control bytes and for bytes that no face can draw.
// Otherwise `out` receives the resource, the code to write and the width of that code.
bool DrawChar(const Core14Metrics *faces, FontKind kind, bool bold, bool italic, uint8_t b, DrawnChar &out) {
    if (b < 0x20 || b == 0x7F) return false;
    if (kind == FontKind::kSymbol || kind == FontKind::kDingbats) {
        const Core14Face face = kind == FontKind::kSymbol ? kSymbol : kZapfDingbats;
        const uint16_t w = faces[face].widths[b];
        // In the two pi fonts a zero width means there is no glyph. The byte is then tried again
        // as serif text, keeping its bold and italic, which the pi fonts themselves ignore.
        if (w != 0) {
            out = {kind == FontKind::kSymbol ? kSymbolTextResource : kDingbatsTextResource, b, w};
            return true;
        }
        kind = FontKind::kSerif;
    }
    const uint8_t face = LatinFaceOf(kind, bold, italic);
    if (kLatinGlyphNames[b] != nullptr) {
        out = {face, b, faces[face].widths[b]};
        return true;
    }
    // The fallback glyph sits at a different code in Symbol, so both the code written and the
    // width must come from `code`, not from `b`.
    if (kSymbolFallback[b] != 0) {
        const uint8_t code = kSymbolFallback[b];
        out = {kSymbolFallbackResource, code, faces[kSymbol].widths[code]};
        return true;
    }
    return false;
}

// Fills the lookup for every kind, bold, italic and byte, so layout need not call DrawChar per
// character. It copies widths out of `faces`, which must therefore be complete first. The kinds
// are cast from 0 to 4, so FontKind's values must match the table's first index.
void FontSet::Tabulate() {
    for (int k = 0; k < 5; ++k)
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 2; ++i)
                for (int c = 0; c < 256; ++c) {
                    DrawnChar d{kNoDraw, 0, 0};
                    if (!DrawChar(faces, static_cast<FontKind>(k), b != 0, i != 0, static_cast<uint8_t>(c), d))
                        d = DrawnChar{kNoDraw, 0, 0};
                    draw[k][b][i][c] = d;
                }
}

// Built once, on the first call, and never deleted, so references to it hold until the process
// ends.
const FontSet &StandardFonts() {
    static const FontSet *set = [] {
        auto *s = new FontSet;
        for (int f = 0; f < kCore14Count; ++f) s->faces[f] = kCore14[f];
        s->Tabulate();
        return s;
    }();
    return *set;
}

namespace {

struct UrwFace {
    const char *name;
};
// The metric twins, in Core14Face order.
constexpr UrwFace kUrwFaces[kCore14Count] = {
    {"NimbusRoman-Regular"}, {"NimbusRoman-Bold"},  {"NimbusRoman-Italic"},  {"NimbusRoman-BoldItalic"},
    {"NimbusSans-Regular"},  {"NimbusSans-Bold"},   {"NimbusSans-Italic"},   {"NimbusSans-BoldItalic"},
    {"NimbusMonoPS-Regular"}, {"NimbusMonoPS-Bold"}, {"NimbusMonoPS-Italic"}, {"NimbusMonoPS-BoldItalic"},
    {"StandardSymbolsPS"},   {"D050000L"},
};

std::string ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw hostcore::EnvironmentError("--pdfa embeds the fonts of fonts-urw-base35, and " + path +
                                         " cannot be read: install fonts-urw-base35");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "-12.5" as -12 and "1053" as 1053: the AFM's numbers in whole units.
int WholeNumber(const std::string &word) {
    int v = 0;
    bool negative = false;
    for (char c : word) {
        if (c == '-') negative = true;
        else if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        else break;
    }
    return negative ? -v : v;
}

// `standard` must be an element of kCore14 itself, not a copy, because its address tells which
// face is loaded. Values the AFM lacks stay as the standard face has them, except the widths,
// which start at zero.
void LoadUrwFace(Core14Metrics &m, int16_t &italic, int16_t *bbox, const std::string &afm,
                 const Core14Metrics &standard) {
    m = standard;
    for (uint16_t &w : m.widths) w = 0;
    std::map<std::string, int> byName;
    std::map<int, int> byCode;
    std::istringstream lines(afm);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // A glyph line such as "C 65 ; WX 722 ; N A ;" is split at the semicolons and yields code
        // 65, width 722 and name A. A glyph with code -1 is outside the font's encoding and can be
        // found only by name.
        if (key == "C") {
            int code = -1, width = 0;
            std::string name;
            std::istringstream fields(line);
            std::string field;
            while (std::getline(fields, field, ';')) {
                std::istringstream f(field);
                std::string k, v;
                f >> k >> v;
                if (k == "C") code = WholeNumber(v);
                if (k == "WX") width = WholeNumber(v);
                if (k == "N") name = v;
            }
            byName[name] = width;
            if (code >= 0) byCode[code] = width;
        } else if (key == "FontBBox") {
            // The box reads left, bottom, right, top; bottom and top go into the metrics as well.
            std::string a, b, c, d;
            words >> a >> b >> c >> d;
            m.bboxBottom = static_cast<int16_t>(WholeNumber(b));
            m.bboxTop = static_cast<int16_t>(WholeNumber(d));
            bbox[0] = static_cast<int16_t>(WholeNumber(a));
            bbox[1] = m.bboxBottom;
            bbox[2] = static_cast<int16_t>(WholeNumber(c));
            bbox[3] = m.bboxTop;
        } else if (key == "UnderlinePosition" || key == "UnderlineThickness" || key == "CapHeight" ||
                   key == "ItalicAngle") {
            std::string v;
            words >> v;
            const int16_t n = static_cast<int16_t>(WholeNumber(v));
            if (key == "UnderlinePosition") m.underlinePosition = n;
            if (key == "UnderlineThickness") m.underlineThickness = n;
            if (key == "CapHeight") m.capHeight = n;
            if (key == "ItalicAngle") italic = n;
        }
    }
    const bool latin = &standard - kCore14 < kSymbol;
    for (int code = 0; code < 256; ++code) {
        // Latin widths go by glyph name, because the index here is the writer's byte and not the
        // AFM's code.
        if (latin) {
            if (kLatinGlyphNames[code] == nullptr) continue;
            auto it = byName.find(kLatinGlyphNames[code]);
            if (it != byName.end()) m.widths[code] = static_cast<uint16_t>(it->second);
        } else if (standard.widths[code] != 0) {
            // Symbol and ZapfDingbats by their own codes, the apple by its name.
            if (&standard == &kCore14[kSymbol] && code == kAppleCode) {
                auto it = byName.find("apple");
                if (it != byName.end()) m.widths[code] = static_cast<uint16_t>(it->second);
                continue;
            }
            auto it = byCode.find(code);
            if (it != byCode.end()) m.widths[code] = static_cast<uint16_t>(it->second);
        }
    }
}

}  // namespace

// Splits the PFB into clear text, encrypted part and trailer, then deflates them joined. Each face
// is packed once, on first use; threads asking for the same face wait for that one run.
const FontSet::PackedProgram &FontSet::Program(int face) const {
    std::call_once(packedOnce_[face], [&] {
        PackedProgram &p = packed_[face];
        std::string parts[3];
        const std::string &pfb = programs[face];
        size_t at = 0;
        int part = 0;
        // A segment starts with 0x80, a type byte and a little-endian length: 10 27 00 00 means
        // 10000 bytes. Type 3 marks the end.
        while (at + 6 <= pfb.size() && static_cast<unsigned char>(pfb[at]) == 0x80 && pfb[at + 1] != 3) {
            const unsigned char type = static_cast<unsigned char>(pfb[at + 1]);
            const uint32_t n = static_cast<unsigned char>(pfb[at + 2]) | static_cast<unsigned char>(pfb[at + 3]) << 8 |
                               static_cast<unsigned char>(pfb[at + 4]) << 16 |
                               static_cast<uint32_t>(static_cast<unsigned char>(pfb[at + 5])) << 24;
            at += 6;
            // Compared with what remains, so a segment that claims more than the file holds ends
            // the loop unread.
            if (n > pfb.size() - at) break;
            // Segment types 1, 2, 2, 1 go to parts 0, 1, 1, 2: binary segments join up, and text
            // after them is the trailer.
            if (type == 2) part = 1;
            else if (part == 1) part = 2;
            parts[part].append(pfb, at, n);
            at += n;
        }
        // The lengths are those before compression, as PDF wants them for a Type 1 font program.
        for (int i = 0; i < 3; ++i) p.lengths[i] = parts[i].size();
        p.deflated = Deflated(parts[0] + parts[1] + parts[2]);
    });
    return packed_[face];
}

// The lock is held while the files load, so a second caller waits for the finished set. `set` is
// assigned last: if a file cannot be read, the exception leaves it null and the next call starts
// afresh.
const FontSet &ArchiveFonts() {
    static std::mutex lock;
    static std::unique_ptr<FontSet> set;
    std::lock_guard<std::mutex> guard(lock);
    if (set) return *set;
    auto s = std::make_unique<FontSet>();
    s->embedded = true;
    for (int f = 0; f < kCore14Count; ++f) {
        LoadUrwFace(s->faces[f], s->italicAngle[f], s->bbox[f],
                    ReadWhole(std::string(kUrwMetricsFolder) + "/" + kUrwFaces[f].name + ".afm"), kCore14[f]);
        // Must follow LoadUrwFace, which copies the standard face's name over with its metrics.
        s->faces[f].name = kUrwFaces[f].name;
        s->programs[f] = ReadWhole(std::string(kUrwProgramFolder) + "/" + kUrwFaces[f].name + ".pfb");
    }
    s->Tabulate();
    set = std::move(s);
    return *set;
}

// Gives the Mac Roman byte, -2 for the non-breaking hyphen U+2011, or -1 where there is none, so
// callers must test for negatives before using the result as a byte.
int MacRomanOf(uint32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    if (cp == 0x2011) return -2;
    static const Reverse reverse;
    // Byte 0 sorts before every stored byte, so the search lands on the code point's own entry if
    // it has one.
    auto it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(), std::pair<uint32_t, uint8_t>{cp, 0});
    if (it != reverse.entries.end() && it->first == cp) return it->second;
    return -1;
}

}  // namespace macwp::writers::pdf
