// The macwp command's PDF of the samples and of builder documents, read back
// by qpdf, poppler's tools and mupdf (check_pdf.py) against `macwp text`
// and what each document shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/doc_builder.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using macwp::test::Doc;

using macwp::test::Quote;
using macwp::test::Shell;
using macwp::test::Slurp;

const fs::path kSamples = MACWP_SAMPLES;

// Each test builds a document in the scratch folder, runs the command on it through the shell, and
// passes the resulting files with a JSON list of expectations to the Python checker, whose exit
// status is the verdict.
class PdfReaders : public macwp::test::ScratchFolderTest {
protected:
    PdfReaders() : ScratchFolderTest("macwp-pdf") {}

    // This only builds the command line; Shell runs it. Callers can therefore append a
    // redirection, which the shell must see outside the quoted arguments.
    std::string Macwp(const std::vector<std::string> &args) { return macwp::test::CommandLine(MACWP_CLI, args); }
    // Writes `doc` as PDF (twice, the second time to standard output: the
    // same bytes) and with --body-only, and checks them against `expect`.
    void Check(const std::string &name, const std::string &doc, json expect) {
        // Every output of a check shares this stem, so two checks in one test need different
        // names. Some tests open the PDF at this path again after the check.
        const std::string base = (dir_ / name).string();
        // A failed ASSERT returns from Check alone, not from the test that called it, so code
        // after a check still runs and must cope with a PDF that was not made.
        ASSERT_EQ(Shell(Macwp({"pdf", doc, "-o", base + ".pdf"})), 0) << name;
        ASSERT_EQ(Shell(Macwp({"pdf", doc}) + " > " + Quote(base + ".again.pdf")), 0) << name;
        EXPECT_EQ(Slurp(base + ".pdf"), Slurp(base + ".again.pdf")) << name << ": two runs differ";
        ASSERT_EQ(Shell(Macwp({"pdf", "--body-only", doc, "-o", base + ".body.pdf"})), 0) << name;
        // The plain text of the body is the reference for the body-only PDFs, so it is made with
        // the same option; otherwise headers, footers and notes would differ between the two.
        ASSERT_EQ(Shell(Macwp({"text", "--body-only", doc, "-o", base + ".body.txt"})), 0) << name;
        ASSERT_EQ(Shell(Macwp({"pdf", "--pdfa", doc, "-o", base + ".a.pdf"})), 0) << name;
        ASSERT_EQ(Shell(Macwp({"pdf", "--pdfa", doc}) + " > " + Quote(base + ".a.again.pdf")), 0) << name;
        EXPECT_EQ(Slurp(base + ".a.pdf"), Slurp(base + ".a.again.pdf")) << name << ": two PDF/A runs differ";
        ASSERT_EQ(Shell(Macwp({"pdf", "--pdfa", "--body-only", doc, "-o", base + ".a.body.pdf"})), 0) << name;
        // The expectations were passed by value, so adding the file paths here leaves the caller's
        // object alone. A caller must not use these keys itself, as they would be overwritten.
        expect["pdfa_pdf"] = base + ".a.pdf";
        expect["pdfa_body_pdf"] = base + ".a.body.pdf";
        expect["preflight_classpath"] = MACWP_PREFLIGHT_CLASSPATH;
        expect["pdf"] = base + ".pdf";
        expect["body_pdf"] = base + ".body.pdf";
        expect["body_text"] = base + ".body.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the checker opens it.
        std::ofstream(base + ".json") << expect.dump();
        const std::string check = Quote(MACWP_PYTHON) + " " + Quote(MACWP_CHECK_PDF) + " " + Quote(base + ".json") +
                                  " 2> " + Quote(base + ".problems");
        // The checker's error output went to the problems file, which is read into the message
        // only when the comparison fails.
        EXPECT_EQ(Shell(check), 0) << name << ":\n" << Slurp(base + ".problems");
    }
    // The exit status is ignored, but the redirection empties the shared output file first. A
    // failing pdfinfo thus gives text without the expected fields, not the answer for an earlier
    // PDF.
    std::string Info(const std::string &pdf) {
        const std::string out = (dir_ / "info.txt").string();
        Shell("pdfinfo " + Quote(pdf) + " > " + Quote(out));
        return Slurp(out);
    }
};

