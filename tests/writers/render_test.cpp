// The writers over hand-made call sequences: what each call becomes,
// regions as blocks and sections, the paragraph slice, formatting that a
// region changes and gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/info/document_info.h"
#include "model/codes.h"
#include "model/paragraph_model.h"
#include "writers/html/html_writer.h"
#include "hostcore/mac_roman.h"
#include "writers/text/text_writer.h"

namespace macwp::writers {
namespace {

using hostcore::MakeCall;

// One step of a script: a character of text (a run of one), or a call.
struct Item {
    bool isText = false;
    char byte = 0;
    FilterCall call;
};

Item CharItem(uint32_t code) {
    if (code <= 0xFF) return Item{true, static_cast<char>(code), {}};
    return Item{false, 0, MakeCall(KF_RTN_CHAR, {code})};
}
Item CallItem(FilterCall c) { return Item{false, 0, c}; }
Item SpecialItem(uint32_t code) { return CallItem(MakeCall(KF_RTN_SPECIAL, {code})); }
Item PropertyItem(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3) {
    return CallItem(MakeCall(KF_RTN_PROPERTY, {kind, v1, v2, v3}));
}
Item TabStopItem(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position) {
    return CallItem(MakeCall(KF_RTN_TAB_STOP, {kind, alignChar, leader, position}));
}
Item BreakItem(uint32_t kind, bool mainText = false) {
    FilterCall c = MakeCall(KF_RTN_BREAK, {kind, 0});
    c.mainText = mainText;
    return CallItem(c);
}

using Script = std::vector<Item>;

void Feed(DocumentWriter &w, const Script &script) {
    for (const Item &i : script) {
        if (i.isText)
            w.Text(std::string_view(&i.byte, 1));
        else
            w.Call(i.call);
    }
    w.Finish();
}

std::string RenderText(const Script &script, const TextOptions &options = {}) {
    TextWriter w(options);
    Feed(w, script);
    return w.out;
}

std::string RenderHtml(const Script &script, const HtmlOptions &options = {}) {
    HtmlWriter w(options);
    Feed(w, script);
    return w.out;
}

constexpr uint8_t kUnknownRegion = 0;

struct Seq {
    Script events;
    Seq &Text(const std::string &s) {
        for (unsigned char c : s) events.push_back(CharItem(c));
        return *this;
    }
    Seq &Add(Item e) {
        events.push_back(e);
        return *this;
    }
    Seq &Para() { return Add(BreakItem(1, true)); }
    Seq &RegionBreak() { return Add(BreakItem(1, false)); }
    Seq &Start(uint8_t kind) {
        FilterCall c = MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, 100, 0});
        c.regionKind = kind;
        return Add(CallItem(c));
    }
    Seq &End() { return Add(CallItem(MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu}))); }
    Seq &Attr(uint32_t a, bool on) { return Add(PropertyItem(KF_PROP_ATTRIBUTE, a, on ? 1 : 0, 0)); }
    Seq &EndOfData() { return End().Add(BreakItem(2)); }
};

TEST(TextRender, CharactersAndSpecialsByTheTable) {
    struct Case {
        Item event;
        std::string text;
    } cases[] = {
        {CharItem('A'), "A"},         {CharItem(0x8E), "\u00E9"},  // Mac Roman e acute
        {CharItem(0xA5), "\u2022"},   {CharItem(0x07), ""},        // bullet; a control
        {CharItem(0x7F), ""},         {CharItem(0xFFFF), ""},      // end inside a group
        {SpecialItem(1), "\t"},       {SpecialItem(3), "\n"},      // tab; soft hyphen: no text, a line
        {SpecialItem(4), "\f"},       {SpecialItem(6), "\u00A0"},  // page break; hard space
        {SpecialItem(7), "-"},        {SpecialItem(8), "\u2011"},
        {SpecialItem(9), "[date]"}, {SpecialItem(10), "[page]"},         {SpecialItem(55), ""},
    };
    for (const Case &c : cases) {
        Script events{c.event};
        EXPECT_EQ(RenderText(events), c.text.empty() || c.text == "\n" ? c.text : c.text + "\n")
            << hostcore::RoutineName(c.event.call.routine) << " " << c.event.call.args[0] << " "
            << int(static_cast<unsigned char>(c.event.byte));
    }
}

