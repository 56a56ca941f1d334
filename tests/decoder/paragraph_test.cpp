// Paragraph layout and tab stops: indents, margins, paragraph and one-line
// alignment, line spacing, the decimal character, the tab group and its
// report, the paragraph-end reset, the read-start report, records put back
// with values no document produces, and one whole document.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/doc_builder.h"
#include "support/first_read.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// ReadOnce separates the read-start report from the body, so expectations compared with this
// string list the calls that the document's own bytes cause, plus EndOfData, and leave the opening
// report out.
std::string Body(const std::vector<uint8_t> &doc) { return ReadOnce(doc).body; }
// Gives expected calls the text form in which traces are compared, so a mismatch shows up as
// differing lines. Where both sides are built this way a change of the format itself goes
// unnoticed; the literal lines of the invoice tests do catch it.
std::string Text(const std::vector<FilterCall> &calls) { return FormatTrace(calls); }

// The read-start report of a new document, with `tabs` as its tab list.
std::vector<FilterCall> ReadStartWithTabs(const std::vector<FilterCall> &tabs) {
    // With an empty `tabs` this makes seven calls: alignment, indents, line spacing, tab begin,
    // tab end, font id and font size. Tests that skip the report with begin() + 7, or take
    // calls[2] as the line spacing, depend on this order and count. The defaults are 240 units at
    // two halves, so 240 x 2 / 2 = 240, and a font size of 24, which is also what Size(12) gives.
    return Seq({{Alignment(1), Indents(0, 0, 0), LineSpacing(2, 240), TabsBegin()}, tabs,
                {TabsEnd(), FontId(0), FontSize(24)}});
}

struct Case {
    const char *name;
    Doc doc;
    std::vector<FilterCall> calls;  // the body, before the end of the data
};

// EndOfData is added to the expected calls here, so a table row must not list it, and a stray call
// after the last expected one still fails. The result 0xFFFF means the read ran to the end of the
// data; a read that a format error or the host stops returns 0, so such documents need a test of
// their own.
void RunCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        Read r = ReadOnce(c.doc.bytes());
        EXPECT_EQ(r.body, Text(Seq({c.calls, EndOfData()}))) << c.name;
        EXPECT_EQ(r.result, 0xFFFFu) << c.name;
    }
}

// ---------------------------------------------------------------------
// Indents, margins and the paragraph-end reset.

TEST(ParagraphIndents, GroupsAndTheReset) {
    // Indents lists left, right and first-line values, each in points x 20. The product is cut to
    // 16 bits and read as signed: 3277 x 20 = 65540 leaves 4, and 1639 x 20 = 32780 becomes
    // -32756. 0xC2 subtracts from the first-line indent, so 0xFFFF points, or -20, raises it to
    // 20. 0xE0 adds to the first-line indent and copies the sum to the left one: 1440 - 720 + 720
    // = 1440. A break or a margin group reports zero indents if one of the three was set, and
    // otherwise makes no indent call.
    RunCases({
        {"0xCC 36 points, then a break", Doc().Indent(36).Text("a").Para().Text("b"),
         {Indents(720, 0, 720), Char('a'), Break(1), Indents(0, 0, 0), Char('b')}},
        {"a break without indents or override", Doc().Text("a").Para().Text("b"),
         {Char('a'), Break(1), Char('b')}},
        {"0xCC, 0xC2, 0xE0", Doc().Indent(72).FirstLineIndent(36).IndentBoth(36),
         {Indents(1440, 0, 1440), Indents(1440, 0, 720), Indents(1440, 720, 1440)}},
        {"two 0xE0", Doc().IndentBoth(36).IndentBoth(36),
         {Indents(720, 720, 720), Indents(1440, 1440, 1440)}},
        {"0xE0 takes the left indent from the first-line indent",
         Doc().Indent(72).FirstLineIndent(72).IndentBoth(18),
         {Indents(1440, 0, 1440), Indents(1440, 0, 0), Indents(360, 360, 360)}},
        {"0xC2 subtracts", Doc().FirstLineIndent(18).FirstLineIndent(18),
         {Indents(0, 0, -360), Indents(0, 0, -720)}},
        {"0xCC replaces both", Doc().IndentBoth(36).Indent(18), {Indents(720, 720, 720), Indents(360, 720, 360)}},
        {"0xFFFF points is -20 in 0xCC", Doc().Indent(0xFFFF), {Indents(-20, 0, -20)}},
        {"0xFFFF points in 0xC2", Doc().FirstLineIndent(0xFFFF), {Indents(0, 0, 20)}},
        {"0xFFFF points in 0xE0", Doc().IndentBoth(0xFFFF), {Indents(-20, -20, -20)}},
        {"16-bit product: 3277 points", Doc().Indent(3277), {Indents(4, 0, 4)}},
        {"16-bit product, signed: 1639 points", Doc().Indent(1639), {Indents(-32756, 0, -32756)}},
        {"0xCC: bytes 1 and 2 are skipped", Doc().Raw({0xCC, 0x12, 0x34, 0x00, 0x24, 0xCC}),
         {Indents(720, 0, 720)}},
        {"0xCC with 0 still reports", Doc().Indent(0), {Indents(0, 0, 0)}},
        {"margins clear the indents", Doc().Indent(36).Margins(72, 72).Para(),
         {Indents(720, 0, 720), Indents(0, 0, 0), Break(1)}},
        {"margins without indents make no call", Doc().Margins(0x1234, 0xFFFF).Text("a"), {Char('a')}},
        {"margins leave a one-line override pending", Doc().Center().Indent(36).Margins(72, 72).Para(),
         {Alignment(3), Indents(720, 0, 720), Indents(0, 0, 0), Break(1), Alignment(1)}},
        {"indents and override end together, indents first", Doc().Indent(36).Center().Text("a").Para(),
         {Indents(720, 0, 720), Alignment(3), Char('a'), Break(1), Indents(0, 0, 0), Alignment(1)}},
        {"a first-line indent alone is reset", Doc().FirstLineIndent(10).Para().Para(),
         {Indents(0, 0, -200), Break(1), Indents(0, 0, 0), Break(1)}},
    });
}

TEST(ParagraphIndents, EveryBreakThatGoesOnResetsTheParagraph) {
    // Three different codes end a line with the same Break(1). The reset has to follow that call,
    // so the host still has the old indents and override in force when it closes the paragraph,
    // and the new values are in place before 'b'.
    for (int code : {0x0A, 0x8C, 0xB0}) {
        EXPECT_EQ(Body(Doc().Indent(36).Center().Text("a").Byte(code).Text("b").bytes()),
                  Text(Seq({{Indents(720, 0, 720), Alignment(3), Char('a'), Break(1), Indents(0, 0, 0),
                             Alignment(1), Char('b')},
                            EndOfData()})))
            << std::hex << code;
    }
}

