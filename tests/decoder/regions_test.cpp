// Headers, footers and notes decoded in place under a saved copy of the
// state, their byte counting, the groups that cannot be a region, and the
// column codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// An output call and the state record as the host could copy it out
// during that call.
struct Snap {
    FilterCall call;
    StateRecord record;
};

// Decodes to the end, copying the record out at every output call.
std::vector<Snap> DecodeWithSnaps(Session &s) {
    std::vector<Snap> snaps;
    s.answer = [&](const FilterCall &c) {
        snaps.push_back({c, s.GetData()});
        return 0u;
    };
    s.Open();
    s.ReadToEnd();
    return snaps;
}

// The record at the first call equal to `call`.
StateRecord RecordAt(const std::vector<Snap> &snaps, const FilterCall &call) {
    for (const Snap &snap : snaps) {
        if (snap.call == call) return snap.record;
    }
    ADD_FAILURE() << "no call " << FormatCall(call);
    return {};
}

// The trace with every region, from its start to its end, taken out.  The
// end-of-data region end, which has no start, stays.
std::vector<FilterCall> WithoutRegions(const std::vector<FilterCall> &calls) {
    std::vector<FilterCall> out;
    bool inside = false;
    for (const FilterCall &c : calls) {
        if (c.routine == KF_RTN_REGION_START) {
            inside = true;
        } else if (inside && c.routine == KF_RTN_REGION_END) {
            inside = false;
        } else if (!inside) {
            out.push_back(c);
        }
    }
    return out;
}

// ---------------------------------------------------------------------
// Header and footer group 0xD1.

TEST(HeaderFooterTest, ShortFormIsPassedOverWholeWithoutACall) {
    for (uint32_t length : {0u, 1u, 18u, 19u}) {
        // Text bytes in the data area and the trailer that must not be
        // decoded.
        Doc doc = Doc().Text("A").Byte(0xD1).BE32(length).Raw(Bytes(length, 'h')).Text("ttttt");
        doc.Text("B");
        Session s(doc.bytes());
        s.Open();
        s.file.clearLog();
        EXPECT_EQ(s.Read(), KF_READ_END);
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("AB"), EndOfData()})))
            << "L = " << length;
        // One relative seek inside the buffer: the file is only asked for
        // more data at the end.
        EXPECT_EQ(s.file.count(FileCall::kSeek), 0) << s.file.log();
    }
}

// The comparison is unsigned: a length with the top bit set opens a region.
TEST(HeaderFooterTest, LengthWithTheTopBitSetIsNoShortForm) {
    Doc doc = Doc().Byte(0xD1).BE32(0x80000000u).Byte(0).Zeros(14).BE16(72).BE16(72).Text("h");
    EXPECT_EQ(FormatTrace(Decode(doc.bytes())),
              FormatTrace(Seq({DefaultReadStart(), {RegionStart(24), Char('h')}, EndOfData()})));
}

TEST(HeaderFooterTest, OneCharacterRegionAtItsPositions) {
    const Doc doc = Doc().Text("Abc").HeaderFooter(Doc().Text("h")).Text("Z");
    for (uint32_t header : {0u, 128u}) {
        Session s(header ? doc.MacBinary() : doc.bytes());
        s.Open();
        s.Read();
        // The group starts at 3: text at 3 + 24, the next token at 3 + 30.
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("Abc"),
                                              {RegionStart(header + 27), Char('h'), RegionEnd()},
                                              Chars("Z"), EndOfData()})));
    }
}

TEST(HeaderFooterTest, RegionStartsWithoutIndentsAndTheMainTextsOtherFormatting) {
    Session s(Doc().IndentBoth(36).Font(7).HeaderFooter(Doc().FirstLineIndent(0)).Para().bytes());
    std::vector<Snap> snaps = DecodeWithSnaps(s);
    // First-line indent stays; left and right go to 0 without a report.
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(),
                                          {Indents(720, 720, 720), FontId(7), RegionStart(10 + 24),
                                           Indents(0, 0, 720), RegionEnd(), Break(1),
                                           Indents(0, 0, 0)},
                                          EndOfData()})));
    StateRecord inside = RecordAt(snaps, RegionStart(10 + 24));
    EXPECT_EQ(RecordU8(inside, KF_RECORD_REGION_CODE), 0xD1);
    EXPECT_EQ(RecordU32(inside, KF_RECORD_REGION_LENGTH), 23u);
    EXPECT_EQ(static_cast<int32_t>(RecordU32(inside, KF_RECORD_REGION_USED)), 19);
    EXPECT_EQ(RecordU16(inside, KF_RECORD_FONT_ID), 7);
}

// ---------------------------------------------------------------------
// Note group 0xE2.

// The group's own count, its preamble, ends it: regionUsed is 0 during the
// start and the note ends as soon as the group is counted.
TEST(NoteTest, PreambleOnlyNoteStartsAndEndsAtOnce) {
    const Doc doc = Doc().Text("ab").Note(Doc()).Text("Z");
    ASSERT_EQ(doc.size(), 2u + 33u + 1u);
    for (uint32_t header : {0u, 128u}) {
        Session s(header ? doc.MacBinary() : doc.bytes());
        std::vector<Snap> snaps;
        s.answer = [&](const FilterCall &c) {
            snaps.push_back({c, s.GetData()});
            return 0u;
        };
        s.Open();
        s.Read();
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("ab"),
                                              {RegionStart(header + 2 + 28), RegionEnd()},
                                              Chars("Z"), EndOfData()})));
        EXPECT_EQ(RecordU32(RecordAt(snaps, RegionStart(header + 2 + 28)), KF_RECORD_REGION_USED), 0u);
    }
}

TEST(NoteTest, TablesAreSteppedOverAndCountedAsPreamble) {
    Session s(Doc().Text("ab").Note(Doc().Text("xy"), 3, 2).Text("Z").bytes());
    std::vector<Snap> snaps = DecodeWithSnaps(s);
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("ab"),
                                          {RegionStart(2 + 42), Char('x'), Char('y'), RegionEnd()},
                                          Chars("Z"), EndOfData()})));
    StateRecord atX = RecordAt(snaps, Char('x'));
    EXPECT_EQ(static_cast<int32_t>(RecordU32(atX, KF_RECORD_REGION_USED)), 37);
    EXPECT_EQ(RecordU8(atX, KF_RECORD_REGION_CODE), 0xE2);
    EXPECT_EQ(RecordU32(atX, KF_RECORD_LEFT_INDENT), 0u);
}

