// The PDF writer's parts against their sources: the width table against
// Adobe's AFM files, the object writer's numbers, strings and
// cross-reference table, and the writer's bytes over hand-made calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "hostcore/mac_roman.h"
#include "writers/pdf/core14_metrics.h"
#include "writers/pdf/pdf_fonts.h"
#include "writers/pdf/pdf_objects.h"

namespace macwp::writers::pdf {
namespace {

namespace fs = std::filesystem;

struct Afm {
    std::map<std::string, int> widthByName;
    std::map<int, std::pair<std::string, int>> byCode;
    std::map<std::string, std::string> keys;
};

Afm ReadAfm(const std::string &face) {
    const fs::path path = fs::path(MACWP_AFM_DIR) / (face + ".afm");
    std::ifstream in(path);
    EXPECT_TRUE(in) << path << " is missing: the test reads the AFM files of libpdfbox2-java's pdfbox2.jar";
    Afm afm;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key != "C") {
            std::string rest;
            std::getline(words, rest);
            afm.keys[key] = rest;
            continue;
        }
        // C code ; WX width ; N name ; ...
        int code = 0, width = 0;
        std::string name;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';')) {
            std::istringstream f(field);
            std::string k;
            f >> k;
            if (k == "C") f >> code;
            if (k == "WX") f >> width;
            if (k == "N") f >> name;
        }
        afm.widthByName[name] = width;
        if (code >= 0) afm.byCode[code] = {name, width};
    }
    return afm;
}

TEST(PdfMetrics, TheWidthTableIsTheAfmFiles) {
    for (int f = 0; f < kCore14Count; ++f) {
        const Core14Metrics &m = kCore14[f];
        const Afm afm = ReadAfm(std::string(m.name));
        ASSERT_FALSE(afm.widthByName.empty()) << m.name;
        std::istringstream box(afm.keys.at("FontBBox"));
        int x0, y0, x1, y1;
        box >> x0 >> y0 >> x1 >> y1;
        EXPECT_EQ(m.bboxBottom, y0) << m.name;
        EXPECT_EQ(m.bboxTop, y1) << m.name;
        EXPECT_EQ(m.underlinePosition, std::stoi(afm.keys.at("UnderlinePosition"))) << m.name;
        EXPECT_EQ(m.underlineThickness, std::stoi(afm.keys.at("UnderlineThickness"))) << m.name;
        EXPECT_EQ(m.fixedPitch, afm.keys.at("IsFixedPitch").find("true") != std::string::npos) << m.name;
        for (int code = 0; code < 256; ++code) {
            if (f < kSymbol) {
                // The Latin faces by Mac Roman byte, through the glyph's name.
                const char *name = kLatinGlyphNames[code];
                if (name == nullptr) {
                    EXPECT_EQ(m.widths[code], 0) << m.name << " " << code;
                    continue;
                }
                ASSERT_TRUE(afm.widthByName.count(name)) << m.name << " has no " << name;
                EXPECT_EQ(m.widths[code], afm.widthByName.at(name)) << m.name << " " << name;
            } else if (f == kSymbol && code == kAppleCode) {
                EXPECT_EQ(m.widths[code], afm.widthByName.at("apple"));
            } else {
                auto it = afm.byCode.find(code);
                EXPECT_EQ(m.widths[code], it == afm.byCode.end() ? 0 : it->second.second) << m.name << " " << code;
            }
        }
    }
    // Symbol draws what the Latin faces lack, under its own codes.
    const Afm symbol = ReadAfm("Symbol");
    for (size_t i = 0; i < kSymbolFallbackGlyphCount; ++i) {
        const SymbolGlyph &g = kSymbolFallbackGlyphs[i];
        EXPECT_EQ(kSymbolFallback[g.macRoman], g.code);
        EXPECT_EQ(kLatinGlyphNames[g.macRoman], nullptr);
        if (g.code == kAppleCode)
            EXPECT_STREQ(g.name, "apple");
        else
            EXPECT_EQ(symbol.byCode.at(g.code).first, g.name);
    }
}

