// The editable documents: the paragraph model over hand-made calls, the
// Markdown it gives, the zip writer and XML text; and the macwp command's
// DOCX, ODT and Markdown of the samples and of builder documents, read back
// by pandoc, python3-docx and python3-odf (check_editable.py).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "writers/docx/docx_writer.h"
#include "writers/markdown/markdown_writer.h"
#include "writers/odt/odt_writer.h"
#include "model/paragraph_model.h"
#include "support/doc_builder.h"
#include "support/scratch_folder.h"
#include "common/xml_text.h"
#include "common/zip_writer.h"

namespace macwp::writers {
namespace {

namespace fs = std::filesystem;
using hostcore::MakeCall;
using json = nlohmann::json;

// A hand-made break leaves fromRecord at its default. With mainText true it ends a paragraph of
// the main text and closes a region that is still open. Break(false) ends a paragraph inside the
// open region, which is how the cases below get a note of two paragraphs.
FilterCall Break(bool mainText = true) {
    FilterCall c = MakeCall(KF_RTN_BREAK, {1, 0});
    c.mainText = mainText;
    return c;
}
// A main-text break as the core reports it, in column `column`.
FilterCall BreakIn(uint8_t column) {
    FilterCall c = Break();
    c.fromRecord = true;
    c.columnIndex = column;
    return c;
}
// The kind travels in regionKind, beside the arguments. The arguments are the same for headers,
// footers and notes, so a region made without setting this field could not say which of them it
// is.
FilterCall Region(uint8_t kind) {
    FilterCall c = MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, 0, 0});
    c.regionKind = kind;
    return c;
}
FilterCall RegionEnd() { return MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFF}); }
// The numbers used below, as the Markdown cases show them: 2 is bold, 3 italic, 10 superscript, 11
// subscript, 12 strikeout and 13 underline.
FilterCall Attr(uint32_t number, bool on) { return MakeCall(KF_RTN_PROPERTY, {KF_PROP_ATTRIBUTE, number, on, 0}); }
// Codes used below: 1 gives a tab, 3 a soft hyphen, 4 a page break and 7 the text "-"; 99 adds
// nothing to the paragraph.
FilterCall Special(uint32_t code) { return MakeCall(KF_RTN_SPECIAL, {code}); }

// What the model hands on, written down.
class Recorder final : public ParagraphSink {
public:
    // "<p" marks a piece that opens a paragraph and "<+" one that continues it, so a search for
    // "<p" counts paragraphs, not pieces. Left is written when it is not 0. Braces mark a span
    // with some attribute set, without telling which, so {c} looks the same for bold and for
    // italic.
    void OnParagraph(const ParagraphPiece &p) override {
        log += std::string(p.opens ? "<p" : "<+") + (p.format.left ? " left=" + std::to_string(p.format.left) : "") +
               (p.columnBreakBefore ? " column" : "") + ">";
        for (const Span &s : p.spans) {
            switch (s.kind) {
                case SpanKind::kText: log += s.format.attrs ? "{" + s.text + "}" : s.text; break;
                case SpanKind::kTab: log += "\\t"; break;
                case SpanKind::kPageBreak: log += "\\f"; break;
                case SpanKind::kNoteReference: log += "[" + std::to_string(s.note) + "]"; break;
            }
            // Counted apart from the log, whose tags and braces would spoil a comparison with the
            // number of bytes fed in.
            textBytes += s.text.size();
        }
        log += p.closes ? "</p>" : "";
        ++pieces;
    }
    // The number is the region kind's enum value; in the expected logs 0 is a header, 1 a footer
    // and 2 a note. " mid" marks a region that starts when the paragraph around it already has
    // content.
    void OnRegionStart(const RegionStart &r) override {
        log += "(" + std::to_string(static_cast<int>(r.kind)) + (r.midParagraph ? " mid" : "") + " ";
    }
    void OnRegionEnd() override { log += ")"; }
    std::string log;
    size_t pieces = 0, textBytes = 0;
};

// An empty text is what selects the call, so T("") would be sent on as a default FilterCall and
// not as a run of no text.
struct Step {
    std::string text;  // a run of text, or else the call
    FilterCall call;
};
Step T(std::string s) { return Step{std::move(s), {}}; }
Step C(FilterCall c) { return Step{"", c}; }