TEST(ParagraphIndents, ABreakInsideARegionGoesOnAndResetsEvenWhenTheHostAsksToStop) {
    Session session(Doc().HeaderFooter(Doc().Indent(36).Text("h").Para()).Text("M").bytes());
    // The host asks to stop at breaks, yet the break inside the header region does not end the
    // read. The result stays 0xFFFF, and the indents are cleared before RegionEnd, so they do not
    // leak into the main text 'M'.
    session.StopAtBreaks();
    session.Open();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(), Text(Seq({DefaultReadStart(),
                                         {RegionStart(24), Indents(720, 0, 720), Char('h'), Break(1),
                                          Indents(0, 0, 0), RegionEnd(), Char('M')},
                                         EndOfData()})));
}

TEST(ParagraphIndents, AStopKeepsTheParagraphForTheNextRead) {
    // No reset at the stop; the next read reports the indents and the
    // paragraph alignment, and the next break ends both.
    Session session(Doc().Align(3).Indent(36).Center().Text("a").Para().Text("b").Para().Text("c").bytes());
    int breaks = 0;
    // The test on args[0] keeps the closing EmitBreak(2, 0) of the end of the data out of the
    // count. Because && stops early, `breaks` goes up for paragraph breaks alone, and the answer
    // is true for the first of them and false afterwards.
    session.answer = [&](const FilterCall &c) { return c.routine == KF_RTN_BREAK && c.args[0] == 1 && ++breaks == 1; };
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    // Align(3) is reported as 4 and Center as 3. The trace ends at Break(1) with no Indents(0, 0,
    // 0) or Alignment after it: a stop leaves the read before the reset is made.
    EXPECT_EQ(session.trace(), Text(Seq({ReadStartWithTabs({}),
                                         {Alignment(4), Indents(720, 0, 720), Alignment(3), Char('a'), Break(1)}})));
    StateRecord record = session.GetData();
    // The record keeps what the skipped reset would have cleared. The alignment field holds the
    // paragraph's 4 and not the override's 3, since an override is kept as a pending flag and its
    // own value is not stored in that field.
    EXPECT_EQ(static_cast<int32_t>(RecordU32(record, KF_RECORD_LEFT_INDENT)), 720);
    EXPECT_EQ(RecordU8(record, KF_RECORD_ALIGNMENT_PENDING), 1);
    EXPECT_EQ(RecordU8(record, KF_RECORD_ALIGNMENT), 4);

    session.calls.clear();
    // The new read opens with Alignment(4), so 'b' is no longer centred although the flag is still
    // set. The second break then finds both the indents and the flag and clears them, which is why
    // it reports Alignment(4) once more.
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(),
              Text(Seq({{Alignment(4), Indents(720, 0, 720), LineSpacing(2, 240), TabsBegin(), TabsEnd(),
                         FontId(0), FontSize(24), Char('b'), Break(1), Indents(0, 0, 0), Alignment(4), Char('c')},
                        EndOfData()})));
}

// ---------------------------------------------------------------------
// Alignment.

TEST(ParagraphAlignment, ParagraphAndOneLineGroups) {
    // 0xFB sets the lasting paragraph alignment: 1 gives 3, 2 gives 2, 3 gives 4, and the other
    // values tried here give 1. 0xC3 with selector 0 and 0xC4 with selector 0x0A override it for
    // one line, and the next break restores it. What is pending is a flag and not a count, so
    // Center followed by FlushRight gives one restoring report. Other 0xC3 selectors do nothing,
    // while other 0xC4 selectors give the tab call Special(1).
    RunCases({
        {"value 1 is 3", Doc().Align(1), {Alignment(3)}},
        {"value 2 is 2", Doc().Align(2), {Alignment(2)}},
        {"value 3 is 4", Doc().Align(3), {Alignment(4)}},
        {"value 0 is 1", Doc().Align(0), {Alignment(1)}},
        {"value 4 is 1", Doc().Align(3).Align(4), {Alignment(4), Alignment(1)}},
        {"value 9 is 1", Doc().Align(9), {Alignment(1)}},
        {"value 255 is 1", Doc().Align(255), {Alignment(1)}},
        {"reported also when unchanged", Doc().Align(2).Align(2), {Alignment(2), Alignment(2)}},
        {"0xFB byte 1 is skipped", Doc().Raw({0xFB, 0x01, 0x00, 0xFB}), {Alignment(1)}},
        {"the paragraph alignment lasts", Doc().Align(1).Para().Text("a"), {Alignment(3), Break(1), Char('a')}},
        {"0xC3 selector 0", Doc().Center().Text("a").Para().Text("b"),
         {Alignment(3), Char('a'), Break(1), Alignment(1), Char('b')}},
        {"0xC3 selector 1", Doc().Center(1).Text("a").Para(), {Char('a'), Break(1)}},
        {"0xC3 selector 0x0A", Doc().Center(0x0A).Para(), {Break(1)}},
        {"0xC3 bytes 2 to 6 are not examined", Doc().Raw({0xC3, 0x00, 0x0A, 0xC3, 0xFB, 0x41, 0x0A}).Text("z"),
         {Alignment(3), Char('z')}},
        {"0xC4 selector 0x0A", Doc().FlushRight().Text("a").Para(),
         {Alignment(2), Char('a'), Break(1), Alignment(1)}},
        {"0xC4 other selectors are a tab", Doc().FlushRight(0).FlushRight(0x09).FlushRight(0xFF).Para(),
         {Special(1), Special(1), Special(1), Break(1)}},
        {"the break reports the alignment a 0xFB set after an override",
         Doc().Center().Align(2).Text("a").Para(), {Alignment(3), Alignment(2), Char('a'), Break(1), Alignment(2)}},
        {"two overrides, one report at the break", Doc().Center().FlushRight().Para().Para(),
         {Alignment(3), Alignment(2), Break(1), Alignment(1), Break(1)}},
    });
}

// ---------------------------------------------------------------------
// Line spacing.

TEST(ParagraphLineSpacing, HeightAndHalves) {
    // The reported height is line height x halves / 2, where the height is points x 20. With 14
    // points and the default two halves that is 280 x 2 / 2 = 280; three halves make it 420. Zero
    // points goes back to the 240 default but keeps the halves, so the last report is 240 x 3 / 2
    // = 360. The first argument is 3 once a height has been given, even one equal to the default,
    // and 2 without one.
    RunCases({
        {"14 points, 3 halves, then 0 points", Doc().LineHeight(14).LineSpacing(3).LineHeight(0),
         {LineSpacing(3, 280), LineSpacing(3, 420), LineSpacing(2, 360)}},
        {"reported also when unchanged", Doc().LineSpacing(2), {LineSpacing(2, 240)}},
        {"one half-line", Doc().LineSpacing(1), {LineSpacing(2, 120)}},
        {"no spacing", Doc().LineSpacing(0), {LineSpacing(2, 0)}},
        {"the largest a document gives", Doc().LineHeight(255).LineSpacing(255),
         {LineSpacing(3, 5100), LineSpacing(3, 650250)}},
        {"spacing lasts across paragraphs", Doc().LineSpacing(4).Para().Text("a"),
         {LineSpacing(2, 480), Break(1), Char('a')}},
        {"0xC1 bytes 1 and 3 are not the value", Doc().Raw({0xC1, 0x05, 0x03, 0x07}), {LineSpacing(2, 360)}},
        {"0xD5 bytes 1 and 3 are not the value", Doc().Raw({0xD5, 0x05, 0x0C, 0x07}), {LineSpacing(3, 240)}},
        {"0xD5 with 12 points is still explicit", Doc().LineHeight(12).LineHeight(0),
         {LineSpacing(3, 240), LineSpacing(2, 240)}},
    });
}

