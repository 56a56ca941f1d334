// The document model: the one reading of the filter's call stream.
//
// DocumentModel takes the document as the host core hands it on (runs of
// Mac Roman text and the other output calls) and is the only code that
// knows what a call means for the document.  It keeps the formatting in
// force (the character format, the paragraph's properties with its tab
// stops), the regions (kind, placement, note numbers), the main text's
// state while a region is open, and the paragraph count; and it hands on,
// as they come, to its sink (a ModelSink):
//
//   OnRun           a run of characters, in chars()
//   OnTab           a tab, in chars()
//   OnPageBreak     a page break, in chars()
//   OnSpecial       any other special character with a meaning (codes.h)
//   OnParagraphEnd  a paragraph ends; paragraph() holds its properties
//   OnRegionStart   a header, footer or note starts (a note's reference
//                   stands here, in the main text's chars())
//   OnRegionEnd     it ends; the main text's state is back afterwards
//   OnTabStops      a tab list was read whole (paragraph().tabs)
//
// It holds nothing of the text: a run is handed on as it came, one call
// per run, so that memory stays flat and the work per character is the
// sink's alone.  The model is a template over its sink's type: a writer
// that is its own sink (text, HTML, the information) gets every one of
// these as a direct call; DocumentModel<> hands on through ModelSink's
// virtual calls.  The paragraph gatherer (paragraph_model.h) builds whole
// paragraphs, regions and notes on top of it.
//
// Paragraphs.  A paragraph ends at EmitBreak(1).  The document's last
// paragraph, the one after the last break, is handed on (and counted) only
// when it has content: a character that carries text, a special character
// with a meaning (a soft hyphen too, which the editable documents keep),
// or a note's reference.  Formatting calls alone, control
// codes and the end-of-data value make no paragraph, so a document that
// ends with a break ends with that paragraph.  A region's last paragraph
// is handed on likewise.
//
// Regions.  One region is open at a time, as in the filter, which keeps
// one copy of the main text's state.  A region start while one is open
// (a put-back record or a host's own stream) ends the open region first;
// a main-text break ends whatever region is still open; a region end with
// none open (the end of the data makes one) changes nothing.  A region
// starts with the main text's formatting but for what the filter changes
// without a report, which the record shows (the left and right indents),
// and its first line starts at its own left indent; at its end the
// main text's formatting is put back, as the filter does without telling.
// Notes are numbered 1, 2, 3 in the order they appear; the number the
// document stores is the region's placement.
#ifndef MACWP_MODEL_DOCUMENT_MODEL_H
#define MACWP_MODEL_DOCUMENT_MODEL_H

#include <cstdint>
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
    // The alignment in force at the paragraph's end: a one-line override
    // holds until the report after the break undoes it.
    Align align = Align::kLeft;
    int32_t left = 0, right = 0;  // twips
    int32_t firstLine = 0;        // the first line's start, twips (not relative to left)
    bool exactHeight = false;     // the line height is exact, else proportional
    uint32_t height = 240;        // twips; 240 in a proportional height is single spacing
    std::vector<TabStop> tabs;    // in the document's order
    // The character the first decimal stop aligns on ('.' where the stop
    // names none); 0 when no stop is a decimal one.
    uint8_t decimal = 0;
    // The page's side margins where the paragraph ends (SideMarginsOf).
    int32_t marginLeft = kDefaultSideMargin, marginRight = kDefaultSideMargin;
    bool operator==(const ParagraphFormat &) const = default;
};

// The side margins the record holds during a break or region-start call
// (a call made by hand has the margins of open, 1440 twips each).  A page
// keeps at least an inch between them: a margin below 0 is 0, and margins
// that leave less are cut, the right one first.
struct SideMargins {
    int32_t left = kDefaultSideMargin, right = kDefaultSideMargin;
};
SideMargins SideMarginsOf(const FilterCall &call);

// The stop a tab goes to from `x` (twips from the left margin): the first
// of `sorted` (the paragraph's stops in position order) past x, else the
// next default stop, every kDefaultTabInterval from the margin, as a left
// stop without a leader.
TabStop NextTabStop(const std::vector<TabStop> &sorted, int64_t x);

