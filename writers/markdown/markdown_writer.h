// Markdown as pandoc reads it.
//
// A paragraph is one line followed by a blank line.  Bold is **, italic *,
// strikeout ~~, superscript ^...^, subscript ~...~ (both ^~...~^),
// underline of any kind [...]{.underline}, nested in that order; fonts,
// sizes, outline, shadow and the paragraph layout have no Markdown form and
// are left out, and so are page breaks.  A tab stays a tab, so that a
// tabbed paragraph reads as its columns; a paragraph's leading tabs and
// spaces are character references, which the reader keeps (white space
// there would start a code block, or be dropped).
// Notes are footnotes: [^N] where the note stands and its text after the
// paragraph that holds it.  Headers and footers are fenced blocks
// ("::: header" ... ":::") where the document defines them: before the
// paragraph that holds them when nothing of it came yet, else after it.
// Every character that Markdown would read as markup is escaped, and so is
// what the reader's smart punctuation would change: typographic quotes are
// references, an abbreviation's period is escaped.
#ifndef MACWP_WRITERS_MARKDOWN_MARKDOWN_WRITER_H
#define MACWP_WRITERS_MARKDOWN_MARKDOWN_WRITER_H

#include <string>
#include <vector>

#include "model/paragraph_model.h"
#include "common/spill_buffer.h"

namespace macwp::writers {

struct MarkdownOptions {
    bool bodyOnly = false;  // leave headers, footers and notes out
};

class MarkdownWriter final : public ParagraphWriter {
public:
    explicit MarkdownWriter(MarkdownOptions options = {});

private:
    void OnParagraph(const ParagraphPiece &piece) override;
    void OnRegionStart(const RegionStart &region) override;
    void OnRegionEnd() override;
    void End() override;

    enum Marker : uint8_t { kUnderline, kStrike, kBold, kItalic, kSuper, kSub, kMarkerCount };
    void Put(std::string_view markdown);  // to where the paragraphs go now
    void Content(std::string_view markdown);
    void PutMarker(std::string_view marker);
    void SpaceAsReferences(std::string_view space);
    void Transition(uint32_t wanted);     // markers as a bit set
    void Word(std::string_view utf8, uint32_t markers);
    void FlushDeferred();

    MarkdownOptions options_;
    enum class Target { kBody, kRegion, kDrop } target_ = Target::kBody;
    // The paragraph being written.
    std::vector<Marker> open_;
    std::string pendingSpace_;  // white space held until the markers around it are known
    uint32_t pendingMarkers_ = ~0u;  // the markers all of it has
    std::string linePrefix_;    // written before the paragraph's first content
    bool lineStarted_ = false;
    bool textStarted_ = false;  // more than white space was written in the paragraph
    char last_ = 0;             // the last character written in the line
    char lastMarker_ = 0;       // the last character of a marker written last, 0 when text followed it
    bool afterReference_ = false;  // a note's reference was written last
    std::string word_;          // the letters, digits and dots written last, as the reader takes a word
    // Regions.
    RegionStart region_;
    bool regionHasParagraph_ = false;
    SpillBuffer regionText_;
    SpillBuffer deferredBlocks_, deferredNotes_;
    bool mainOpen_ = false;     // a main-text paragraph is open
    std::string scratch_;
};

}  // namespace macwp::writers

#endif