// The order is multiply, wrap, then halve. 241 x 3 = 723 gives 361. 0x80000001 x 4 wraps to 4 and
// gives 2, where halving first would give a different result. 0xFFFFFFFF x 255 wraps to
// 0xFFFFFF01, whose unsigned half is 0x7FFFFF80; a signed division would yield a negative number.
// Heights this large are beyond what a document can set, so they are put into the record.
TEST(ParagraphLineSpacing, TheHeightIsAnUnsigned32BitProductHalved) {
    struct Height {
        uint32_t lineHeight;
        uint8_t halves;
        uint32_t reported;
    };
    const Height cases[] = {
        {241, 3, 361},              // the remainder dropped
        {0x80000001u, 4, 2},        // the product wraps in 32 bits
        {0xFFFFFFFFu, 1, 0x7FFFFFFFu},
        {0xFFFFFFFFu, 255, 0x7FFFFF80u},
    };
    for (const Height &c : cases) {
        Session session({});
        PutBack(session, [&](StateRecord &r) {
            PutRecordU32(r, KF_RECORD_LINE_HEIGHT, c.lineHeight);
            r[KF_RECORD_SPACING_HALVES] = c.halves;
            r[KF_RECORD_SPACING_KIND] = 3;
        });
        session.Read();
        // The assertion ends the test before calls[2] is used if the report came out short. Index
        // 2 is the line spacing because the alignment and the indents are reported ahead of it.
        ASSERT_GE(session.calls.size(), 3u);
        EXPECT_EQ(FormatCall(session.calls[2]), FormatCall(LineSpacing(3, c.reported))) << c.lineHeight;
    }
}

// ---------------------------------------------------------------------
// Tab stops.

TEST(ParagraphTabs, TheGroupAndItsReport) {
    // A group holds a 4-byte length, two lists that each end in 0xFF, 4 more bytes and a closing
    // 0xC9. The length covers both lists and their end bytes: no old stops and one new stop make 1
    // + 3 + 1 = 5. TabStop takes an alignment code, the decimal character or 0, the leader and the
    // position. Positions are points x 20 cut to 16 bits, here unsigned: 2000 points give 40000,
    // and 0xFF00 points give 60416. 0xFF ends a list only where a kind byte is due, not inside a
    // position.
    RunCases({
        {"three stops after a decimal character",
         Doc().DecimalChar(0x2C).Tabs({{3, 12}, {4, 36}, {1, 48}}),
         {TabsBegin(), TabStop(4, 0x2C, 0x20, 240), TabStop(1, 0, 0x2E, 720), TabStop(3, 0, 0x20, 960), TabsEnd()}},
        {"an empty list", Doc().Tabs({}), {TabsBegin(), TabsEnd()}},
        {"a new group drops the old stops", Doc().Tabs({{1, 36}, {2, 72}}).Tabs({{6, 10}}),
         {TabsBegin(), TabStop(3, 0, 0x20, 720), TabStop(2, 0, 0x20, 1440), TabsEnd(), TabsBegin(),
          TabStop(2, 0, 0x2E, 200), TabsEnd()}},
        {"the first list is read and not used",
         Doc().Tabs({{2, 18}}, {{0x41, 0xFFFF}, {0x0A, 0x00FF}, {0xC9, 0x1234}}).Text("z"),
         {TabsBegin(), TabStop(2, 0, 0x20, 360), TabsEnd(), Char('z')}},
        {"a 0xFF inside a position ends nothing", Doc().Tabs({{1, 0x00FF}, {2, 0xFF00}, {3, 0xFFFF}}),
         {TabsBegin(), TabStop(3, 0, 0x20, 5100), TabStop(2, 0, 0x20, 60416), TabStop(4, 0x2E, 0x20, 0xFFEC),
          TabsEnd()}},
        {"positions are 16-bit and unsigned", Doc().Tabs({{0, 3277}, {0, 2000}}),
         {TabsBegin(), TabStop(1, 0, 0x20, 4), TabStop(1, 0, 0x20, 40000), TabsEnd()}},
        {"list order, shared positions", Doc().Tabs({{1, 100}, {2, 50}, {4, 50}}),
         {TabsBegin(), TabStop(3, 0, 0x20, 2000), TabStop(2, 0, 0x20, 1000), TabStop(1, 0, 0x2E, 1000),
          TabsEnd()}},
        {"the 4 bytes after the lists are not used",
         Doc().Byte(0xC9).BE32(5).Byte(0xFF).Raw({1, 0, 36}).Byte(0xFF).Raw({0xC9, 0x0A, 0xFF, 0x9D}).Byte(0xC9),
         {TabsBegin(), TabStop(3, 0, 0x20, 720), TabsEnd()}},
        {"0xD8 alone reports nothing", Doc().DecimalChar(0x3B).Text("a"), {Char('a')}},
    });
}

TEST(ParagraphTabs, EveryKindByte) {
    // The unsigned reading: a byte from 0x80 to 0xFE is a kind of its own,
    // stored, and reported as a plain stop; it adds no stops.
    const std::pair<int, std::vector<uint32_t>> kinds[] = {
        {0, {1, 0, 0x20}},    {1, {3, 0, 0x20}},    {2, {2, 0, 0x20}},    {3, {4, 0x3B, 0x20}},
        {4, {1, 0, 0x2E}},    {5, {1, 0, 0x20}},    {6, {2, 0, 0x2E}},    {7, {4, 0x3B, 0x2E}},
        {8, {1, 0, 0x20}},    {0x7F, {1, 0, 0x20}}, {0x80, {1, 0, 0x20}}, {0xFE, {1, 0, 0x20}},
    };
    std::vector<std::pair<int, uint16_t>> stops;
    std::vector<FilterCall> expected{TabsBegin()};
    // The points go up by one for each stop, so no two positions are the same and a stop that is
    // dropped or swapped changes the trace.
    uint16_t points = 1;
    for (const auto &[kind, record] : kinds) {
        stops.push_back({kind, points});
        expected.push_back(TabStop(record[0], record[1], record[2], 20u * points));
        ++points;
    }
    expected.push_back(TabsEnd());
    Session session(Doc().DecimalChar(0x3B).Tabs(stops).Text("z").bytes());
    session.Open();
    session.Read();
    EXPECT_EQ(session.trace(), Text(Seq({DefaultReadStart(), expected, {Char('z')}, EndOfData()})));
    StateRecord record = session.GetData();
    EXPECT_EQ(RecordU16(record, KF_RECORD_TAB_COUNT), 12u);
    // The record keeps the kind byte as it was read and the mapping is done when the stops are
    // reported, so 0x80 and 0xFE are still there although both came out as plain stops. Positions
    // take two bytes each and are stored already multiplied: index 11 holds 12 points, or 240.
    EXPECT_EQ(RecordU8(record, KF_RECORD_TAB_KIND + 10), 0x80);
    EXPECT_EQ(RecordU8(record, KF_RECORD_TAB_KIND + 11), 0xFE);
    EXPECT_EQ(RecordU16(record, KF_RECORD_TAB_POS + 2 * 11), 240u);
}

