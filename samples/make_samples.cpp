// The bundled sample documents, written with the project's document builder
// so that each one reads as what it holds.  Run: macwp_make_samples OUTDIR
//
//   letter.wp   a letter with a header, a footer, a note and accented text
//   table.wp    a tabbed table with attributes, fonts and sizes
//   memo.wp     a short memo behind a 128-byte MacBinary header
#include <cstdio>
#include <string>

#include "support/doc_builder.h"

using macwp::test::Doc;
using macwp::test::WriteFileBytes;

namespace {

Doc Letter() {
    Doc d;
    d.HeaderFooter(Doc().Center().Bold().Text("Acme Typewriter Company").BoldOff());
    d.HeaderFooter(Doc().Size(9).Text("12 Mill Lane, Springfield").Size(12), /*flag=*/0x02);
    d.Align(2).Text("March 3, 1987").Para();
    d.Align(0).Para();
    d.Text("Dear Ms. Wilson,").Para();
    d.Para();
    d.Indent(36).Text("Thank you for your letter").Note(Doc().Text("Received on 2 March.")).Text(" about the ");
    d.Italic().Text("Model 5").ItalicOff().Text(". The caf").Character(0x8E).Text(" in the ");
    d.Text("lobby now serves tea & coffee <all day>.").Para();
    d.Para();
    d.Text("Sincerely,").Para();
    d.Underline().Text("J. Smith").UnderlineOff().Para();
    return d;
}

Doc Table() {
    Doc d;
    d.Font(21).Size(14).Bold().Text("Price list").BoldOff().Size(12).Para();
    d.Para();
    d.Tabs({{2, 216}, {3, 324}});
    d.Bold().Text("Item").Tab().Text("Qty").Tab().Text("Price").BoldOff().Para();
    d.Font(22).Text("Ribbon").Tab().Text("12").Tab().Text("3.50").Para();
    d.Text("Platen").Tab().Text("1").Tab().Text("24.00").Para();
    d.Italic().Text("Key caps").ItalicOff().Tab().Text("104").Tab().Text("0.25").Para();
    d.Font(20).Para();
    d.Text("Prices without tax; H").Byte(0xBC).Text("2").Byte(0xB9).Text("O and E = mc").Byte(0xBD).Text("2");
    d.Byte(0xB8).Text(" not included.").Para();
    return d;
}

Doc Memo() {
    Doc d;
    d.Font(2).Size(18).Text("Memo").Size(12).Para();
    d.Text("To: all staff").Tab().Text("From: the office").Para();
    d.Text("Please ").Underline().Text("return").UnderlineOff().Text(" the keys by Friday.").Para();
    return d;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: macwp_make_samples OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = WriteFileBytes(dir + "/letter.wp", Letter().bytes()) && WriteFileBytes(dir + "/table.wp", Table().bytes()) &&
              WriteFileBytes(dir + "/memo.wp", Memo().MacBinary());
    if (!ok) std::fprintf(stderr, "macwp_make_samples: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
