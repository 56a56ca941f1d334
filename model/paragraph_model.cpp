// The paragraph model: formatting state mirrors the filter's reports; a
// region saves it at its start and puts it back at its end; what the filter
// changes without a report (the indents at a region start and at the column
// codes) comes from the record during the break and region-start calls.
#include "model/paragraph_model.h"

#include "hostcore/mac_roman.h"

namespace macwp::writers {

namespace {

RegionKind KindOf(uint8_t regionKind) {
    switch (regionKind) {
        case KF_REGION_KIND_HEADER: return RegionKind::kHeader;
        case KF_REGION_KIND_FOOTER: return RegionKind::kFooter;
        case KF_REGION_KIND_NOTE: return RegionKind::kNote;
        default: return RegionKind::kOther;
    }
}

// At most this many tab stops are kept from one list (the filter's record
// holds 40).
constexpr size_t kTabStopLimit = 256;

}  // namespace

void ParagraphModel::HandOn(Gathering &g, bool closes) {
    g.piece.format = para_;
    g.piece.opens = !g.opened;
    g.piece.closes = closes;
    sink_.OnParagraph(g.piece);
    g.piece.spans.clear();
    g.piece.columnBreakBefore = false;
    g.bytes = 0;
    g.opened = !closes;
}

void ParagraphModel::Add(SpanKind kind, std::string_view utf8, uint32_t note) {
    Gathering &g = Current();
    g.any = true;
    if (kind == SpanKind::kText && utf8.empty()) return;
    std::vector<Span> &spans = g.piece.spans;
    if (kind == SpanKind::kText && !spans.empty() && spans.back().kind == SpanKind::kText &&
        spans.back().format == chars_) {
        spans.back().text.append(utf8);
    } else {
        spans.push_back(Span{kind, chars_, std::string(utf8), note});
        g.bytes += kSpanCost;
    }
    g.bytes += utf8.size();
    if (g.bytes >= kPieceBound) HandOn(g, false);
}

void ParagraphModel::Text(std::string_view macRoman) {
    // A long run is taken in slices, so that a piece ends near the bound.
    constexpr size_t kSlice = 64 * 1024;
    for (size_t at = 0; at < macRoman.size(); at += kSlice) {
        scratch_.clear();
        hostcore::AppendMacRoman(scratch_, macRoman.substr(at, kSlice));
        Add(SpanKind::kText, scratch_);
    }
}

void ParagraphModel::EndParagraph(Gathering &g) {
    HandOn(g, true);
    g = Gathering{};
}

void ParagraphModel::CloseRegion() {
    if (region_.any || region_.opened) HandOn(region_, true);
    region_ = Gathering{};
    inRegion_ = false;
    nestedStarts_ = 0;
    sink_.OnRegionEnd();
    chars_ = savedChars_;
    para_ = savedPara_;
    collectingTabs_ = false;
}

void ParagraphModel::Call(const FilterCall &c) {
    switch (c.routine) {
        case KF_RTN_CHAR:  // only the end-of-data value comes as a call: no text
            break;
        case KF_RTN_SPECIAL:
            if (c.args[0] == kSpecialTab)
                Add(SpanKind::kTab, "");
            else if (c.args[0] == kSpecialPageBreak)
                Add(SpanKind::kPageBreak, "");
            else if (const SpecialMeaning *s = FindSpecial(c.args[0]))
                Add(SpanKind::kText, s->text);
            break;
        case KF_RTN_BREAK:
            if ((c.args[0] & 0xFFFF) != 1) break;
            // The filter stops only in main text: whatever is still held
            // open ends here.
            if (c.mainText && inRegion_) CloseRegion();
            if (c.fromRecord) {
                para_.left = c.indents[0];
                para_.right = c.indents[1];
                para_.firstLine = c.indents[2];
                if (!inRegion_) {
                    main_.piece.columnBreakBefore = column_ != 0 && c.columnIndex != 0 && c.columnIndex != column_;
                    column_ = c.columnIndex;
                }
            }
            EndParagraph(Current());
            break;
        case KF_RTN_FONT_ID: chars_.font = c.args[0] & 0xFFFF; break;
        case KF_RTN_FONT_SIZE: chars_.size = c.args[0] & 0xFFFF; break;
        case KF_RTN_LINE_SPACING:
            para_.exactHeight = (c.args[0] & 0xFFFF) == KF_SPACING_EXACT;
            para_.height = c.args[1];
            break;
        case KF_RTN_TAB_STOP:
            if (collectingTabs_ && newTabs_.size() < kTabStopLimit)
                newTabs_.push_back(TabStop{TabKindOf(c.args[0]), c.args[3], static_cast<uint8_t>(c.args[2]),
                                           static_cast<uint8_t>(c.args[1])});
            break;
        case KF_RTN_PROPERTY:
            switch (c.args[0]) {
                case KF_PROP_ATTRIBUTE: ApplyAttribute(chars_.attrs, c.args[1], c.args[2]); break;
                case KF_PROP_ALIGNMENT: para_.align = AlignmentOf(c.args[1]); break;
                case KF_PROP_INDENTS:
                    para_.left = static_cast<int32_t>(c.args[1]);
                    para_.right = static_cast<int32_t>(c.args[2]);
                    para_.firstLine = static_cast<int32_t>(c.args[3]);
                    break;
                case KF_PROP_TABS_BEGIN:
                    collectingTabs_ = true;
                    newTabs_.clear();
                    break;
                case KF_PROP_TABS_END:
                    if (collectingTabs_) para_.tabs = newTabs_;
                    collectingTabs_ = false;
                    break;
                default: break;
            }
            break;
        case KF_RTN_REGION_START: {
            if (inRegion_) {
                ++nestedStarts_;
                break;
            }
            RegionStart region{KindOf(c.regionKind), 0, main_.any || main_.opened};
            if (region.kind == RegionKind::kNote) {
                region.note = ++notes_;
                Add(SpanKind::kNoteReference, "", region.note);
            }
            savedChars_ = chars_;
            savedPara_ = para_;
            inRegion_ = true;
            sink_.OnRegionStart(region);
            // A region starts with the main text's formatting but for what
            // the filter changes without a report, which the record shows.
            if (c.fromRecord) {
                para_.left = c.indents[0];
                para_.right = c.indents[1];
                para_.firstLine = c.indents[2];
            }
            break;
        }
        case KF_RTN_REGION_END:
            // The end of the data reports a region end with none open.
            if (nestedStarts_ > 0)
                --nestedStarts_;
            else if (inRegion_)
                CloseRegion();
            break;
        default: break;
    }
}

void ParagraphModel::Finish() {
    if (inRegion_) CloseRegion();
    if (main_.any || main_.opened) EndParagraph(main_);
    main_ = Gathering{};
}

}  // namespace macwp::writers
