// The document model: formatting state mirrors the filter's reports; a
// region saves it at its start and puts it back at its end; what the filter
// changes without a report (the indents at a region start and at the column
// codes) comes from the record during the break and region-start calls.
#include "model/document_model.h"

#include <algorithm>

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

bool CarriesText(std::string_view macRoman) {
    for (unsigned char b : macRoman)
        if (hostcore::kMacRomanUtf8[b].length != 0) return true;
    return false;
}

bool DocumentModel::Wants(uint32_t routine) const {
    switch (routine) {
        case KF_RTN_CHAR:
        case KF_RTN_SPECIAL:
        case KF_RTN_BREAK:
        case KF_RTN_REGION_START:
        case KF_RTN_REGION_END: return true;
        case KF_RTN_FONT_ID:
        case KF_RTN_FONT_SIZE:
        case KF_RTN_LINE_SPACING:
        case KF_RTN_TAB_STOP:
        case KF_RTN_PROPERTY: return formatting_;
        default: return false;
    }
}

SideMargins SideMarginsOf(const FilterCall &) { return SideMargins{}; }

TabStop NextTabStop(const std::vector<TabStop> &sorted, int64_t x) {
    auto it = std::upper_bound(sorted.begin(), sorted.end(), x,
                               [](int64_t v, const TabStop &s) { return v < int64_t{s.position}; });
    if (it != sorted.end()) return *it;
    const int64_t step = kDefaultTabInterval;
    const int64_t below = x >= 0 ? x / step : -((-x + step - 1) / step);
    TabStop stop;
    stop.position = static_cast<uint32_t>(std::clamp<int64_t>((below + 1) * step, 0, UINT32_MAX));
    return stop;
}

void DocumentModel::SetIndents(const FilterCall &c) {
    para_.left = c.indents[0];
    para_.right = c.indents[1];
    para_.firstLine = c.indents[2];
    const SideMargins margins = SideMarginsOf(c);
    para_.marginLeft = margins.left;
    para_.marginRight = margins.right;
}

void DocumentModel::Call(const FilterCall &c) {
    switch (c.routine) {
        case KF_RTN_CHAR:  // only the end-of-data value comes as a call: no text
            break;
        case KF_RTN_SPECIAL:
            if (c.args[0] == kSpecialTab) {
                content_ = true;
                sink_.OnTab();
            } else if (c.args[0] == kSpecialPageBreak) {
                content_ = true;
                sink_.OnPageBreak();
            } else if (const SpecialMeaning *s = FindSpecial(c.args[0])) {
                content_ = true;
                sink_.OnSpecial(*s);
            }
            break;
        case KF_RTN_BREAK: {
            if ((c.args[0] & 0xFFFF) != 1) break;
            // The filter stops only in main text: whatever is still held
            // open ends here.
            if (c.mainText && inRegion_) CloseRegion();
            ParagraphEnd end{inRegion_, false, false, content_};
            if (c.fromRecord) {
                SetIndents(c);
                if (!inRegion_) {
                    end.columnBreakBefore = column_ != 0 && c.columnIndex != 0 && c.columnIndex != column_;
                    end.columnIndex = c.columnIndex;
                    end.columnCount = c.columnCount;
                    column_ = c.columnIndex;
                }
            }
            if (!inRegion_) ++ended_;
            content_ = false;
            sink_.OnParagraphEnd(end);
            break;
        }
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
                    if (collectingTabs_) {
                        para_.tabs = newTabs_;
                        para_.decimal = 0;
                        for (const TabStop &stop : para_.tabs)
                            if (stop.kind == TabKind::kDecimal) {
                                para_.decimal = stop.decimal != 0 ? stop.decimal : '.';
                                break;
                            }
                    }
                    collectingTabs_ = false;
                    break;
                default: break;
            }
            break;
        case KF_RTN_REGION_START: StartRegion(c); break;
        case KF_RTN_REGION_END:
            // The end of the data reports a region end with none open.
            if (inRegion_) CloseRegion();
            break;
        default: break;
    }
}

void DocumentModel::StartRegion(const FilterCall &c) {
    // One region at a time, as in the filter: the open one ends first.
    if (inRegion_) CloseRegion();
    RegionStart region{KindOf(c.regionKind), 0, content_, c.regionPlacement};
    if (region.kind == RegionKind::kNote) {
        region.note = ++notes_;
        content_ = true;  // the reference is the main text's
    }
    region_ = region;
    savedChars_ = chars_;
    savedPara_ = para_;
    mainContent_ = content_;
    content_ = false;
    inRegion_ = true;
    collectingTabs_ = false;
    sink_.OnRegionStart(region_);
    // A region starts with the main text's formatting but for what the
    // filter changes without a report, which the record shows: the
    // indents, the first line's as the main text had it.
    if (c.fromRecord) SetIndents(c);
}

void DocumentModel::CloseRegion() {
    if (content_) sink_.OnParagraphEnd(ParagraphEnd{true, true, false, true});
    sink_.OnRegionEnd();
    chars_ = savedChars_;
    para_ = savedPara_;
    collectingTabs_ = false;
    content_ = mainContent_;
    inRegion_ = false;
    region_ = RegionStart{};
}

void DocumentModel::Finish() {
    if (inRegion_) CloseRegion();
    if (content_) {
        ++ended_;
        lastWithoutBreak_ = true;
        content_ = false;
        sink_.OnParagraphEnd(ParagraphEnd{false, true, false, true});
    }
}

}  // namespace macwp::writers