// The record copied during EmitRegionStart and during the region's first
// text byte.  0xD1 has counted its preamble before the call; 0xE2 has not:
// its regionUsed is 0 during the call and its preamble once the group is
// counted.  Kind and placement are in the record from the call on.
TEST(RegionStartTest, RecordDuringTheStartAndAtTheFirstTextByte) {
    struct Case {
        const char *name;
        Doc doc;
        uint32_t textAt;       // the position EmitRegionStart reports
        uint8_t code, kind;
        uint16_t placement;
        int32_t usedAtStart, usedAtText;
    };
    const Case cases[] = {
        {"header", Doc().HeaderFooter(Doc().Text("n"), 0x04), 24, 0xD1, KF_REGION_KIND_HEADER, 2, 19, 19},
        {"footer", Doc().HeaderFooter(Doc().Text("n"), 0x02), 24, 0xD1, KF_REGION_KIND_FOOTER, 3, 19, 19},
        // A = 3, B = 2: the text at offset 42, L = 37 + 1.
        {"note", Doc().Hex("e2 00000026 000000 78*8 00000000 78*4 0003 78*6 0002 78*8 6e 78*5"), 42, 0xE2,
         KF_REGION_KIND_NOTE, 0, 0, 37},
        {"note with a number", Doc().Hex("e2 00000018 00 1234 78*8 00000000 78*4 0000 0000 6e 78*5"), 28, 0xE2,
         KF_REGION_KIND_NOTE, 0x1234, 0, 23},
    };
    for (const Case &c : cases) {
        Doc doc = c.doc;
        doc.Text("A");
        Session s(doc.bytes());
        std::vector<Snap> snaps = DecodeWithSnaps(s);
        // The region still closes when regionUsed reaches regionLength.
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(),
                                              {RegionStart(c.textAt), Char('n'), RegionEnd(), Char('A')},
                                              EndOfData()})))
            << c.name;
        StateRecord atStart = RecordAt(snaps, RegionStart(c.textAt));
        EXPECT_EQ(static_cast<int32_t>(RecordU32(atStart, KF_RECORD_REGION_USED)), c.usedAtStart) << c.name;
        EXPECT_EQ(RecordU8(atStart, KF_RECORD_REGION_CODE), c.code) << c.name;
        EXPECT_EQ(RecordU8(atStart, KF_RECORD_REGION_KIND), c.kind) << c.name;
        EXPECT_EQ(RecordU16(atStart, KF_RECORD_REGION_PLACEMENT), c.placement) << c.name;
        StateRecord atText = RecordAt(snaps, Char('n'));
        EXPECT_EQ(static_cast<int32_t>(RecordU32(atText, KF_RECORD_REGION_USED)), c.usedAtText) << c.name;
        StateRecord after = RecordAt(snaps, Char('A'));
        EXPECT_EQ(RecordU8(after, KF_RECORD_REGION_KIND), 0) << c.name;
        EXPECT_EQ(RecordU16(after, KF_RECORD_REGION_PLACEMENT), 0) << c.name;
    }
}

// 2A and 4B at the largest values that fit a signed 16-bit number.
TEST(NoteTest, LargestTablesAreStillANote) {
    struct Case {
        uint16_t a, b;
        uint32_t textOffset;
    };
    for (Case c : {Case{0x3FFF, 0, 28 + 0x7FFE}, Case{0, 0x1FFF, 28 + 0x7FFC}}) {
        Session s(Doc().Note(Doc().Text("n"), c.a, c.b).Text("Z").bytes());
        s.Open();
        s.Read();
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(),
                                              {RegionStart(c.textOffset), Char('n'), RegionEnd()},
                                              Chars("Z"), EndOfData()})))
            << c.a << " " << c.b;
    }
}

// 2A and 4B are 16-bit amounts: A = 0x8001 steps over 2 bytes and counts
// 2, B = 0x4001 steps over 4 and counts 4, so the note still ends by its
// length and nothing of the main text is lost.
TEST(NoteTest, TablesBeyondSixteenBitsAreSteppedOverAndCountedAlike) {
    struct Case {
        uint16_t a, b;
        uint32_t twoA, fourB;
    };
    for (Case c : {Case{0x8001, 0, 2, 0}, Case{0xFFFF, 0, 0xFFFE, 0}, Case{0, 0x4001, 0, 4},
                   Case{0x8000, 0x4000, 0, 0}}) {
        Doc doc = Doc().Indent(36).Byte(0xE2).BE32(23 + c.twoA + c.fourB + 1).Byte(0).BE16(1).Zeros(8);
        doc.BE16(72).BE16(72).Zeros(4).BE16(c.a).Zeros(c.twoA).BE16(c.b).Zeros(c.fourB);
        doc.Text("n").Zeros(4).Byte(0xE2).Text("Z");
        Session s(doc.bytes());
        s.Open();
        EXPECT_EQ(s.Read(), KF_READ_END);
        EXPECT_EQ(s.trace(),
                  FormatTrace(Seq({DefaultReadStart(),
                                   {Indents(720, 0, 720), RegionStart(6 + 28 + c.twoA + c.fourB), Char('n'),
                                    RegionEnd(), Char('Z')},
                                   EndOfData()})))
            << c.a << " " << c.b;
        EXPECT_EQ(RecordU32(s.GetData(), KF_RECORD_LEFT_INDENT), 720u) << "main text's indent lost";
    }
}

// The data ends inside the group: the values read there are the
// end-of-data value.
TEST(RegionEndOfDataTest, HeaderCutOffAfterItsLength) {
    Session s(Doc().Raw({0xD1, 0, 0, 0, 0x30}).bytes());
    s.Open();
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), {RegionStart(24)}, EndOfData()})));
}

// A and B read as 0xFEFF there: 2A = 0xFDFE and 4B = 0xFBFC are stepped
// over, and the region starts where that leaves the stream.
TEST(RegionEndOfDataTest, NoteCutOffAfterItsLengthMeetsTheEndInTheSameCall) {
    Session s(Doc().Raw({0xE2, 0, 0, 0, 0x30}).bytes());
    s.Open();
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(s.trace(),
              FormatTrace(Seq({DefaultReadStart(), {RegionStart(28 + 0xFDFE + 0xFBFC)}, EndOfData()})));
}

