// The writers over hand-made call sequences: what each call becomes,
// regions as blocks and sections, the paragraph slice, formatting that a
// region changes and gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes.h"
#include "html_writer.h"
#include "text_writer.h"

namespace macwp::converter {
namespace {

using hostcore::MakeCall;

// One step of a script: a character of text (a run of one), or a call.
struct Item {
    // Tells which half of the item counts: Feed reads byte when this is true and call when it is
    // false, and the other half stays at its default.
    bool isText = false;
    char byte = 0;
    FilterCall call;
};

// Codes up to 0xFF travel as a text byte. Larger ones, such as 0xFFFF, do not fit in a char and go
// as a KF_RTN_CHAR call instead, so the two routes into a writer both get exercised.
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
// mainText is a field of the call, not one of its arguments, so it has to be set after MakeCall.
// It is what separates a paragraph end in the main text from a break inside a region.
Item BreakItem(uint32_t kind, bool mainText = false) {
    FilterCall c = MakeCall(KF_RTN_BREAK, {kind, 0});
    c.mainText = mainText;
    return CallItem(c);
}

using Script = std::vector<Item>;

// Plays the script in order, handing over text one byte at a time, so a writer has to join
// neighbouring characters into one run itself.
void Feed(DocumentWriter &w, const Script &script) {
    for (const Item &i : script) {
        if (i.isText)
            w.Text(std::string_view(&i.byte, 1));
        else
            w.Call(i.call);
    }
    // Has to come after the last item and before out is read: a script that is just the letter A,
    // with no break at all, still has to render as "A\n".
    w.Finish();
}

// Makes a new writer for each render, so one script can be rendered again under other options
// without note numbers or open regions carrying over.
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

// A region kind that the text writer shows as a plain [region] block.
constexpr uint8_t kUnknownRegion = 0;

// Builds a script by chaining: each method appends to events and returns the same object. Nothing
// is rendered here, so events can be passed to several renders.
struct Seq {
    Script events;
    Seq &Text(const std::string &s) {
        // The loop variable is unsigned so that a byte from 0x80 up stays within 0xFF. As a signed
        // char it would widen to a huge code and CharItem would turn it into a call.
        for (unsigned char c : s) events.push_back(CharItem(c));
        return *this;
    }
    Seq &Add(Item e) {
        events.push_back(e);
        return *this;
    }
    // Para and RegionBreak send the same break kind and differ only in the mainText flag. Inside
    // an open region, Para closes the region, while RegionBreak just starts a new line in it.
    Seq &Para() { return Add(BreakItem(1, true)); }
    Seq &RegionBreak() { return Add(BreakItem(1, false)); }
    Seq &Start(uint8_t kind) {
        FilterCall c = MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, 100, 0});
        c.regionKind = kind;
        return Add(CallItem(c));
    }
    // The call names no region kind, so a writer has to pair it with the region opened last.
    Seq &End() { return Add(CallItem(MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu}))); }
    Seq &Attr(uint32_t a, bool on) { return Add(PropertyItem(KF_PROP_ATTRIBUTE, a, on ? 1 : 0, 0)); }
    // The End comes without a Start of its own. It closes a region the script left open, and if
    // none is open the writer has to ignore it, which is the usual case in these tests.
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
        {SpecialItem(1), "\t"},       {SpecialItem(3), ""},        // tab; soft hyphen
        {SpecialItem(4), "\f"},       {SpecialItem(6), "\u00A0"},  // page break; hard space
        {SpecialItem(7), "-"},        {SpecialItem(8), "\u2011"},
        {SpecialItem(9), "[date]"}, {SpecialItem(10), "[page]"},         {SpecialItem(55), ""},
    };
    for (const Case &c : cases) {
        Script events{c.event};
        // A dropped character has to leave no output at all, not an empty line, so the newline is
        // expected only when there is text.
        EXPECT_EQ(RenderText(events), c.text.empty() ? "" : c.text + "\n")
            << hostcore::RoutineName(c.event.call.routine) << " " << c.event.call.args[0] << " "
            << int(static_cast<unsigned char>(c.event.byte));
    }
}