TEST(TextRender, ParagraphsAndTheUnterminatedLast) {
    Seq s;
    s.Text("one").Para().Para().Text("three").EndOfData();
    EXPECT_EQ(RenderText(s.events), "one\n\nthree\n");
    Seq t;
    t.Text("one").Para().EndOfData();
    EXPECT_EQ(RenderText(t.events), "one\n");
}

TEST(TextRender, RegionsAreBlocksWhereDefined) {
    Seq s;
    s.Start(KF_REGION_KIND_HEADER).Text("Head").RegionBreak().Text("line 2").End();
    s.Text("Body").Start(KF_REGION_KIND_NOTE).Text("n").End().Text(" more").Para();
    s.Text("Next").Start(KF_REGION_KIND_FOOTER).Text("Foot").End().Para().EndOfData();
    EXPECT_EQ(RenderText(s.events),
              "[header]\nHead\nline 2\n[/header]\n"
              "Body[1] more\n[note 1]\nn\n[/note 1]\n"
              "Next\n[footer]\nFoot\n[/footer]\n");
    TextOptions bodyOnly;
    bodyOnly.bodyOnly = true;
    EXPECT_EQ(RenderText(s.events, bodyOnly), "Body more\nNext\n");
}

TEST(TextRender, AStopClosesWhatTheHostStillHoldsOpen) {
    // The filter stops only in main text: a region the host thinks open
    // ends at that break, and the break ends a paragraph.
    Seq s;
    s.Text("a").Start(KF_REGION_KIND_NOTE).Text("x").Para().Text("b").EndOfData();
    EXPECT_EQ(RenderText(s.events), "a[1]\n[note 1]\nx\n[/note 1]\nb\n");
    // An unflagged break inside a region is the region's own.
    Seq t;
    t.Start(KF_REGION_KIND_HEADER).Text("x").RegionBreak().Text("y").End().Text("b").EndOfData();
    EXPECT_EQ(RenderText(t.events), "[header]\nx\ny\n[/header]\nb\n");
}

TEST(TextRender, SliceIsTheStretchOfTheWhole) {
    Seq s;
    s.Text("p1").Para().Start(KF_REGION_KIND_HEADER).Text("h").End().Text("p2").Para();
    s.Text("p3").Start(KF_REGION_KIND_NOTE).Text("n").End().Para().Text("p4").EndOfData();
    std::string whole = RenderText(s.events);
    EXPECT_EQ(whole, "p1\n[header]\nh\n[/header]\np2\np3[1]\n[note 1]\nn\n[/note 1]\np4\n");
    std::string joined;
    for (uint32_t p = 1; p <= 5; ++p) {
        TextOptions o;
        o.firstParagraph = o.lastParagraph = p;
        joined += RenderText(s.events, o);
    }
    EXPECT_EQ(joined, whole);
    TextOptions o;
    o.firstParagraph = 2;
    o.lastParagraph = 3;
    EXPECT_EQ(RenderText(s.events, o), "[header]\nh\n[/header]\np2\np3[1]\n[note 1]\nn\n[/note 1]\n");
    // Starting in the middle: numbering carries on from the counts given.
    Script tail(s.events.begin() + 9, s.events.end());
    TextOptions mid;
    mid.paragraphsBefore = 2;
    mid.notesBefore = 4;
    EXPECT_EQ(RenderText(tail, mid), "p3[5]\n[note 5]\nn\n[/note 5]\np4\n");
}