// Finish comes after the last step because a paragraph without a closing break is still held in
// the model; "e" in the first case reaches the log through it.
void Feed(ParagraphModel &m, const std::vector<Step> &steps) {
    for (const Step &s : steps) {
        if (!s.text.empty())
            m.Text(s.text);
        else
            m.Call(s.call);
    }
    m.Finish();
}

TEST(ParagraphModel, ParagraphsRegionsAndNotesInOrder) {
    // The recorder prints the left indent alone, so the expected log shows left=720 and nothing of
    // the other two values.
    FilterCall indents = MakeCall(KF_RTN_PROPERTY, {KF_PROP_INDENTS, 720, 0, 720});
    FilterCall atRegion = Region(KF_REGION_KIND_NOTE);
    // The case that uses it shows both directions: "n" and "m" are logged without left=720, and
    // the paragraph that goes on with "y" after the note has it again.
    atRegion.fromRecord = true;  // the note starts with the indents cleared
    struct Case {
        const char *name;
        std::vector<Step> steps;
        // A paragraph is logged at its break, so a region met in the middle comes before the
        // paragraph that refers to it. In the column case an index of 0 on either side gives no
        // column break: b (0 to 1) and f (1 to 0) have none, while c (1 to 2) and e (2 to 1) do.
        // In the open-region case the break closes the header and also ends "x[1]g"; the RegionEnd
        // after it finds nothing open and leaves no trace.
        const char *log;
    } cases[] = {
        {"runs merge and split by format",
         {T("a"), T("b"), C(Attr(2, true)), T("c"), C(Attr(2, false)), C(Special(1)), T("d"), C(Break()), T("e")},
         "<p>ab{c}\\td</p><p>e</p>"},
        {"empty paragraphs are kept, nothing after the last break is none",
         {C(Break()), C(Break())},
         "<p></p><p></p>"},
        {"a header before the text, a note inside it; the note gives the format back",
         {C(Region(KF_REGION_KIND_HEADER)), T("h"), C(RegionEnd()), C(indents), T("x"), C(atRegion), T("n"),
          C(Break(false)), T("m"), C(RegionEnd()), T("y"), C(Break())},
         "(0 <p>h</p>)(2 mid <p>n</p><p>m</p>)<p left=720>x[1]y</p>"},
        {"a main-text break ends an open region; a region start ends the open one first",
         {T("x"), C(Region(KF_REGION_KIND_FOOTER)), T("e"), C(Region(KF_REGION_KIND_NOTE)), T("f"), C(RegionEnd()),
          T("g"), C(Region(KF_REGION_KIND_HEADER)), T("h"), C(Break()), C(RegionEnd()), T("z")},
         "(1 mid <p>e</p>)(2 mid <p>f</p>)(0 mid <p>h</p>)<p>x[1]g</p><p>z</p>"},
        {"the last paragraph is one with content: formatting, control codes and the end of the data make none",
         {T("a"), C(Break()), C(Attr(2, true)), T("\x01"), C(MakeCall(KF_RTN_CHAR, {0xFFFF})),
          C(MakeCall(KF_RTN_FONT_SIZE, {30}))},
         "<p>a</p>"},
        {"a last paragraph of a note's reference alone is one",
         {T("a"), C(Break()), C(Region(KF_REGION_KIND_NOTE)), T("n"), C(RegionEnd())},
         "<p>a</p>(2 <p>n</p>)<p>[1]</p>"},
        {"a paragraph ending in another column than the last begins at a column break",
         {T("a"), C(BreakIn(0)), T("b"), C(BreakIn(1)), T("c"), C(BreakIn(2)), T("d"), C(BreakIn(2)), T("e"),
          C(BreakIn(1)), T("f"), C(BreakIn(0))},
         "<p>a</p><p>b</p><p column>c</p><p>d</p><p column>e</p><p>f</p>"},
        {"specials: page break and the table's text",
         {T("a"), C(Special(4)), C(Special(7)), C(Special(99)), T("b"), C(Break())},
         "<p>a\\f-b</p>"},
    };
    for (const Case &c : cases) {
        // A new recorder and model for each case, so that formats, the column and the note numbers
        // start afresh; the expected logs count notes from [1].
        Recorder r;
        ParagraphModel m(r);
        Feed(m, c.steps);
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

// A paragraph past the bound comes in pieces, the first opening it and the
// last closing it, with nothing lost; the model never holds much more than
// the bound.
TEST(ParagraphModel, LongParagraphInPieces) {
    Recorder r;
    ParagraphModel m(r);
    const std::string chunk(100000, 'x');
    // Thirty chunks of 100,000 bytes make 3,000,000 in one paragraph. Switching attribute 3 after
    // each chunk also makes the format change along the way, so the pieces have to carry it across
    // their edges.
    for (int i = 0; i < 30; ++i) {
        m.Text(chunk);
        m.Call(Attr(3, i % 2 == 0));
    }
    m.Call(Break());
    m.Finish();
    EXPECT_EQ(r.textBytes, chunk.size() * 30);
    EXPECT_GE(r.pieces, 3u);
    EXPECT_EQ(r.log.substr(0, 2), "<p");
    // Continued pieces start with "<+", so a second "<p" would mean that the long paragraph had
    // been split into two.
    EXPECT_EQ(r.log.find("<p", 1), std::string::npos);  // one paragraph
    EXPECT_EQ(r.log.substr(r.log.size() - 4), "</p>");
}

// The same loop as Feed, but through the Markdown writer. The output is taken after Finish, which
// brings out a last paragraph that has no break and the notes that follow it.
std::string Markdown(const std::vector<Step> &steps, MarkdownOptions options = {}) {
    MarkdownWriter w(options);
    for (const Step &s : steps) {
        if (!s.text.empty())
            w.Text(s.text);
        else
            w.Call(s.call);
    }
    w.Finish();
    return w.out;
}

TEST(MarkdownRender, EmphasisEscapesNotesAndBlocks) {
    // Markers have a fixed nesting: bold outside italic, strikeout outside subscript, superscript
    // outside subscript. When bold ends inside italic, both are closed and italic is opened again,
    // hence "**bold *both*** *it*", with the spaces moved outside the markers. "[]{}" is an empty
    // span that parts markers: "~~" next to "~" would read as a fence of three, and "[" next to
    // "^" as a footnote.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        // Left at its defaults except in the "body only" case, where both the note's reference and
        // its definition go, so that "x", a note and "y" give "xy".
        MarkdownOptions options;
        // Unlike the model's log, which keeps empty paragraphs, the Markdown drops them: two
        // breaks in a row still leave one blank line between "a\tb" and "c". A space inside
        // superscript is written as a reference, since a bare one would end the markup for pandoc.
        const char *markdown;
    } cases[] = {
        {"markers nest and stay off white space",
         {T("a "), C(Attr(2, true)), T("bold "), C(Attr(3, true)), T("both"), C(Attr(2, false)), T(" it "),
          C(Attr(3, false)), T("end")},
         {},
         "a **bold *both*** *it* end\n\n"},
        {"strike, super, sub, underline",
         {C(Attr(12, true)), T("s"), C(Attr(12, false)), T(" H"), C(Attr(11, true)), T("2"), C(Attr(11, false)),
          T(" x"), C(Attr(10, true)), T("a b"), C(Attr(10, false)), T(" "), C(Attr(13, true)), T("u"),
          C(Attr(13, false))},
         {},
         "~~s~~ H~2~ x^a&#32;b^ [u]{.underline}\n\n"},
        {"superscript and subscript together nest",
         {C(Attr(10, true)), T("a"), C(Attr(11, true)), T("b"), C(Attr(10, false)), T("c")},
         {},
         "^a~b~^~c~\n\n"},
        {"markers that would read as one, a footnote or a fence are kept apart",
         {C(Attr(12, true)), C(Attr(11, true)), T("b"), C(Attr(11, false)), C(Attr(12, false)), C(Break()),
          C(Attr(13, true)), C(Attr(10, true)), T("ab"), C(Attr(13, false)), T("c")},
         {},
         "~~[]{}~b~[]{}~~\n\n[[]{}^ab^]{.underline}^c^\n\n"},
        {"markers stay in their one order: one opening inside a later one closes and opens that again",
         {C(Attr(11, true)), T("a"), C(Attr(12, true)), T("b"), C(Attr(12, false)), C(Attr(11, false)), T(" "),
          C(Attr(3, true)), T("i"), C(Attr(2, true)), T("ib"), C(Attr(3, false)), C(Attr(2, false))},
         {},
         "~a~[]{}~~[]{}~b~[]{}~~ *i****ib***\n\n"},
        {"smart punctuation is kept from the text: quotes, abbreviations",
         {T("\xD2" "a\xD3 \xD4" "b\xD5 Ms. Smith, e.g. this. Hi!"), C(Attr(13, true)), T("u"),
          C(Attr(13, false)), T(" Ms"), C(Attr(3, true)), C(Attr(3, false)), T(". and x."), C(Break()),
          T("a"), C(Region(KF_REGION_KIND_NOTE)), T("n"), C(RegionEnd()), T(": b")},
         {},
         "&#8220;a&#8221; &#8216;b&#8217; Ms\\. Smith, e.g\\. this. Hi\\![u]{.underline} Ms\\. and x.\n\n"
         "a[^1]\\: b\n\n[^1]: n\n\n"},
        {"leading white space as references; an empty note keeps the next paragraph",
         {C(Special(1)), T("  a"), C(Break()), T("x"), C(Region(KF_REGION_KIND_NOTE)), C(RegionEnd()), C(Break()),
          T("next"), C(Break()), T(" "), C(Attr(2, true)), T(" b")},
         {},
         "&#9;&#32;&#32;a\n\nx[^1]\n\n[^1]: []{}\n\nnext\n\n&#32;**&#32;b**\n\n"},
        {"a soft hyphen is kept",
         {T("soft"), C(Special(3)), T("hyphen")},
         {},
         "soft\u00ADhyphen\n\n"},
        {"markup characters are escaped, list starts too",
         {T("1. *a* [b] <c> & d_e -- f... 'g'"), C(Break()), T("- x"), C(Break()), T("    y")},
         {},
         "1\\. \\*a\\* \\[b\\] \\<c\\> \\& d\\_e -\\- f\\.\\.\\. \\'g\\'\n\n\\- x\n\n&#32;&#32;&#32;&#32;y\n\n"},
        {"notes after their paragraph, blocks where defined",
         {C(Region(KF_REGION_KIND_HEADER)), T("head"), C(RegionEnd()), T("x"), C(Region(KF_REGION_KIND_NOTE)),
          T("one"), C(Break(false)), T("two"), C(RegionEnd()), T(" y"), C(Region(KF_REGION_KIND_FOOTER)), T("foot"),
          C(RegionEnd()), C(Break()), T("z")},
         {},
         "::: header\n\nhead\n\n:::\n\nx[^1] y\n\n::: footer\n\nfoot\n\n:::\n\n[^1]: one\n\n    two\n\nz\n\n"},
        {"body only",
         {T("x"), C(Region(KF_REGION_KIND_NOTE)), T("one"), C(RegionEnd()), T("y")},
         {.bodyOnly = true},
         "xy\n\n"},
        {"tabs stay, empty paragraphs go",
         {T("a"), C(Special(1)), T("b"), C(Break()), C(Break()), T("c")},
         {},
         "a\tb\n\nc\n\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(Markdown(c.steps, c.options), c.markdown) << c.name;
}

TEST(XmlText, EscapesAndKeepsItWellFormed) {
    // Two treatments are told apart. Characters that are decoded but not wanted, such as 0x01,
    // 0x7F and U+FFFE, are dropped. Bytes that are not valid UTF-8 are replaced one by one with
    // U+FFFD, so the three bytes of an encoded surrogate give three of them. The explicit length 8
    // in the third row is the number of bytes in that literal.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {std::string("x\x01y\x7Fz\tw\n", 8), "xyz\tw\n"},
        {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE|\xED\xA0\x80", "|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) EXPECT_EQ(XmlEscaped(c.in), c.out) << c.in;
}

// The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
// sign-extended and set the upper bits. The caller must make sure that at + 1 is inside the
// string.
uint16_t Le16(const std::string &s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
// The upper half is widened before the shift, so that its top bit does not land in the sign bit of
// an int. The bytes 50 4B 05 06 give 0x4B50 | 0x0605 << 16 = 0x06054B50.
uint32_t Le32(const std::string &s, size_t at) { return Le16(s, at) | uint32_t{Le16(s, at + 2)} << 16; }

// The archive's structure as a reader walks it: local headers with the
// fixed time, the central directory where the end record says, each entry
// found at its offset.
TEST(ZipWriter, StructureAndFixedTime) {
    std::string zip;
    {
        ZipWriter w([&](std::string_view b) { zip.append(b); });
        w.AddStored("mimetype", "application/x-test");
        w.Begin("big.xml");
        // 200 writes of 10,000 bytes are one entry of 2,000,000 bytes, which exercises the writer
        // across many calls between Begin and End.
        for (int i = 0; i < 200; ++i) w.Write(std::string(10000, static_cast<char>('a' + i % 26)));
        w.End();
        w.Add("empty", "");
        w.Finish();
        EXPECT_EQ(w.size(), zip.size());
    }
    // 22 bytes is the end record without an archive comment. The check also keeps the subtraction
    // on the next line from wrapping round.
    ASSERT_GE(zip.size(), 22u);
    const size_t end = zip.size() - 22;
    ASSERT_EQ(Le32(zip, end), 0x06054b50u);
    EXPECT_EQ(Le16(zip, end + 10), 3);
    // The end record holds the directory's size at +12 and its offset at +16. Their sum must be
    // the position of the end record itself, so nothing lies between the two.
    size_t cd = Le32(zip, end + 16);
    EXPECT_EQ(cd + Le32(zip, end + 12), end);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Le32(zip, cd), 0x02014b50u);
        EXPECT_EQ(Le16(zip, cd + 12), 0);       // 00:00
        // A DOS date is (year - 1980) << 9 | month << 5 | day, so 1 January 1980 is 0 | 32 | 1 =
        // 0x21.
        EXPECT_EQ(Le16(zip, cd + 14), 0x21);    // 1980-01-01
        const size_t local = Le32(zip, cd + 42);
        ASSERT_EQ(Le32(zip, local), 0x04034b50u);
        EXPECT_EQ(Le16(zip, local + 10), 0);
        EXPECT_EQ(Le16(zip, local + 12), 0x21);
        EXPECT_EQ(Le16(zip, local + 28), 0);    // no extra field
        const uint16_t n = Le16(zip, cd + 28);
        // A directory entry has 46 fixed bytes before its name and a local header has 30. The name
        // is read from both places to show that the offset at +42 leads to the matching entry.
        names.push_back(zip.substr(cd + 46, n));
        EXPECT_EQ(zip.substr(local + 30, n), names.back());
        if (i == 0) {
            EXPECT_EQ(Le16(zip, local + 8), 0);  // stored, sizes in the local header
            EXPECT_EQ(Le32(zip, local + 22), 18u);
            // The data starts right after the name because the extra field was found to be empty
            // above; 18 is the length of "application/x-test".
            EXPECT_EQ(zip.substr(local + 30 + n, 18), "application/x-test");
        } else {
            EXPECT_EQ(Le16(zip, local + 8), 8);
            // The uncompressed size is taken from the directory, at +24. The entry is written
            // piece by piece, so its total is not known when Begin is called.
            EXPECT_EQ(Le32(zip, cd + 24), i == 1 ? 2000000u : 0u);
        }
        // The step allows for no extra field or comment in a directory entry. If one were there,
        // the signature check of the next round would fail.
        cd += 46 + n;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "big.xml", "empty"}));
    EXPECT_LT(zip.size(), 100000u);  // deflated
}