TEST(RegionEndOfDataTest, OpenRegionIsNeitherRestoredNorClosedTwice) {
    Doc doc = Doc().Bold().Text("M");
    doc.Byte(0xD1).BE32(19 + 100).Byte(0).Zeros(14).BE16(72).BE16(72).Font(3).Text("abc");
    Session s(doc.bytes());
    s.Open();
    EXPECT_EQ(s.Read(), KF_READ_END);
    std::vector<FilterCall> calls = s.calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<FilterCall>(calls.end() - 7, calls.end()),
              Seq({{RegionStart(2 + 24), FontId(3)}, Chars("abc"), EndOfData()}))
        << s.trace();
    StateRecord after = s.GetData();
    EXPECT_EQ(RecordU8(after, KF_RECORD_REGION_CODE), 0xD1);
    EXPECT_EQ(RecordU16(after, KF_RECORD_FONT_ID), 3);
    // A further call: the region's formatting, and the end again.
    s.calls.clear();
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(std::vector<FilterCall>(s.calls.end() - 4, s.calls.end()),
              Seq({{FontId(3), FontSize(24)}, EndOfData()}))
        << s.trace();
}

// ---------------------------------------------------------------------
// What a region changes stays in the region.

TEST(RegionRestoreTest, MainTextGoesOnWithItsOwnFormattingUnannounced) {
    const Doc region = Doc()
                           .BoldOff().Italic().Underline().Font(9).Size(10)
                           .Tabs({{4, 36}, {3, 72}}).DecimalChar(',').LineSpacing(4)
                           .LineHeight(20).Align(3).UnderlineMode(2).Indent(72).Center()
                           .Raw({0x87}).Text("h").Para().Text("i");
    Doc main;
    main.Font(5).Size(20).Bold().Tabs({{1, 72}}).LineSpacing(3).Align(2).IndentBoth(36);
    Doc withRegion = Doc().Raw(main).Text("A").HeaderFooter(region).Text("B").Para().Text("C");
    Doc withNote = Doc().Raw(main).Text("A").Note(region, 1, 1).Text("B").Para().Text("C");
    Doc without = Doc().Raw(main).Text("A").Text("B").Para().Text("C");

    std::vector<FilterCall> expected = Decode(without.bytes());
    for (const Doc *doc : {&withRegion, &withNote}) {
        Session s(doc->bytes());
        std::vector<Snap> snaps = DecodeWithSnaps(s);
        EXPECT_EQ(FormatTrace(WithoutRegions(s.calls)), FormatTrace(expected));
        // Every byte of the record is back, column state included.
        EXPECT_EQ(RecordAt(snaps, Char('B')), RecordAt(snaps, Char('A')));
        // The region did report its own changes.
        EXPECT_GT(s.calls.size(), expected.size() + 10);
    }
}

// A stop asked for inside a region is not honoured; the next main-text
// break stops.  A record copied out during a region's break counts it.
TEST(RegionBreakTest, BreaksInsideARegionNeverStop) {
    Doc doc = Doc().Text("M").HeaderFooter(Doc().Text("a").Para().Text("b").Raw({0x8C, 0xB0}).Text("c"));
    doc.Text("N").Para().Text("O");
    Session s(doc.bytes());
    std::vector<int32_t> usedAtBreaks;
    s.answer = [&](const FilterCall &c) {
        if (c.routine != KF_RTN_BREAK || c.args[0] != 1) return 0u;
        usedAtBreaks.push_back(static_cast<int32_t>(RecordU32(s.GetData(), KF_RECORD_REGION_USED)));
        return 1u;
    };
    s.Open();
    EXPECT_EQ(s.Read(), KF_READ_STOPPED);
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("M"), {RegionStart(1 + 24)},
                                          Chars("a"), {Break(1)}, Chars("b"), {Break(1), Break(1)},
                                          Chars("c"), {RegionEnd()}, Chars("N"), {Break(1)}})));
    ASSERT_EQ(usedAtBreaks.size(), 4u);
    EXPECT_EQ(usedAtBreaks[0], 19 + 2);
    EXPECT_EQ(usedAtBreaks[1], 19 + 4);
    EXPECT_EQ(usedAtBreaks[2], 19 + 5);
    s.calls.clear();
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("O"), EndOfData()})));
}

// ---------------------------------------------------------------------
// Counting: every token's count takes the region exactly to its length.

struct CountCase {
    const char *name;
    Doc token;
};

class RegionCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(RegionCountTest, RegionEndsRightAfterItsLastToken) {
    const Doc text = Doc().Raw(GetParam().token).Text("q");
    for (bool note : {false, true}) {
        Doc doc = note ? Doc().Note(text, 2, 1) : Doc().HeaderFooter(text);
        doc.Text("Z");
        std::vector<FilterCall> calls = Decode(doc.bytes());
        // ... q, region end, Z, end of data.
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(std::vector<FilterCall>(calls.end() - 5, calls.end()),
                  Seq({{Char('q'), RegionEnd(), Char('Z')}, EndOfData()}))
            << (note ? "note" : "header") << "\n" << FormatTrace(calls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, RegionCountTest,
    ::testing::Values(
        CountCase{"nothing", Doc()}, CountCase{"plain", Doc().Text("xyz")},
        CountCase{"ignored", Doc().Raw({0x00, 0x80, 0xCD, 0xD4, 0xFF})},
        CountCase{"controls", Doc().Raw({0x09, 0x0B, 0x0C, 0x0D, 0x2D, 0xA0, 0xA9, 0xAC, 0x8F})},
        CountCase{"breaks", Doc().Raw({0x0A, 0x8C, 0xB0})},
        CountCase{"attributes", Doc().Bold().Italic().ItalicOff().Underline()},
        CountCase{"columns", Doc().Columns(2).Raw({0x87, 0x0B, 0xAB, 0xAE, 0x88, 0x87, 0xAF})},
        CountCase{"dropped", Doc().Dropped(0xC5, 10).Dropped(0xD2, 2).Dropped(0xE6, 11)},
        CountCase{"seeked", Doc().Dropped(0xC8, 8).Dropped(0xE3, 150).Dropped(0xF1, 106)},
        CountCase{"length-prefixed", Doc().LengthPrefixed(0xDF, 6).LengthPrefixed(0xFE, 0)},
        CountCase{"scanned", Doc().Scanned(0xEA, {0x41, 0x0A, 0xEE}).Scanned(0xEF, {})},
        CountCase{"tabs", Doc().Tabs({{1, 72}, {4, 144}}, {{0, 5}})},
        CountCase{"formatting", Doc().Margins(72, 72).LineSpacing(3).FirstLineIndent(10)
                                    .Center().FlushRight(0).Font(4).Indent(5).LineHeight(12)
                                    .DecimalChar(',').UnderlineMode(1).IndentBoth(3)
                                    .Character(0x8A).Size(9).Align(1)}),
    [](const ::testing::TestParamInfo<CountCase> &info) {
        std::string name = info.param.name;
        for (char &c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

// A count that steps over the length leaves the region open to the end of
// the data, stops ignored.
TEST(RegionOverrunTest, CountSteppingOverTheLengthLeavesTheRegionOpen) {
    struct Case {
        const char *name;
        Doc doc;
        uint32_t textAt;
    };
    Doc header = Doc().Byte(0xD1).BE32(20).Byte(0).Zeros(14).BE16(72).BE16(72);
    header.Dropped(0xD2, 2).Text("a");  // 19 + 2 passes 20
    Doc note = Doc().Byte(0xE2).BE32(10).Byte(0).BE16(1).Zeros(8).BE16(72).BE16(72);
    note.Zeros(4).BE16(0).BE16(0).Text("a");  // a preamble longer than L
    for (const Case &c : {Case{"header", header, 24}, Case{"note", note, 28}}) {
        Doc doc = Doc().Raw(c.doc).Text("trail").Para().Text("Y");
        Session s(doc.bytes());
        s.StopAtBreaks();
        s.Open();
        EXPECT_EQ(s.Read(), KF_READ_END) << c.name;
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), {RegionStart(c.textAt)},
                                              Chars("atrail"), {Break(1)}, Chars("Y"), EndOfData()})))
            << c.name;
        EXPECT_NE(RecordU8(s.GetData(), KF_RECORD_REGION_CODE), 0) << c.name;
    }
}

