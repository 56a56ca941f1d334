// The golden files' small documents, written with the document builder so
// that each one reads as what it holds.  Run: macwp_make_golden_fixtures OUTDIR
//
//   regions.wp     headers and footers (a later header, a page break in one),
//                  at a paragraph's start and in its middle
//   notes.wp       notes: in the middle and at the end of a paragraph, of
//                  several paragraphs, empty, with formatting of their own
//   tabs.wp        tab stops of every kind and leader, a decimal character,
//                  leading tabs and spaces, runs of spaces
//   attributes.wp  every character attribute, alone, nested and overlapping,
//                  the underline modes, superscript with subscript
//   fonts.wp       fonts and sizes, known and unknown, in runs and regions
//   breaks.wp      page breaks at a paragraph's start, middle and end, columns
//   specials.wp    the special characters and fields, quotes, markup
//                  characters and abbreviations, empty paragraphs
#include <cstdio>
#include <string>

#include "support/doc_builder.h"

using macwp::test::Doc;
using macwp::test::WriteFileBytes;

namespace {

Doc Regions() {
    Doc d;
    d.HeaderFooter(Doc().Center().Bold().Text("First header").BoldOff());
    d.HeaderFooter(Doc().Text("The footer").Para().Text("second line"), 0x02);
    d.Text("One.").Para();
    d.Text("Two, ");
    d.HeaderFooter(Doc().Italic().Text("Later header").ItalicOff().Byte(0x0C).Text("after a break"));
    d.Text("with a header in it.").Para();
    d.HeaderFooter(Doc().Text("Last footer"), 0x02);
    d.Text("Three.").Para();
    return d;
}

Doc Notes() {
    Doc d;
    d.Text("A note here").Note(Doc().Text("The first note.")).Text(" and one at the end.");
    d.Note(Doc().Text("Two paragraphs,").Para().Bold().Text("the second bold.").BoldOff()).Para();
    d.Text("An empty note").Note(Doc()).Para();
    d.Text("Next paragraph.").Para();
    d.Italic().Text("Italic around").Note(Doc().Text("plain inside")).Text(" a note.").ItalicOff().Para();
    return d;
}

Doc Tabs() {
    Doc d;
    d.Tabs({{1, 72}, {2, 144}, {3, 216}, {4, 288}, {6, 360}, {7, 432}});
    d.DecimalChar(',');
    d.Text("a").Tab().Text("centre").Tab().Text("right").Tab().Text("3,50").Tab().Text("dots");
    d.Tab().Text("r").Tab().Text("1,5").Para();
    d.Tab().Tab().Text("  two tabs and two spaces first").Para();
    d.Text("runs   of    spaces").Para();
    d.Text(" one space first, trailing space ").Para();
    d.Indent(36).Text("Indented with the stops.").Tab().Text("x").Para();
    return d;
}

Doc Attributes() {
    Doc d;
    d.Bold().Text("bold").BoldOff().Text(" ").Italic().Text("italic").ItalicOff().Text(" ");
    d.Byte(0x92).Text("struck").Byte(0x93).Text(" ").Byte(0xB4).Text("outline").Byte(0xB5).Text(" ");
    d.Byte(0xB6).Text("shadow").Byte(0xB7).Para();
    d.Underline().Text("single").UnderlineOff().Text(" ").UnderlineMode(2).Underline().Text("double");
    d.UnderlineOff().Text(" ").UnderlineMode(1).Underline().Text("by words").UnderlineOff().UnderlineMode(0);
    d.Para();
    d.Text("H").Byte(0xBC).Text("2").Byte(0xB9).Text("O, x").Byte(0xBD).Text("2").Byte(0xB8).Text(", ");
    d.Byte(0xBD).Text("a").Byte(0xBC).Text("b").Byte(0xB8).Text("c").Byte(0xB9).Para();
    d.Bold().Text("bold ").Italic().Text("both").BoldOff().Text(" italic").ItalicOff().Para();
    d.Underline().Byte(0xBD).Text("ab").UnderlineOff().Text("c").Byte(0xB8).Para();
    d.Byte(0x92).Byte(0xBC).Text("struck sub").Byte(0xB9).Byte(0x93).Para();
    return d;
}

Doc Fonts() {
    Doc d;
    d.Font(20).Text("Times ").Font(21).Size(14).Text("Helvetica 14 ").Font(22).Size(9).Text("Courier 9");
    d.Font(99).Size(12).Text(" unknown font").Font(0).Text(" default").Para();
    d.Size(24).Text("Large").Size(12).Para();
    d.HeaderFooter(Doc().Font(4).Text("Monaco header"));
    d.Text("After").Note(Doc().Size(10).Text("small note")).Para();
    return d;
}

Doc Breaks() {
    Doc d;
    d.Text("First page.").Para();
    d.Byte(0x0C).Text("Starts a page.").Para();
    d.Text("Breaks ").Byte(0x0C).Text("in the middle.").Para();
    d.Text("Breaks at the end.").Byte(0x0C).Para();
    d.Columns(2).Byte(0x87).Text("column one").Byte(0x8C).Text("column two").Para();
    d.Text("still two").Byte(0x8C).Text("back in one").Byte(0x88).Para();
    d.Text("after the columns").Para();
    return d;
}

Doc Specials() {
    Doc d;
    d.Text("soft").Byte(0xAC).Text("hyphen, hard").Byte(0xA0).Text("space, non").Byte(0x8F).Text("breaking");
    d.Text(" - ").Scanned(0xEB, {0xE1}).Text(" ").Scanned(0xEB, {0xE0}).Para();
    d.Character(0xD2).Text("Quoted").Character(0xD3).Text(" ").Character(0xD4).Text("single");
    d.Character(0xD5).Text(" it's \"plain\"").Para();
    d.Text("Dear Ms. Wilson, e.g. Dr. Who; * _ [x] <y> & # ~ ^ $ @ | ` \\ {z} -- ...").Para();
    d.Para();
    d.Text("1. not a list").Para();
    d.Text("- nor this").Para();
    d.Text("caf").Character(0x8E).Text(" ").Character(0xC9).Text(" ").Character(0xD0).Para();
    return d;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char *name;
        Doc doc;
    } fixtures[] = {
        {"regions.wp", Regions()}, {"notes.wp", Notes()}, {"tabs.wp", Tabs()},     {"attributes.wp", Attributes()},
        {"fonts.wp", Fonts()},     {"breaks.wp", Breaks()}, {"specials.wp", Specials()},
    };
    for (const auto &f : fixtures) {
        if (!WriteFileBytes(dir + "/" + f.name, f.doc.bytes())) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], f.name);
            return 1;
        }
    }
    return 0;
}