// The writers give the same bytes for the same document, and a paragraph
// handed on in pieces is one paragraph of the output.
TEST(EditableRender, SameBytesEveryTime) {
    // The writer is taken by value and each call is given a new one, so two renders share no state
    // and equal output must come from the document alone. The generic parameter lets one sequence
    // of calls serve both writers.
    auto render = [](auto writer) {
        writer.Text("one");
        writer.Call(Break());
        writer.Call(Region(KF_REGION_KIND_HEADER));
        writer.Text("h");
        writer.Call(RegionEnd());
        writer.Finish();
        return writer.out;
    };
    EXPECT_EQ(render(DocxWriter()), render(DocxWriter()));
    EXPECT_EQ(render(OdtWriter()), render(OdtWriter()));
    // In the first local header the name begins at byte 30, so the ODT's first entry must be
    // "mimetype", where readers of the format look for it.
    EXPECT_EQ(render(OdtWriter()).substr(30, 8), "mimetype");
}

// ---- The command, read back by real readers.

using test::Quote;
using test::Shell;
using test::Slurp;

class Editable : public test::ScratchFolderTest {
protected:
    Editable() : ScratchFolderTest("macwp-editable") {}

    // Returns the command line as a string and does not run it, so that callers can append
    // redirections before giving it to Shell.
    std::string Macwp(const std::vector<std::string> &args) { return test::CommandLine(MACWP_CLI, args); }
    // Converts `doc` to the three formats (the zips twice) and reads them
    // back against `expect`.
    void Check(const std::string &name, const std::string &doc, const json &expect) {
        // The files of one check share this base and differ in their endings, so two checks in one
        // test need different names. A failing ASSERT here leaves Check but not the test that
        // called it.
        const std::string base = (dir_ / name).string();
        for (const char *f : {"docx", "odt"}) {
            ASSERT_EQ(Shell(Macwp({f, doc, "-o", base + "." + f})), 0) << name << " " << f;
            // The second conversion goes to standard output through a redirection, so both ways of
            // writing a zip are run.
            ASSERT_EQ(Shell(Macwp({f, doc}) + " > " + Quote(base + "." + f + ".again")), 0) << name << " " << f;
        }
        ASSERT_EQ(Shell(Macwp({"md", doc, "-o", base + ".md"})), 0) << name;
        // The stream is a temporary, destroyed at the end of the statement. That flushes and
        // closes the JSON before the checker is started to read it.
        std::ofstream(base + ".json") << expect.dump();
        // The checker's error output is kept in a file, so that its findings can be shown in the
        // message of a failed test.
        const std::string check = Quote(MACWP_PYTHON) + " " + Quote(MACWP_CHECK_EDITABLE) + " " + Quote(base + ".json") +
                                  " " + Quote(base + ".docx") + " " + Quote(base + ".odt") + " " + Quote(base + ".md") +
                                  " 2> " + Quote(base + ".problems");
        EXPECT_EQ(Shell(check), 0) << name << ":\n" << Slurp(base + ".problems");
    }
};

