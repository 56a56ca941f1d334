// The JSON forms of the identification and the document's metadata.
#include "features/info/metadata_json.h"

#include <bit>

#include "model/codes.h"

namespace macwp::writers {

// ordered_json keeps keys in the order they are first assigned, so the order of these lines is the
// order of the output. The CRC keys are missing altogether when the header carries no CRC, whereas
// forksFit stays present and turns null.
nlohmann::ordered_json MacBinaryJson(const hostcore::MacBinaryHeader &h) {
    // nullptr becomes a JSON null, so the two callers below assign the result under macBinary
    // without testing for a header.
    if (h.version == hostcore::MacBinaryVersion::kNone) return nullptr;
    nlohmann::ordered_json j;
    j["version"] = hostcore::MacBinaryVersionName(h.version);
    j["name"] = h.name;
    j["type"] = h.type;
    j["creator"] = h.creator;
    j["finderFlags"] = h.finderFlags;
    j["dataLength"] = h.dataLength;
    j["resourceLength"] = h.resourceLength;
    j["created"] = hostcore::MacDateIso(h.created);
    j["modified"] = hostcore::MacDateIso(h.modified);
    if (h.hasCrc) {
        j["crcStored"] = h.crcStored;
        j["crcComputed"] = h.crcComputed;
        j["crcMatches"] = h.crcMatches();
    }
    if (h.sizeKnown) {
        j["forksFit"] = h.forksFit;
    } else {
        j["forksFit"] = nullptr;  // the file's size is not known
    }
    j["problems"] = h.problems;
    return j;
}

nlohmann::ordered_json IdentificationJson(const Identification &id) {
    const DecodeEvidence &e = id.decode;
    nlohmann::ordered_json j;
    j["file"] = id.name;
    j["verdict"] = VerdictKey(id.verdict);
    j["reason"] = id.reason;
    if (id.sizeKnown) {
        j["size"] = id.size;
    } else {
        j["size"] = nullptr;  // standard input, read only as far as it was examined
    }
    j["macBinary"] = MacBinaryJson(id.macBinary);
    j["headerSkipped"] = id.headerSkipped;
    // Each inner pair starts with a string, so the library builds an object from the braces and
    // not an array. Both arms of the conditional are wrapped because a number and nullptr share no
    // type. closedCodes is a bit set and is reported as the number of bits set: 0b1011 gives 3.
    j["decode"] = {{"start", e.start},
                   {"end", e.endKnown ? nlohmann::ordered_json(e.end) : nlohmann::ordered_json(nullptr)},
                   {"examined", e.examined},
                   {"cut", e.cut},
                   {"formatErrors", e.formatErrors},
                   {"errorsPerKiB", e.errorsPerKiB},
                   {"textShare", e.textShare},
                   {"plainAsciiBytes", e.plainBytes},
                   {"oneByteCodes", e.oneByteCodes},
                   {"groups", e.groups},
                   {"groupsClosed", e.groupsClosed},
                   {"codesClosed", std::popcount(e.closedCodes)},
                   {"scannedGroups", e.scannedGroups},
                   {"regions", e.regions},
                   {"regionsAtLength", e.regionsAtLength},
                   {"regionsCut", e.regionsCut},
                   {"headers", e.headers},
                   {"footers", e.footers},
                   {"notes", e.notes}};
    return j;
}

nlohmann::ordered_json DocumentInfoJson(const DocumentInfo &info) {
    nlohmann::ordered_json j;
    j["file"] = info.name;
    j["size"] = info.size;
    j["macBinary"] = MacBinaryJson(info.macBinary);
    j["headerSkipped"] = info.headerSkipped;
    j["paragraphs"] = info.paragraphs;
    j["words"] = info.body.words;
    j["characters"] = info.body.characters;
    j["headers"] = info.headers;
    j["footers"] = info.footers;
    j["notes"] = info.notes;
    j["regionWords"] = info.regions.words;
    j["regionCharacters"] = info.regions.characters;
    nlohmann::ordered_json fonts = nlohmann::ordered_json::array();
    // The map and the sets iterate in ascending order, so fonts and their sizes come out sorted,
    // whatever order the document used them in.
    for (const auto &[number, sizes] : info.fonts) {
        nlohmann::ordered_json f;
        f["number"] = number;
        std::string name = InfoFontName(number);
        f["name"] = name.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(name);
        f["sizes"] = nlohmann::ordered_json::array();
        // Sizes are held in half-points. Dividing by 2.0 and not 2 keeps the half: 25 gives 12.5.
        for (uint32_t s : sizes) f["sizes"].push_back(s / 2.0);
        fonts.push_back(f);
    }
    j["fonts"] = fonts;
    nlohmann::ordered_json attrs = nlohmann::ordered_json::array();
    // The shift is defined only while n is below 32, so kAttributeBound must not pass the width of
    // attributes. Bits 0x5 list attributes 0 and 2, given a bound above 2.
    for (uint32_t n = 0; n < kAttributeBound; ++n)
        if (info.attributes & (1u << n)) attrs.push_back({{"number", n}, {"name", InfoAttributeName(n)}});
    j["attributes"] = attrs;
    nlohmann::ordered_json columns = nlohmann::ordered_json::array();
    // A vector and not a set: two stretches of two columns each give two entries.
    for (uint32_t count : info.columnSections) columns.push_back({{"columns", count}});
    j["columnSections"] = columns;
    nlohmann::ordered_json tabs = nlohmann::ordered_json::array();
    for (const InfoTabStop &t : info.tabStops) {
        nlohmann::ordered_json s{{"position", t.position}, {"kind", InfoTabKindName(t.kind)}, {"leader", InfoCharacter(t.leader)}};
        // 0 means the stop has no decimal character, so the key is left out and not given as an
        // empty string.
        if (t.align != 0) s["align"] = InfoCharacter(t.align);
        tabs.push_back(s);
    }
    j["tabStops"] = tabs;
    // count is the full total, while bytes holds no more than the first kListed positions, so the
    // array can be shorter than the count.
    j["formatErrors"] = {{"count", info.formatErrors}, {"bytes", info.errorBytes}};
    j["cutShort"] = info.cut;
    j["listsCut"] = info.truncatedLists;
    return j;
}

}  // namespace macwp::writers