// Blocks past the bound that holds them in memory, nested, before and
// behind the line, come whole and in place, streamed out in pieces.
TEST(TextRender, BlocksPastTheBoundComeWhole) {
    const std::string big(kParagraphBound + 1000, 'x');
    const std::string bigger(2 * kParagraphBound + 77, 'y');
    auto start = [](uint8_t kind) {
        FilterCall c = MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, 100, 0});
        c.regionKind = kind;
        return c;
    };
    const FilterCall end = MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu});
    FilterCall para = MakeCall(KF_RTN_BREAK, {1, 0});
    para.mainText = true;
    TextWriter w;
    std::string drained;
    size_t pieces = 0;
    w.drain = [&](std::string &out) {
        drained += out;
        out.clear();
        ++pieces;
    };
    w.Call(start(KF_REGION_KIND_HEADER));
    w.Text(big);
    w.Call(end);
    w.Text("line");
    w.Call(start(KF_REGION_KIND_NOTE));
    w.Text(bigger);
    w.Call(start(KF_REGION_KIND_FOOTER));
    w.Text(big);
    w.Call(end);
    w.Text("z");
    w.Call(end);
    w.Text(" more");
    w.Call(para);
    w.Text("next");
    w.Finish();
    drained += w.out;
    // The footer's start ends the note: the footer is a block of its own,
    // and "z" is the main line's.
    EXPECT_EQ(drained, "[header]\n" + big + "\n[/header]\nline[1]z more\n[note 1]\n" + bigger + "\n[/note 1]\n[footer]\n" +
                           big + "\n[/footer]\nnext\n");
    EXPECT_GE(pieces, 3u);
}

TEST(TextRender, SurvivesUnbalancedRegions) {
    Seq s;
    s.End().End().Start(kUnknownRegion).Start(KF_REGION_KIND_NOTE).Text("x").EndOfData();
    // The note's start ends the open region; its reference is the main
    // line's, after the region's block and before the note's.
    EXPECT_EQ(RenderText(s.events), "[region]\n[/region]\n[1]\n[note 1]\nx\n[/note 1]\n");
}

std::string Body(const std::string &page) {
    size_t a = page.find("<article class=\"document\">\n");
    size_t b = page.find("</article>");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(b, std::string::npos);
    return page.substr(a + 27, b - a - 27);
}

TEST(HtmlRender, EscapesTextAndTitle) {
    Seq s;
    s.Text("a<b>&\"c'").EndOfData();
    std::string page = RenderHtml(s.events, {.title = "<x&y>"});
    EXPECT_NE(page.find("<title>&lt;x&amp;y&gt;</title>"), std::string::npos);
    EXPECT_EQ(Body(page), "<p style=\"text-align:left;\">a&lt;b&gt;&amp;&quot;c&#39;</p>\n");
}

// Runs of text are looked at many bytes at a time: a byte to escape or to
// convert is found wherever it stands in a run of any length, the run's
// last bytes included, both where the escaping is appended to a string and
// where a run comes to the writer whole (short runs take a path of their
// own there), in a format whose tags are copied around it.
TEST(HtmlRender, EveryByteOfARunIsEscapedWhereverItStands) {
    auto byByte = [](std::string_view run) {
        std::string out;
        for (unsigned char b : run) {
            switch (b) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&#39;"; break;
                default: out += hostcore::MacRomanToUtf8(b);
            }
        }
        return out;
    };
    for (const char special : {'&', '<', '>', '"', '\'', '\x7F', '\x01', '\x8E', '\xFF'}) {
        for (size_t length = 1; length <= 48; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::string run(length, 'a');
                run[at] = special;
                if (at + 7 < length) run[at + 7] = '~';  // the last printable byte
                std::string out = "x";
                AppendEscapedMacRoman(out, run);
                ASSERT_EQ(out, "x" + byByte(run)) << int(special) << " at " << at << " of " << length;
                HtmlWriter w;
                w.Text("a");
                w.Call(MakeCall(KF_RTN_PROPERTY, {KF_PROP_ATTRIBUTE, 2, 1, 0}));
                w.Text(run);
                w.Call(MakeCall(KF_RTN_PROPERTY, {KF_PROP_ATTRIBUTE, 2, 0, 0}));
                w.Text(run);
                w.Finish();
                ASSERT_EQ(Body(w.out), "<p style=\"text-align:left;\">a<strong>" + byByte(run) + "</strong>" +
                                           byByte(run) + "</p>\n")
                    << int(special) << " at " << at << " of " << length;
            }
        }
    }
    // Every printable byte in the short runs' place, alone and between others.
    for (int b = 0x20; b < 0x7F; ++b) {
        for (const std::string &run : {std::string(1, char(b)), "ab" + std::string(1, char(b)) + "cd efg"}) {
            HtmlWriter w;
            w.Text(run);
            w.Finish();
            ASSERT_EQ(Body(w.out), "<p style=\"text-align:left;\">" + byByte(run) + "</p>\n") << b;
        }
    }
}

