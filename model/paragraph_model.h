// The streaming paragraph model: the document's runs and calls turned into
// paragraphs and regions, for the writers of editable documents (DOCX, ODT,
// Markdown).
//
// A paragraph is a list of spans (text in one character format, a tab, a
// page break, a note's reference) and the paragraph format in force at its
// end: alignment, indents, line spacing and tab stops.  A paragraph is held
// until its end; past kParagraphBound bytes it is handed on in pieces, each
// with the format known at that point, the first marked `opens` and the
// last `closes`, so that memory stays flat whatever the input.
//
// A main-text paragraph that ends in another column than the one before it
// (columns on in both) is marked as beginning at a column break.
//
// Regions (header, footer, note) are reported as a start, their own
// paragraphs and an end.  A region comes while the main-text paragraph
// that holds it is still being gathered, so it reaches the sink before
// that paragraph; a note leaves a reference span in it.  Regions do not
// nest: a region start inside a region is read as part of the open one.
// A main-text break ends whatever region is still open, and a region gives
// back the formatting it changed, as the filter does without telling.
#ifndef MACWP_MODEL_PARAGRAPH_MODEL_H
#define MACWP_MODEL_PARAGRAPH_MODEL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/codes.h"
#include "writers/document_writer.h"

namespace macwp::writers {

struct CharFormat {
    uint32_t attrs = 0;  // bit n: attribute n (codes.h) is on
    uint32_t font = 0;   // Macintosh font number, 0 the default
    uint32_t size = kDefaultFontSize;  // half-points
    bool Has(uint32_t attribute) const { return attribute < kAttributeBound && (attrs >> attribute & 1u) != 0; }
    bool operator==(const CharFormat &) const = default;
};

struct TabStop {
    TabKind kind = TabKind::kLeft;
    uint32_t position = 0;  // twips from the left margin
    uint8_t leader = 0;     // the leader character (Mac Roman), 0 none
    uint8_t decimal = 0;    // a decimal stop's alignment character, 0 none
    bool operator==(const TabStop &) const = default;
};

struct ParagraphFormat {
    Align align = Align::kLeft;
    int32_t left = 0, right = 0;  // twips
    int32_t firstLine = 0;        // the first line's start, twips (not relative to left)
    bool exactHeight = false;     // the line height is exact, else proportional
    uint32_t height = 240;        // twips; 240 in a proportional height is single spacing
    std::vector<TabStop> tabs;    // in the document's order
    bool operator==(const ParagraphFormat &) const = default;
};

enum class SpanKind : uint8_t { kText, kTab, kPageBreak, kNoteReference };

struct Span {
    SpanKind kind = SpanKind::kText;
    CharFormat format;
    std::string text;   // kText: UTF-8, never empty
    uint32_t note = 0;  // kNoteReference: the note's number, from 1
};

struct ParagraphPiece {
    ParagraphFormat format;
    std::vector<Span> spans;
    bool opens = true;   // the first piece of its paragraph
    bool closes = true;  // the last piece
    // The paragraph is in the next column: it begins at a column break
    // (known at its end, so set on its last piece).
    bool columnBreakBefore = false;
};

enum class RegionKind : uint8_t { kHeader, kFooter, kNote, kOther };

struct RegionStart {
    RegionKind kind = RegionKind::kOther;
    uint32_t note = 0;           // kNote: its number, from 1
    bool midParagraph = false;   // the main-text paragraph holding it had content before it
};

class ParagraphSink {
public:
    virtual ~ParagraphSink() = default;
    virtual void OnParagraph(const ParagraphPiece &piece) = 0;
    virtual void OnRegionStart(const RegionStart &region) = 0;
    virtual void OnRegionEnd() = 0;
};

class ParagraphModel {
public:
    explicit ParagraphModel(ParagraphSink &sink) : sink_(sink) {}
    void Text(std::string_view macRoman);
    void Call(const FilterCall &call);
    // The end of the document: an open region ends, the last paragraph is
    // handed on when anything of it came.
    void Finish();

    uint32_t notes() const { return notes_; }

    // The bytes a piece may hold before it is handed on, and what a span
    // counts beside its text.
    static constexpr size_t kPieceBound = kParagraphBound;
    static constexpr size_t kSpanCost = 32;

private:
    struct Gathering {
        ParagraphPiece piece;
        bool any = false;     // anything came since the paragraph began
        bool opened = false;  // a piece of it was handed on
        size_t bytes = 0;
    };
    Gathering &Current() { return inRegion_ ? region_ : main_; }
    void Add(SpanKind kind, std::string_view utf8, uint32_t note = 0);
    void HandOn(Gathering &g, bool closes);
    void EndParagraph(Gathering &g);
    void CloseRegion();

    ParagraphSink &sink_;
    CharFormat chars_;
    ParagraphFormat para_;
    bool collectingTabs_ = false;
    std::vector<TabStop> newTabs_;
    Gathering main_, region_;
    bool inRegion_ = false;
    uint32_t nestedStarts_ = 0;  // region starts read as part of the open region
    uint8_t column_ = 0;         // the column the last main-text paragraph ended in
    CharFormat savedChars_;
    ParagraphFormat savedPara_;
    uint32_t notes_ = 0;
    std::string scratch_;
};

// A writer fed by the paragraph model: it takes the document as every
// writer does and gets paragraphs and regions.
class ParagraphWriter : public DocumentWriter, protected ParagraphSink {
public:
    void Text(std::string_view bytes) final { model_.Text(bytes); }
    void Call(const FilterCall &call) final { model_.Call(call); }
    void Finish() final {
        model_.Finish();
        End();
    }

protected:
    // After the last paragraph: the writer completes its output.
    virtual void End() = 0;

private:
    ParagraphModel model_{*this};
};

}  // namespace macwp::writers

#endif