const fs::path kSamples = MACWP_SAMPLES;

TEST_F(Editable, SamplesReadBackWithTheirContentAndFormatting) {
    // The main text is listed apart from the note, the header and the footer. The "&" and "<all
    // day>" in the letter take the escaping of the three formats through a real reader.
    Check("letter", (kSamples / "letter.wp").string(), {
        {"paragraphs", {"March 3, 1987", "Dear Ms. Wilson,",
                        "Thank you for your letter about the Model 5. The caf\u00e9 in the lobby now serves tea & "
                        "coffee <all day>.",
                        "Sincerely,", "J. Smith"}},
        {"inline", {{"Emph", {"Model 5"}}, {"Underline", {"J. Smith"}}, {"Strong", json::array()}}},
        {"notes", {"Received on 2 March."}},
        {"header", {"Acme Typewriter Company"}},
        {"footer", {"12 Mill Lane, Springfield"}},
        {"runs", {{{"text", "J. Smith"}, {"underline", "single"}}, {{"text", "Model 5"}, {"italic", true}}}},
        {"formats", {{{"text", "March 3, 1987"}, {"align", "right"}},
                     {{"text", "Dear Ms. Wilson,"}, {"align", "left"}, {"left", 0}},
                     {{"text", "Thank you for your letter about the Model 5. The caf\u00e9 in the lobby now serves "
                               "tea & coffee <all day>."},
                      {"left", 720}, {"first", 0}}}},
        {"page_breaks", 0},
    });
    // The same line appears in two forms: with spaces under "paragraphs" and with its tabs under
    // "formats". A tab stop is given as kind, position in twentieths of a point and leader.
    Check("table", (kSamples / "table.wp").string(), {
        {"paragraphs", {"Price list", "Item Qty Price", "Ribbon 12 3.50", "Platen 1 24.00", "Key caps 104 0.25",
                        "Prices without tax; H2O and E = mc2 not included."}},
        {"inline", {{"Strong", {"Price list", "Item Qty Price"}}, {"Emph", {"Key caps"}},
                    {"Subscript", {"2"}}, {"Superscript", {"2"}}}},
        {"runs", {{{"text", "Price list"}, {"font", "Helvetica"}, {"size", 14}, {"bold", true}},
                  {{"text", "Ribbon"}, {"font", "Courier"}, {"bold", false}},
                  {{"text", "Prices without tax; H"}, {"font", "Times"}}}},
        {"formats", {{{"text", "Item\tQty\tPrice"}, {"tabs", {{"right", 4320, "none"}, {"decimal", 6480, "none"}}}},
                     {{"text", "Ribbon\t12\t3.50"}, {"tabs", {{"right", 4320, "none"}, {"decimal", 6480, "none"}}}}}},
    });
    Check("memo", (kSamples / "memo.wp").string(), {
        {"paragraphs", {"Memo", "To: all staff From: the office", "Please return the keys by Friday."}},
        {"inline", {{"Underline", {"return"}}}},
        {"runs", {{{"text", "Memo"}, {"font", "New York"}, {"size", 18}}}},
        {"notes", json::array()},
    });
}