// The samples' pages go beside their HTML's screenshots (the browser test's
// folder), for a reader of the test output to compare.
std::string Screenshots(const std::string &name) { return std::string(MACWP_SCREENSHOTS) + "/" + name + ".pdf-page"; }

// An expectation names a piece of text and only the attributes that matter for it, so "Acme" is
// checked for bold but not for its size or family. Headers, footers and notes are pairs of a page
// number and the text expected there.
TEST_F(PdfReaders, Samples) {
    Check("letter", (kSamples / "letter.wp").string(), {
        {"screenshots", Screenshots("letter")},
        {"pages", 1},
        {"headers", {{1, "Acme Typewriter Company"}}},
        {"footers", {{1, "12 Mill Lane, Springfield"}}},
        {"notes", {{1, "Received on 2 March."}}},
        {"fonts", {{{"text", "Model 5"}, {"italic", true}, {"bold", false}, {"size", 12}, {"family", "Times"}},
                   {{"text", "Acme"}, {"bold", true}}}},
        {"align", {{{"text", "March 3, 1987"}, {"kind", "right"}},
                   {{"text", "Acme Typewriter Company"}, {"kind", "centre"}},
                   {{"text", "Dear Ms. Wilson,"}, {"kind", "left"}},
                   {{"text", "Thank you"}, {"kind", "left"}, {"left", 108}}}},
    });
    // The three decimal entries have one or two digits before the point, so they line up only if
    // the tab aligns them on the point and not on their first or last character.
    Check("table", (kSamples / "table.wp").string(), {
        {"screenshots", Screenshots("table")},
        {"pages", 1},
        {"fonts", {{{"text", "Price list"}, {"family", "Helvetica"}, {"bold", true}, {"size", 14}},
                   {{"text", "Ribbon"}, {"mono", true}, {"bold", false}},
                   {{"text", "Key caps"}, {"mono", true}, {"italic", true}},
                   {{"text", "Prices without tax"}, {"family", "Times"}}}},
        {"decimal", {"3.50", "24.00", "0.25"}},
    });
    Check("memo", (kSamples / "memo.wp").string(), {
        {"screenshots", Screenshots("memo")},
        {"pages", 1},
        {"fonts", {{{"text", "Memo"}, {"family", "Times"}, {"size", 18}}}},
    });
}

// Paragraph `i` of a long document: about two lines.
std::string Filler(int i) {
    return "Paragraph " + std::to_string(i) +
           " runs on for a while, so that the document fills page after page of ordinary text and "
           "its lines break at the spaces between the words.";
}