TEST(ParagraphTabs, ListsOfMoreThan40EntriesKeepTheFirst40) {
    for (size_t entries : {40u, 41u, 60u}) {
        std::vector<std::pair<int, uint16_t>> stops;
        std::vector<FilterCall> expected{TabsBegin()};
        for (size_t i = 0; i < entries; ++i) {
            // Entries past the fortieth have kind 4, which would be reported with a dot leader. If
            // one of them replaced an earlier stop or were added, the trace would show it. They
            // are still read past, as 'z' is decoded correctly after the group.
            stops.push_back({i < 40 ? 2 : 4, static_cast<uint16_t>(i + 1)});
            if (i < 40) expected.push_back(TabStop(2, 0, 0x20, 20u * static_cast<uint32_t>(i + 1)));
        }
        expected.push_back(TabsEnd());
        Session session(Doc().Tabs(stops).Text("z").bytes());
        session.Open();
        session.Read();
        EXPECT_EQ(session.trace(), Text(Seq({DefaultReadStart(), expected, {Char('z')}, EndOfData()})))
            << entries;
        StateRecord record = session.GetData();
        EXPECT_EQ(RecordU16(record, KF_RECORD_TAB_COUNT), 40u) << entries;
        // What follows the stop arrays is untouched.
        EXPECT_EQ(RecordU32(record, KF_RECORD_REGION_LENGTH), 0u) << entries;
    }
}

TEST(ParagraphTabs, ADecimalCharacterReachesTheHostWithTheNextTabReport) {
    // The character is looked up when the stops are reported and is not stored with each stop.
    // 0x3B is set after the list, yet it shows in both decimal stops, kinds 3 and 7, of the next
    // report, while the kind 1 stop keeps 0. The 0xD8 group makes no call itself, so a host learns
    // of the change at the next report.
    Session session(Doc().Tabs({{3, 12}, {7, 24}, {1, 36}}).Text("a").DecimalChar(0x3B).Para().Text("b").bytes());
    session.StopAtBreaks();
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(RecordU8(session.GetData(), KF_RECORD_DECIMAL_CHAR), 0x3B);
    session.calls.clear();
    session.Read();
    EXPECT_EQ(session.trace(),
              Text(Seq({ReadStartWithTabs({TabStop(4, 0x3B, 0x20, 240), TabStop(4, 0x3B, 0x2E, 480),
                                           TabStop(3, 0, 0x20, 720)}),
                        {Char('b')},
                        EndOfData()})));
}

TEST(ParagraphTabs, AFailedClosingTestKeepsTheNewListUnreported) {
    // The closing byte is 0x41 instead of 0xC9. The stops are stored before it is tested and
    // reported after it, so the failure leaves the new list in the record without a call. The next
    // read reports the new stops, 18 x 20 = 360 and 9 x 20 = 180, and goes on with 'b': the bad
    // byte has been consumed and does not appear as a character.
    Session session(Doc().Tabs({{1, 36}}).Text("a").Tabs({{2, 18}, {4, 9}}, {}, 0x41).Text("b").bytes());
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(session.trace(), Text(Seq({DefaultReadStart(),
                                         {TabsBegin(), TabStop(3, 0, 0x20, 720), TabsEnd(), Char('a'),
                                          FormatError()}})));
    session.calls.clear();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(),
              Text(Seq({ReadStartWithTabs({TabStop(2, 0, 0x20, 360), TabStop(1, 0, 0x2E, 180)}), {Char('b')},
                        EndOfData()})));
}

TEST(ParagraphTabs, TheEndOfTheDataInsideTheGroupEndsIt) {
    // A format error; the stops read so far stay in the record unreported
    // and come out in the next read's report, which then meets the end.
    // A list cut inside its first list leaves the stops held before.
    struct Cut {
        const char *name;
        Doc tail;
        std::vector<FilterCall> nextTabs;
    };
    // The old stops are dropped when the second list begins, not when the group does. Cuts before
    // that point still give the old stop at 20, a cut at the head of the second list gives none,
    // and later cuts give what was stored by then, including a stop whose position was only half
    // read.
    const Cut cases[] = {
        {"after the code", Doc().Byte(0xC9), {TabStop(4, 0x2E, 0x20, 20)}},
        {"in the length", Doc().Raw({0xC9, 0x00, 0x00}), {TabStop(4, 0x2E, 0x20, 20)}},
        {"in the first list", Doc().Byte(0xC9).BE32(11).Raw({0x00, 0x00, 0x01, 0x00}),
         {TabStop(4, 0x2E, 0x20, 20)}},
        {"at the head of the second list", Doc().Byte(0xC9).BE32(8).Byte(0xFF), {}},
        {"after two stops", Doc().Byte(0xC9).BE32(8).Byte(0xFF).Raw({1, 0, 36, 2, 0, 72}),
         {TabStop(3, 0, 0x20, 720), TabStop(2, 0, 0x20, 1440)}},
        // The position's missing byte enters as 0xFFFF: (0 - 1) x 20.
        {"inside a position", Doc().Byte(0xC9).BE32(8).Byte(0xFF).Raw({1, 0, 36, 2, 0}),
         {TabStop(3, 0, 0x20, 720), TabStop(2, 0, 0x20, 0xFFEC)}},
        {"in the 4 bytes after the lists", Doc().Byte(0xC9).BE32(5).Byte(0xFF).Raw({6, 0, 5, 0xFF, 0, 0}),
         {TabStop(2, 0, 0x2E, 100)}},
    };
    for (const Cut &c : cases) {
        // Each document first sets one decimal stop at 1 point. It serves as a marker: TabStop(4,
        // 0x2E, 0x20, 20) in the second report means the cut group did not get as far as replacing
        // the list.
        Session session(Doc().Tabs({{3, 1}}).Text("a").Raw(c.tail).bytes());
        session.Open();
        EXPECT_EQ(session.Read(), 0u) << c.name;
        EXPECT_EQ(session.trace(), Text(Seq({DefaultReadStart(),
                                             {TabsBegin(), TabStop(4, 0x2E, 0x20, 20), TabsEnd(), Char('a'),
                                              FormatError()}})))
            << c.name;
        session.calls.clear();
        // The first read has used up the cut group, so the second makes its opening report and
        // meets the end at once. It therefore returns 0xFFFF and raises no second format error.
        EXPECT_EQ(session.Read(), 0xFFFFu) << c.name;
        EXPECT_EQ(session.trace(), Text(Seq({ReadStartWithTabs(c.nextTabs), EndOfData()}))) << c.name;
    }
}

