// The token loop: text, one-byte codes, ignored bytes, paragraph breaks and
// stops, the end of the data, the format-error exit, and the length and
// count of every function group.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "decoder/token_table.h"
#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// The calls of one read call over `doc`, the read-start report left out.
std::vector<FilterCall> ReadCalls(const std::vector<uint8_t> &doc, uint32_t *result = nullptr) {
    Session session(doc);
    session.Open();
    uint32_t r = session.Read();
    if (result != nullptr) *result = r;
    std::vector<FilterCall> calls = session.calls;
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(DefaultReadStart().size()));
    return calls;
}

std::string Body(const std::vector<FilterCall> &calls) { return FormatTrace(calls); }

TEST(TokenLoop, TwoCharactersAndTheEnd) {
    uint32_t result = 0;
    Session session(Doc().Text("AB").bytes());
    session.Open();
    result = session.Read();
    EXPECT_EQ(result, 0xFFFFu);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("AB"), EndOfData()})));
}

TEST(TokenLoop, AnEmptyDocumentReportsOnlyItsEnd) {
    Session session({});
    session.Open();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), EndOfData()})));
    // A further call reports the formatting again and meets the end again.
    session.calls.clear();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), EndOfData()})));
}

TEST(TokenLoop, PlainTextIsEveryByteFrom20To7FButTheHyphen) {
    Doc doc;
    std::vector<FilterCall> expected;
    for (int b = 0x20; b <= 0x7F; ++b) {
        doc.Byte(b);
        expected.push_back(b == 0x2D ? Special(7) : Char(static_cast<uint32_t>(b)));
    }
    EXPECT_EQ(Body(ReadCalls(doc.bytes())), Body(Seq({expected, EndOfData()})));
}

// Each one-byte control code with columns off.
struct ControlCase {
    int byte;
    std::vector<FilterCall> calls;
};

TEST(TokenLoop, OneByteControlCodes) {
    const ControlCase cases[] = {
        {0x09, {Special(1)}},  {0x89, {Special(1)}},  {0x0B, {Char(0x20)}},
        {0x0C, {Special(4)}},  {0x0D, {Char(0x20)}},  {0x2D, {Special(7)}},
        {0x8F, {Special(8)}},  {0xA0, {Special(6)}},  {0xA9, {Char(0x2D)}},
        {0xAA, {Char(0x2D)}},  {0xAB, {Char(0x2D)}},  {0xAC, {Special(3)}},
        {0xAD, {Special(3)}},  {0xAE, {Special(3)}},  {0x0A, {Break(1)}},
        {0x8C, {Break(1)}},    {0xB0, {Break(1)}},    {0x87, {}},
        {0x88, {}},            {0xAF, {}},
    };
    for (const ControlCase &c : cases) {
        EXPECT_EQ(Body(ReadCalls(Doc().Byte(c.byte).Text("z").bytes())),
                  Body(Seq({c.calls, {Char('z')}, EndOfData()})))
            << std::hex << c.byte;
    }
}

std::vector<int> IgnoredBytes() {
    std::vector<int> bytes;
    auto add = [&](int from, int to) {
        for (int b = from; b <= to; ++b) bytes.push_back(b);
    };
    add(0x00, 0x08);
    add(0x0E, 0x1F);
    add(0x80, 0x86);
    for (int b : {0x8A, 0x8B, 0x8D, 0x8E, 0x90, 0x91}) bytes.push_back(b);
    add(0x96, 0x9B);
    for (int b : {0x9E, 0x9F}) bytes.push_back(b);
    add(0xA1, 0xA8);
    for (int b : {0xB1, 0xBA, 0xBB, 0xBE, 0xBF, 0xCD, 0xD4, 0xFF}) bytes.push_back(b);
    return bytes;
}

TEST(TokenLoop, IgnoredBytesProduceNothingAndCountOneEach) {
    // Inside a header whose length counts each ignored byte as 1: the
    // region ends exactly after them, before the 'M'.
    Doc text;
    for (int b : IgnoredBytes()) text.Byte(b);
    text.Text("z");
    std::vector<uint8_t> doc = Doc().HeaderFooter(text).Text("M").bytes();
    EXPECT_EQ(Body(ReadCalls(doc)),
              Body(Seq({{RegionStart(24), Char('z'), RegionEnd(), Char('M')}, EndOfData()})));
}