TEST_F(PdfReaders, PagesHeadersFootersAndNotes) {
    Doc d;
    d.HeaderFooter(Doc().Text("First running head"));
    // The three raw bytes are the page number field. The text output shows it as [page], while the
    // PDF shows the number itself, hence the expected "Page 1" and "Page 2". The second argument
    // makes this a footer; the calls without it give headers.
    d.HeaderFooter(Doc().Text("Page ").Raw({0xEB, 0xE0, 0xEB}), 0x02);
    d.Text("The first paragraph has a note").Note(Doc().Text("First note, on the first page.")).Text(".").Para();
    for (int i = 2; i <= 120; ++i) {
        // The header changes halfway, and the checks expect the new one on the last two pages. The
        // 61 paragraphs from here on must therefore fill more than a page.
        if (i == 60) d.HeaderFooter(Doc().Text("Second running head"));
        d.Text(Filler(i)).Para();
    }
    d.Text("Before the break").Byte(0x0C).Text("after the break").Para();
    d.Text("The last paragraph has a note").Note(Doc().Text("Last note, on the last page.")).Text(".").Para();
    const std::string doc = Put("long.wp", d.bytes());
    // Negative page numbers count from the end, so -1 is the last page. The replacement pair is
    // spelled with json::array because a bare list of two strings inside another list would become
    // an object with "[page]" as its key.
    Check("long", doc, {
        {"replace", json::array({json::array({"[page]", ""})})},
        {"headers", {{1, "First running head"}, {2, "First running head"}, {-1, "Second running head"},
                     {-2, "Second running head"}}},
        {"footers", {{1, "Page 1"}, {2, "Page 2"}}},
        {"notes", {{1, "First note, on the first page."}, {-1, "Last note, on the last page."}}},
    });
    // The page break starts a page: "after the break" opens the last one.
    const std::string out = (dir_ / "last.txt").string();
    const std::string info = Info((dir_ / "long.pdf").string());
    const size_t at = info.find("Pages:");
    // Without this stop a failed search would go on: npos plus 6 wraps round to 5, and the number
    // would be read from the wrong place.
    ASSERT_NE(at, std::string::npos);
    // Adding 6 skips the word "Pages:" itself, and stoi skips the blanks that pad the column.
    const int pages = std::stoi(info.substr(at + 6));
    EXPECT_GE(pages, 5);
    // First and last page are the same number, so only the last page's text is extracted.
    Shell("pdftotext -f " + std::to_string(pages) + " -l " + std::to_string(pages) + " " +
          Quote((dir_ / "long.pdf").string()) + " " + Quote(out));
    const std::string last = Slurp(out);
    EXPECT_NE(last.find("after the break"), std::string::npos) << last;
    // Both phrases stand in one paragraph, so finding the second without the first on this page
    // shows that the break divided the paragraph there.
    EXPECT_EQ(last.find("Before the break"), std::string::npos) << last;
    EXPECT_NE(last.find("Page " + std::to_string(pages)), std::string::npos) << last;
}

TEST_F(PdfReaders, ANoteThatDoesNotFitContinuesOnTheNextPage) {
    Doc note;
    note.Text("Start of the long note.");
    // Thirty sentences of 61 characters, 1830 in all, make the note too long for the room left
    // under the text on page 1.
    for (int i = 0; i < 30; ++i) note.Text(" The long note goes on and on with words that fill its lines.");
    note.Text(" End of the long note.");
    Doc d;
    // Fourteen paragraphs of about two lines put the note's reference well down page 1, while the
    // note's start must still fit there. Changing their number or length can move the reference to
    // another page and break the expected 1 and 2.
    for (int i = 1; i <= 14; ++i) d.Text(Filler(i)).Para();
    d.Text("This paragraph holds the long note").Note(note).Text(".").Para();
    for (int i = 16; i <= 40; ++i) d.Text(Filler(i)).Para();
    Check("long-note", Put("long-note.wp", d.bytes()), {
        {"notes", {{1, "Start of the long note."}, {2, "End of the long note."}}},
    });
}