// ---------------------------------------------------------------------
// Closing codes and the end of the data in the fixed groups.

TEST(ParagraphGroups, WhatAGroupDidBeforeAFailedClosingTestStaysDone) {
    struct Fail {
        const char *name;
        Doc doc;
        std::vector<FilterCall> calls;
        size_t offset;  // a byte of the record to check, or 0
        uint8_t value;
    };
    // Each group carries a wrong closing byte. The indent, alignment and margin groups have made
    // their calls before it is tested. 0xD8 has no call to make and 0xC9 reports after the test,
    // so for these two the record is the evidence that the value was stored.
    const Fail cases[] = {
        {"0xC2", Doc().FirstLineIndent(36, 0xC3), {Indents(0, 0, -720)}, 0, 0},
        {"0xCC", Doc().Indent(36, 0x00), {Indents(720, 0, 720)}, 0, 0},
        {"0xE0", Doc().IndentBoth(36, 0xE1), {Indents(720, 720, 720)}, 0, 0},
        {"0xFB", Doc().Align(1, 0xFA), {Alignment(3)}, KF_RECORD_ALIGNMENT, 3},
        {"0xC0", Doc().Indent(36).Margins(72, 72, 0xC1), {Indents(720, 0, 720), Indents(0, 0, 0)}, 0, 0},
        {"0xD8", Doc().DecimalChar(0x3B, 0xD9), {}, KF_RECORD_DECIMAL_CHAR, 0x3B},
        {"0xC9", Doc().Tabs({{1, 36}}, {}, 0xCA), {}, KF_RECORD_TAB_COUNT, 1},
    };
    for (const Fail &c : cases) {
        // The added 'z' must not appear in the body: a format error ends the read at once. The
        // result is then 0, the same as for a stop the host asked for, so the FormatError call is
        // what tells the two apart.
        Read r = ReadOnce(Doc().Raw(c.doc).Text("z").bytes());
        EXPECT_EQ(r.result, 0u) << c.name;
        EXPECT_EQ(r.body, Text(Seq({c.calls, {FormatError()}}))) << c.name;
        // Zero stands for "nothing to check", so a row cannot test the byte at offset 0 of the
        // record.
        if (c.offset != 0) {
            Session session(Doc().Raw(c.doc).bytes());
            session.Open();
            session.Read();
            EXPECT_EQ(RecordU8(session.GetData(), c.offset), c.value) << c.name;
        }
    }
}

TEST(ParagraphGroups, TheEndOfTheDataInsideAFixedGroup) {
    // Values come from the end-of-data value; groups with a closing code
    // then fail their test, the others let the loop meet the end.
    struct Cut {
        const char *name;
        Doc doc;
        std::vector<FilterCall> calls;
        bool formatError;
    };
    // A missing byte enters as 0xFFFF and is cut down by the field that takes it. As a halves
    // count it becomes 255, so 0xC1 gives 240 x 255 / 2 = 30600. 0xD5 uses it whole: 65535 x 20 =
    // 1310700, more than the 5100 a real byte could give. As a low byte under a zero high byte it
    // makes -1, hence the -20 of 0xCC. As a selector it matches no override, so 0xC3 does nothing
    // and 0xC4 gives a tab.
    const Cut cases[] = {
        // Both bytes missing: (0xFF00 + 0xFFFF) x 20 in 16 bits is -5140.
        {"0xC2 after its code", Doc().Byte(0xC2), {Indents(0, 0, 5140)}, true},
        {"0xCC in its value", Doc().Raw({0xCC, 0, 0, 0}), {Indents(-20, 0, -20)}, true},
        {"0xE0 before its closing code", Doc().Raw({0xE0, 0, 1}), {Indents(20, 20, 20)}, true},
        {"0xFB in its value", Doc().Raw({0xFB, 0}), {Alignment(1)}, true},
        {"0xC0 after its margins", Doc().Indent(1).Byte(0xC0).Zeros(8), {Indents(20, 0, 20), Indents(0, 0, 0)},
         true},
        {"0xD8 after its code", Doc().Byte(0xD8), {}, true},
        {"0xC1 after its code", Doc().Byte(0xC1), {LineSpacing(2, 30600)}, false},
        {"0xD5 after its code", Doc().Byte(0xD5), {LineSpacing(3, 1310700)}, false},
        {"0xC3 after its code", Doc().Byte(0xC3), {}, false},
        {"0xC4 after its code", Doc().Byte(0xC4), {Special(1)}, false},
    };
    for (const Cut &c : cases) {
        Read r = ReadOnce(c.doc.bytes());
        EXPECT_EQ(r.result, c.formatError ? 0u : 0xFFFFu) << c.name;
        EXPECT_EQ(r.body, Text(Seq({c.calls, c.formatError ? std::vector<FilterCall>{FormatError()} : EndOfData()})))
            << c.name;
    }
}

// ---------------------------------------------------------------------
// The read-start report, and records put back with values no document
// produces.

TEST(ReadStart, ReportsTheWholeFormatInItsOrder) {
    Session session(Doc().Text("a").Para().Text("b").bytes());
    // Record values are already in reporting units: a tab position of 100 comes out as 100, not
    // 2000, and the height 280 with 3 halves as 420. Attributes are reported between the tabs and
    // the font. As a flag and indents are pending from the start, the first break of this document
    // clears them, although no code in it set them.
    PutBack(session, [](StateRecord &r) {
        r[KF_RECORD_ALIGNMENT] = 4;
        r[KF_RECORD_ALIGNMENT_PENDING] = 1;
        PutRecordU32(r, KF_RECORD_LEFT_INDENT, static_cast<uint32_t>(-20));
        PutRecordU32(r, KF_RECORD_RIGHT_INDENT, 40);
        PutRecordU32(r, KF_RECORD_FIRST_LINE_INDENT, 60);
        r[KF_RECORD_SPACING_KIND] = 3;
        PutRecordU32(r, KF_RECORD_LINE_HEIGHT, 280);
        r[KF_RECORD_SPACING_HALVES] = 3;
        PutRecordU16(r, KF_RECORD_TAB_COUNT, 2);
        PutRecordU16(r, KF_RECORD_TAB_POS, 100);
        PutRecordU16(r, KF_RECORD_TAB_POS + 2, 200);
        r[KF_RECORD_TAB_KIND] = 3;
        r[KF_RECORD_TAB_KIND + 1] = 7;
        r[KF_RECORD_DECIMAL_CHAR] = 0x2C;
        r[KF_RECORD_ATTR_FLAGS] = 0x25;
        r[KF_RECORD_UNDERLINE_MODE] = 1;
        PutRecordU16(r, KF_RECORD_FONT_ID, 7);
        PutRecordU16(r, KF_RECORD_FONT_SIZE, 30);
    });
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(),
              Text(Seq({{Alignment(4), Indents(-20, 40, 60), LineSpacing(3, 420), TabsBegin(),
                         TabStop(4, 0x2C, 0x20, 100), TabStop(4, 0x2C, 0x2E, 200), TabsEnd(), Attribute(2, true),
                         Attribute(3, true), Attribute(7, true), FontId(7), FontSize(30)},
                        {Char('a'), Break(1), Indents(0, 0, 0), Alignment(4), Char('b')},
                        EndOfData()})));
}