enum class RegionKind : uint8_t { kHeader, kFooter, kNote, kOther };

struct RegionStart {
    RegionKind kind = RegionKind::kOther;
    uint32_t note = 0;           // kNote: its number, from 1, in order of appearance
    bool midParagraph = false;   // the main-text paragraph holding it had content before it
    // From the record: a header's or footer's placement (1, 2 or 3), a
    // note's number as the document stores it.
    uint16_t placement = 0;
};

// How a paragraph ends.
struct ParagraphEnd {
    bool inRegion = false;  // a region's paragraph, else the main text's
    bool last = false;      // the last one of the document or region, with no break after it
    // The paragraph is in the next column: it begins at a column break.
    // Main text only, known at its end.
    bool columnBreakBefore = false;
    // It had content (see above); a paragraph ended by a break is handed
    // on without, a last one never.
    bool content = false;
    // Main text: the record's column index (0 while columns are off) and
    // column count during the break.
    uint8_t columnIndex = 0, columnCount = 0;
};

class ModelSink {
public:
    virtual ~ModelSink() = default;
    virtual void OnRun(std::string_view macRoman) = 0;
    virtual void OnTab() = 0;
    virtual void OnPageBreak() = 0;
    virtual void OnSpecial(const SpecialMeaning &special) = 0;
    virtual void OnParagraphEnd(const ParagraphEnd &end) = 0;
    virtual void OnRegionStart(const RegionStart &region) = 0;
    virtual void OnRegionEnd() = 0;
    // A tab list has been read whole: paragraph().tabs holds it.
    virtual void OnTabStops() {}
};

// Whether any of the bytes carries text (control codes carry none).
bool CarriesText(std::string_view macRoman);

RegionKind RegionKindOf(uint8_t regionKind);  // a KF_REGION_KIND_... value's kind

// What the model knows at any point: the formatting in force, the open
// region, the counts.  DocumentModel below reads the calls into it.
class ModelState {
public:
    // The calls that change what the model hands on.
    bool Wants(uint32_t routine) const;

    const CharFormat &chars() const { return chars_; }
    const ParagraphFormat &paragraph() const { return para_; }
    bool inRegion() const { return inRegion_; }
    const RegionStart &region() const { return region_; }  // the open one
    // Main-text paragraphs so far: those ended, and the open one when it
    // has content.  After Finish, the document's.
    uint32_t paragraphs() const { return ended_ + (mainContent() ? 1u : 0u); }
    // Whether the document's last paragraph had no break after it: it
    // was counted at Finish.
    bool lastWithoutBreak() const { return lastWithoutBreak_; }
    uint32_t notes() const { return notes_; }  // notes met so far
    // The paragraph being read (the open region's, or the main text's)
    // has content so far.
    bool content() const { return content_; }
    bool mainContent() const { return inRegion_ ? mainContent_ : content_; }

protected:
    ModelState(bool formatting, uint32_t paragraphsBefore, uint32_t notesBefore)
        : formatting_(formatting), ended_(paragraphsBefore), notes_(notesBefore) {}
    void SetIndents(const FilterCall &c) {
        para_.left = c.indents[0];
        para_.right = c.indents[1];
        para_.firstLine = c.indents[2];
        SetMargins(c);
    }
    void SetMargins(const FilterCall &c) {
        const SideMargins margins = SideMarginsOf(c);
        para_.marginLeft = margins.left;
        para_.marginRight = margins.right;
    }
    // A tab list's end: the list collected is the paragraph's.
    void TakeTabs();
    // The region start's state change, before the sink hears of it.
    RegionStart OpenRegionState(const FilterCall &c);
    // After the sink has heard of the start: what the record shows.
    void RegionIndents(const FilterCall &c);
    // The region end's state change, after the sink has heard of it.
    void CloseRegionState();

    // At most this many tab stops are kept from one list (the filter's
    // record holds 40).
    static constexpr size_t kTabStopLimit = 256;

