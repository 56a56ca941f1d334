// The documents the browser test lays out, each written with the document
// builder so that it reads as what it holds.  browser_check.py knows the
// same stops and texts and measures them.  Run: macwp_make_layout_docs OUTDIR
//
//   tabs.wp     left, centre, right and decimal stops, with and without dot
//               leaders; labels longer than their stop; a hanging indent
//   attrs.wp    every attribute, next to plain text
//   regions.wp  a footer and a header defined before the body, an indented
//               paragraph with a note
//   align.wp    a centred line and a flush-right line
#include <cstdio>
#include <string>

#include "support/doc_builder.h"

using macwp::test::Doc;
using macwp::test::WriteFileBytes;

namespace {

// Document tab kinds: 0 left, 1 centre, 2 right, 3 decimal, 4 left with
// dots, 6 right with dots, 7 decimal with dots.
Doc Tabs() {
    Doc d;
    d.Text("Ref").Para();
    d.Tabs({{0, 72}, {1, 216}, {2, 324}, {3, 432}});
    d.Text("Name").Tab().Text("Left").Tab().Text("Middle").Tab().Text("Right").Tab().Text("1.5").Para();
    d.Text("Nm").Tab().Text("L2").Tab().Text("Centred text").Tab().Text("Rx").Tab().Text("12.25").Para();
    d.Tab().Tab().Tab().Tab().Text("1,234.00").Para();
    d.Text("x4").Tab().Text("y4").Tab().Text("c4").Tab().Text("end4").Tab().Text("0.125").Para();
    d.Text("A5").Tab().Text("B5").Tab().Text("C5").Tab().Text("D5").Tab().Text("77").Para();
    // Leaders.
    d.Tabs({{4, 144}, {7, 288}, {6, 432}});
    d.Text("Intro").Tab().Text("Part").Tab().Text("3.75").Tab().Text("Page 12").Para();
    // Labels past their stops: the text after goes on to the next stop
    // past the label, here a default one.
    d.Tabs({{0, 36}, {0, 108}});
    d.Text("A very long label that runs past both stops").Tab().Text("Next").Para();
    d.Text("Short").Tab().Text("Second").Tab().Text("Third").Para();
    // A hanging indent: the number at the margin, the text and its next
    // lines at 36 points.
    d.Tabs({});
    d.Indent(36).FirstLineIndent(36).Text("1.").Tab();
    d.Text("Hanging text that goes on long enough to need a second line in the page, and then "
           "some more words so that it surely wraps.")
        .Para();
    return d;
}

Doc Attrs() {
    Doc d;
    d.Text("Ref").Para();
    d.Text("plain ").Bold().Text("bold").BoldOff().Text(" ").Italic().Text("italic").ItalicOff().Text(" ");
    d.Underline().Text("under").UnderlineOff().Text(" ").Byte(0x92).Text("strike").Byte(0x93).Text(" E=mc");
    d.Byte(0xBD).Text("2").Byte(0xB8).Text(" H").Byte(0xBC).Text("2").Byte(0xB9).Text("O").Para();
    d.UnderlineMode(2).Underline().Text("double").UnderlineOff().Text(" ");
    d.UnderlineMode(1).Underline().Text("words apart").UnderlineOff().UnderlineMode(0).Para();
    d.Size(24).Byte(0xB4).Text("Outlined").Byte(0xB5).Text(" ").Byte(0xB6).Text("Shadowed").Byte(0xB7).Size(12);
    d.Para();
    return d;
}

Doc Regions() {
    Doc d;
    d.HeaderFooter(Doc().Text("Footer text"), /*flag=*/0x02);
    d.HeaderFooter(Doc().Text("Header text"));
    d.Text("Body one").Para();
    d.IndentBoth(36).Text("Body two with a note").Note(Doc().Text("Note text")).Text(" after it.").Para();
    d.Text("Last body line").Para();
    return d;
}

Doc Align() {
    Doc d;
    d.Text("Ref").Para();
    d.Center().Text("Centred line").Para();
    d.FlushRight().Text("Right line").Para();
    return d;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: macwp_make_layout_docs OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = WriteFileBytes(dir + "/tabs.wp", Tabs().bytes()) && WriteFileBytes(dir + "/attrs.wp", Attrs().bytes()) &&
              WriteFileBytes(dir + "/regions.wp", Regions().bytes()) && WriteFileBytes(dir + "/align.wp", Align().bytes());
    if (!ok) std::fprintf(stderr, "macwp_make_layout_docs: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
