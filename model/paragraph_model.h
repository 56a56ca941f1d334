// The paragraph gatherer: the document model's runs and calls gathered
// into whole paragraphs and regions, for the writers of editable and laid
// out documents (DOCX, ODT, Markdown, PDF).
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
// that paragraph; a note leaves a reference span in it.  What a paragraph
// is, which paragraph is the last, and how regions open, close and number
// their notes is the document model's (document_model.h).
#ifndef MACWP_MODEL_PARAGRAPH_MODEL_H
#define MACWP_MODEL_PARAGRAPH_MODEL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/codes.h"
#include "model/document_model.h"
#include "writers/document_writer.h"

namespace macwp::writers {

enum class SpanKind : uint8_t { kText, kTab, kPageBreak, kNoteReference };

struct Span {
    SpanKind kind = SpanKind::kText;
    CharFormat format;
    std::string text;   // kText: UTF-8, never empty
    uint32_t note = 0;  // kNoteReference: the note's number, from 1
    // kText of a field (the date and page-number specials), which a page
    // layout fills in: its code; the text is the field's as the other
    // outputs show it, and the span is never joined with the text around
    // it.  0 for other text.
    uint32_t special = 0;
};

struct ParagraphPiece {
    ParagraphFormat format;
    std::vector<Span> spans;
    bool opens = true;   // the first piece of its paragraph
    bool closes = true;  // the last piece
    // The paragraph is in the next column: it begins at a column break
    // (known at its end, so set on its last piece).
    bool columnBreakBefore = false;
    // Main text: the record's column index (0 while columns are off) and
    // column count at the paragraph's break, on its last piece.
    uint8_t columnIndex = 0, columnCount = 0;
};

class ParagraphSink {
public:
    virtual ~ParagraphSink() = default;
    virtual void OnParagraph(const ParagraphPiece &piece) = 0;
    virtual void OnRegionStart(const RegionStart &region) = 0;
    virtual void OnRegionEnd() = 0;
};

class ParagraphModel final : private ModelSink {
public:
    explicit ParagraphModel(ParagraphSink &sink) : sink_(sink) {}
    void Text(std::string_view macRoman) { model_.Text(macRoman); }
    void Call(const FilterCall &call) { model_.Call(call); }
    // The end of the document: an open region ends, the last paragraph is
    // handed on when it has content.
    void Finish();

    const ModelState &model() const { return model_; }
    uint32_t notes() const { return model_.notes(); }

    // The bytes a piece may hold before it is handed on, and what a span
    // counts beside its text.
    static constexpr size_t kPieceBound = kParagraphBound;
    static constexpr size_t kSpanCost = 32;

private:
    struct Gathering {
        ParagraphPiece piece;
        bool opened = false;  // a piece of it was handed on
        size_t bytes = 0;
    };
    Gathering &Current() { return inRegion_ ? region_ : main_; }
    void Add(SpanKind kind, std::string_view utf8, uint32_t note = 0);
    void HandOn(Gathering &g, bool closes);

    void OnRun(std::string_view macRoman) override;
    void OnTab() override { Add(SpanKind::kTab, ""); }
    void OnPageBreak() override { Add(SpanKind::kPageBreak, ""); }
    void OnSpecial(const SpecialMeaning &special) override;
    void OnParagraphEnd(const ParagraphEnd &end) override;
    void OnRegionStart(const RegionStart &region) override;
    void OnRegionEnd() override;

    friend class DocumentModel<ParagraphModel>;
    ParagraphSink &sink_;
    DocumentModel<ParagraphModel> model_{*this};
    Gathering main_, region_;
    bool inRegion_ = false;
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
    const ModelState *Model() const final { return &model_.model(); }

protected:
    // After the last paragraph: the writer completes its output.
    virtual void End() = 0;

private:
    ParagraphModel model_{*this};
};

}  // namespace macwp::writers

#endif