TEST_F(PdfReaders, AlignmentTabsAndFonts) {
    Doc d;
    d.Center().Text("A centred line").Para();
    d.FlushRight().Text("A line set flush right").Para();
    d.Align(3);
    // The paragraph has to run over several lines, because its last line is not stretched and a
    // single line would show no justification.
    d.Text("Justified text fills every line but the last from the left margin to the right one, the spaces "
           "between its words widened as far as the line needs, and the last line of the paragraph stays "
           "where it falls.").Para();
    // The alignment is set back here because the next paragraph is expected to be left-aligned.
    // Its expected position of 108 points is the 72-point page margin plus the indent of 36.
    d.Align(0);
    d.Indent(36).Text("An indented paragraph").Para();
    d.Tabs({{3, 216}, {7, 360}});
    // Of the two rows, 12.5 and 1024.75 share the first tab stop and are checked for alignment.
    // They have two and four digits before the point, so aligning them by either edge would show.
    d.Text("Label").Tab().Text("12.5").Tab().Text("3.25").Para();
    d.Text("Longer label").Tab().Text("1024.75").Tab().Text("17.5").Para();
    d.Tabs({});
    // The spaces between the styled words are typed with both styles off, so every piece of text
    // checked below is a run of its own.
    d.Bold().Text("Bold words").BoldOff().Text(" ").Italic().Text("italic words").ItalicOff().Text(" ");
    d.Bold().Italic().Text("bold italic").BoldOff().ItalicOff().Para();
    d.Font(4).Text("Monaco is Courier").Font(3).Text(" Geneva is Helvetica").Font(0).Para();
    d.Size(14).Text("Fourteen points").Size(12).Para();
    Check("layout", Put("layout.wp", d.bytes()), {
        {"pages", 1},
        {"align", {{{"text", "A centred line"}, {"kind", "centre"}},
                   {{"text", "A line set flush right"}, {"kind", "right"}},
                   {{"text", "Justified text fills"}, {"kind", "justify"}},
                   {{"text", "An indented paragraph"}, {"kind", "left"}, {"left", 108}}}},
        {"decimal", {"12.5", "1024.75"}},
        {"fonts", {{{"text", "Bold words"}, {"bold", true}, {"italic", false}},
                   {{"text", "italic words"}, {"bold", false}, {"italic", true}},
                   {{"text", "bold italic"}, {"bold", true}, {"italic", true}},
                   {{"text", "Monaco is Courier"}, {"mono", true}},
                   {{"text", "Geneva is Helvetica"}, {"family", "Helvetica"}},
                   {{"text", "Fourteen points"}, {"size", 14}}}},
    });
}

TEST_F(PdfReaders, EveryMacRomanCharacterIsExtractedAsItself) {
    Doc d;
    for (int font : {0, 4, 3, 23, 13}) {
        // The whole character set is repeated in each font, since a character can be drawn from a
        // different face or code depending on the font, yet must be extracted as the same
        // character.
        d.Font(font);
        // The range stops before 0x7F and starts at the space, which gives 95 printable characters
        // that can be written as plain bytes.
        for (int c = 0x20; c < 0x7F; ++c) d.Byte(c);
        d.Para();
        // The upper half goes through Character, not Byte, because a bare high byte can be a code
        // of the format: 0xA0, written with Byte below, is a hard space.
        for (int c = 0x80; c < 0x100; ++c) d.Character(c);
        d.Para();
    }
    d.Font(0);
    // Hard spaces and non-breaking hyphens, and soft hyphens in a word that
    // falls at a line's end.
    d.Text("no").Byte(0xA0).Text("break").Byte(0x8F).Text("here");
    // Twelve words of eleven characters, counting the space, come to 132 and overflow one line, so
    // a line's end falls among them.
    for (int i = 0; i < 12; ++i) d.Text(" hyphen").Byte(0xAC).Text("ated");
    d.Para();
    // No fonts or positions are listed; the extracted text is what matters here, and the page
    // count guards the layout.
    Check("characters", Put("characters.wp", d.bytes()), {{"pages", 1}});
}

TEST_F(PdfReaders, Columns) {
    Doc d;
    d.Text("Above the columns, across the page.").Para();
    // Columns(2) only defines the columns; the byte 0x87 turns them on, so the paragraph before it
    // keeps the full width.
    d.Columns(2).Byte(0x87).Text("This paragraph turns columns on.").Para();
    d.Text("First column text.").Para();
    // The byte 0x8C ends this paragraph in place of a normal paragraph end and moves the text to
    // the second column. That column is expected at 324 points: on a 612-point page with 72-point
    // margins, two equal columns of 216 with 36 between them give 72 + 216 + 36.
    d.Text("The last paragraph of the first column.").Byte(0x8C);
    d.Text("Second column text.").Para();
    Check("columns", Put("columns.wp", d.bytes()), {
        {"pages", 1},
        {"align", {{{"text", "Above the columns"}, {"kind", "left"}},
                   {{"text", "First column text."}, {"kind", "left"}},
                   {{"text", "Second column text."}, {"kind", "left"}, {"left", 324}}}},
    });
}