TEST(ReadStart, ARecordWithMoreThan40StopsReportsTheFirst40) {
    for (uint16_t count : {41, 200, 0xFFFF}) {
        Session session(Doc().Text("z").bytes());
        // The count is stored as given, above the 40 stops the arrays have room for, so the limit
        // has to be applied again when the report is made. Two kinds alternate in a 1, 2, 2
        // pattern and positions run from 1000 to 1039, so the trace shows that exactly the first
        // 40 were used, in order.
        PutBack(session, [&](StateRecord &r) {
            PutRecordU16(r, KF_RECORD_TAB_COUNT, count);
            for (int i = 0; i < 40; ++i) {
                PutRecordU16(r, KF_RECORD_TAB_POS + 2 * static_cast<size_t>(i), static_cast<uint16_t>(1000 + i));
                r[KF_RECORD_TAB_KIND + static_cast<size_t>(i)] = static_cast<uint8_t>(i % 3 == 0 ? 1 : 2);
            }
            // The bytes right after the arrays, were they read as a 41st
            // stop, would give a dot-leader stop.
            PutRecordU32(r, KF_RECORD_REGION_LENGTH, 0x04040404u);
        });
        session.Read();
        std::vector<FilterCall> tabs;
        for (uint32_t i = 0; i < 40; ++i) tabs.push_back(TabStop(i % 3 == 0 ? 3 : 2, 0, 0x20, 1000 + i));
        EXPECT_EQ(session.trace(), Text(Seq({ReadStartWithTabs(tabs), {Char('z')}, EndOfData()}))) << count;
    }
}

TEST(ReadStart, AnyKindInAPutBackRecordMapsThroughTheTable) {
    Session session({});
    PutBack(session, [](StateRecord &r) {
        PutRecordU16(r, KF_RECORD_TAB_COUNT, 4);
        // Kind 255 cannot come from a document, where that byte ends the list; here it maps to a
        // plain stop like 9 and 5. Positions such as 65535 are out of a document's reach too,
        // since points x 20 cut to 16 bits is a multiple of 4. They pass through unchanged.
        const uint8_t kinds[] = {255, 9, 5, 7};
        for (size_t i = 0; i < 4; ++i) {
            r[KF_RECORD_TAB_KIND + i] = kinds[i];
            PutRecordU16(r, KF_RECORD_TAB_POS + 2 * i, static_cast<uint16_t>(65535 - i));
        }
        r[KF_RECORD_DECIMAL_CHAR] = 0xFF;
    });
    session.Read();
    EXPECT_EQ(session.trace(),
              Text(Seq({ReadStartWithTabs({TabStop(1, 0, 0x20, 65535), TabStop(1, 0, 0x20, 65534),
                                           TabStop(1, 0, 0x20, 65533), TabStop(4, 0xFF, 0x2E, 65532)}),
                        EndOfData()})));
}

TEST(ReadStart, AGroupAfterARecordWithTooManyStopsStartsAFreshList) {
    Session session(Doc().Tabs({{2, 1}}).bytes());
    PutBack(session, [](StateRecord &r) { PutRecordU16(r, KF_RECORD_TAB_COUNT, 0xFFFF); });
    session.Read();
    // The new group sets the count back to zero before adding its stop. Were it to continue from
    // 0xFFFF, the list would count as full and the stop would be lost. The last five calls are the
    // three of the tab report and the two of EndOfData; counting from the end avoids depending on
    // the length of the opening report, which lists stops from the put-back count.
    EXPECT_EQ(RecordU16(session.GetData(), KF_RECORD_TAB_COUNT), 1u);
    ASSERT_GE(session.calls.size(), 5u);
    std::vector<FilterCall> tail(session.calls.end() - 5, session.calls.end());
    EXPECT_EQ(Text(tail), Text(Seq({{TabsBegin(), TabStop(2, 0, 0x20, 20), TabsEnd()}, EndOfData()})));
}

TEST(ReadStart, IndentsFromARecordWrapInsteadOfOverflowing) {
    Session session(Doc().IndentBoth(1).FirstLineIndent(1).bytes());
    // The sums wrap in 32 bits. 0xE0 with 1 point adds 20: 2147483647 + 20 becomes -2147483629 for
    // the left and first-line indents, and 2147483632 + 20 becomes -2147483644 for the right one.
    // 0xC2 then subtracts 20 and brings the first-line indent back to 2147483647, so the wrap also
    // works the other way.
    PutBack(session, [](StateRecord &r) {
        PutRecordU32(r, KF_RECORD_FIRST_LINE_INDENT, 0x7FFFFFFFu);
        PutRecordU32(r, KF_RECORD_RIGHT_INDENT, 0x7FFFFFF0u);
    });
    session.Read();
    std::vector<FilterCall> body(session.calls.begin() + 7, session.calls.end());
    EXPECT_EQ(Text(body), Text(Seq({{Indents(-2147483629, -2147483644, -2147483629),
                                     Indents(-2147483629, -2147483644, 2147483647)},
                                    EndOfData()})));
}

// ---------------------------------------------------------------------
// The record as a host sees it while a report is made.

std::string Snapshot(const StateRecord &r) {
    // Indents are read as signed so that a negative one prints with its minus sign; the height and
    // the tab count stay unsigned. The letters in the output are the keys to the expected lines of
    // the order test below.
    auto i32 = [&](size_t offset) { return std::to_string(static_cast<int32_t>(RecordU32(r, offset))); };
    return "L" + i32(KF_RECORD_LEFT_INDENT) + " R" + i32(KF_RECORD_RIGHT_INDENT) + " F" +
           i32(KF_RECORD_FIRST_LINE_INDENT) + " A" + std::to_string(r[KF_RECORD_ALIGNMENT]) + " P" +
           std::to_string(r[KF_RECORD_ALIGNMENT_PENDING]) + " K" + std::to_string(r[KF_RECORD_SPACING_KIND]) +
           " H" + std::to_string(RecordU32(r, KF_RECORD_LINE_HEIGHT)) + " S" +
           std::to_string(r[KF_RECORD_SPACING_HALVES]) + " T" + std::to_string(RecordU16(r, KF_RECORD_TAB_COUNT)) +
           " D" + std::to_string(r[KF_RECORD_DECIMAL_CHAR]);
}