// ---------------------------------------------------------------------
// A region group met while a region is open.  There is one savedState:
// the open region ends with the main text's state put back (no trailer
// skipped), and the group is read as if it stood in the main text.  What
// is left of the outer region, its trailer included, is main text.

// A region group whose 5-byte trailer is the text "trail", so that the
// trailer shows where it is decoded.
Bytes WithTextTrailer(Doc group) {
    Bytes bytes = group.bytes();
    const char *trail = "trail";
    std::copy(trail, trail + 5, bytes.end() - 5);
    return bytes;
}

TEST(NestedRegionTest, InnerRegionGroupEndsTheOuterAndGoesOnAsInTheMainText) {
    struct Case {
        const char *name;
        bool outerNote;
        Doc inner;
        uint32_t innerText;  // offset of the inner text from the inner code, or 0
        std::string innerChars;
    };
    const Case cases[] = {
        {"header in header", false, Doc().HeaderFooter(Doc().Text("in")), 24, "in"},
        {"short header in header", false, Doc().Byte(0xD1).BE32(0).Zeros(4).Byte(0xD1), 0, ""},
        {"note in header", false, Doc().Note(Doc().Text("in")), 28, "in"},
        {"header in note", true, Doc().HeaderFooter(Doc().Text("in")), 24, "in"},
        {"note in note", true, Doc().Note(Doc().Text("in"), 1, 1), 34, "in"},
    };
    for (const Case &c : cases) {
        // The inner region turns italic on: the main text must not see it.
        Doc inner = c.inner;
        const Doc text = Doc().Font(9).Bold().Text("ab").Raw(inner).Text("cd").Italic();
        Doc doc = Doc().Font(5).Indent(36).Text("M");
        const size_t outerAt = doc.size();
        doc.Raw(WithTextTrailer(c.outerNote ? Doc().Note(text) : Doc().HeaderFooter(text)));
        doc.Text("Z");
        const uint32_t innerAt = static_cast<uint32_t>(outerAt + (c.outerNote ? 28 : 24) + 6 + 1 + 2);

        Session s(doc.bytes());
        StateRecord atM, atInnerStart{}, atC{};
        s.answer = [&](const FilterCall &call) {
            if (call == Char('M')) atM = s.GetData();
            if (call == RegionStart(innerAt + c.innerText)) atInnerStart = s.GetData();
            if (call == Char('c')) atC = s.GetData();
            return 0u;
        };
        s.Open();
        EXPECT_EQ(s.Read(), KF_READ_END) << c.name;
        // After "ab": the outer region's end, the inner group, then the rest
        // of the outer group as main text (the italic code reports, as the
        // main text has italic off), its trailer, and the main text's "Z".
        std::vector<FilterCall> expected = Seq({Chars("ab"), {RegionEnd()}});
        if (c.innerText != 0) {
            expected = Seq({expected, {RegionStart(innerAt + c.innerText)}, Chars(c.innerChars),
                            {RegionEnd()}});
        }
        expected = Seq({expected, Chars("cd"), {Attribute(3, true)}, Chars("trailZ"), EndOfData()});
        ASSERT_GE(s.calls.size(), expected.size()) << c.name;
        std::vector<FilterCall> tail(s.calls.end() - static_cast<long>(expected.size()), s.calls.end());
        EXPECT_EQ(FormatTrace(tail), FormatTrace(expected)) << c.name << "\n" << s.trace();
        // The main text's state is back before the inner group and after it.
        EXPECT_EQ(atC, atM) << c.name << ": the main text's state is not back";
        if (c.innerText != 0) {
            EXPECT_EQ(RecordU8(atInnerStart, KF_RECORD_REGION_CODE), inner.bytes()[0]) << c.name;
            EXPECT_EQ(RecordU16(atInnerStart, KF_RECORD_FONT_ID), 5) << c.name;
            EXPECT_EQ(RecordU8(atInnerStart, KF_RECORD_ATTR_FLAGS), 0) << c.name;
        }
    }
}

