// The paragraph gatherer: the model's runs and calls gathered into spans,
// a paragraph's spans handed on at its end or in pieces past the bound.
#include "model/paragraph_model.h"

#include "hostcore/mac_roman.h"

namespace macwp::writers {

void ParagraphModel::HandOn(Gathering &g, bool closes) {
    g.piece.format = model_.paragraph();
    g.piece.opens = !g.opened;
    g.piece.closes = closes;
    sink_.OnParagraph(g.piece);
    g.piece.spans.clear();
    g.piece.columnBreakBefore = false;
    g.piece.columnIndex = g.piece.columnCount = 0;
    g.bytes = 0;
    g.opened = !closes;
}

void ParagraphModel::Add(SpanKind kind, std::string_view utf8, uint32_t note) {
    if (kind == SpanKind::kText && utf8.empty()) return;
    Gathering &g = Current();
    const CharFormat &chars = model_.chars();
    std::vector<Span> &spans = g.piece.spans;
    if (kind == SpanKind::kText && !spans.empty() && spans.back().kind == SpanKind::kText &&
        spans.back().special == 0 && spans.back().format == chars) {
        spans.back().text.append(utf8);
    } else {
        spans.push_back(Span{kind, chars, std::string(utf8), note});
        g.bytes += kSpanCost;
    }
    g.bytes += utf8.size();
    if (g.bytes >= kPieceBound) HandOn(g, false);
}

void ParagraphModel::OnRun(std::string_view macRoman) {
    // A long run is taken in slices, so that a piece ends near the bound.
    constexpr size_t kSlice = 64 * 1024;
    for (size_t at = 0; at < macRoman.size(); at += kSlice) {
        scratch_.clear();
        hostcore::AppendMacRoman(scratch_, macRoman.substr(at, kSlice));
        Add(SpanKind::kText, scratch_);
    }
}

void ParagraphModel::OnSpecial(const SpecialMeaning &special) {
    if (special.code != kSpecialDateField && special.code != kSpecialPageNumberField) {
        Add(SpanKind::kText, special.EditableText());
        return;
    }
    // A field keeps a span of its own, so that a page layout can fill it in.
    Gathering &g = Current();
    Span span{SpanKind::kText, model_.chars(), std::string(special.EditableText()), 0};
    span.special = special.code;
    g.piece.spans.push_back(std::move(span));
    g.bytes += kSpanCost + special.EditableText().size();
    if (g.bytes >= kPieceBound) HandOn(g, false);
}

void ParagraphModel::OnParagraphEnd(const ParagraphEnd &end) {
    Gathering &g = Current();
    if (end.columnBreakBefore) g.piece.columnBreakBefore = true;
    if (!end.inRegion) {
        g.piece.columnIndex = end.columnIndex;
        g.piece.columnCount = end.columnCount;
    }
    HandOn(g, true);
    g = Gathering{};
}

void ParagraphModel::OnRegionStart(const RegionStart &region) {
    // The note's reference stands in the main text, in its format.
    if (region.kind == RegionKind::kNote) Add(SpanKind::kNoteReference, "", region.note);
    inRegion_ = true;
    sink_.OnRegionStart(region);
}

void ParagraphModel::OnRegionEnd() {
    region_ = Gathering{};
    inRegion_ = false;
    sink_.OnRegionEnd();
}

void ParagraphModel::Finish() {
    model_.Finish();
    main_ = Gathering{};
}

}  // namespace macwp::writers
