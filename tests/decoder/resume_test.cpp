// Resuming as a host does it: stop at every break, keep the position and
// the state record, throw the instance and its stream away, and go on in
// a new instance.  The text, breaks and formatting changes must be those
// of one uninterrupted decode, and every read-start report must tell the
// formatting in force at the place where decoding goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The calls of one KfStreamRead call.
struct ReadCall {
    std::vector<FilterCall> readStart;  // from its first call to the font size
    std::vector<FilterCall> body;       // the rest
    uint32_t result = 0;
    uint32_t resumePos = 0;       // recorded after a stop
    StateRecord record{};         // copied out after a stop
};

// Every read call begins with the read-start report, which ends with the
// font size.
ReadCall Split(const std::vector<FilterCall> &calls, uint32_t result) {
    ReadCall read;
    read.result = result;
    auto end = std::find_if(calls.begin(), calls.end(),
                            [](const FilterCall &c) { return c.routine == KF_RTN_FONT_SIZE; });
    EXPECT_NE(end, calls.end()) << "no read-start report";
    if (end == calls.end()) return read;
    EXPECT_EQ(calls.front().routine, KF_RTN_PROPERTY);
    read.readStart.assign(calls.begin(), end + 1);
    read.body.assign(end + 1, calls.end());
    return read;
}

std::vector<FilterCall> Bodies(const std::vector<ReadCall> &reads) {
    std::vector<FilterCall> out;
    for (const ReadCall &r : reads) out.insert(out.end(), r.body.begin(), r.body.end());
    return out;
}

// Stops at every break, resuming each time in a new instance over a new
// stream: KfAllocProc, KfLocalUp, the routines, KfStreamOpen, KfSetData,
// KfStreamSeek.
std::vector<ReadCall> DecodeResumingInNewInstances(const Bytes &bytes) {
    std::vector<ReadCall> reads;
    std::optional<StateRecord> record;
    for (int guard = 0; guard < 10000; ++guard) {
        Session s(bytes);  // instance, user words, stream, routines
        EXPECT_EQ(s.Open(), 0u);
        if (record) {
            s.SetData(*record);
            EXPECT_EQ(s.Seek(), KF_SEEK_OK);
        }
        s.StopAtBreaks();
        uint32_t result = s.Read() & 0xFFFF;
        reads.push_back(Split(s.calls, result));
        if (result == KF_READ_END) return reads;
        EXPECT_EQ(result, KF_READ_STOPPED);
        EXPECT_EQ(s.calls.back(), Break(1)) << "a stop that was no break";
        if (s.calls.back() != Break(1)) return reads;
        EXPECT_EQ(s.Tell(), 0u);
        record = s.GetData();
        reads.back().resumePos = RecordU32(*record, KF_RECORD_RESUME_POS);
        reads.back().record = *record;
        EXPECT_EQ(RecordU8(*record, KF_RECORD_REGION_CODE), 0) << "stopped inside a region";
    }
    ADD_FAILURE() << "no end";
    return reads;
}

// Stops at every break and goes on in the same instance.
std::vector<ReadCall> DecodeStoppingInPlace(const Bytes &bytes) {
    Session s(bytes);
    s.Open();
    s.StopAtBreaks();
    std::vector<ReadCall> reads;
    for (int guard = 0; guard < 10000; ++guard) {
        s.calls.clear();
        uint32_t result = s.Read() & 0xFFFF;
        reads.push_back(Split(s.calls, result));
        if (result != KF_READ_STOPPED) return reads;
    }
    ADD_FAILURE() << "no end";
    return reads;
}

// The formatting in force as a host keeps it from the calls it receives.
// A region's changes end with the region.
struct Formatting {
    uint32_t alignment = 0;
    std::vector<uint32_t> indents;
    std::vector<uint32_t> spacing;
    std::vector<std::vector<uint32_t>> tabs;
    std::set<uint32_t> attributes;
    uint32_t font = 0;
    uint32_t size = 0;

    bool operator==(const Formatting &) const = default;
};