// A break after the inner region lies in the main text: the host can stop
// there, and a new instance resumes from the record to the same end.
TEST(NestedRegionTest, TheMainTextAfterTheInnerRegionStopsAndResumes) {
    Doc text = Doc().Bold().Text("ab").Note(Doc().Text("in").Para()).Text("cd").Para().Text("ef");
    Doc doc = Doc().Text("M").Raw(WithTextTrailer(Doc().HeaderFooter(text))).Para().Text("Z");
    const std::vector<FilterCall> whole = Decode(doc.bytes());

    Session first(doc.bytes());
    first.StopAtBreaks();
    first.Open();
    ASSERT_EQ(first.Read(), KF_READ_STOPPED);  // at the break after "cd"
    EXPECT_EQ(first.calls.back(), Break(1));
    first.Tell();
    StateRecord record = first.GetData();
    EXPECT_EQ(RecordU8(record, KF_RECORD_REGION_CODE), 0);

    Session second(doc.bytes());
    second.Open();
    second.SetData(record);
    ASSERT_EQ(second.Seek(), KF_SEEK_OK);
    second.ReadToEnd();
    std::vector<FilterCall> resumed = first.calls;
    resumed.insert(resumed.end(), second.calls.begin(), second.calls.end());
    // The resumed decode is the whole one with a read-start report after
    // the stop.
    std::vector<FilterCall> expected(whole.begin(), whole.begin() + static_cast<long>(first.calls.size()));
    expected = Seq({expected, DefaultReadStart(),
                    std::vector<FilterCall>(whole.begin() + static_cast<long>(first.calls.size()), whole.end())});
    EXPECT_EQ(FormatTrace(resumed), FormatTrace(expected));
}

// ---------------------------------------------------------------------
// A record put back with a region open.

// Decodes `doc` until the host has copied out the record (with the
// position) at the output call `at`, and returns that record.
StateRecord RecordTakenAt(const Bytes &doc, const FilterCall &at) {
    Session s(doc);
    StateRecord record{};
    bool taken = false;
    s.answer = [&](const FilterCall &c) {
        if (!taken && c == at) {
            s.Tell();
            record = s.GetData();
            taken = true;
        }
        return 0u;
    };
    s.Open();
    s.ReadToEnd();
    EXPECT_TRUE(taken);
    return record;
}

// ---------------------------------------------------------------------
// The margins the record keeps, which no routine receives: 1440 twips at
// open; a 0xC0 group's; a region group's while its region is open, the
// main text's again after it; set aside at a column start and put back at
// a column end.  Points times 20 in 16 bits, sign-extended.

TEST(MarginsTest, TheRecordKeepsTheMarginsInForce) {
    struct Case {
        const char *name;
        Doc doc;
        char at;  // the record is copied during EmitChar(at)
        int16_t left, right, columnLeft, columnRight;
    };
    const Doc main = Doc().Margins(36, 54);
    const std::vector<Case> cases = {
        {"open", Doc().Text("a"), 'a', 1440, 1440, 1440, 1440},
        {"0xC0", Doc(main).Text("a"), 'a', 720, 1080, 1440, 1440},
        {"0xC0 past 16 bits", Doc().Margins(0x1234, 0xFFFF).Text("a"), 'a', 27664, -20, 1440, 1440},
        {"in a header", Doc(main).HeaderFooter(Doc().Text("h"), 0, -1, 90, 100).Text("z"), 'h', 1800, 2000, 1440, 1440},
        {"after a header", Doc(main).HeaderFooter(Doc().Text("h"), 0, -1, 90, 100).Text("z"), 'z', 720, 1080, 1440, 1440},
        {"in a note", Doc(main).Note(Doc().Text("n"), 0, 0, -1, 10, 20).Text("z"), 'n', 200, 400, 1440, 1440},
        {"after a note", Doc(main).Note(Doc().Text("n"), 0, 0, -1, 10, 20).Text("z"), 'z', 720, 1080, 1440, 1440},
        {"a column start sets them aside", Doc(main).Columns(2).Byte(0x87).Margins(10, 10).Text("c"), 'c', 200, 200,
         720, 1080},
        {"a column step keeps them", Doc(main).Columns(2).Byte(0x87).Margins(10, 10).Byte(0x8C).Text("c"), 'c', 200, 200,
         720, 1080},
        {"0x88 puts them back", Doc(main).Columns(2).Byte(0x87).Margins(10, 10).Byte(0x88).Text("e"), 'e', 720, 1080,
         720, 1080},
        {"0xAF puts them back", Doc(main).Columns(2).Byte(0x87).Margins(10, 10).Byte(0xAF).Text("e"), 'e', 720, 1080,
         720, 1080},
    };
    for (const Case &c : cases) {
        Session s(c.doc.bytes());
        std::vector<Snap> snaps = DecodeWithSnaps(s);
        StateRecord r = RecordAt(snaps, Char(static_cast<uint8_t>(c.at)));
        EXPECT_EQ(static_cast<int16_t>(RecordU16(r, KF_RECORD_LEFT_MARGIN)), c.left) << c.name;
        EXPECT_EQ(static_cast<int16_t>(RecordU16(r, KF_RECORD_RIGHT_MARGIN)), c.right) << c.name;
        EXPECT_EQ(static_cast<int16_t>(RecordU16(r, KF_RECORD_COLUMN_LEFT_MARGIN)), c.columnLeft) << c.name;
        EXPECT_EQ(static_cast<int16_t>(RecordU16(r, KF_RECORD_COLUMN_RIGHT_MARGIN)), c.columnRight) << c.name;
    }
    // Margins change no call: the same document with other margins gives the same trace.
    EXPECT_EQ(Decode(Doc().Margins(36, 54).HeaderFooter(Doc().Text("h"), 0, -1, 90, 100).Text("z").bytes()),
              Decode(Doc().Margins(1, 2).HeaderFooter(Doc().Text("h"), 0, -1, 3, 4).Text("z").bytes()));
}