TEST(TokenLoop, TheByteAfterAnIgnoredFunctionCodeIsATokenOfItsOwn) {
    EXPECT_EQ(Body(ReadCalls(Doc().Raw({0xCD, 0x41, 0xD4, 0x0A, 0xD4, 0xC9}).bytes())),
              Body(Seq({{Char('A'), Break(1)}, {FormatError()}})));
}

// ---------------------------------------------------------------------
// The grammar of every function code.

// The shapes of the grammar, as the format describes them.
enum class Shape { kFixed, kLengthPrefixed, kScanned, kTab, kRegion };

struct Grammar {
    Shape shape;
    int length;     // fixed groups only
    bool closing;
};

const std::map<int, Grammar> &GrammarTable() {
    static const std::map<int, Grammar> table = [] {
        std::map<int, Grammar> t;
        auto fixed = [&](int code, int length, bool closing = false) {
            t[code] = {Shape::kFixed, length, closing};
        };
        for (auto [code, length] : std::initializer_list<std::pair<int, int>>{
                 {0xC1, 4},   {0xC3, 7},  {0xC4, 7},  {0xC5, 10}, {0xC6, 4},  {0xC7, 6},
                 {0xC8, 8},   {0xCA, 4},  {0xCB, 6},  {0xCE, 6},  {0xCF, 3},  {0xD0, 6},
                 {0xD2, 2},   {0xD3, 4},  {0xD5, 4},  {0xD6, 6},  {0xD7, 2},  {0xD9, 4},
                 {0xDA, 4},   {0xDB, 4},  {0xDC, 2},  {0xDD, 24}, {0xDE, 6},  {0xE1, 3},
                 {0xE3, 150}, {0xE4, 7},  {0xE5, 23}, {0xE6, 11}, {0xE7, 3},  {0xE8, 3},
                 {0xE9, 8},   {0xEC, 5},  {0xED, 2},  {0xF0, 6},  {0xF1, 106}, {0xF2, 2},
                 {0xF3, 196}, {0xF4, 4},  {0xF6, 2},  {0xF7, 4},  {0xF8, 4},  {0xF9, 8},
                 {0xFC, 2},   {0xFD, 2}}) {
            fixed(code, length);
        }
        for (auto [code, length] : std::initializer_list<std::pair<int, int>>{
                 {0xC0, 10}, {0xC2, 4}, {0xCC, 6}, {0xD8, 4}, {0xE0, 4}, {0xFB, 4}}) {
            fixed(code, length, true);
        }
        for (int code : {0xDF, 0xF5, 0xFA, 0xFE}) t[code] = {Shape::kLengthPrefixed, 0, true};
        for (int code : {0xEA, 0xEB, 0xEE, 0xEF}) t[code] = {Shape::kScanned, 0, false};
        t[0xC9] = {Shape::kTab, 0, true};
        t[0xD1] = {Shape::kRegion, 0, false};
        t[0xE2] = {Shape::kRegion, 0, false};
        return t;
    }();
    return table;
}

// Each row counts what its shape counts: a fixed group its length, the
// groups of variable length their fixed part (N + 10, 2 + k; the region
// groups 0, their handlers count the preamble), and tests its closing code
// where the format has one.
TEST(TokenTable, EveryFunctionCodeHasItsLengthAndClosingTest) {
    for (int code = 0xC0; code <= 0xFE; ++code) {
        const TokenRule *rule = FindTokenRule(static_cast<uint16_t>(code));
        ASSERT_NE(rule, nullptr);
        if (code == 0xCD || code == 0xD4) {
            EXPECT_EQ(rule->form, Form::kIgnored) << std::hex << code;
            continue;
        }
        const Grammar &g = GrammarTable().at(code);
        const int counted[] = {g.length, 10, 2, 10, 0};
        EXPECT_EQ(rule->length, counted[static_cast<int>(g.shape)]) << std::hex << code;
        EXPECT_EQ(rule->closing, g.closing) << std::hex << code;
        EXPECT_EQ(rule->form == Form::kTabSet, g.shape == Shape::kTab) << std::hex << code;
    }
    EXPECT_EQ(FindTokenRule(0xFF)->form, Form::kIgnored);
    EXPECT_EQ(FindTokenRule(0xFFFF)->form, Form::kEnd);
}