    bool formatting_;
    CharFormat chars_;
    ParagraphFormat para_;
    bool collectingTabs_ = false;
    std::vector<TabStop> newTabs_;
    bool content_ = false;       // the paragraph being read
    bool inRegion_ = false;
    RegionStart region_;
    // The main text's, while a region is open.
    CharFormat savedChars_;
    ParagraphFormat savedPara_;
    bool mainContent_ = false;
    uint8_t column_ = 0;         // the column the last main-text paragraph ended in
    uint32_t ended_;             // main-text paragraphs ended
    uint32_t notes_;
    bool lastWithoutBreak_ = false;
};

// The reading itself, for one kind of sink: any class with ModelSink's
// members.  A writer that is its own sink (a friend of its model, its
// members no overrides) gets every call of the model as a direct call its
// compiler can inline; DocumentModel<> hands on through ModelSink's
// virtual calls.
template <class Sink = ModelSink>
class DocumentModel final : public ModelState {
public:
    // `formatting`: the sink reads chars() and paragraph(); without it the
    // formatting calls are left out (Wants) and the two stay at their
    // defaults.  The counts start after the paragraphs and notes before the
    // first call (a decode resumed at a checkpoint).
    explicit DocumentModel(Sink &sink, bool formatting = true, uint32_t paragraphsBefore = 0,
                           uint32_t notesBefore = 0)
        : ModelState(formatting, paragraphsBefore, notesBefore), sink_(sink) {}

    void Text(std::string_view macRoman) {
        if (!content_) content_ = CarriesText(macRoman);
        sink_.OnRun(macRoman);
    }
    void Call(const FilterCall &c) {
        // The formatting calls that come most often change one field and
        // hand nothing on: read inline, in the writer's own Call.
        switch (c.routine) {
            case KF_RTN_FONT_ID: chars_.font = c.args[0] & 0xFFFF; return;
            case KF_RTN_FONT_SIZE: chars_.size = c.args[0] & 0xFFFF; return;
            case KF_RTN_PROPERTY:
                if (c.args[0] != KF_PROP_ATTRIBUTE) break;
                ApplyAttribute(chars_.attrs, c.args[1], c.args[2]);
                return;
            default: break;
        }
        Interpret(c);
    }
    // The end of the document: an open region ends, and the last paragraph
    // is handed on when it has content.
    void Finish();

private:
    void Interpret(const FilterCall &c);
    void CloseRegion() {
        if (content_) sink_.OnParagraphEnd(ParagraphEnd{.inRegion = true, .last = true, .content = true});
        sink_.OnRegionEnd();
        CloseRegionState();
    }

    Sink &sink_;
};

template <class Sink>
void DocumentModel<Sink>::Interpret(const FilterCall &c) {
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
            ParagraphEnd end{.inRegion = inRegion_, .content = content_};
            if (c.fromRecord) {
                SetIndents(c);
                if (!inRegion_) {
                    end.columnIndex = c.columnIndex;
                    end.columnCount = c.columnCount;
                    end.columnBreakBefore = column_ != 0 && c.columnIndex != 0 && c.columnIndex != column_;
                    column_ = c.columnIndex;
                }
            }
            if (!inRegion_) ++ended_;
            content_ = false;
            sink_.OnParagraphEnd(end);
            break;
        }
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
                        TakeTabs();
                        sink_.OnTabStops();
                    }
                    break;
                default: break;
            }
            break;
        case KF_RTN_REGION_START:
            // One region at a time, as in the filter: the open one ends first.
            if (inRegion_) CloseRegion();
            sink_.OnRegionStart(OpenRegionState(c));
            RegionIndents(c);
            break;
        case KF_RTN_REGION_END:
            // The end of the data reports a region end with none open.
            if (inRegion_) CloseRegion();
            break;
        default: break;
    }
}

template <class Sink>
void DocumentModel<Sink>::Finish() {
    if (inRegion_) CloseRegion();
    if (content_) {
        ++ended_;
        lastWithoutBreak_ = true;
        content_ = false;
        sink_.OnParagraphEnd(ParagraphEnd{.last = true, .content = true});
    }
}

}  // namespace macwp::writers

#endif