// A new instance holds no copy of the main text: the record itself becomes
// the state that the region's end goes back to.
TEST(PutBackRegionTest, FreshInstanceEndsTheRegionWithTheRecordAsMainText) {
    Doc doc = Doc().Font(5).Margins(36, 54).Text("M");
    doc.HeaderFooter(Doc().Font(9).Text("ab").Para().Text("cd").Size(30), 0, -1, 90, 100);
    doc.Text("Z").Para().Text("Y");
    // Taken during the region's break, which the record already counts.
    StateRecord record = RecordTakenAt(doc.bytes(), Break(1));
    ASSERT_EQ(RecordU8(record, KF_RECORD_REGION_CODE), 0xD1);

    Session s(doc.bytes());
    s.Open();
    s.SetData(record);
    ASSERT_EQ(s.Seek(), KF_SEEK_OK);
    s.StopAtBreaks();
    EXPECT_EQ(s.Read(), KF_READ_STOPPED);
    const std::vector<FilterCall> regionReadStart = {Alignment(1), Indents(0, 0, 0), LineSpacing(2, 240),
                                               TabsBegin(), TabsEnd(), FontId(9), FontSize(24)};
    EXPECT_EQ(s.trace(), FormatTrace(Seq({regionReadStart, Chars("cd"),
                                          {FontSize(60), RegionEnd()}, Chars("Z"), {Break(1)}})));
    // Main text from here: the record's state, not zeros, with its region
    // cleared and the margins of open (the record held the region's).
    StateRecord after = s.GetData();
    EXPECT_EQ(RecordU8(after, KF_RECORD_REGION_CODE), 0);
    EXPECT_EQ(RecordU8(after, KF_RECORD_REGION_KIND), 0);
    EXPECT_EQ(RecordU16(after, KF_RECORD_REGION_PLACEMENT), 0);
    EXPECT_EQ(RecordU16(record, KF_RECORD_LEFT_MARGIN), 1800);
    EXPECT_EQ(RecordU16(after, KF_RECORD_LEFT_MARGIN), 1440);
    EXPECT_EQ(RecordU16(after, KF_RECORD_RIGHT_MARGIN), 1440);
    s.calls.clear();
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(s.trace(), FormatTrace(Seq({regionReadStart, Chars("Y"), EndOfData()})));
}

// An instance that opened the region itself keeps its own copy of the main
// text, also when the host copies the record out and back in between.
TEST(PutBackRegionTest, InstanceWithItsOwnRegionGoesBackToItsMainText) {
    // The failing 0xC2 group ends the call inside the region and is not
    // counted, so L leaves it out.
    const Doc text = Doc().Font(9).Text("a").FirstLineIndent(0, 0x00).Text("b");
    Doc doc = Doc().Font(5).Text("M").HeaderFooter(text, 0, 19 + 6 + 1 + 1).Text("Z");
    for (bool freshInstance : {false, true}) {
        Session first(doc.bytes());
        first.Open();
        ASSERT_EQ(first.Read(), KF_READ_STOPPED);
        ASSERT_EQ(first.calls.back(), FormatError()) << first.trace();
        first.Tell();
        StateRecord record = first.GetData();
        ASSERT_EQ(RecordU8(record, KF_RECORD_REGION_CODE), 0xD1);

        Session fresh(doc.bytes());
        Session &s = freshInstance ? fresh : first;
        if (freshInstance) s.Open();
        s.SetData(record);
        ASSERT_EQ(s.Seek(), KF_SEEK_OK);
        s.calls.clear();
        EXPECT_EQ(s.Read(), KF_READ_END);
        std::vector<FilterCall> tail(s.calls.end() - 5, s.calls.end());
        EXPECT_EQ(tail, Seq({{Char('b'), RegionEnd(), Char('Z')}, EndOfData()})) << s.trace();
        // Its own main text has font 5; a fresh instance has only the
        // record, with font 9.
        EXPECT_EQ(RecordU16(s.GetData(), KF_RECORD_FONT_ID), freshInstance ? 9 : 5);
        EXPECT_EQ(RecordU8(s.GetData(), KF_RECORD_REGION_CODE), 0);
    }
}

// The record is copied out while a region is open and put back into the
// same instance after that region has ended: savedState still holds the
// main text, so the region's formatting does not leak into it.
TEST(PutBackRegionTest, RecordPutBackAfterTheRegionEndedGoesBackToTheMainText) {
    // D1, L = 21: the preamble, bold on, then a 0xC2 group whose closing
    // code fails; 'B' ends the region; the trailer; 'C' and bold off.
    Bytes doc = {0xD1, 0x00, 0x00, 0x00, 0x15, 0x00};
    doc.insert(doc.end(), 14, 0x78);
    for (int b : {0x00, 0x00, 0x00, 0x00, 0x9D, 0xC2, 0x00, 0x00, 0x00, 0x42}) doc.push_back(static_cast<uint8_t>(b));
    doc.insert(doc.end(), 5, 0x78);
    doc.push_back(0x43);
    doc.push_back(0x9C);

    Session s(doc);
    s.Open();
    ASSERT_EQ(s.Read(), KF_READ_STOPPED);
    ASSERT_EQ(s.calls.back(), FormatError()) << s.trace();
    s.Tell();
    StateRecord inside = s.GetData();
    ASSERT_EQ(RecordU8(inside, KF_RECORD_REGION_CODE), 0xD1);
    ASSERT_EQ(s.Read(), KF_READ_END);  // the region ends, then the main text

    s.SetData(inside);
    ASSERT_EQ(s.Seek(), KF_SEEK_OK);
    s.calls.clear();
    EXPECT_EQ(s.Read(), KF_READ_END);
    std::vector<FilterCall> readStart = DefaultReadStart();
    readStart.insert(readStart.end() - 2, Attribute(2, true));  // bold on in the record
    EXPECT_EQ(s.trace(), FormatTrace(Seq({readStart, {Char('B'), RegionEnd(), Char('C')}, EndOfData()})));
    EXPECT_EQ(RecordU8(s.GetData(), KF_RECORD_ATTR_FLAGS), 0);
}

// A note's record taken at the format error inside it and put into a new
// instance: at the region's end the record's state comes back with its
// region cleared, kind and placement as well as regionCode.
TEST(PutBackRegionTest, FreshInstanceClearsTheRegionKindAndPlacementAtTheRegionsEnd) {
    // L = 25: the preamble, 'n', a 0xC2 group whose closing code fails
    // (not counted), 'm'; the trailer; 'A'.
    const Doc doc = Doc().Hex("e2 00000019 00 1234 78*8 00000000 78*4 00000000 6e c2 000000 6d 78*5 41");
    Session first(doc.bytes());
    first.Open();
    ASSERT_EQ(first.Read(), KF_READ_STOPPED);
    ASSERT_EQ(first.calls.back(), FormatError()) << first.trace();
    first.Tell();
    const StateRecord record = first.GetData();
    ASSERT_EQ(RecordU8(record, KF_RECORD_REGION_KIND), KF_REGION_KIND_NOTE);
    ASSERT_EQ(RecordU16(record, KF_RECORD_REGION_PLACEMENT), 0x1234);

    Session s(doc.bytes());
    s.Open();
    s.SetData(record);
    ASSERT_EQ(s.Seek(), KF_SEEK_OK);
    std::vector<Snap> snaps;
    s.answer = [&](const FilterCall &c) {
        snaps.push_back({c, s.GetData()});
        return 0u;
    };
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(s.trace(),
              FormatTrace(Seq({DefaultReadStart(), {Char('m'), RegionEnd(), Char('A')}, EndOfData()})));
    for (const FilterCall &call : {RegionEnd(), Char('A')}) {
        StateRecord r = RecordAt(snaps, call);
        EXPECT_EQ(RecordU8(r, KF_RECORD_REGION_CODE), 0) << FormatCall(call);
        EXPECT_EQ(RecordU8(r, KF_RECORD_REGION_KIND), 0) << FormatCall(call);
        EXPECT_EQ(RecordU16(r, KF_RECORD_REGION_PLACEMENT), 0) << FormatCall(call);
    }
}