std::string Describe(const Formatting &f) {
    std::string out = "alignment " + std::to_string(f.alignment) + ", indents";
    for (uint32_t v : f.indents) out += " " + std::to_string(static_cast<int32_t>(v));
    out += ", spacing";
    for (uint32_t v : f.spacing) out += " " + std::to_string(v);
    out += ", " + std::to_string(f.tabs.size()) + " tabs";
    for (const auto &t : f.tabs) out += " (" + std::to_string(t[0]) + " " + std::to_string(t[3]) + ")";
    out += ", attributes";
    for (uint32_t a : f.attributes) out += " " + std::to_string(a);
    out += ", font " + std::to_string(f.font) + ", size " + std::to_string(f.size);
    return out;
}

// A call's own argument words.
std::vector<uint32_t> Args(const FilterCall &c) { return {c.args.begin(), c.args.begin() + c.argCount}; }

class Tracker {
public:
    void Apply(const FilterCall &c) {
        Formatting &f = stack_.back();
        switch (c.routine) {
            case KF_RTN_PROPERTY:
                switch (c.args[0]) {
                    case KF_PROP_ALIGNMENT: f.alignment = c.args[1]; break;
                    case KF_PROP_INDENTS: f.indents = {c.args[1], c.args[2], c.args[3]}; break;
                    case KF_PROP_TABS_BEGIN: pendingTabs_.clear(); break;
                    case KF_PROP_TABS_END: f.tabs = pendingTabs_; break;
                    case KF_PROP_ATTRIBUTE:
                        if (c.args[2] != 0) {
                            f.attributes.insert(c.args[1]);
                        } else {
                            f.attributes.erase(c.args[1]);
                        }
                        break;
                    default: break;
                }
                break;
            case KF_RTN_TAB_STOP: pendingTabs_.push_back(Args(c)); break;
            case KF_RTN_LINE_SPACING: f.spacing = Args(c); break;
            case KF_RTN_FONT_ID: f.font = c.args[0]; break;
            case KF_RTN_FONT_SIZE: f.size = c.args[0]; break;
            case KF_RTN_REGION_START: stack_.push_back(f); break;
            case KF_RTN_REGION_END:
                if (stack_.size() > 1) stack_.pop_back();
                break;
            default: break;
        }
    }
    bool InRegion() const { return stack_.size() > 1; }
    const Formatting &Current() const { return stack_.back(); }

private:
    std::vector<Formatting> stack_{Formatting{}};
    std::vector<std::vector<uint32_t>> pendingTabs_;
};

Formatting FromReport(const std::vector<FilterCall> &report) {
    Tracker t;
    for (const FilterCall &c : report) t.Apply(c);
    return t.Current();
}

// The formatting in force right after each break of the main text.
std::vector<Formatting> AtMainTextBreaks(const std::vector<FilterCall> &calls) {
    Tracker t;
    std::vector<Formatting> out;
    for (const FilterCall &c : calls) {
        t.Apply(c);
        if (c == Break(1) && !t.InRegion()) out.push_back(t.Current());
    }
    return out;
}

bool IsBreakCode(uint8_t b) { return b == 0x0A || b == 0x8C || b == 0xB0; }

struct ResumeCase {
    std::string name;
    Doc doc;
};

class ResumeTest : public ::testing::TestWithParam<ResumeCase> {};

void CheckResumes(const Bytes &bytes) {
    Session whole(bytes);
    whole.Open();
    ASSERT_EQ(whole.Read() & 0xFFFF, KF_READ_END) << "one uninterrupted decode";
    const ReadCall uninterrupted = Split(whole.calls, KF_READ_END);
    const std::vector<Formatting> atBreaks = AtMainTextBreaks(whole.calls);

    const std::vector<ReadCall> resumed = DecodeResumingInNewInstances(bytes);
    const std::vector<ReadCall> inPlace = DecodeStoppingInPlace(bytes);

    // One read per main-text break, and one to the end.
    ASSERT_EQ(resumed.size(), atBreaks.size() + 1);
    EXPECT_EQ(resumed.back().result, KF_READ_END);

    // Text, breaks and formatting changes: those of the uninterrupted decode.
    EXPECT_EQ(FormatTrace(Bodies(resumed)), FormatTrace(uninterrupted.body));

    // Every read of the resumed decode is that of a decode that stops and
    // goes on in the same instance, its read-start report included.
    ASSERT_EQ(inPlace.size(), resumed.size());
    for (size_t i = 0; i < resumed.size(); ++i) {
        EXPECT_EQ(FormatTrace(resumed[i].readStart), FormatTrace(inPlace[i].readStart)) << "read " << i;
        EXPECT_EQ(FormatTrace(resumed[i].body), FormatTrace(inPlace[i].body)) << "read " << i;
    }

    // Each read-start report after a stop tells the formatting in force at
    // that break, and each recorded position is right behind a break byte.
    for (size_t i = 0; i + 1 < resumed.size(); ++i) {
        Formatting reported = FromReport(resumed[i + 1].readStart);
        EXPECT_EQ(Describe(reported), Describe(atBreaks[i])) << "after stop " << i;
        uint32_t pos = resumed[i].resumePos;
        ASSERT_GT(pos, 0u);
        ASSERT_LE(pos, bytes.size());
        EXPECT_TRUE(IsBreakCode(bytes[pos - 1])) << "stop " << i << " at " << pos;
    }
}

