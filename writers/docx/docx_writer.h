// WordprocessingML (.docx), written as the document comes.
//
// The body (word/document.xml) is deflated straight into the archive;
// headers and footers are parts of their own (word/headerN.xml,
// word/footerN.xml), notes are footnotes in word/footnotes.xml with a
// reference where the note stands; those wait in spill buffers until the
// end.  Runs carry their formatting directly (bold, italic, underline
// single, double or by words, strikeout, outline, shadow, super- and
// subscript, font and size); paragraphs their indents, alignment, line
// spacing and tab stops with kind and leader.  A header or footer defined
// when the document already has one of that kind starts a new section
// (continuous): the paragraph before it is the last of the section before
// and carries that section's properties (a paragraph under way when it
// comes is that last one).  One defined before any paragraph of its
// section replaces the section's, as it would show on no page.  A soft
// hyphen is a w:softHyphen; a page break inside a note, header or footer,
// which has no pages of its own, is a line break.
#ifndef MACWP_WRITERS_DOCX_DOCX_WRITER_H
#define MACWP_WRITERS_DOCX_DOCX_WRITER_H

#include <vector>

#include "model/paragraph_model.h"
#include "common/spill_buffer.h"
#include "common/zip_writer.h"

namespace macwp::writers {

struct DocxOptions {
    bool bodyOnly = false;  // leave headers, footers and notes out
};

class DocxWriter final : public ParagraphWriter {
public:
    explicit DocxWriter(DocxOptions options = {});

private:
    void OnParagraph(const ParagraphPiece &piece) override;
    void OnRegionStart(const RegionStart &region) override;
    void OnRegionEnd() override;
    void End() override;

    struct Section {
        int header = -1, footer = -1;  // indexes into parts_, -1 none
    };
    struct Part {
        RegionKind kind;
        uint64_t from, to;  // its paragraphs' bytes in partXml_
    };
    void Body(std::string_view xml);
    void Out(std::string_view xml);  // to where the paragraphs go now
    void FlushHeld();
    std::string SectionProperties(const Section &s, bool continuous) const;

    DocxOptions options_;
    ZipWriter zip_;
    std::string xml_;

    enum class Target { kBody, kPart, kNote, kDrop } target_ = Target::kBody;
    // The last body paragraph is held back until the next one begins, for
    // the section properties it carries when it ends a section: its
    // properties' start (up to their end tag), the section's properties,
    // and the rest of it.
    std::string heldProperties_, heldSection_;
    SpillBuffer held_;
    bool heldOpen_ = false;  // it is still being written (not all its pieces came)
    // The headers' and footers' paragraphs, one after another (one is open
    // at a time), and where each one's are.
    SpillBuffer partXml_;
    std::vector<Part> parts_;
    Section section_;
    int sections_ = 1;  // sections begun
    SideMargins margins_;     // the page's, from the main text's last paragraph
    SpillBuffer footnotes_;
    uint32_t note_ = 0;         // the open note's number
    bool noteHasParagraph_ = false;
};

}  // namespace macwp::writers

#endif
