// What the paragraph model gives a page layout beside the text: the
// fields in spans of their own, the
// record's column index and count at a paragraph's break, the side
// margins from the record, and the one way a tab finds its stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/paragraph_model.h"

namespace macwp::writers {
namespace {

using hostcore::MakeCall;

class Pieces final : public ParagraphSink {
public:
    void OnParagraph(const ParagraphPiece &p) override { pieces.push_back(p); }
    void OnRegionStart(const RegionStart &) override {}
    void OnRegionEnd() override {}
    std::vector<ParagraphPiece> pieces;
};

TEST(ModelForPages, FieldsKeepSpansOfTheirOwnAndBreaksCarryTheColumns) {
    Pieces sink;
    ParagraphModel m(sink);
    m.Text("hy");
    m.Call(MakeCall(KF_RTN_SPECIAL, {3}));  // a soft hyphen is text
    m.Text("phen ");
    m.Call(MakeCall(KF_RTN_SPECIAL, {kSpecialPageNumberField}));
    m.Call(MakeCall(KF_RTN_SPECIAL, {6}));  // a hard space is text
    m.Text("x");
    FilterCall brk = MakeCall(KF_RTN_BREAK, {1, 0});
    brk.mainText = brk.fromRecord = true;
    brk.columnIndex = 2;
    brk.columnCount = 3;
    brk.margins = {2000, 1000};
    m.Call(brk);
    m.Finish();
    ASSERT_EQ(sink.pieces.size(), 1u);
    const ParagraphPiece &p = sink.pieces[0];
    ASSERT_EQ(p.spans.size(), 3u);
    EXPECT_EQ(p.spans[0].text, "hy\u00ADphen ");
    EXPECT_EQ(p.spans[0].special, 0u);
    EXPECT_EQ(p.spans[1].special, kSpecialPageNumberField);
    EXPECT_EQ(p.spans[1].text, "[page]");
    EXPECT_EQ(p.spans[2].text, "\u00A0x");
    EXPECT_EQ(p.spans[2].special, 0u);
    EXPECT_EQ(p.columnIndex, 2);
    EXPECT_EQ(p.columnCount, 3);
    // The record's margins during the break.
    EXPECT_EQ(p.format.marginLeft, 2000);
    EXPECT_EQ(p.format.marginRight, 1000);
}

// The margins a page is laid out with: the record's, kept to at least an
// inch of text between them on a letter page; a call made by hand has the
// margins of open.
TEST(ModelForPages, SideMarginsComeFromTheRecordAndLeaveRoom) {
    struct Case {
        bool fromRecord;
        int16_t left, right;
        int32_t wantLeft, wantRight;
    };
    const Case cases[] = {
        {false, 0, 0, 1440, 1440},         // by hand: open's
        {true, 720, 1080, 720, 1080},      // as the record holds them
        {true, -20, 300, 0, 300},          // below 0: 0
        {true, 27664, 1440, 10800, 0},     // more than the page holds: an inch of text left
        {true, 6000, 6000, 6000, 4800},
    };
    for (const Case &c : cases) {
        FilterCall call = MakeCall(KF_RTN_BREAK, {1, 0});
        call.fromRecord = c.fromRecord;
        call.margins = {c.left, c.right};
        const SideMargins m = SideMarginsOf(call);
        EXPECT_EQ(m.left, c.wantLeft) << c.left << " " << c.right;
        EXPECT_EQ(m.right, c.wantRight) << c.left << " " << c.right;
    }
}

TEST(ModelForPages, NextTabStop) {
    const std::vector<TabStop> sorted{{TabKind::kRight, 1000, 0, 0}, {TabKind::kDecimal, 3000, '.', ','}};
    struct Case {
        int64_t x;
        TabKind kind;
        uint32_t position;
    } cases[] = {
        {0, TabKind::kRight, 1000},    {999, TabKind::kRight, 1000}, {1000, TabKind::kDecimal, 3000},
        {2999, TabKind::kDecimal, 3000},
        // Past the last stop: the next half inch from the margin.
        {3000, TabKind::kLeft, 3600},  {3600, TabKind::kLeft, 4320}, {-100, TabKind::kRight, 1000},
    };
    for (const Case &c : cases) {
        const TabStop t = NextTabStop(sorted, c.x);
        EXPECT_EQ(t.kind, c.kind) << c.x;
        EXPECT_EQ(t.position, c.position) << c.x;
    }
    EXPECT_EQ(NextTabStop({}, -100).position, 0u);
    EXPECT_EQ(NextTabStop({}, 0).position, 720u);
    EXPECT_EQ(NextTabStop({}, 719).position, 720u);
    EXPECT_EQ(NextTabStop(sorted, 2000).leader, '.');
}

}  // namespace
}  // namespace macwp::writers