TEST_P(ResumeTest, NewInstancesAtEveryBreakDecodeAsOneUninterruptedDecode) {
    CheckResumes(GetParam().doc.bytes());
}

TEST_P(ResumeTest, BehindAMacBinaryHeaderToo) { CheckResumes(GetParam().doc.MacBinary()); }

// Where the uninterrupted decode goes on after each main-text break.
std::vector<size_t> AfterMainTextBreaks(const std::vector<FilterCall> &body) {
    std::vector<size_t> out;
    int depth = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        const FilterCall &c = body[i];
        if (c.routine == KF_RTN_REGION_START) {
            ++depth;
        } else if (c.routine == KF_RTN_REGION_END) {
            if (depth > 0) --depth;
        } else if (depth == 0 && c == Break(1)) {
            out.push_back(i + 1);
        }
    }
    return out;
}

// A kept place is enough on its own: going back to it later, in a new
// instance or in one that has decoded the whole document since, and in any
// order, decodes the rest of the document as the first time.
TEST_P(ResumeTest, AnyKeptPlaceCanBeGoneBackToLater) {
    const Bytes bytes = GetParam().doc.MacBinary();
    const ReadCall uninterrupted = Split(Decode(bytes), KF_READ_END);
    const std::vector<size_t> after = AfterMainTextBreaks(uninterrupted.body);
    const std::vector<ReadCall> kept = DecodeResumingInNewInstances(bytes);
    ASSERT_EQ(kept.size(), after.size() + 1);

    Session used(bytes);
    used.Open();
    used.ReadToEnd();
    ASSERT_EQ(used.results.back(), KF_READ_END);

    const size_t stride = std::max<size_t>(1, after.size() / 25);
    for (size_t k = after.size(); k-- > 0;) {
        if (k % stride != 0) continue;
        const std::vector<FilterCall> rest(uninterrupted.body.begin() + static_cast<long>(after[k]),
                                     uninterrupted.body.end());
        Session fresh(bytes);
        fresh.Open();
        for (Session *s : {&fresh, &used}) {
            s->SetData(kept[k].record);
            ASSERT_EQ(s->Seek(), KF_SEEK_OK);
            s->calls.clear();
            ASSERT_EQ(s->Read() & 0xFFFF, KF_READ_END);
            EXPECT_EQ(FormatTrace(Split(s->calls, KF_READ_END).body), FormatTrace(rest))
                << (s == &fresh ? "new instance" : "used instance") << ", place " << k;
        }
    }
}

// Indents and a one-line alignment still set at a stop stay in the record,
// since a stop skips the paragraph-end reset: the next read reports the
// indents, and the next group adds to them.  A new instance does exactly
// what the stopped one does.
TEST(ResumeIndentsTest, IndentsAndOneLineAlignmentAtAStopTravelWithTheRecord) {
    const Doc doc = Doc().Indent(36).Text("a").Para().Center().Text("b").Para().IndentBoth(10)
                        .FlushRight().Text("c").Raw({0x8C}).Text("d").Para().Text("e");
    for (const Bytes &bytes : {doc.bytes(), doc.MacBinary()}) {
        const std::vector<ReadCall> resumed = DecodeResumingInNewInstances(bytes);
        const std::vector<ReadCall> inPlace = DecodeStoppingInPlace(bytes);
        ASSERT_EQ(resumed.size(), 5u);
        ASSERT_EQ(inPlace.size(), resumed.size());
        for (size_t i = 0; i < resumed.size(); ++i) {
            EXPECT_EQ(FormatTrace(resumed[i].readStart), FormatTrace(inPlace[i].readStart)) << i;
            EXPECT_EQ(FormatTrace(resumed[i].body), FormatTrace(inPlace[i].body)) << i;
        }
        EXPECT_EQ(resumed[1].readStart[1], Indents(720, 0, 720));
        EXPECT_EQ(FormatTrace(resumed[1].body), FormatTrace(std::vector<FilterCall>{Alignment(3), Char('b'), Break(1)}));
        EXPECT_EQ(resumed[2].readStart[0], Alignment(1)) << "the paragraph's alignment";
        EXPECT_EQ(resumed[2].readStart[1], Indents(720, 0, 720));
        EXPECT_EQ(FormatTrace(resumed[2].body),
                  FormatTrace(std::vector<FilterCall>{Indents(920, 200, 920), Alignment(2), Char('c'), Break(1)}));
        EXPECT_EQ(RecordU8(resumed[2].record, KF_RECORD_ALIGNMENT_PENDING), 1);
    }
}