TEST(TextRender, ParagraphsAndTheUnterminatedLast) {
    Seq s;
    // The second Para in a row makes the empty line, and "three" gets its newline although no Para
    // follows it.
    s.Text("one").Para().Para().Text("three").EndOfData();
    EXPECT_EQ(RenderText(s.events), "one\n\nthree\n");
    Seq t;
    // Here the text is already terminated, so the end of data must not add an empty paragraph.
    t.Text("one").Para().EndOfData();
    EXPECT_EQ(RenderText(t.events), "one\n");
}

TEST(TextRender, RegionsAreBlocksWhereDefined) {
    Seq s;
    s.Start(KF_REGION_KIND_HEADER).Text("Head").RegionBreak().Text("line 2").End();
    // The note opens in the middle of a line. Its mark [1] stays at that spot, while its text
    // waits until the paragraph is out.
    s.Text("Body").Start(KF_REGION_KIND_NOTE).Text("n").End().Text(" more").Para();
    s.Text("Next").Start(KF_REGION_KIND_FOOTER).Text("Foot").End().Para().EndOfData();
    EXPECT_EQ(RenderText(s.events),
              "[header]\nHead\nline 2\n[/header]\n"
              "Body[1] more\n[note 1]\nn\n[/note 1]\n"
              "Next\n[footer]\nFoot\n[/footer]\n");
    TextOptions bodyOnly;
    bodyOnly.bodyOnly = true;
    // Note marks go along with the blocks, so the text on both sides of the note joins up as "Body
    // more".
    EXPECT_EQ(RenderText(s.events, bodyOnly), "Body more\nNext\n");
}

TEST(TextRender, AStopClosesWhatTheHostStillHoldsOpen) {
    // The filter stops only in main text: a region the host thinks open
    // ends at that break, and the break ends a paragraph.
    Seq s;
    // The note has no End: the flagged Para closes it and also ends the paragraph holding "a", so
    // "b" starts a line of its own. The End from EndOfData then finds nothing open.
    s.Text("a").Start(KF_REGION_KIND_NOTE).Text("x").Para().Text("b").EndOfData();
    EXPECT_EQ(RenderText(s.events), "a[1]\n[note 1]\nx\n[/note 1]\nb\n");
    // An unflagged break inside a region is the region's own.
    Seq t;
    t.Start(KF_REGION_KIND_HEADER).Text("x").RegionBreak().Text("y").End().Text("b").EndOfData();
    EXPECT_EQ(RenderText(t.events), "[header]\nx\ny\n[/header]\nb\n");
}

TEST(TextRender, SliceIsTheStretchOfTheWhole) {
    Seq s;
    // The header opens after the break that ends p1, so it belongs to paragraph 2 and has to
    // appear in that slice.
    s.Text("p1").Para().Start(KF_REGION_KIND_HEADER).Text("h").End().Text("p2").Para();
    s.Text("p3").Start(KF_REGION_KIND_NOTE).Text("n").End().Para().Text("p4").EndOfData();
    std::string whole = RenderText(s.events);
    EXPECT_EQ(whole, "p1\n[header]\nh\n[/header]\np2\np3[1]\n[note 1]\nn\n[/note 1]\np4\n");
    std::string joined;
    // There are four paragraphs. The fifth pass asks for one past the end and has to add nothing,
    // or the joined slices would differ from the whole.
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
    // The tail drops nine events (p, 1, break, region start, h, region end, p, 2, break) and so
    // begins at the p of p3. With four notes counted before it, its first note is number 5.
    // Changing the script above means counting the offset again.
    TextOptions mid;
    mid.paragraphsBefore = 2;
    mid.notesBefore = 4;
    EXPECT_EQ(RenderText(tail, mid), "p3[5]\n[note 5]\nn\n[/note 5]\np4\n");
}

TEST(TextRender, SurvivesUnbalancedRegions) {
    Seq s;
    // The two leading Ends have nothing to close. The End in EndOfData closes just the note, and
    // the outer region still has to get its closing line when the document ends.
    s.End().End().Start(kUnknownRegion).Start(KF_REGION_KIND_NOTE).Text("x").EndOfData();
    EXPECT_EQ(RenderText(s.events), "[region]\n[1]\n[note 1]\nx\n[/note 1]\n[/region]\n");
}