// savedState and whether it holds a main text outlast KfStreamOpen: a
// record put back after the document is opened again on the same instance
// ends its region in the main text the instance's first decode left there
// (bold on), not in the record's own (bold off), so the last 0x9C reports.
TEST(PutBackRegionTest, TheMainTextOfAnEarlierOpenOutlastsKfStreamOpen) {
    // Bold on; D1, L = 21: the preamble, bold off, a 0xC2 group whose
    // closing code fails; 'B' ends the region; the trailer; 'C', bold off.
    const Doc doc = Doc().Hex("9d d1 00000015 00 78*14 00000000 9c c2 000000 42 78*5 43 9c");
    for (bool openAgain : {false, true}) {
        Session s(doc.bytes());
        s.Open();
        ASSERT_EQ(s.Read(), KF_READ_STOPPED);
        ASSERT_EQ(s.calls.back(), FormatError()) << s.trace();
        s.Tell();
        const StateRecord inside = s.GetData();
        ASSERT_EQ(RecordU8(inside, KF_RECORD_REGION_CODE), 0xD1);
        ASSERT_EQ(RecordU8(inside, KF_RECORD_ATTR_FLAGS), 0);

        if (openAgain) s.Open();
        s.SetData(inside);
        ASSERT_EQ(s.Seek(), KF_SEEK_OK);
        s.calls.clear();
        EXPECT_EQ(s.Read(), KF_READ_END);
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(),
                                              {Char('B'), RegionEnd(), Char('C'), Attribute(2, false)},
                                              EndOfData()})))
            << (openAgain ? "opened again" : "same open");
    }
}

// ---------------------------------------------------------------------
// Columns.

uint8_t ColumnIndex(const StateRecord &r) { return RecordU8(r, KF_RECORD_COLUMN_INDEX); }
int32_t LeftIndent(const StateRecord &r) {
    return static_cast<int32_t>(RecordU32(r, KF_RECORD_LEFT_INDENT));
}

TEST(ColumnTest, DefinitionGroupReportsNothingAndKeepsTheCountOnly) {
    for (int count : {3, 0x83}) {  // the high bit is ignored
        Session s(Doc().Text("A").Columns(count).Text("B").bytes());
        std::vector<Snap> snaps = DecodeWithSnaps(s);
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("AB"), EndOfData()})));
        StateRecord atB = RecordAt(snaps, Char('B'));
        EXPECT_EQ(ColumnIndex(atB), 0) << "columns stay off";
        EXPECT_EQ(RecordU8(atB, KF_RECORD_COLUMN_COUNT), 3);
    }
}

// The column number at each call: it cycles 1 to the count, and each code
// advances before or after its own output.
TEST(ColumnTest, AdvanceCyclesThroughTheColumnsInEachCodesOrder) {
    Doc doc = Doc().Columns(3).Raw({0x87}).Text("a");
    doc.Raw({0x0B, 0x0C, 0xAB, 0xAE, 0x8C}).Text("b").Raw({0x87}).Text("c").Raw({0x0B});
    Session s(doc.bytes());
    std::vector<Snap> snaps = DecodeWithSnaps(s);
    std::vector<std::pair<std::string, int>> seen;
    for (const Snap &snap : snaps) {
        if (snap.call.routine == KF_RTN_CHAR || snap.call.routine == KF_RTN_SPECIAL ||
            snap.call.routine == KF_RTN_BREAK) {
            seen.emplace_back(FormatCall(snap.call), ColumnIndex(snap.record));
        }
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"EmitChar(97)", 1},                           // 0x87: 1 after 0
        {"EmitChar(32)", 2},                           // 0x0B: advance, then the space
        {"EmitSpecial(4)", 2},                         // 0x0C: the page, then advance to 3
        {"EmitChar(45)", 3},                           // 0xAB: the hyphen, then back to 1
        {"EmitSpecial(3)", 1},                         // 0xAE: then 2
        {"EmitBreak(1, 0)", 2},                        // 0x8C: break, then 3
        {"EmitChar(98)", 3}, {"EmitChar(99)", 1},      // 0x87 while on advances too
        {"EmitChar(32)", 2}, {"EmitBreak(2, 0)", 2}};
    EXPECT_EQ(seen, expected);
}

TEST(ColumnTest, WithoutADefinitionTheColumnStaysOne) {
    Session s(Doc().Raw({0x87, 0x0B, 0x0B, 0x0C}).Text("a").bytes());
    std::vector<Snap> snaps = DecodeWithSnaps(s);
    EXPECT_EQ(ColumnIndex(RecordAt(snaps, Char('a'))), 1);
}

struct AdvanceCase {
    int code;
    bool columnsOn;
    std::vector<FilterCall> own;  // the code's calls
    int32_t leftAtOwn;      // leftIndent at the code's first call
    int32_t leftAfter;      // the left indent a following 0xC2 reports
};

class ColumnAdvanceTest : public ::testing::TestWithParam<AdvanceCase> {};