// Exactly the rows whose form calls a handler have one (the table's own
// compile-time check leaves this out: under g++'s null-pointer sanitizer
// it is no constant expression).
TEST(TokenTable, ExactlyTheHandledRowsHaveAHandler) {
    for (uint32_t value = 0; value <= 0x100; ++value) {
        const uint16_t token = value == 0x100 ? 0xFFFF : static_cast<uint16_t>(value);
        const TokenRule *rule = FindTokenRule(token);
        const bool handled = rule->form == Form::kHandled || rule->form == Form::kTabSet;
        EXPECT_EQ(rule->handler != nullptr, handled) << std::hex << token;
    }
    // The codes with a meaning of their own are handled rows.
    for (int code : {0x87, 0x88, 0xAF, 0xC0, 0xC9, 0xD1, 0xE2, 0xEB, 0xF3, 0xFB}) {
        EXPECT_NE(FindTokenRule(static_cast<uint16_t>(code))->handler, nullptr) << std::hex << code;
    }
}

TEST(TokenTable, TheFiveLongGroupsWithoutMeaningArePassedByOneSeek) {
    for (int code : {0xC8, 0xDD, 0xE3, 0xE5, 0xF1}) {
        EXPECT_EQ(FindTokenRule(static_cast<uint16_t>(code))->form, Form::kSeekedOver) << std::hex << code;
    }
    // Seen from the file: a group that starts near the end of a buffer is
    // passed over by a seek, not by reading the next buffer.
    Doc doc;
    doc.Zeros(2040).Dropped(0xE3, 150).Text("z");
    Session session(doc.bytes());
    session.Open();
    session.Read();
    EXPECT_NE(session.file.log().find("seek 2190\n"), std::string::npos) << session.file.log();
    EXPECT_EQ(session.calls[session.calls.size() - 3], Char('z'));
}

TEST(TokenLoop, EveryFixedGroupHasItsLengthAndCountsIt) {
    // Each group sits in a header whose length is the preamble, the group
    // and one 'z': the 'z' must be the next token, and the region must end
    // right after it, before the 'M' of the main text.
    for (const auto &[code, g] : GrammarTable()) {
        if (g.shape != Shape::kFixed) continue;
        Doc text;
        text.Dropped(code, g.length).Text("z");
        std::vector<FilterCall> calls = ReadCalls(Doc().HeaderFooter(text).Text("M").bytes());
        ASSERT_GE(calls.size(), 5u) << std::hex << code;
        std::vector<FilterCall> tail(calls.end() - 5, calls.end());
        EXPECT_EQ(Body(tail), Body(Seq({{Char('z'), RegionEnd(), Char('M')}, EndOfData()})))
            << std::hex << code;
    }
}

TEST(TokenLoop, AFixedGroupWithAClosingCodeFailsOnAnyOtherLastByte) {
    for (const auto &[code, g] : GrammarTable()) {
        if (g.shape != Shape::kFixed || !g.closing) continue;
        Doc doc;
        doc.Byte(code).Zeros(static_cast<size_t>(g.length - 2)).Byte(code ^ 1).Text("z");
        uint32_t result = 1;
        std::vector<FilterCall> calls = ReadCalls(doc.bytes(), &result);
        EXPECT_EQ(result, 0u) << std::hex << code;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), FormatError()) << std::hex << code;
    }
}

TEST(TokenLoop, FixedGroupsWithoutAClosingTestPassAnyLastByte) {
    for (const auto &[code, g] : GrammarTable()) {
        if (g.shape != Shape::kFixed || g.closing || g.length < 2) continue;
        Doc doc;
        doc.Byte(code).Zeros(static_cast<size_t>(g.length - 2)).Byte(0x55).Text("z");
        uint32_t result = 0;
        std::vector<FilterCall> calls = ReadCalls(doc.bytes(), &result);
        EXPECT_EQ(result, 0xFFFFu) << std::hex << code;
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 3], Char('z')) << std::hex << code;
    }
}

