// The document model: formatting state mirrors the filter's reports; a
// region saves it at its start and puts it back at its end; what the filter
// changes without a report (the indents at a region start and at the column
// codes) comes from the record during the break and region-start calls.
#include "model/document_model.h"

#include <algorithm>
#include <utility>

#include "hostcore/mac_roman.h"

namespace macwp::writers {

RegionKind RegionKindOf(uint8_t regionKind) {
    switch (regionKind) {
        case KF_REGION_KIND_HEADER: return RegionKind::kHeader;
        case KF_REGION_KIND_FOOTER: return RegionKind::kFooter;
        case KF_REGION_KIND_NOTE: return RegionKind::kNote;
        default: return RegionKind::kOther;
    }
}

SideMargins SideMarginsOf(const FilterCall &call) {
    if (!call.fromRecord) return SideMargins{};
    constexpr int32_t kRoom = kPageWidthTwips - kDefaultSideMargin;  // the margins' most, together
    SideMargins m;
    m.left = std::clamp<int32_t>(call.margins[0], 0, kRoom);
    m.right = std::clamp<int32_t>(call.margins[1], 0, kRoom - m.left);
    return m;
}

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

bool CarriesText(std::string_view macRoman) {
    for (unsigned char b : macRoman)
        if (hostcore::kMacRomanUtf8[b].length != 0) return true;
    return false;
}

bool ModelState::Wants(uint32_t routine) const {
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

void ModelState::TakeTabs() {
    para_.tabs = newTabs_;
    para_.decimal = 0;
    for (const TabStop &stop : para_.tabs)
        if (stop.kind == TabKind::kDecimal) {
            para_.decimal = stop.decimal != 0 ? stop.decimal : '.';
            break;
        }
    collectingTabs_ = false;
}

RegionStart ModelState::OpenRegionState(const FilterCall &c) {
    RegionStart region{RegionKindOf(c.regionKind), 0, content_, c.regionPlacement};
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
    return region;
}

void ModelState::RegionIndents(const FilterCall &c) {
    // A region starts with the main text's formatting but for what the
    // filter changes without a report, which the record shows: the left
    // and right indents.  Its text starts at its own margin: the main
    // paragraph's first-line indent, which the record still holds, is not
    // the region's.
    if (c.fromRecord) {
        para_.left = c.indents[0];
        para_.right = c.indents[1];
        SetMargins(c);
    }
    para_.firstLine = para_.left;
}

void ModelState::CloseRegionState() {
    chars_ = savedChars_;
    // The saved copy is not read again until the next start assigns it
    // afresh: a swap gives the main text's back without copying its stops.
    std::swap(para_, savedPara_);
    collectingTabs_ = false;
    content_ = mainContent_;
    inRegion_ = false;
    region_ = RegionStart{};
}

}  // namespace macwp::writers