using test::Doc;

TEST_F(Editable, EveryAttributeAndLayoutReadsBack) {
    Doc d;
    // The byte pairs switch an attribute on and off around their word: 0x92 and 0x93 strikeout,
    // 0xB4 and 0xB5 outline, 0xB6 and 0xB7 shadow.
    d.Text("plain ").Byte(0x92).Text("struck").Byte(0x93).Text(" ").Byte(0xB4).Text("outlined").Byte(0xB5);
    // The mode chooses the kind of underline and Underline() turns it on, so the mode is set
    // first: 2 gives double, 1 words only. It is put back to 0 at the end of the paragraph.
    d.Text(" ").Byte(0xB6).Text("shadowed").Byte(0xB7).Text(" ").UnderlineMode(2).Underline().Text("double");
    d.UnderlineOff().Text(" ").UnderlineMode(1).Underline().Text("words").UnderlineOff().UnderlineMode(0).Para();
    // The two attributes overlap without nesting: bold covers "bold both" and italic "both
    // italic". Formats that nest their markup have to split one of them at "both".
    d.Bold().Text("bold ").Italic().Text("both").BoldOff().Text(" italic").ItalicOff().Para();
    d.Align(3).Text("Justified text.").Para();
    d.Align(1).Text("Centred.").Para();
    d.Align(0).Indent(36).Text("Indented.").Para();
    // The builder takes points and the checks expect twentieths: 72 becomes 1440 and 360 becomes
    // 7200. In the same way Indent(36) is read back as 720 and LineHeight(14) as 280.
    d.Tabs({{4, 72}, {6, 216}, {7, 288}, {1, 360}});
    d.Text("A").Tab().Text("B").Tab().Text("C").Tab().Text("D").Tab().Text("E").Para();
    // 0x0C is a page break inside the paragraph, so the text stays one paragraph, "before after",
    // and one page break is expected.
    d.Text("before ").Byte(0x0C).Text("after").Para();
    d.LineHeight(14).Text("Exact.").Para();
    // Two columns: 0x87 turns them on, 0x8C ends a paragraph and moves on a column.
    d.Columns(2).Byte(0x87).Text("col one").Byte(0x8C).Text("col two").Para().Text("still two").Byte(0x8C);
    // The column breaks expected are two: before "col two", and before "back one", where the text
    // returns to the first column. "still two" follows in the same column and has none.
    d.Text("back one").Para();
    Check("attributes", Put("attributes.wp", d.bytes()), {
        {"paragraphs", {"plain struck outlined shadowed double words", "bold both italic", "Justified text.",
                        "Centred.", "Indented.", "A B C D E", "before after", "Exact.", "col one", "col two",
                        "still two", "back one"}},
        {"inline", {{"Strikeout", {"struck"}}, {"Underline", {"double", "words"}}, {"Strong", {"bold both"}},
                    {"Emph", {"both italic"}}}},
        // pandoc's DOCX reader takes single underlines only; the others are
        // checked in the runs.
        {"inline_docx", {{"Underline", json::array()}}},
        {"runs", {{{"text", "double"}, {"underline", "double"}}, {{"text", "words"}, {"underline", "words"}},
                  {{"text", "outlined"}, {"outline", true}, {"shadow", false}},
                  {{"text", "shadowed"}, {"shadow", true}, {"outline", false}}}},
        {"formats", {{{"text", "Justified text."}, {"align", "justify"}},
                     {{"text", "Centred."}, {"align", "center"}},
                     {{"text", "Indented."}, {"align", "left"}, {"left", 720}},
                     {{"text", "A\tB\tC\tD\tE"},
                      {"tabs", {{"left", 1440, "dot"}, {"right", 4320, "dot"}, {"decimal", 5760, "dot"},
                                {"center", 7200, "none"}}}},
                     {{"text", "Exact."}, {"line_exact", 280}}}},
        {"page_breaks", 1},
        {"column_breaks", 2},
        {"notes", json::array()},
    });
}