TEST(HtmlRender, TextFromOutsideBecomesWellFormedUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9 & <b>", "caf\xC3\xA9 &amp; &lt;b&gt;"},
        {"bad\xFF\xC3name", "bad\uFFFD\uFFFDname"},
        {"over\xC0\xAFlong", "over\uFFFD\uFFFDlong"},
        {"surrogate\xED\xA0\x80", "surrogate\uFFFD\uFFFD\uFFFD"},
        {"ctl\x01\x1B\x7F\tend", "ctl\tend"},
        {"emoji\xF0\x9F\x98\x80", "emoji\xF0\x9F\x98\x80"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(EscapeHtml(in), out) << in;
}

// Word underline leaves the spaces between words out: the spaces of a run
// (here a character each) are an inline block, which it does not reach.
TEST(HtmlRender, AttributesAsHtmlElementsFontsAndSizesAsSpans) {
    Seq s;
    s.Text("a").Attr(2, true).Text("b").Add(CallItem(MakeCall(KF_RTN_FONT_ID, {22}))).Text("c");
    s.Attr(2, false).Add(CallItem(MakeCall(KF_RTN_FONT_SIZE, {20}))).Text("d");
    s.Attr(13, true).Attr(12, true).Text("e").Attr(12, false).Attr(13, false);
    s.Add(CallItem(MakeCall(KF_RTN_FONT_ID, {0}))).Add(CallItem(MakeCall(KF_RTN_FONT_SIZE, {24})));
    s.Attr(3, true).Attr(10, true).Text("f").Attr(10, false).Attr(11, true).Text("g").Attr(11, false).Attr(3, false);
    s.Attr(4, true).Text("h").Attr(4, false).Attr(5, true).Text("i  i ").Attr(5, false);
    s.Attr(7, true).Attr(8, true).Text("j").Attr(6, true).Text("k").Para().EndOfData();
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p style=\"text-align:left;\">a<strong>b</strong>"
              "<span style=\"font-family:Courier, &quot;Courier New&quot;, monospace;\"><strong>c</strong></span>"
              "<span style=\"font-family:Courier, &quot;Courier New&quot;, monospace;font-size:10pt;\">d</span>"
              "<span style=\"font-family:Courier, &quot;Courier New&quot;, monospace;font-size:10pt;\"><u><s>e</s></u>"
              "</span><em><sup>f</sup></em><em><sub>g</sub></em><u class=\"double-underline\">h</u>"
              "<u class=\"word-underline\">i<span class=\"space\"> </span><span class=\"space\"> </span>i"
              "<span class=\"space\"> </span></u>"
              "<span class=\"shadow\"><span class=\"outline\">j</span></span>"
              "<span class=\"shadow\"><span class=\"outline\">k</span></span></p>\n");
}

TEST(HtmlRender, ParagraphLayout) {
    Seq s;
    s.Add(PropertyItem(KF_PROP_ALIGNMENT, 3, 0, 0)).Add(PropertyItem(KF_PROP_INDENTS, 720, 1440, 0));
    s.Add(CallItem(MakeCall(KF_RTN_LINE_SPACING, {2, 480, 0, 0}))).Text("x").Para();
    s.Add(PropertyItem(KF_PROP_ALIGNMENT, 4, 0, 0)).Add(PropertyItem(KF_PROP_INDENTS, 0, 0, 0));
    s.Add(CallItem(MakeCall(KF_RTN_LINE_SPACING, {3, 300, 0, 0}))).Para().EndOfData();
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p style=\"text-align:center;margin-left:36pt;margin-right:72pt;line-height:2.4;"
              "text-indent:-36pt;\">x</p>\n"
              "<p style=\"text-align:justify;line-height:15pt;\"><br></p>\n");
}