// An indent of 36 points before the code, a 0xC2 group of 0 after it.
TEST_P(ColumnAdvanceTest, ClearsTheLeftIndentWithoutAReport) {
    const AdvanceCase &c = GetParam();
    Doc doc;
    if (c.columnsOn) doc.Columns(2).Raw({0x87});
    doc.Indent(36).Byte(c.code).FirstLineIndent(0);
    Session s(doc.bytes());
    std::vector<Snap> snaps = DecodeWithSnaps(s);
    std::vector<FilterCall> expected = Seq({DefaultReadStart(), {Indents(720, 0, 720)}, c.own,
                                      {Indents(c.leftAfter, 0, c.own.size() > 1 ? 0 : 720)},
                                      EndOfData()});
    EXPECT_EQ(s.trace(), FormatTrace(expected));
    EXPECT_EQ(LeftIndent(RecordAt(snaps, c.own.front())), c.leftAtOwn);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ColumnAdvanceTest,
    ::testing::Values(
        // Columns on: the five advancing codes.
        AdvanceCase{0x0B, true, {Char(0x20)}, 0, 0},
        AdvanceCase{0x0C, true, {Special(4)}, 720, 0},
        AdvanceCase{0xAB, true, {Char(0x2D)}, 720, 0},
        AdvanceCase{0xAE, true, {Special(3)}, 720, 0},
        AdvanceCase{0x8C, true, {Break(1), Indents(0, 0, 0)}, 720, 0},
        // Columns on: the six that give the same output and never advance.
        AdvanceCase{0x0D, true, {Char(0x20)}, 720, 720},
        AdvanceCase{0xA9, true, {Char(0x2D)}, 720, 720},
        AdvanceCase{0xAA, true, {Char(0x2D)}, 720, 720},
        AdvanceCase{0xAC, true, {Special(3)}, 720, 720},
        AdvanceCase{0xAD, true, {Special(3)}, 720, 720},
        AdvanceCase{0x0A, true, {Break(1), Indents(0, 0, 0)}, 720, 0},
        // Columns off: nothing advances.
        AdvanceCase{0x0B, false, {Char(0x20)}, 720, 720},
        AdvanceCase{0x0C, false, {Special(4)}, 720, 720},
        AdvanceCase{0xAB, false, {Char(0x2D)}, 720, 720},
        AdvanceCase{0xAE, false, {Special(3)}, 720, 720},
        AdvanceCase{0x8C, false, {Break(1), Indents(0, 0, 0)}, 720, 0}));

// 0x8C clears the left indent before the paragraph-end reset, which then
// has nothing to report when that was the only indent.
TEST(ColumnTest, ColumnBreakWithOnlyALeftIndentReportsNoIndentChange) {
    for (bool on : {true, false}) {
        Doc doc;
        if (on) doc.Raw({0x87});
        doc.Indent(36).FirstLineIndent(36).Byte(0x8C).Text("z");
        std::vector<FilterCall> own = {Break(1)};
        if (!on) own.push_back(Indents(0, 0, 0));
        EXPECT_EQ(FormatTrace(Decode(doc.bytes())),
                  FormatTrace(Seq({DefaultReadStart(), {Indents(720, 0, 720), Indents(720, 0, 0)}, own,
                                   Chars("z"), EndOfData()})))
            << (on ? "columns on" : "columns off");
    }
}

TEST(ColumnTest, StopAtAColumnBreakReturnsBeforeTheAdvance) {
    Session s(Doc().Columns(3).Raw({0x87}).Indent(36).Raw({0x8C}).Text("z").bytes());
    s.StopAtBreaks();
    s.Open();
    EXPECT_EQ(s.Read(), KF_READ_STOPPED);
    StateRecord r = s.GetData();
    EXPECT_EQ(ColumnIndex(r), 1);
    EXPECT_EQ(LeftIndent(r), 720);
}

TEST(ColumnTest, ColumnEndTurnsColumnsOffAndClearsBothIndentsSilently) {
    for (int code : {0x88, 0xAF}) {
        Session s(Doc().Columns(2).Raw({0x87}).IndentBoth(36).Byte(code).FirstLineIndent(0)
                      .Raw({0x0B}).Text("z").bytes());
        std::vector<Snap> snaps = DecodeWithSnaps(s);
        EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(),
                                              {Indents(720, 720, 720), Indents(0, 0, 720), Char(0x20)},
                                              Chars("z"), EndOfData()})))
            << code;
        EXPECT_EQ(ColumnIndex(RecordAt(snaps, Char('z'))), 0) << "0x0B after it advances nothing";
    }
}

TEST(ColumnTest, ColumnsOffBreakTurnsColumnsOffBeforeTheBreakAndKeepsIndents) {
    for (bool stop : {false, true}) {
        Session s(Doc().Columns(2).Raw({0x87}).IndentBoth(36).Byte(0xB0).Text("z").bytes());
        std::vector<Snap> snaps;
        s.answer = [&](const FilterCall &c) {
            snaps.push_back({c, s.GetData()});
            return stop && c == Break(1) ? 1u : 0u;
        };
        s.Open();
        s.Read();
        StateRecord atBreak = RecordAt(snaps, Break(1));
        EXPECT_EQ(ColumnIndex(atBreak), 0);
        EXPECT_EQ(LeftIndent(atBreak), 720) << "0xB0 does not clear the indents itself";
        if (stop) {
            EXPECT_EQ(s.calls.back(), Break(1));
            EXPECT_EQ(ColumnIndex(s.GetData()), 0);
        } else {
            EXPECT_EQ(std::vector<FilterCall>(s.calls.end() - 5, s.calls.end()),
                      Seq({{Break(1), Indents(0, 0, 0)}, Chars("z"), EndOfData()}));
        }
    }
}

TEST(ColumnTest, RegionsStartWithAndGiveBackTheMainTextsColumns) {
    Doc doc = Doc().Columns(3).Raw({0x87}).Text("a");
    doc.HeaderFooter(Doc().Raw({0x0B}).Text("h").Raw({0x88}).Text("i"));
    doc.Raw({0x0B}).Text("z");
    Session s(doc.bytes());
    std::vector<Snap> snaps = DecodeWithSnaps(s);
    EXPECT_EQ(ColumnIndex(RecordAt(snaps, Char('h'))), 2) << "the region continues the columns";
    EXPECT_EQ(ColumnIndex(RecordAt(snaps, Char('i'))), 0);
    EXPECT_EQ(ColumnIndex(RecordAt(snaps, Char('z'))), 2) << "the main text's column is back";
}

// The column advance reads nothing from the file: a document of column
// codes is decoded with the file's reads alone, no seek per code.
TEST(ColumnTest, AdvanceCostsNoFileCalls) {
    Doc doc = Doc().Columns(4).Raw({0x87});
    for (int i = 0; i < 3000; ++i) doc.Raw({0x0B, 0x0C, 0xAB, 0xAE, 0x8C, 0x87});
    Session s(doc.bytes());
    s.Open();
    s.file.clearLog();
    EXPECT_EQ(s.Read(), KF_READ_END);
    EXPECT_EQ(s.file.count(FileCall::kSeek), 0) << s.file.log();
    EXPECT_EQ(s.file.count(FileCall::kRead), static_cast<int>(doc.size() / 2048) + 1);
}

}  // namespace
}  // namespace macwp::test