TEST_F(Editable, NotesHeadersAndFootersInTheirPlaces) {
    Doc d;
    d.HeaderFooter(Doc().Text("First head"));
    // The second argument 0x02 makes a footer; the calls without it make headers.
    d.HeaderFooter(Doc().Text("The foot"), 0x02);
    d.Text("One").Note(Doc().Text("First note.")).Text(" two").Note(Doc().Text("Part one.").Para().Text("Part two."));
    d.Text(" three.").Para();
    // Defined after the first paragraph, so it must not replace the header that the document
    // starts with; it is expected under a key of its own.
    d.HeaderFooter(Doc().Text("Second head"));
    d.Text("Later.").Para();
    Check("regions", Put("regions.wp", d.bytes()), {
        {"paragraphs", {"One two three.", "Later."}},
        {"notes", {"First note.", "Part one. Part two."}},
        {"header", {"First head"}},
        {"later_header", {"Second head"}},
        {"footer", {"The foot"}},
    });
}

TEST_F(Editable, ParagraphPastTheBoundIsOneParagraph) {
    std::string words;
    while (words.size() < 1300000) words += "word ";
    Doc d;
    // 600,000 + 6 + 700,000 bytes in one paragraph, enough to be handed on in two pieces. Both
    // cuts fall after a whole "word ", as 5 divides them. The bold word shows that formatting
    // survives in such a paragraph.
    d.Text(words.substr(0, 600000)).Bold().Text("strong").BoldOff().Text(words.substr(0, 700000)).Para();
    d.Text("next").Para();
    std::string whole = words.substr(0, 600000) + "strong" + words.substr(0, 700000);
    Check("long", Put("long.wp", d.bytes()), {
        {"paragraphs", {whole, "next"}},
        {"inline", {{"Strong", {"strong"}}}},
        {"pieces", 2},
    });
}