TEST(HtmlRender, TabsLayTheParagraphOutOnItsStops) {
    Seq s;
    s.Add(PropertyItem(KF_PROP_TABS_BEGIN, 0, 0, 0));
    s.Add(TabStopItem(2, 0, 0x20, 4320)).Add(TabStopItem(1, 0, 0x20, 1440));
    s.Add(PropertyItem(KF_PROP_TABS_END, 0, 0, 0));
    s.Text("a").Add(SpecialItem(1)).Text("b").Add(SpecialItem(1)).Text("c").Add(SpecialItem(1)).Text("d");
    s.Para().EndOfData();
    // Stops in position order: left at 72pt, right at 216pt, then the
    // default half-inch stops.  Boxes from stop to stop: the text after a
    // stop at the start of its box, the text before one at the end; the
    // last cell runs on in the paragraph.
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p class=\"tabbed\" style=\"text-align:left;\" data-tabs=\"l:1440:0 r:4320:0\">"
              "<span class=\"seg\" style=\"min-width:72pt\"><span class=\"cell\">a</span><span class=\"tab\">\t</span>"
              "</span><span class=\"seg\" style=\"min-width:144pt\"><span class=\"cell\">b</span>"
              "<span class=\"tab\">\t</span><span class=\"cell\">c</span></span>"
              "<span class=\"seg\" style=\"min-width:36pt\"><span class=\"tab\">\t</span></span>"
              "<span class=\"cell tail\">d</span></p>\n");
}

TEST(HtmlRender, DecimalCentredAndDottedStopsAndAHangingIndent) {
    // Indents 36pt with the first line at the margin; stops from the
    // margin: centre at 72pt, decimal with dots at 144pt on ",".
    Seq s;
    s.Add(PropertyItem(KF_PROP_INDENTS, 720, 0, 0)).Add(PropertyItem(KF_PROP_TABS_BEGIN, 0, 0, 0));
    s.Add(TabStopItem(3, 0, 0x20, 1440)).Add(TabStopItem(4, ',', 0x2E, 2880));
    s.Add(PropertyItem(KF_PROP_TABS_END, 0, 0, 0));
    s.Text("1.").Add(SpecialItem(1)).Text("c").Add(SpecialItem(1)).Text("12,5").Add(SpecialItem(1)).Text("x");
    s.Para().Text("no,cut").EndOfData();
    // Anchors from the paragraph's edge: -36pt (the first line), 0 and
    // 72pt round the centre at 36pt, 108pt the decimal stop, 144pt the
    // next default stop.  The decimal cell is cut at its ","; a paragraph
    // without tabs is not.
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p class=\"tabbed\" style=\"text-align:left;margin-left:36pt;text-indent:-36pt;\" "
              "data-tabs=\"c:720:0 d:2160:1\" data-left=\"720\" data-decimal=\",\">"
              "<span class=\"seg\" style=\"min-width:36pt\"><span class=\"cell\">1.</span></span>"
              "<span class=\"seg\" style=\"min-width:72pt\"><span class=\"tab\">\t</span><span class=\"cell\">c</span>"
              "<span class=\"fill\"></span></span>"
              "<span class=\"seg\" style=\"min-width:36pt\"><span class=\"tab dots\">\t</span>"
              "<span class=\"cell\">12</span></span>"
              "<span class=\"seg\" style=\"min-width:36pt\"><span class=\"cell frac\">,5</span>"
              "<span class=\"tab\">\t</span></span><span class=\"cell tail\">x</span></p>\n"
              "<p style=\"text-align:left;margin-left:36pt;text-indent:-36pt;\">no,cut</p>\n");
}

TEST(HtmlRender, TabsPastTheBoundAreTabCharactersOfTheLastCell) {
    // The markup stays linear in the tabs and the paragraph's cell table
    // bounded: past the bound, a tab is a tab character on default stops.
    Seq s;
    const size_t tabs = 5000;
    for (size_t i = 0; i < tabs; ++i) s.Text("x").Add(SpecialItem(1));
    s.Para().EndOfData();
    const std::string body = Body(RenderHtml(s.events));
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = body.find(what); at != std::string::npos; at = body.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<span class=\"tab\">\t</span>"), 255u);
    EXPECT_EQ(count("<span class=\"tab-literal\">\t</span>"), tabs - 255);
    EXPECT_EQ(count("x") - count("text-"), tabs);
    EXPECT_LT(body.size(), tabs * 128);
}