TEST(PdfMetrics, EveryMacRomanCharacterIsDrawnInEveryFamily) {
    for (FontKind kind : {FontKind::kSerif, FontKind::kSans, FontKind::kMonospaced, FontKind::kSymbol,
                          FontKind::kDingbats})
        for (int b = 0x20; b < 0x100; ++b) {
            if (b == 0x7F) continue;
            DrawnChar d{};
            ASSERT_TRUE(DrawChar(kCore14, kind, true, false, static_cast<uint8_t>(b), d)) << b;
            EXPECT_GT(d.width, 0) << b;
            // Each byte comes back from its UTF-8 form.
            std::string utf8(hostcore::MacRomanToUtf8(static_cast<uint32_t>(b)));
            uint32_t cp = static_cast<unsigned char>(utf8[0]);
            if (utf8.size() == 2) cp = (cp & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
            if (utf8.size() == 3)
                cp = (cp & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu) << 6 |
                     (static_cast<unsigned char>(utf8[2]) & 0x3Fu);
            EXPECT_EQ(MacRomanOf(cp), b);
        }
    EXPECT_EQ(MacRomanOf(0x2011), -2);
    EXPECT_EQ(MacRomanOf(0x4E00), -1);
}

TEST(PdfObjects, NumbersAndStrings) {
    struct Case {
        int64_t value;
        unsigned decimals;
        const char *text;
    } cases[] = {{0, 4, "0"}, {720000, 4, "72"}, {125, 1, "12.5"}, {5, 4, "0.0005"}, {-12345, 3, "-12.345"},
                 {-5, 1, "-0.5"}, {100, 2, "1"}, {1230, 3, "1.23"}, {-7, 0, "-7"}, {1000500, 4, "100.05"},
                 {INT64_MAX, 0, "9223372036854775807"}, {INT64_MIN, 4, "-922337203685477.5808"}};
    for (const Case &c : cases) {
        std::string s;
        AppendFixed(s, c.value, c.decimals);
        EXPECT_EQ(s, c.text) << c.value;
    }
    std::string lit;
    AppendLiteral(lit, std::string_view("a(b)c\\\x01\xE9", 8));
    EXPECT_EQ(lit, "(a\\(b\\)c\\\\\\001\\351)");
    std::string t;
    AppendTextString(t, "plain");
    EXPECT_EQ(t, "(plain)");
    t.clear();
    AppendTextString(t, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(t, "<FEFF00630061006600E90020D83DDE00>");
}

// The offsets of the table are where the objects begin, and the trailer
// points at the table.
TEST(PdfObjects, CrossReferenceTableAndDeterministicId) {
    auto make = [] {
        std::string out;
        PdfObjects o([&](std::string_view b) { out.append(b); });
        o.Header();
        const uint32_t later = o.Reserve();
        const uint32_t stream = o.Reserve();
        o.Stream(stream, "", std::string(5000, 'x'));
        o.Object(later, "<</Type/Catalog>>");
        o.Finish(later, 0);
        return out;
    };
    const std::string pdf = make();
    EXPECT_EQ(pdf, make());
    const size_t start = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    ASSERT_EQ(pdf.compare(start, 5, "xref\n"), 0);
    std::istringstream table(pdf.substr(start + 5));
    int first = 0, count = 0;
    table >> first >> count;
    EXPECT_EQ(count, 3);
    std::string line;
    std::getline(table, line);
    std::getline(table, line);
    EXPECT_EQ(line, "0000000000 65535 f ");
    for (int n = 1; n < count; ++n) {
        std::getline(table, line);
        ASSERT_EQ(line.size(), 19u);
        const size_t at = std::stoul(line.substr(0, 10));
        EXPECT_EQ(pdf.compare(at, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
    }
    EXPECT_NE(pdf.find("/Length "), std::string::npos);
    EXPECT_LT(pdf.size(), 1000u);  // the 5000 bytes deflated
    EXPECT_NE(pdf.find("/ID[<"), std::string::npos);
    // An object reserved and never written is a fault, not a broken file.
    std::string out;
    PdfObjects o([&](std::string_view b) { out.append(b); });
    o.Header();
    o.Reserve();
    EXPECT_THROW(o.Finish(1, 0), std::logic_error);
}

}  // namespace
}  // namespace macwp::writers::pdf