// A zip is never written to a terminal unasked; text formats are.
TEST_F(Editable, BinaryOutputIsNotWrittenToATerminal) {
    const std::string doc = (kSamples / "memo.wp").string();
    for (const char *format : {"docx", "odt", "md"}) {
        int master = -1;
        // The child gets the pseudo-terminal as its standard input, output and error, so the
        // command finds itself writing to a terminal and its error message arrives at master too.
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(MACWP_CLI, MACWP_CLI, format, doc.c_str(), static_cast<char *>(nullptr));
            // Reached when execl fails. _exit ends the child at once, without running the exit
            // handlers and buffers copied from the test process.
            _exit(127);
        }
        std::string seen;
        char buffer[4096];
        // Read to the end before waiting: a child with more output than the terminal buffers would
        // block, and waitpid would not return. On Linux the read fails once the child's side is
        // closed, which ends the loop just as 0 does.
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        const bool binary = std::string(format) != "md";
        EXPECT_EQ(WEXITSTATUS(status), binary ? 2 : 0) << format;
        if (binary)
            EXPECT_NE(seen.find("not written to a terminal"), std::string::npos) << format << ": " << seen;
        else
            EXPECT_NE(seen.find("Memo"), std::string::npos) << seen;
    }
}

TEST_F(Editable, ConvertWritesEachFormat) {
    const fs::path in = dir_ / "in";
    fs::create_directories(in);
    for (const char *name : {"letter", "table", "memo"})
        fs::copy_file(kSamples / (std::string(name) + ".wp"), in / (std::string(name) + ".wp"));
    for (const char *format : {"docx", "odt", "md"}) {
        // The format's name serves both as the output folder and as the extension of the files
        // expected in it.
        const fs::path out = dir_ / format;
        ASSERT_EQ(Shell(Macwp({"convert", "--to", format, "-j", "2", "-o", out.string(), in.string()}) +
                        " 2>/dev/null"),
                  0);
        for (const char *name : {"letter", "table", "memo"}) {
            const fs::path file = out / (std::string(name) + "." + format);
            ASSERT_TRUE(fs::exists(file)) << file;
            if (std::string(format) != "md") {
                // unzip -t unpacks the entries and compares their checksums, which finds a damaged
                // archive even when the file exists.
                EXPECT_EQ(Shell("unzip -tq " + Quote(file.string()) + " >/dev/null"), 0);
            }
        }
    }
    // The same bytes as the command for one document.
    ASSERT_EQ(Shell(Macwp({"md", (in / "memo.wp").string(), "-o", (dir_ / "memo.md").string()})), 0);
    // Converting a folder with -j 2 must not change the result: memo is compared byte for byte
    // with the output of the single-document command, as Markdown here and as DOCX below.
    EXPECT_EQ(Slurp(dir_ / "md" / "memo.md"), Slurp(dir_ / "memo.md"));
    ASSERT_EQ(Shell(Macwp({"docx", (in / "memo.wp").string(), "-o", (dir_ / "memo.docx").string()})), 0);
    EXPECT_EQ(Slurp(dir_ / "docx" / "memo.docx"), Slurp(dir_ / "memo.docx"));
}

}  // namespace
}  // namespace macwp::writers