TEST_F(PdfReaders, TitleAndDates) {
    // The dates live in the MacBinary header, so the document is built with one and its bytes are
    // patched before it is written.
    std::vector<uint8_t> mb = Doc().Text("Dated ").Raw({0xEB, 0xE1, 0xEB}).Para().MacBinary();
    // Created 1987-03-03 10:15:00, modified 1988-06-30 08:00:05.
    auto put = [&](size_t at, uint32_t v) {
        // The header stores numbers with the highest byte first, so the shifts run 24, 16, 8, 0.
        // For example 2624609700 is 0x9C705DA4 and is stored as 9C 70 5D A4.
        for (int i = 0; i < 4; ++i) mb[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // Offsets 91 and 95 are MacBinary's creation and modification dates, in seconds since the
    // start of 1904. The first value is 541764900 in Unix time, after subtracting 2082844800.
    put(91, 2624609700u);
    put(95, 2666505605u);
    const std::string doc = Put("dated.bin", mb);
    // The date field prints the file's modification date, not the day of the run, so the expected
    // text is fixed and two runs can be compared byte for byte.
    Check("dated", doc, {{"replace", json::array({json::array({"[date]", "June 30, 1988"})})}});
    const std::string info = Info((dir_ / "dated.pdf").string());
    // The title comes from the name in the header, not from the file name dated.bin. The search
    // strings include pdfinfo's column padding, so they depend on its output layout.
    EXPECT_NE(info.find("Title:           Document"), std::string::npos) << info;
    EXPECT_NE(info.find("CreationDate:    Tue Mar  3 10:15:00 1987"), std::string::npos) << info;
    EXPECT_NE(info.find("ModDate:         Thu Jun 30 08:00:05 1988"), std::string::npos) << info;
    // Without a header: the file's name; from standard input, "stdin".
    const std::string plain = Put("plain name.wp", Doc().Text("x").Para().bytes());
    ASSERT_EQ(Shell(Macwp({"pdf", plain, "-o", (dir_ / "plain.pdf").string()})), 0);
    EXPECT_NE(Info((dir_ / "plain.pdf").string()).find("Title:           plain name.wp"), std::string::npos);
    ASSERT_EQ(Shell(Macwp({"pdf", "-", "-o", (dir_ / "stdin.pdf").string()}) + " < " + Quote(plain)), 0);
    EXPECT_NE(Info((dir_ / "stdin.pdf").string()).find("Title:           stdin"), std::string::npos);
}


}  // namespace

// DOCX and ODT take the PDF's page: letter, the document's side margins,
// 1 inch top and bottom; the fields are their formats' own, read back by
// python3-docx, python3-odf and pandoc with the text the others show.
class PageGeometry : public PdfReaders {};

TEST_F(PageGeometry, DocxAndOdtTakeTheLetterPageAndRealFields) {
    // The two fields differ in their middle byte: 0xE0 is the page number and 0xE1 the date, as
    // the expected text shows.
    const std::string doc = Put("fields.wp", Doc().Text("Page ").Raw({0xEB, 0xE0, 0xEB}).Text(" of ").Raw({0xEB, 0xE1, 0xEB}).Para().bytes());
    const std::string docx = (dir_ / "fields.docx").string(), odt = (dir_ / "fields.odt").string();
    ASSERT_EQ(Shell(Macwp({"docx", doc, "-o", docx})), 0);
    ASSERT_EQ(Shell(Macwp({"odt", doc, "-o", odt})), 0);
    const std::string out = (dir_ / "read.txt").string();
    const std::string script =
        "import docx, sys\n"
        "from odf.opendocument import load\n"
        "from odf import teletype, text\n"
        "d = docx.Document(sys.argv[1]); s = d.sections[0]\n"
        "print([p.text for p in d.paragraphs], s.page_width.twips, s.page_height.twips, s.left_margin.twips,\n"
        "      s.right_margin.twips, s.top_margin.twips, s.bottom_margin.twips)\n"
        "o = load(sys.argv[2])\n"
        "print([teletype.extractText(p) for p in o.getElementsByType(text.P)])\n";
    std::ofstream(dir_ / "read.py") << script;
    ASSERT_EQ(Shell(Quote(MACWP_PYTHON) + " " + Quote((dir_ / "read.py").string()) + " " + Quote(docx) + " " +
                    Quote(odt) + " > " + Quote(out)),
              0);
    // The page and margins are in twips, 1440 to the inch: 12240 is 8.5 inches, 15840 is 11, and
    // each margin is 1 inch. The fields read as their placeholder text, since no page or date has
    // been worked out yet.
    EXPECT_EQ(Slurp(out), "['Page [page] of [date]'] 12240 15840 1440 1440 1440 1440\n['Page [page] of [date]']\n");
    // The placeholder would read the same if it were ordinary text, so the raw XML is searched for
    // the field instructions themselves. The output file is reused, which is why each result is
    // read before the next command runs.
    Shell("unzip -p " + Quote(docx) + " word/document.xml > " + Quote(out));
    const std::string documentXml = Slurp(out);
    EXPECT_NE(documentXml.find("<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>"), std::string::npos);
    EXPECT_NE(documentXml.find(" DATE \\@ \"MMMM d, yyyy\" "), std::string::npos);
    // Both parts of the archive are written one after the other into one file, so a single string
    // holds the fields as well as the page layout.
    Shell("unzip -p " + Quote(odt) + " content.xml styles.xml > " + Quote(out));
    const std::string odtXml = Slurp(out);
    EXPECT_NE(odtXml.find("<text:page-number text:select-page=\"current\">[page]</text:page-number>"),
              std::string::npos);
    EXPECT_NE(odtXml.find("<text:date>[date]</text:date>"), std::string::npos);
    // The side margins are written in points because they come from the document, while the page
    // size and the top and bottom margins are in inches.
    EXPECT_NE(odtXml.find("fo:page-width=\"8.5in\" fo:page-height=\"11in\" fo:margin-top=\"1in\" "
                          "fo:margin-bottom=\"1in\" fo:margin-left=\"72pt\" fo:margin-right=\"72pt\""),
              std::string::npos);
    Shell("pandoc -t plain " + Quote(docx) + " > " + Quote(out));
    EXPECT_EQ(Slurp(out), "Page [page] of [date]\n");
}

// The document's side margins (a 0xC0 group, which the record keeps) are
// the page's in the PDF, DOCX and ODT alike.
TEST_F(PageGeometry, TheDocumentsSideMarginsAreThePages) {
    // The two margins differ from each other and from the usual 72, so swapping them or falling
    // back to the default would show.
    const std::string doc = Put("margins.wp", Doc().Margins(36, 54).Text("Half an inch on the left").Para().bytes());
    // The expected position is measured from the page's edge. With no indent the text starts at
    // the margin itself, 36 points, and not at 72 plus 36.
    Check("margins", doc, {
        {"pages", 1},
        {"align", {{{"text", "Half an inch on the left"}, {"kind", "left"}, {"left", 36}}}},
    });
    const std::string docx = (dir_ / "margins.docx").string(), odt = (dir_ / "margins.odt").string();
    ASSERT_EQ(Shell(Macwp({"docx", doc, "-o", docx})), 0);
    ASSERT_EQ(Shell(Macwp({"odt", doc, "-o", odt})), 0);
    const std::string out = (dir_ / "margins.txt").string();
    std::ofstream(dir_ / "margins.py") << "import docx, sys\n"
                                          "s = docx.Document(sys.argv[1]).sections[0]\n"
                                          "print(s.left_margin.twips, s.right_margin.twips)\n";
    ASSERT_EQ(Shell(Quote(MACWP_PYTHON) + " " + Quote((dir_ / "margins.py").string()) + " " + Quote(docx) + " > " +
                    Quote(out)),
              0);
    // A point is 20 twips, so the margins of 36 and 54 points read back as 720 and 1080.
    EXPECT_EQ(Slurp(out), "720 1080\n");
    Shell("unzip -p " + Quote(odt) + " styles.xml > " + Quote(out));
    EXPECT_NE(Slurp(out).find("fo:margin-left=\"36pt\" fo:margin-right=\"54pt\""), std::string::npos) << Slurp(out);
}
