// What is in a document: `macwp info FILE`.
//
// One straight decode (DecodeDocument) into DocumentInfoCollector, which
// reads the document model as the writers do (paragraphs, regions,
// formatting and what each special character is all come from it): it
// keeps counts and small sets, never the text, so its memory stays flat
// whatever the document.  The MacBinary fields come from
// the host's own reading of the header.
#ifndef MACWP_FEATURES_INFO_DOCUMENT_INFO_H
#define MACWP_FEATURES_INFO_DOCUMENT_INFO_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/decode_document.h"
#include "model/document_model.h"
#include "writers/document_writer.h"
#include "hostcore/macbinary.h"

namespace macwp::writers {

struct TextCounts {
    uint64_t words = 0;
    uint64_t characters = 0;  // characters that carry text, tabs and hard spaces included
};

struct InfoTabStop {
    uint32_t position;  // twips
    TabKind kind;
    uint32_t leader;    // 0x20, or 0x2E for dots
    uint32_t align;     // the decimal character, or 0
    auto operator<=>(const InfoTabStop &) const = default;
};

struct DocumentInfo {
    std::string name;
    uint64_t size = 0;
    hostcore::MacBinaryHeader macBinary;
    bool headerSkipped = false;  // the filter steps over the first 128 bytes

    uint32_t paragraphs = 0;  // main-text paragraphs, as the document model counts them
    TextCounts body;          // the main text
    TextCounts regions;       // headers, footers and notes together
    uint32_t headers = 0, footers = 0, notes = 0;
    // Fonts that carry text, each with the sizes (half-points) it has.
    std::map<uint32_t, std::set<uint32_t>> fonts;
    uint32_t attributes = 0;  // bit n: attribute n was on under some text
    // Stretches of main-text paragraphs that end with columns on, each with
    // its column count.
    std::vector<uint32_t> columnSections;
    std::set<InfoTabStop> tabStops;  // every stop of every tab list, once
    uint64_t formatErrors = 0;
    std::vector<uint64_t> errorBytes;  // the first kListed, as "format error at byte N" gives them
    bool truncatedLists = false;       // some set above reached its bound
    // The document cut short, as the end of the data shows it: the
    // messages of CutMessages, none when it ended cleanly.
    std::vector<std::string> cut;

    static constexpr size_t kListed = 1000;
};

class DocumentInfoCollector final : public DocumentWriter, private ModelSink {
public:
    explicit DocumentInfoCollector(DocumentInfo &info) : info_(info) {}
    void Text(std::string_view bytes) override { model_.Text(bytes); }
    void Call(const FilterCall &call) override;
    void Finish() override;
    const ModelState *Model() const override { return &model_; }

private:
    void Visible(bool separator);
    void NoteFormat();
    void Special(const SpecialMeaning &special);

    void OnRun(std::string_view macRoman) override;
    void OnTab() override { Special(*FindSpecial(kSpecialTab)); }
    void OnPageBreak() override { Special(*FindSpecial(kSpecialPageBreak)); }
    void OnSpecial(const SpecialMeaning &special) override { Special(special); }
    void OnParagraphEnd(const ParagraphEnd &end) override;
    void OnRegionStart(const RegionStart &region) override;
    void OnRegionEnd() override { inWord_ = false; }
    void OnTabStops() override;

    DocumentInfo &info_;
    friend class DocumentModel<DocumentInfoCollector>;
    DocumentModel<DocumentInfoCollector> model_{*this};
    bool inWord_ = false;
    bool inColumns_ = false;
};

// Names for the readable and the JSON forms: a tab kind ("left", "right",
// "centre", "decimal"), a font by number from the host's table (for 0, the
// document's default; "" for a number the table lacks), an attribute by
// number, a character code in UTF-8 ("" for 0).
std::string_view InfoTabKindName(TabKind kind);
std::string InfoFontName(uint32_t number);
std::string InfoAttributeName(uint32_t number);
std::string InfoCharacter(uint32_t code);

// Reads the header and decodes `source` once.  Throws as DecodeDocument.
DocumentInfo DescribeDocument(const hostcore::FilterEntries &filter, hostcore::DocumentSource &source);

// The readable form; the JSON form is in metadata_json.h.
std::string DocumentInfoText(const DocumentInfo &info);

}  // namespace macwp::writers

#endif