TEST(HtmlRender, RegionsGiveBackTheFormattingTheyChange) {
    Seq s;
    s.Start(KF_REGION_KIND_FOOTER).Text("f").End();
    s.Add(PropertyItem(KF_PROP_INDENTS, 0, 0, 360));
    s.Text("a").Start(KF_REGION_KIND_NOTE).Attr(2, true).Add(PropertyItem(KF_PROP_ALIGNMENT, 3, 0, 0));
    s.Text("n").End().Text("b").Para();
    s.Start(KF_REGION_KIND_HEADER).Text("h").End().Text("c").Para().EndOfData();
    std::string page = RenderHtml(s.events);
    // The header before its paragraph; the note without the paragraph's
    // first-line indent, its back link on its last line; the footer,
    // defined first, at the very end.
    EXPECT_EQ(Body(page),
              "<p style=\"text-align:left;text-indent:18pt;\">a<sup class=\"note-ref\"><a href=\"#note-1\" "
              "id=\"note-ref-1\" role=\"doc-noteref\">1</a></sup>b</p>\n"
              "<div class=\"page-header\">\n<p style=\"text-align:left;\">h</p>\n</div>\n"
              "<p style=\"text-align:left;text-indent:18pt;\">c</p>\n");
    EXPECT_EQ(page.substr(page.find("</article>")),
              "</article>\n<section class=\"notes\" role=\"doc-endnotes\" aria-label=\"Notes\">\n<ol>\n"
              "<li id=\"note-1\">\n<p style=\"text-align:center;\"><strong>n</strong> <a href=\"#note-ref-1\" "
              "role=\"doc-backlink\" aria-label=\"Back to reference 1\">\u21A9</a></p>\n</li>\n</ol>\n</section>\n"
              "<div class=\"page-footer\">\n<p style=\"text-align:left;\">f</p>\n</div>\n</body>\n</html>\n");
    HtmlOptions bodyOnly;
    bodyOnly.bodyOnly = true;
    std::string plain = RenderHtml(s.events, bodyOnly);
    EXPECT_EQ(plain.find("note-ref"), std::string::npos);
    EXPECT_EQ(plain.find("<section class=\"notes\""), std::string::npos);
    EXPECT_EQ(plain.find("class=\"page-"), std::string::npos);
}

// A region's frame is kept for the next region: whatever the one before
// left (an open run, cells, a note's last paragraph waiting for its end,
// a body past what a frame keeps), the next starts afresh.
TEST(HtmlRender, ARegionStartsAfreshWhateverTheOneBeforeLeft) {
    const std::string big(100000, 'w');
    struct Case {
        const char *what;
        Seq before;
        std::string n;  // the next note's number
    };
    const Case cases[] = {
        {"open run and cells", Seq().Start(KF_REGION_KIND_NOTE).Attr(2, true).Text("x").Add(SpecialItem(1)).Text("y").End(), "2"},
        {"two paragraphs", Seq().Start(KF_REGION_KIND_NOTE).Text("p").RegionBreak().Text("q").RegionBreak().End(), "2"},
        {"a large header", Seq().Start(KF_REGION_KIND_HEADER).Text(big).RegionBreak().Text(big).End(), "1"},
        {"a large note", Seq().Start(KF_REGION_KIND_NOTE).Text(big).End(), "2"},
    };
    for (const auto &[what, before, n] : cases) {
        Seq s = before;
        s.Start(KF_REGION_KIND_NOTE).Text("z").End().Text("t").Para().EndOfData();
        const std::string page = RenderHtml(s.events);
        const size_t last = page.rfind("<li id=");
        ASSERT_NE(last, std::string::npos) << what;
        EXPECT_EQ(page.substr(last, page.find("</li>", last) - last),
                  "<li id=\"note-" + n + "\">\n<p style=\"text-align:left;\">z <a href=\"#note-ref-" + n +
                      "\" role=\"doc-backlink\" aria-label=\"Back to reference " + n + "\">\u21A9</a></p>\n")
            << what;
        if (std::string_view(what) == "a large header") {
            EXPECT_NE(page.find("<p style=\"text-align:left;\">" + big + "</p>\n<p style=\"text-align:left;\">" + big +
                                "</p>\n</div>\n"),
                      std::string::npos);
        }
    }
}