TEST(ParagraphOrder, FieldsHoldTheirNewValuesButThePendingFlagDuringTheirReport) {
    std::vector<uint8_t> doc = Doc()
                                   .Indent(36)
                                   .Center()
                                   .Align(2)
                                   .LineHeight(14)
                                   .LineSpacing(3)
                                   .DecimalChar(0x3B)
                                   .Tabs({{1, 36}, {2, 72}})
                                   .Text("a")
                                   .Para()
                                   .bytes();
    Session session(doc);
    std::vector<std::string> lines;
    // GetData is called while the host is still inside the call, so each line shows the record as
    // it stands at that moment and not after the group is finished. Returning 0 lets the read go
    // on.
    session.answer = [&](const FilterCall &c) {
        lines.push_back(FormatCall(c) + "  " + Snapshot(session.GetData()));
        return 0u;
    };
    session.Open();
    session.Read();
    std::vector<std::string> body(lines.begin() + 7, lines.end());
    // Center reports with P0, so its flag is set after the call, and A1 shows that the paragraph
    // alignment is untouched. The tab begin call already sees T2: the whole list is stored before
    // its report starts. The break still sees L720, and the indents are zero by the time they are
    // reported. The flag goes the other way from Center: it is cleared before the restoring call,
    // which shows P0.
    const std::vector<std::string> expected = {
        "EmitProperty(13, 720, 0, 720)  L720 R0 F720 A1 P0 K2 H240 S2 T0 D46",
        "EmitProperty(12, 3, 0, 0)  L720 R0 F720 A1 P0 K2 H240 S2 T0 D46",
        "EmitProperty(12, 2, 0, 0)  L720 R0 F720 A2 P1 K2 H240 S2 T0 D46",
        "EmitLineSpacing(3, 280, 0, 0)  L720 R0 F720 A2 P1 K3 H280 S2 T0 D46",
        "EmitLineSpacing(3, 420, 0, 0)  L720 R0 F720 A2 P1 K3 H280 S3 T0 D46",
        "EmitProperty(21, 0, 0, 0)  L720 R0 F720 A2 P1 K3 H280 S3 T2 D59",
        "EmitTabStop(3, 0, 32, 720)  L720 R0 F720 A2 P1 K3 H280 S3 T2 D59",
        "EmitTabStop(2, 0, 32, 1440)  L720 R0 F720 A2 P1 K3 H280 S3 T2 D59",
        "EmitProperty(23, 0, 0, 0)  L720 R0 F720 A2 P1 K3 H280 S3 T2 D59",
        "EmitChar(97)  L720 R0 F720 A2 P1 K3 H280 S3 T2 D59",
        "EmitBreak(1, 0)  L720 R0 F720 A2 P1 K3 H280 S3 T2 D59",
        "EmitProperty(13, 0, 0, 0)  L0 R0 F0 A2 P1 K3 H280 S3 T2 D59",
        "EmitProperty(12, 2, 0, 0)  L0 R0 F0 A2 P0 K3 H280 S3 T2 D59",
        "EmitRegionEnd(0xA00A0000, -1)  L0 R0 F0 A2 P0 K3 H280 S3 T2 D59",
        "EmitBreak(2, 0)  L0 R0 F0 A2 P0 K3 H280 S3 T2 D59",
    };
    auto join = [](const std::vector<std::string> &v) {
        std::string out;
        for (const std::string &line : v) out += line + "\n";
        return out;
    };
    EXPECT_EQ(join(body), join(expected));
}

TEST(ParagraphOrder, TheFlushRightOverrideSetsItsFlagAfterItsCall) {
    Session session(Doc().FlushRight().Text("a").bytes());
    std::vector<std::string> lines;
    session.answer = [&](const FilterCall &c) {
        lines.push_back(FormatCall(c) + " P" + std::to_string(RecordU8(session.GetData(), KF_RECORD_ALIGNMENT_PENDING)));
        return 0u;
    };
    session.Open();
    session.Read();
    // Skips the seven opening calls and takes the next two, the override and the 'a' after it. The
    // calls of the end of the data are left out of the comparison.
    std::vector<std::string> body(lines.begin() + 7, lines.begin() + 9);
    EXPECT_EQ(body, (std::vector<std::string>{"EmitProperty(12, 2, 0, 0) P0", "EmitChar(97) P1"}));
}

// ---------------------------------------------------------------------
// One document: a small invoice.

Doc Invoice() {
    // The document mixes settings that last with settings that end at a break. The tab stops, the
    // comma as decimal character, the 14-point height and Align(3) stay in force. The centring,
    // the 36-point indent, the 18-point first-line indent and the flush-right line each end with
    // their own paragraph, so five breaks in a row show different resets.
    return Doc()
        .Font(4)
        .Size(12)
        .DecimalChar(',')
        .Tabs({{1, 72}, {3, 288}, {6, 432}})
        .Center()
        .Bold()
        .Text("Invoice")
        .BoldOff()
        .Para()
        .Indent(36)
        .Text("Item")
        .Tab()
        .Text("Qty")
        .Tab()
        .Text("1,50")
        .Para()
        .LineHeight(14)
        .Underline()
        .Text("Total")
        .UnderlineOff()
        .Tab()
        .Character(0xA3)
        .Text("9")
        .Para()
        .LineSpacing(3)
        .Align(3)
        .FirstLineIndent(18)
        .Text("Thanks")
        .Scanned(0xEB, {0xE1})
        .Text("!")
        .Para()
        .FlushRight()
        .Italic()
        .Text("Ann")
        .ItalicOff()
        .Para();
}

// Positions are 72, 288 and 432 points x 20. The second stop carries 44, the comma set ahead of
// the group, and the third has the leader 46, a dot. Both invoice tests use this block, and the
// resumed one expects it again in later opening reports.
const char *const kInvoiceTabs =
    "EmitProperty(21, 0, 0, 0)\n"
    "EmitTabStop(3, 0, 32, 1440)\n"
    "EmitTabStop(4, 44, 32, 5760)\n"
    "EmitTabStop(2, 0, 46, 8640)\n"
    "EmitProperty(23, 0, 0, 0)\n";

std::string CharLines(const char *text) { return FormatTrace(Chars(text)); }