// Cuts out what lies between the article tags, so tests can compare it exactly without the page
// around it. The 27 is the length of the opening tag with its newline and must change with that
// string.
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

TEST(HtmlRender, TextFromOutsideBecomesWellFormedUtf8) {
    // Each byte that is not part of a valid sequence becomes one U+FFFD: two for the overlong C0
    // AF, three for the surrogate ED A0 80. Control characters are dropped, except the tab.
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

TEST(HtmlRender, AttributesFontsAndSizesAsSpans) {
    Seq s;
    // Attribute 2 is bold, and font 22 comes out as Courier. Each change ends one span and starts
    // another beside it, never nested, so "c" repeats the bold class.
    s.Text("a").Attr(2, true).Text("b").Add(CallItem(MakeCall(KF_RTN_FONT_ID, {22}))).Text("c");
    // Sizes are in half-points, so 20 gives 10pt. Turning bold off leaves the font alone, and "d"
    // is still Courier.
    s.Attr(2, false).Add(CallItem(MakeCall(KF_RTN_FONT_SIZE, {20}))).Text("d");
    // Both lines must share one text-decoration declaration, since in CSS a second one would
    // replace the first.
    s.Attr(13, true).Attr(12, true).Text("e").Para().EndOfData();
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p style=\"text-align:left;\">a<span class=\"bold\">b</span>"
              "<span class=\"bold\" style=\"font-family:Courier, &quot;Courier New&quot;, monospace;\">c</span>"
              "<span style=\"font-family:Courier, &quot;Courier New&quot;, monospace;font-size:10pt;\">d</span>"
              "<span class=\"strikeout underline\" style=\"text-decoration:line-through underline;"
              "font-family:Courier, &quot;Courier New&quot;, monospace;font-size:10pt;\">e</span></p>\n");
}

TEST(HtmlRender, ParagraphLayout) {
    Seq s;
    // Indents are in twentieths of a point: 720 gives 36pt on the left and 1440 gives 72pt on the
    // right. The first-line value 0 counts from the margin, not from the left indent, so
    // text-indent is 0 - 36 = -36pt.
    s.Add(PropertyItem(KF_PROP_ALIGNMENT, 3, 0, 0)).Add(PropertyItem(KF_PROP_INDENTS, 720, 1440, 0));
    s.Add(CallItem(MakeCall(KF_RTN_LINE_SPACING, {2, 480, 0, 0}))).Text("x").Para();
    s.Add(PropertyItem(KF_PROP_ALIGNMENT, 4, 0, 0)).Add(PropertyItem(KF_PROP_INDENTS, 0, 0, 0));
    // In mode 3 the spacing is a fixed height, 300 / 20 = 15pt, where mode 2 above gives a bare
    // factor. The paragraph has no text and gets a <br>, without which a browser would give it no
    // line.
    s.Add(CallItem(MakeCall(KF_RTN_LINE_SPACING, {3, 300, 0, 0}))).Para().EndOfData();
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p style=\"text-align:center;margin-left:36pt;margin-right:72pt;line-height:2.4;"
              "text-indent:-36pt;\">x</p>\n"
              "<p style=\"text-align:justify;line-height:15pt;\"><br></p>\n");
}