TEST(HtmlRender, EmptyDocumentIsAnEmptyPage) {
    std::string page = RenderHtml(Script{});
    EXPECT_EQ(Body(page), "");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
}

// One region policy in every reader: a region start while one is open
// (a put-back record or a host's own stream makes one) ends the open
// region first, as the filter does; the stray end after it changes
// nothing.  Each reader sees a header holding "h", then a note holding
// "n", and one main paragraph "x", the note's reference, "y" (HTML writes
// a header before the paragraph it is defined in).
TEST(Regions, AStartWhileOneIsOpenEndsItFirstInEveryReader) {
    Seq s;
    s.Text("x").Start(KF_REGION_KIND_HEADER).Text("h").Start(KF_REGION_KIND_NOTE).Text("n").End().Text("y").End();
    s.Para().EndOfData();

    EXPECT_EQ(RenderText(s.events), "x[1]y\n[header]\nh\n[/header]\n[note 1]\nn\n[/note 1]\n");

    const std::string page = RenderHtml(s.events);
    EXPECT_EQ(Body(page),
              "<div class=\"page-header\">\n<p style=\"text-align:left;\">h</p>\n</div>\n"
              "<p style=\"text-align:left;\">x<sup class=\"note-ref\"><a href=\"#note-1\" id=\"note-ref-1\" "
              "role=\"doc-noteref\">1</a></sup>y</p>\n");
    EXPECT_NE(page.find("<li id=\"note-1\">\n<p style=\"text-align:left;\">n <a href=\"#note-ref-1\""),
              std::string::npos);

    DocumentInfo info;
    DocumentInfoCollector collector(info);
    Feed(collector, s.events);
    EXPECT_EQ(info.paragraphs, 1u);
    EXPECT_EQ(info.headers, 1u);
    EXPECT_EQ(info.notes, 1u);
    EXPECT_EQ(info.regions.characters, 2u);  // "h" and "n"
    EXPECT_EQ(info.body.characters, 2u);     // "x" and "y"

    struct Gathered final : ParagraphSink {
        void OnParagraph(const ParagraphPiece &p) override {
            log += "<p>";
            for (const Span &span : p.spans)
                log += span.kind == SpanKind::kNoteReference ? "[" + std::to_string(span.note) + "]" : span.text;
            log += "</p>";
        }
        void OnRegionStart(const RegionStart &r) override { log += "(" + std::to_string(static_cast<int>(r.kind)); }
        void OnRegionEnd() override { log += ")"; }
        std::string log;
    } gathered;
    ParagraphModel model(gathered);
    for (const Item &i : s.events) {
        if (i.isText)
            model.Text(std::string_view(&i.byte, 1));
        else
            model.Call(i.call);
    }
    model.Finish();
    EXPECT_EQ(gathered.log, "(0<p>h</p>)(2<p>n</p>)<p>x[1]y</p>");
}

TEST(Codes, EveryTableEntryIsFound) {
    for (const SpecialMeaning &c : kSpecials) EXPECT_EQ(FindSpecial(c.code), &c);
    for (const AttributeMeaning &a : kAttributes) {
        EXPECT_EQ(FindAttribute(a.number), &a);
        EXPECT_LT(a.number, kAttributeBound);
    }
    EXPECT_EQ(FindSpecial(2), nullptr);
    EXPECT_EQ(FindAttribute(6), nullptr);
    EXPECT_EQ(AlignmentOf(0), Align::kLeft);
    EXPECT_EQ(AlignmentOf(3), Align::kCentre);
    EXPECT_EQ(TabKindOf(4), TabKind::kDecimal);
}

}  // namespace
}  // namespace macwp::writers