TEST(ParagraphDocument, AnInvoiceDecodedInOneRead) {
    Session session(Invoice().bytes());
    session.Open();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    // The first break restores alignment 1 with no indent call, because no indent was set. The
    // last one restores 4, as Align(3) in the fourth paragraph changed the alignment that lasts.
    // The first-line indent of 18 points is reported as -360.
    const std::string expected = std::string() +
        "EmitProperty(12, 1, 0, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitLineSpacing(2, 240, 0, 0)\n"
        "EmitProperty(21, 0, 0, 0)\n"
        "EmitProperty(23, 0, 0, 0)\n"
        "EmitFontId(0)\n"
        "EmitFontSize(24)\n"
        "EmitFontId(4)\n"
        "EmitFontSize(24)\n" +
        kInvoiceTabs +
        "EmitProperty(12, 3, 0, 0)\n"
        "EmitProperty(8, 2, 1, 0)\n" +
        CharLines("Invoice") +
        "EmitProperty(8, 2, 0, 0)\n"
        "EmitBreak(1, 0)\n"
        "EmitProperty(12, 1, 0, 0)\n"
        "EmitProperty(13, 720, 0, 720)\n" +
        CharLines("Item") + "EmitSpecial(1)\n" + CharLines("Qty") + "EmitSpecial(1)\n" + CharLines("1,50") +
        "EmitBreak(1, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitLineSpacing(3, 280, 0, 0)\n"
        "EmitProperty(8, 13, 1, 0)\n" +
        CharLines("Total") +
        "EmitProperty(8, 13, 0, 0)\n"
        "EmitSpecial(1)\n"
        "EmitChar(163)\n" +
        CharLines("9") +
        "EmitBreak(1, 0)\n"
        "EmitLineSpacing(3, 420, 0, 0)\n"
        "EmitProperty(12, 4, 0, 0)\n"
        "EmitProperty(13, 0, 0, -360)\n" +
        CharLines("Thanks") + "EmitSpecial(9)\n" + CharLines("!") +
        "EmitBreak(1, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitProperty(12, 2, 0, 0)\n"
        "EmitProperty(8, 3, 1, 0)\n" +
        CharLines("Ann") +
        "EmitProperty(8, 3, 0, 0)\n"
        "EmitBreak(1, 0)\n"
        "EmitProperty(12, 4, 0, 0)\n"
        "EmitRegionEnd(0xA00A0000, -1)\n"
        "EmitBreak(2, 0)\n";
    EXPECT_EQ(session.trace(), expected);
}

TEST(ParagraphDocument, TheInvoiceResumedThroughCopiedRecords) {
    // Stops at the first and the fourth break; each later read runs on a
    // new instance that gets the copied record and its position back.
    const std::vector<uint8_t> bytes = Invoice().bytes();
    std::string trace;
    StateRecord record{};
    // Declared outside the loop, so counting goes on across the three sessions. The fourth break
    // is the third one the second read meets.
    int breaks = 0;
    for (int read = 0; read < 3; ++read) {
        Session session(bytes);
        session.Open();
        if (read > 0) {
            // The record is put back before Seek is called, and Tell is called before GetData
            // below. The record is the one thing handed from a session to the next, so whatever
            // Seek needs to find the position has to be in it.
            session.SetData(record);
            EXPECT_EQ(session.Seek(), 0u);
        }
        session.answer = [&](const FilterCall &c) {
            if (c.routine != KF_RTN_BREAK || c.args[0] != 1) return 0u;
            ++breaks;
            return breaks == 1 || breaks == 4 ? 1u : 0u;
        };
        uint32_t result = session.Read();
        EXPECT_EQ(result, read < 2 ? 0u : 0xFFFFu) << read;
        session.Tell();
        record = session.GetData();
        trace += "-- read\n" + session.trace();
    }
    // Joined together, the reads are not the same as one uninterrupted read. The centring stays
    // pending over the first stop, so Alignment(1) comes one break late, after "1,50". In the same
    // way the first-line indent of "Thanks" is reported again at the third start and cleared only
    // after "Ann". Bold and underline are off at both stops, so the opening reports hold no
    // attribute calls.
    const std::string expected = std::string() +
        "-- read\n"
        "EmitProperty(12, 1, 0, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitLineSpacing(2, 240, 0, 0)\n"
        "EmitProperty(21, 0, 0, 0)\n"
        "EmitProperty(23, 0, 0, 0)\n"
        "EmitFontId(0)\n"
        "EmitFontSize(24)\n"
        "EmitFontId(4)\n"
        "EmitFontSize(24)\n" +
        kInvoiceTabs +
        "EmitProperty(12, 3, 0, 0)\n"
        "EmitProperty(8, 2, 1, 0)\n" +
        CharLines("Invoice") +
        "EmitProperty(8, 2, 0, 0)\n"
        "EmitBreak(1, 0)\n"
        // The centred line's override is still pending.
        "-- read\n"
        "EmitProperty(12, 1, 0, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitLineSpacing(2, 240, 0, 0)\n" +
        kInvoiceTabs +
        "EmitFontId(4)\n"
        "EmitFontSize(24)\n"
        "EmitProperty(13, 720, 0, 720)\n" +
        CharLines("Item") + "EmitSpecial(1)\n" + CharLines("Qty") + "EmitSpecial(1)\n" + CharLines("1,50") +
        "EmitBreak(1, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitProperty(12, 1, 0, 0)\n"
        "EmitLineSpacing(3, 280, 0, 0)\n"
        "EmitProperty(8, 13, 1, 0)\n" +
        CharLines("Total") +
        "EmitProperty(8, 13, 0, 0)\n"
        "EmitSpecial(1)\n"
        "EmitChar(163)\n" +
        CharLines("9") +
        "EmitBreak(1, 0)\n"
        "EmitLineSpacing(3, 420, 0, 0)\n"
        "EmitProperty(12, 4, 0, 0)\n"
        "EmitProperty(13, 0, 0, -360)\n" +
        CharLines("Thanks") + "EmitSpecial(9)\n" + CharLines("!") +
        "EmitBreak(1, 0)\n"
        // The first-line indent of the stopped paragraph is reported.
        "-- read\n"
        "EmitProperty(12, 4, 0, 0)\n"
        "EmitProperty(13, 0, 0, -360)\n"
        "EmitLineSpacing(3, 420, 0, 0)\n" +
        kInvoiceTabs +
        "EmitFontId(4)\n"
        "EmitFontSize(24)\n"
        "EmitProperty(12, 2, 0, 0)\n"
        "EmitProperty(8, 3, 1, 0)\n" +
        CharLines("Ann") +
        "EmitProperty(8, 3, 0, 0)\n"
        "EmitBreak(1, 0)\n"
        "EmitProperty(13, 0, 0, 0)\n"
        "EmitProperty(12, 4, 0, 0)\n"
        "EmitRegionEnd(0xA00A0000, -1)\n"
        "EmitBreak(2, 0)\n";
    EXPECT_EQ(trace, expected);
}

}  // namespace
}  // namespace macwp::test