TEST(HtmlRender, TabsLayTheParagraphOutOnItsStops) {
    Seq s;
    s.Add(PropertyItem(KF_PROP_TABS_BEGIN, 0, 0, 0));
    // The stops are added out of order on purpose. Sorted, they lie at 72pt and 216pt, and the
    // next default stop is at 252pt, so the columns are 72, 216 - 72 = 144 and 252 - 216 = 36. "b"
    // starts at 72pt and "c" ends at 216pt, so both share column 2.
    s.Add(TabStopItem(2, 0, 0x20, 4320)).Add(TabStopItem(1, 0, 0x20, 1440));
    s.Add(PropertyItem(KF_PROP_TABS_END, 0, 0, 0));
    s.Text("a").Add(SpecialItem(1)).Text("b").Add(SpecialItem(1)).Text("c").Add(SpecialItem(1)).Text("d");
    s.Para().EndOfData();
    // Stops in position order: left at 72pt, right at 216pt, then the
    // default half-inch stops.
    EXPECT_EQ(Body(RenderHtml(s.events)),
              "<p class=\"tabbed\" style=\"text-align:left;grid-template-columns:72pt 144pt 36pt 1fr;\">"
              "<span class=\"cell\" style=\"grid-column:1/2;justify-self:start\">a</span>"
              "<span class=\"cell\" style=\"grid-column:2/3;justify-self:start\">b</span>"
              "<span class=\"cell\" style=\"grid-column:2/3;justify-self:end\">c</span>"
              "<span class=\"cell\" style=\"grid-column:4/-1;justify-self:start\">d</span></p>\n");
}

TEST(HtmlRender, RegionsGiveBackTheFormattingTheyChange) {
    Seq s;
    // Bold and centring are set inside the note and never reset by the script. The "b" after it
    // must be plain again and its paragraph left-aligned, while the note keeps both.
    s.Text("a").Start(KF_REGION_KIND_NOTE).Attr(2, true).Add(PropertyItem(KF_PROP_ALIGNMENT, 3, 0, 0));
    s.Text("n").End().Text("b").Para();
    s.Start(KF_REGION_KIND_HEADER).Text("h").End().Text("c").Para().EndOfData();
    std::string page = RenderHtml(s.events);
    EXPECT_EQ(Body(page),
              "<p style=\"text-align:left;\">a<sup class=\"note-ref\"><a href=\"#note-1\" id=\"note-ref-1\">1</a>"
              "</sup>b</p>\n"
              "<header class=\"page-header\">\n<p style=\"text-align:left;\">h</p>\n</header>\n"
              "<p style=\"text-align:left;\">c</p>\n");
    // Searched for in the whole page, because the note's text is placed outside the article that
    // Body returns.
    EXPECT_NE(page.find("<li id=\"note-1\">\n<p style=\"text-align:center;\"><span class=\"bold\">n</span></p>\n"
                        "<p class=\"note-back\"><a href=\"#note-ref-1\">\u21A9</a></p>\n</li>"),
              std::string::npos);
    HtmlOptions bodyOnly;
    bodyOnly.bodyOnly = true;
    std::string plain = RenderHtml(s.events, bodyOnly);
    // This one string covers both the mark in the text and the link back from the note.
    EXPECT_EQ(plain.find("note-ref"), std::string::npos);
    EXPECT_EQ(plain.find("<section class=\"notes\">"), std::string::npos);
    EXPECT_EQ(plain.find("header class"), std::string::npos);
}

TEST(HtmlRender, EmptyDocumentIsAnEmptyPage) {
    std::string page = RenderHtml(Script{});
    EXPECT_EQ(Body(page), "");
    // With position 0, rfind tries the start of the page and nowhere else, which makes this a
    // prefix test.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(Codes, EveryTableEntryIsFound) {
    // Compares addresses, not contents, so a code listed twice would fail as well: the lookup can
    // return just one of the two entries.
    for (const SpecialMeaning &c : kSpecials) EXPECT_EQ(FindSpecial(c.code), &c);
    for (const AttributeMeaning &a : kAttributes) {
        EXPECT_EQ(FindAttribute(a.number), &a);
        EXPECT_LT(a.number, kAttributeBound);
    }
    // 2 and 6 are gaps in the numbering, and a lookup there must give null, not a neighbouring
    // entry.
    EXPECT_EQ(FindSpecial(2), nullptr);
    EXPECT_EQ(FindAttribute(6), nullptr);
    EXPECT_EQ(AlignmentOf(0), Align::kLeft);
    EXPECT_EQ(AlignmentOf(3), Align::kCentre);
    EXPECT_EQ(TabKindOf(4), TabKind::kDecimal);
}

}  // namespace
}  // namespace macwp::converter