TEST(TokenLoop, LengthPrefixedGroups) {
    for (int code : {0xDF, 0xF5, 0xFA, 0xFE}) {
        // N = 0: ten bytes that produce nothing.
        EXPECT_EQ(Body(ReadCalls(Doc().LengthPrefixed(code, 0).Text("z").bytes())),
                  Body(Seq({{Char('z')}, EndOfData()})))
            << std::hex << code;
        // A wrong closing code.
        uint32_t result = 1;
        EXPECT_EQ(Body(ReadCalls(Doc().LengthPrefixed(code, 0, 0x00).Text("z").bytes(), &result)),
                  Body({FormatError()}));
        EXPECT_EQ(result, 0u);
        // N = 6 counts 16 inside a region.
        Doc text;
        text.LengthPrefixed(code, 6).Text("z");
        EXPECT_EQ(Body(ReadCalls(Doc().HeaderFooter(text).Text("M").bytes())),
                  Body(Seq({{RegionStart(24), Char('z'), RegionEnd(), Char('M')}, EndOfData()})))
            << std::hex << code;
        // N past the end of the data.
        EXPECT_EQ(Body(ReadCalls(Doc().Byte(code).BE32(100).Text("zz").bytes())), Body({FormatError()}));
    }
}

TEST(TokenLoop, ALengthPrefixedGroupEndingPast4GiBIsMalformedAndDecodingMovesOn) {
    // The end would pass 0xFFFFFFFF: the call ends at once, and a further
    // call goes on right behind the length field, never back.
    Session session(Doc().Text("a").Byte(0xDF).BE32(0xFFFFFFFCu).Text("bc").bytes());
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(session.calls.back(), FormatError());
    session.Tell();
    EXPECT_EQ(RecordU32(session.GetData(), KF_RECORD_RESUME_POS), 6u);
    session.calls.clear();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("bc"), EndOfData()})));
}

TEST(TokenLoop, ScannedGroupsCloseOnlyOnTheirOwnCode) {
    // 0xEA 0x41 0x0A 0xEE 0xEA is one group of five bytes: no character,
    // no break.
    EXPECT_EQ(Body(ReadCalls(Doc().Raw({0xEA, 0x41, 0x0A, 0xEE, 0xEA}).Text("z").bytes())),
              Body(Seq({{Char('z')}, EndOfData()})));
    for (int code : {0xEA, 0xEB, 0xEE, 0xEF}) {
        uint32_t result = 1;
        EXPECT_EQ(Body(ReadCalls(Doc().Raw({code, 0x41, 0x42}).bytes(), &result)), Body({FormatError()}))
            << std::hex << code;
        EXPECT_EQ(result, 0u);
        // Counts 2 + k inside a region.
        Doc text;
        text.Scanned(code, {0x41, 0x0A, 0x42}).Text("z");
        EXPECT_EQ(Body(ReadCalls(Doc().HeaderFooter(text).Text("M").bytes())),
                  Body(Seq({{RegionStart(24), Char('z'), RegionEnd(), Char('M')}, EndOfData()})))
            << std::hex << code;
    }
}

TEST(TokenLoop, TheTabGroupIsFramedByItsTerminatorsAndCountsNPlus10) {
    // N says 40 but the lists take 8 bytes: the group ends by the lists,
    // and inside a region it counts 50.
    Doc text;
    text.Tabs({{1, 36}}, {{0, 0}}, 0xC9, 40).Text("z");
    Doc doc;
    doc.HeaderFooter(text, 0, 19 + 12 + 6 + 1 - 8 + 40).Text("M").Zeros(0);
    std::vector<FilterCall> calls = ReadCalls(doc.bytes());
    EXPECT_EQ(Body(calls), Body(Seq({{RegionStart(24), TabsBegin(), TabStop(3, 0, 0x20, 720), TabsEnd(),
                                      Char('z'), RegionEnd(), Char('M')},
                                     EndOfData()})));
}

// ---------------------------------------------------------------------
// Paragraph breaks and stops.

