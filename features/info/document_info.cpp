// The info writer and its two forms.
#include "features/info/document_info.h"

#include <cstdio>

#include "model/codes.h"
#include "hostcore/errors.h"
#include "hostcore/mac_roman.h"

namespace macwp::writers {

namespace {

// Fonts and their sizes kept at most; a document with more is rare enough
// to be told so.
constexpr size_t kFontBound = 256, kSizesPerFont = 64;

}  // namespace

// Records the format in force when text is met. A font that would be the 257th is dropped along
// with its size, while a new size of a listed font is still taken up to 64. Only a value that is
// not already listed sets truncatedLists, so meeting listed ones again at the bound flags nothing.
void DocumentInfoCollector::NoteFormat() {
    const CharFormat &format = model_.chars();
    if (!info_.fonts.contains(format.font) && info_.fonts.size() >= kFontBound) {
        info_.truncatedLists = true;
    } else {
        // The subscript adds the font if it is new. The test above must come first, or the map
        // would grow past its bound.
        std::set<uint32_t> &sizes = info_.fonts[format.font];
        if (sizes.size() < kSizesPerFont)
            sizes.insert(format.size);
        else if (!sizes.contains(format.size))
            info_.truncatedLists = true;
    }
    // Outside the bound check on purpose: attributes are gathered even when the font was dropped.
    info_.attributes |= format.attrs;
}

// One character that carries text; a separator ends a word.
void DocumentInfoCollector::Visible(bool separator) {
    // Text in a header, footer or note is counted apart, so the body's totals never include it.
    TextCounts &counts = model_.inRegion() ? info_.regions : info_.body;
    ++counts.characters;
    if (separator) {
        inWord_ = false;
    } else if (!inWord_) {
        // A word is counted at its first character, not at its end, so the last one needs no
        // flush. "ab cd" gives 2 words and 5 characters, the space being a character too.
        inWord_ = true;
        ++counts.words;
    }
}

void DocumentInfoCollector::OnRun(std::string_view bytes) {
    bool any = false;
    for (char ch : bytes) {
        // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
        const auto code = static_cast<uint8_t>(ch);
        if (hostcore::kMacRomanUtf8[code].length == 0) continue;  // control codes carry no text
        Visible(code == 0x20);
        any = true;
    }
    // Once for the whole run, and only if a byte of it carried text: a run of control codes adds
    // no font, size or attribute.
    if (any) NoteFormat();
}

// Does for special codes what OnRun does for plain bytes. A code that merely ends a word adds no
// character and leaves the format lists alone.
void DocumentInfoCollector::Special(const SpecialMeaning &special) {
    switch (special.role) {
        case WordRole::kCharacter:
        case WordRole::kSeparator:
            Visible(special.role == WordRole::kSeparator);
            NoteFormat();
            break;
        case WordRole::kEndsWord: inWord_ = false; break;
        case WordRole::kNone: break;
    }
}

void DocumentInfoCollector::OnTabStops() {
    for (const TabStop &stop : model_.paragraph().tabs) {
        const InfoTabStop t{stop.position, stop.kind, stop.leader, stop.decimal};
        if (info_.tabStops.size() < DocumentInfo::kListed)
            info_.tabStops.insert(t);
        else if (!info_.tabStops.contains(t))
            info_.truncatedLists = true;
    }
}

// A column section is a stretch of body paragraphs whose columnIndex is not 0, recorded once, at
// its first paragraph. Indices 0, 1, 2, 0, 1 give two sections. The early return leaves inColumns_
// as it was, so a note set inside columns does not split their section in two.
void DocumentInfoCollector::OnParagraphEnd(const ParagraphEnd &end) {
    inWord_ = false;
    if (end.inRegion || end.last) return;
    if (end.columnIndex != 0 && !inColumns_) {
        if (info_.columnSections.size() < DocumentInfo::kListed)
            info_.columnSections.push_back(end.columnCount);
        else
            info_.truncatedLists = true;
    }
    inColumns_ = end.columnIndex != 0;
}

void DocumentInfoCollector::OnRegionStart(const RegionStart &region) {
    inWord_ = false;
    switch (region.kind) {
        case RegionKind::kHeader: ++info_.headers; break;
        case RegionKind::kFooter: ++info_.footers; break;
        case RegionKind::kNote: ++info_.notes; break;
        case RegionKind::kOther: break;
    }
}

// Entry point for each call of the filter. Format errors are tallied here and do not reach the
// model; the rest goes on to it.
void DocumentInfoCollector::Call(const FilterCall &c) {
    if (c.routine == KF_RTN_FORMAT_ERROR) {
        ++info_.formatErrors;
        // The listed byte is one before the call's position (101 gives 100). Position 0 stays 0,
        // as subtracting would wrap round to a huge number. The count above goes on after the list
        // is full.
        if (info_.errorBytes.size() < DocumentInfo::kListed)
            info_.errorBytes.push_back(c.position == 0 ? 0 : uint64_t{c.position} - 1);
        else
            info_.truncatedLists = true;
        return;
    }
    // A break that is no paragraph's end (the end of the data's) still
    // ends a word.
    if (c.routine == KF_RTN_BREAK) inWord_ = false;
    model_.Call(c);
}

// The paragraph count is read only after the model has finished, so that it includes whatever the
// model closes at that point.
void DocumentInfoCollector::Finish() {
    model_.Finish();
    info_.paragraphs = model_.paragraphs();
}

// Decodes the whole document through a collector that fills `info` as it goes, then adds what the
// file itself tells: its size and its MacBinary header.
DocumentInfo DescribeDocument(const hostcore::FilterEntries &filter, hostcore::DocumentSource &source) {
    DocumentInfo info;
    info.name = source.name();
    uint8_t head[hostcore::kMacBinaryHeaderSize] = {};
    uint32_t got = source.Peek(0, head, sizeof head);
    DocumentInfoCollector collector(info);
    info.cut = DecodeDocument(filter, source, &collector, DecodeOptions{}).cut;
    // Standard input holds its first bytes only once the filter has read.
    if (got < sizeof head) got = source.Peek(0, head, sizeof head);
    info.size = source.fileSize();
    // The span covers just the bytes obtained, so a file shorter than the header is not read as if
    // zeros followed it.
    info.macBinary = hostcore::ReadMacBinary(std::span<const uint8_t>(head, got), info.size);
    // `head` starts as zeros, so without the length test a short file beginning with 0 would seem
    // to have a zero at byte 74.
    info.headerSkipped = got > 74 && head[0] == 0 && head[74] == 0;
    return info;
}

std::string_view InfoTabKindName(TabKind kind) {
    switch (kind) {
        case TabKind::kRight: return "right";
        case TabKind::kCentre: return "centre";
        case TabKind::kDecimal: return "decimal";
        case TabKind::kLeft: break;
    }
    return "left";
}

// An unknown font gives an empty string, which DocumentInfoText takes as the sign to print the
// number alone.
std::string InfoFontName(uint32_t number) {
    if (number == 0) return "the document's default";
    const FontFamily *f = FindFont(number);
    return f != nullptr ? std::string(f->name) : std::string();
}

// Unlike InfoFontName this never falls back to nothing: an unknown number 12 gives "attribute 12".
std::string InfoAttributeName(uint32_t number) {
    const AttributeMeaning *a = FindAttribute(number);
    return a != nullptr ? std::string(a->name) : "attribute " + std::to_string(number);
}


std::string InfoCharacter(uint32_t code) {
    if (code == 0) return "";
    std::string_view u = hostcore::MacRomanToUtf8(code);
    return std::string(u);
}

namespace {

// %g drops trailing zeros and keeps six significant digits: 12.0 gives "12", 10.5 gives "10.5".
std::string Number(double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%g", v);
    return t;
}

// Dividing by 2.0 rather than 2 keeps the half: 21 gives 10.5.
double Points(uint32_t halfPoints) { return halfPoints / 2.0; }

}  // namespace

std::string DocumentInfoText(const DocumentInfo &info) {
    std::string o;
    // A value that is a list of lines starts on the next line.
    auto line = [&](const std::string &key, const std::string &value) {
        o += key + (value.starts_with("\n") ? ":" : ": ") + value + "\n";
    };
    line("file", info.name);
    line("size", std::to_string(info.size) + " bytes");
    const hostcore::MacBinaryHeader &h = info.macBinary;
    if (h.version != hostcore::MacBinaryVersion::kNone) {
        line("MacBinary", "version " + std::string(hostcore::MacBinaryVersionName(h.version)) +
                              (h.hasCrc ? (h.crcMatches() ? ", CRC matches" : ", CRC does not match") : ""));
        line("  name", h.name);
        line("  type", "\"" + h.type + "\"");
        line("  creator", "\"" + h.creator + "\"");
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%04X", h.finderFlags);
        line("  Finder flags", flags);
        line("  data fork", std::to_string(h.dataLength) + " bytes");
        line("  resource fork", std::to_string(h.resourceLength) + " bytes");
        line("  created", hostcore::MacDateIso(h.created));
        line("  modified", hostcore::MacDateIso(h.modified));
        for (const std::string &p : h.problems) line("  problem", p);
    } else if (info.headerSkipped) {
        line("MacBinary", "none, but bytes 0 and 74 are 0: the filter steps over the first 128 bytes");
    }
    line("paragraphs", std::to_string(info.paragraphs));
    line("words", std::to_string(info.body.words));
    line("characters", std::to_string(info.body.characters));
    line("headers", std::to_string(info.headers));
    line("footers", std::to_string(info.footers));
    line("notes", std::to_string(info.notes));
    if (info.headers + info.footers + info.notes > 0)
        line("in them", std::to_string(info.regions.words) + " words, " + std::to_string(info.regions.characters) +
                            " characters");
    std::string fonts;
    // Each entry opens with a newline, which makes `line` put the list below its key. Font 0 with
    // size 24 gives "  0 the document's default: 12 pt".
    for (const auto &[number, sizes] : info.fonts) {
        std::string name = InfoFontName(number);
        fonts += "\n  " + std::to_string(number) + (name.empty() ? "" : " " + name) + ":";
        for (uint32_t s : sizes) fonts += " " + Number(Points(s)) + " pt";
    }
    line("fonts", fonts.empty() ? "none" : fonts.substr(0));
    std::string attrs;
    // Bit n stands for attribute n. The shift of 1u holds only while kAttributeBound is at most
    // 32.
    for (uint32_t n = 0; n < kAttributeBound; ++n)
        if (info.attributes & (1u << n)) attrs += (attrs.empty() ? "" : ", ") + InfoAttributeName(n);
    line("attributes", attrs.empty() ? "none" : attrs);
    std::string columns;
    // Sections of 2 and then 3 columns print as "2 (columns: 2, 3)".
    for (uint32_t count : info.columnSections) columns += (columns.empty() ? "" : ", ") + std::to_string(count);
    line("column sections", std::to_string(info.columnSections.size()) +
                                (columns.empty() ? "" : " (columns: " + columns + ")"));
    std::string tabs;
    for (const InfoTabStop &t : info.tabStops) {
        // Positions are in 1440ths of an inch: 720 prints as "0.5 in".
        tabs += "\n  " + Number(t.position / 1440.0) + " in " + std::string(InfoTabKindName(t.kind));
        if (t.leader == 0x2E) tabs += ", dot leader";
        if (t.align != 0) tabs += ", aligned on \"" + InfoCharacter(t.align) + "\"";
    }
    line("tab stops", tabs.empty() ? "none" : tabs);
    std::string errors = std::to_string(info.formatErrors);
    if (!info.errorBytes.empty()) {
        errors += " at byte";
        for (size_t i = 0; i < info.errorBytes.size(); ++i)
            errors += (i ? ", " : " ") + std::to_string(info.errorBytes[i]);
        // The dots show that the total is larger than the number of bytes listed.
        if (info.formatErrors > info.errorBytes.size()) errors += ", ...";
    }
    line("format errors", errors);
    for (const std::string &c : info.cut) line("cut short", c);
    if (info.truncatedLists) line("note", "some lists above reached their bound and are cut");
    return o;
}

}  // namespace macwp::writers