// A host that wants the formatting of an uninterrupted decode makes the
// skipped paragraph-end reset itself, in the record it puts back: then the
// resumed decode gives the uninterrupted one's calls, less the reset's own
// reports after each break.
TEST(ResumeIndentsTest, AResetMadeInThePutBackRecordGivesTheUninterruptedDecode) {
    // Each paragraph begins with text, so the properties right after a
    // break are the reset's own.
    const Doc doc = Doc().Indent(36).Text("a").Para().Text("x").Center().Text("b").Para().Text("y")
                        .IndentBoth(10).FlushRight().Text("c").Raw({0x8C}).Text("z").FirstLineIndent(5)
                        .Text("d").Para().Text("e");
    std::vector<FilterCall> whole = Decode(doc.bytes());
    std::vector<FilterCall> expected;
    for (size_t i = 0; i < whole.size(); ++i) {
        bool afterBreak = !expected.empty() && expected.back() == Break(1);  // and its reset
        if (afterBreak && whole[i].routine == KF_RTN_PROPERTY) continue;
        expected.push_back(whole[i]);
    }
    expected.erase(expected.begin(), expected.begin() + static_cast<long>(DefaultReadStart().size()));

    std::vector<FilterCall> resumed;
    std::optional<StateRecord> record;
    for (int guard = 0; guard < 100; ++guard) {
        Session s(doc.bytes());
        s.Open();
        if (record) {
            s.SetData(*record);
            s.Seek();
        }
        s.StopAtBreaks();
        uint32_t result = s.Read() & 0xFFFF;
        ReadCall read = Split(s.calls, result);
        resumed.insert(resumed.end(), read.body.begin(), read.body.end());
        if (result == KF_READ_END) break;
        s.Tell();
        record = s.GetData();
        PutRecordU32(*record, KF_RECORD_LEFT_INDENT, 0);
        PutRecordU32(*record, KF_RECORD_RIGHT_INDENT, 0);
        PutRecordU32(*record, KF_RECORD_FIRST_LINE_INDENT, 0);
        (*record)[KF_RECORD_ALIGNMENT_PENDING] = 0;
    }
    EXPECT_EQ(FormatTrace(resumed), FormatTrace(expected));
}

Doc Attributes() {
    return Doc()
        .Text("Plain ").Bold().Text("bold").Para()
        .Italic().Text("both").BoldOff().Para()
        .Text("italic").ItalicOff().Underline().Text("under").Para()
        .UnderlineMode(2).Text("double").Para().Para()
        .UnderlineOff().Raw({0x92}).Text("kept").Raw({0x93}).Para()
        .Text("end");
}

Doc Layout() {
    return Doc()
        .Font(3).Size(14).Text("a").Para()
        .LineSpacing(3).LineHeight(14).Tabs({{1, 72}, {3, 144}, {7, 216}, {4, 300}}).DecimalChar(',')
        .Text("x").Tab().Text("y").Byte(0x89).Text("z").Para()
        .Align(2).Text("centred").Para()
        .Align(3).Tabs({{6, 36}}).Size(9).Font(12).LineHeight(0).Para()
        .Tabs({}).Text("no tabs").Para()
        .Text("last");
}