TEST(TokenLoop, AStopAtEachBreakKindResumesWithTheNextByte) {
    for (int code : {0x0A, 0x8C, 0xB0}) {
        Session session(Doc().Text("a").Byte(code).Text("b").bytes());
        session.StopAtBreaks();
        session.Open();
        EXPECT_EQ(session.Read(), 0u) << std::hex << code;
        EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), {Char('a'), Break(1)}})));
        session.calls.clear();
        EXPECT_EQ(session.Read(), 0xFFFFu);
        EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), {Char('b')}, EndOfData()})));
    }
}

TEST(TokenLoop, OnlyALow16BitAnswerOf1Stops) {
    const std::pair<uint32_t, bool> answers[] = {
        {0, false}, {2, false}, {0x10000, false}, {1, true}, {0x10001, true}, {0xFFFF0001u, true},
    };
    for (const auto &[value, stops] : answers) {
        uint32_t answer = value;
        Session session(Doc().Text("a").Para().Text("b").bytes());
        session.answer = [answer](const FilterCall &c) { return c.routine == KF_RTN_BREAK ? answer : 0u; };
        session.Open();
        EXPECT_EQ(session.Read(), stops ? 0u : 0xFFFFu) << answer;
    }
}

TEST(TokenLoop, TheBreakIsCountedInRegionUsedWhileEmitBreakRuns) {
    Session session(Doc().Text("a").Para().Text("b").bytes());
    std::vector<int32_t> seen;
    session.answer = [&](const FilterCall &c) {
        if (c.routine == KF_RTN_BREAK && c.args[0] == 1) {
            seen.push_back(static_cast<int32_t>(RecordU32(session.GetData(), KF_RECORD_REGION_USED)));
        }
        return 0u;
    };
    session.Open();
    session.Read();
    EXPECT_EQ(seen, std::vector<int32_t>{1});
    EXPECT_EQ(RecordU32(session.GetData(), KF_RECORD_REGION_USED), 0u);
}

TEST(TokenLoop, ColumnsOffBeforeTheBreakOf0xB0EvenWhenItStops) {
    Session session(Doc().Columns(2).Byte(0x87).Text("a").Byte(0xB0).Text("b").bytes());
    std::vector<uint8_t> columnAtBreak;
    session.answer = [&](const FilterCall &c) {
        if (c.routine != KF_RTN_BREAK || c.args[0] != 1) return 0u;
        columnAtBreak.push_back(RecordU8(session.GetData(), KF_RECORD_COLUMN_INDEX));
        return 1u;
    };
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(columnAtBreak, std::vector<uint8_t>{0});
}

TEST(TokenLoop, APageBreakWithColumnsOnReportsThenAdvances) {
    // Columns on: 0x0C gives its special, then the column advance, which
    // clears the left indent (seen in the next indent report).
    std::vector<FilterCall> calls =
        ReadCalls(Doc().Columns(3).Byte(0x87).Indent(36).Byte(0x0C).FirstLineIndent(0).bytes());
    EXPECT_EQ(Body(calls), Body(Seq({{Indents(720, 0, 720), Special(4), Indents(0, 0, 720)}, EndOfData()})));
}

TEST(TokenLoop, AFormatErrorEndsTheCallAndTheNextCallGoesOnBehindTheFailingByte) {
    Session session(Doc().Text("a").FirstLineIndent(1, 0x41).Text("b").bytes());
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(session.trace(),
              FormatTrace(Seq({DefaultReadStart(), {Char('a'), Indents(0, 0, -20), FormatError()}})));
    session.calls.clear();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    // What the group changed stays changed: the indent is in the report.
    EXPECT_EQ(session.trace(),
              FormatTrace(Seq({{Alignment(1), Indents(0, 0, -20), LineSpacing(2, 240), TabsBegin(),
                                TabsEnd(), FontId(0), FontSize(24)},
                               {Char('b')},
                               EndOfData()})));
}

TEST(TokenLoop, ReadCallsAfterRepeatedFormatErrorsReachTheEnd) {
    Doc doc;
    for (int i = 0; i < 50; ++i) doc.Raw({0xC2, 0, 0, 0});
    Session session(doc.bytes());
    session.Open();
    session.ReadToEnd(200);
    ASSERT_FALSE(session.results.empty());
    EXPECT_EQ(session.results.back(), 0xFFFFu);
    EXPECT_EQ(session.results.size(), 51u);
}

}  // namespace
}  // namespace macwp::test
