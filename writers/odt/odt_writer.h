// OpenDocument Text (.odt).
//
// content.xml holds the body, whose formatting is automatic styles: one
// paragraph style per distinct paragraph format (alignment, indents, line
// height, tab stops with kind, leader and decimal character) and one text
// style per distinct character format.  The styles precede the body in the
// part, so the body waits in a spill buffer until the end.  Notes are
// text:note footnotes in the paragraph that holds them; headers and
// footers belong to a master page in styles.xml.  A header or footer
// defined when the page already has one of that kind makes a new master
// page, which the next paragraph starts (on a new page).  ODF breaks pages
// only between paragraphs: a page break before anything of its paragraph
// breaks before the paragraph, one after its start after it; in notes,
// headers and footers, which have no pages of their own, a page break is a
// line break.  A soft hyphen is U+00AD.  "mimetype" is the archive's first
// entry, stored.
#ifndef MACWP_WRITERS_ODT_ODT_WRITER_H
#define MACWP_WRITERS_ODT_ODT_WRITER_H

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/paragraph_model.h"
#include "common/spill_buffer.h"
#include "common/zip_writer.h"

namespace macwp::writers {

struct OdtOptions {
    bool bodyOnly = false;  // leave headers, footers and notes out
};

class OdtWriter final : public ParagraphWriter {
public:
    explicit OdtWriter(OdtOptions options = {});

private:
    void OnParagraph(const ParagraphPiece &piece) override;
    void OnRegionStart(const RegionStart &region) override;
    void OnRegionEnd() override;
    void End() override;

    // Automatic styles of one part: a name per distinct set of properties
    // among those met lately.  The names known are kept up to a bound (a
    // count and a size) and forgotten past it, so that memory stays flat
    // however many formats a document has: a set met again after that gets
    // a second style of the same properties.  The definitions wait in a
    // spill buffer.
    struct Styles {
        explicit Styles(std::string_view p) : prefix(p) {}
        std::string prefix;  // "P", "T"; "MP", "MT" in styles.xml
        std::unordered_map<std::string, uint64_t> known;  // properties: the style's number
        size_t knownBytes = 0;
        uint64_t count = 0;  // styles defined
        SpillBuffer definitions;
        std::string Name(std::string_view family, const std::string &properties);
    };
    struct Region {
        uint64_t from = 0, to = 0;  // its paragraphs' bytes in regionXml_
    };
    struct Master {
        int header = -1, footer = -1;  // indexes into regions_
    };
    void Out(std::string_view xml);
    void Flush();

    OdtOptions options_;
    ZipWriter zip_;
    std::string xml_;

    enum class Target { kBody, kMaster, kNote, kDrop } target_ = Target::kBody;
    SpillBuffer body_;
    Styles paragraphs_{"P"}, texts_{"T"};
    Styles masterParagraphs_{"MP"}, masterTexts_{"MT"};
    // The headers' and footers' paragraphs, one after another (one is open
    // at a time), and where each one's are.
    SpillBuffer regionXml_;
    std::vector<Region> regions_;
    std::vector<Master> masters_{Master{}};
    bool masterPending_ = false;        // the next body paragraph starts the last master page
    std::map<uint32_t, SpillBuffer> notes_;  // note bodies waiting for their reference
    uint32_t note_ = 0;
    bool spaceBefore_ = false;          // the paragraph so far ends in a space (or nothing)
    bool inSpan_ = false;
    SideMargins margins_;       // the page's: letter, these sides, 1 inch top and bottom
    bool marginsKnown_ = false;
};

}  // namespace macwp::writers

#endif