Doc Regions() {
    Doc doc;
    doc.Text("Main").Bold().Font(4);
    doc.HeaderFooter(Doc().Italic().Font(9).Center().Text("Head").Para().Text("two").Para().Size(30), 2);
    doc.Text("after").Para();
    doc.Note(Doc().Text("note").Para().Tabs({{2, 90}}).Text("n2").Indent(36).Para(), 2, 1);
    doc.Text("x").Para();
    doc.Byte(0xD1).BE32(0).Text("ttttt");  // the short form
    doc.Text("y").Para();
    doc.HeaderFooter(Doc().IndentBoth(36).Text("ind").Para().Raw({0x87, 0x0B}).Text("col"), 1);
    doc.Para();
    doc.Note(Doc());
    doc.BoldOff().Text("end").Para();
    doc.HeaderFooter(Doc().Text("at the very end").Para());
    return doc;
}

Doc Columns() {
    Doc doc;
    doc.Columns(3).Raw({0x87}).Text("c1").Raw({0x0B}).Text("c2").Raw({0x0C}).Text("c3");
    doc.Raw({0x8C}).Text("next").Raw({0xAB, 0xAE, 0x8C, 0x87}).Text("x").Para();
    // Column codes clear indents that the paragraph had.
    doc.Indent(36).FirstLineIndent(36).Raw({0x0B}).FirstLineIndent(0).Text("cleared").Para();
    doc.IndentBoth(20).Raw({0x88}).FirstLineIndent(20).Text("off").Para();
    doc.Columns(2).Raw({0x87}).Text("again").Raw({0xB0}).Text("done").Raw({0x87, 0xAF}).Para();
    doc.HeaderFooter(Doc().Raw({0x87}).Text("in").Raw({0x8C}).Text("region"));
    doc.Raw({0x0B}).Text("main").Para();
    return doc;
}

// Indents that end before the break: a margin group clears them.
Doc ClearedIndents() {
    return Doc()
        .Indent(36).Text("indented").Margins(72, 72).Para()
        .IndentBoth(10).Text("both").Margins(60, 60).Para()
        .Text("plain").Para();
}

// The last region's length is never reached: its breaks, to the end of
// the data, never stop.
Doc UnclosedRegion() {
    Doc doc = Doc().Font(2).Text("before").Para().Text("x").Para();
    doc.Byte(0xD1).BE32(5000).Byte(0).Zeros(14).BE16(72).BE16(72);
    return doc.Font(8).Text("region").Para().Text("never").Para().Text("ends");
}

Doc Breaks() {
    return Doc().Para().Para().Raw({0x8C}).Text("x").Raw({0xB0}).Para();
}

// Many buffers: stops and resumes land anywhere in the file, regions
// cross buffer boundaries.
Doc Long() {
    Doc doc;
    for (int i = 0; i < 240; ++i) {
        doc.Text("Paragraph ").Text(std::to_string(i)).Text(" with some words");
        if (i % 7 == 0) doc.Bold();
        if (i % 7 == 3) doc.BoldOff();
        if (i % 11 == 0) doc.Size(8 + i % 20);
        if (i % 13 == 0) doc.Tabs({{1, static_cast<uint16_t>(i)}, {3, static_cast<uint16_t>(i + 50)}});
        if (i % 17 == 0) {
            Doc region;
            for (int j = 0; j < 40; ++j) region.Text("region line ").Italic().Para().ItalicOff();
            doc.HeaderFooter(region);
        }
        if (i % 19 == 0) doc.Note(Doc().Text("a note").Para().Text("more"), 5, 3);
        if (i % 23 == 0) doc.Columns(2).Raw({0x87, 0x0B, 0x8C, 0x88});
        if (i % 29 == 0) doc.Dropped(0xE3, 150).LengthPrefixed(0xDF, 300);
        doc.Para();
    }
    return doc;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ResumeTest,
    ::testing::Values(ResumeCase{"Attributes", Attributes()}, ResumeCase{"Layout", Layout()},
                      ResumeCase{"Regions", Regions()}, ResumeCase{"Columns", Columns()},
                      ResumeCase{"ClearedIndents", ClearedIndents()}, ResumeCase{"Breaks", Breaks()},
                      ResumeCase{"UnclosedRegion", UnclosedRegion()},
                      ResumeCase{"Long", Long()}),
    [](const ::testing::TestParamInfo<ResumeCase> &info) { return info.param.name; });

// The long document really crosses buffers and resumes far into the file.
TEST(ResumeCoverageTest, LongDocumentSpansManyBuffers) {
    EXPECT_GT(Long().size(), 5u * 2048u);
}

}  // namespace
}  // namespace macwp::test
