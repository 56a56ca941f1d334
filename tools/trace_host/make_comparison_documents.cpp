// macwp_make_comparison_documents DIR: writes the documents that the native and the
// Windows builds of the filter are compared on, one file each, built with
// the unit tests' document builder.  The set touches every kind of code:
// text, one-byte codes, every formatting group, regions, columns, the
// MacBinary header, malformed and cut-off groups, documents longer than
// the stream's buffer, and fixed pseudo-random bytes.  The output is the
// same on every run.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/doc_builder.h"

namespace {

using macwp::test::Doc;
using Bytes = Doc::Bytes;

// A small fixed generator (xorshift32), so the random documents never
// depend on the standard library's engines.
class XorShift32 {
public:
    explicit XorShift32(uint32_t seed) : state_(seed == 0 ? 1 : seed) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint32_t state_;
};

Doc Paragraphs(int count) {
    Doc doc;
    for (int i = 0; i < count; ++i) {
        doc.Text("Paragraph ").Text(std::to_string(i)).Text(" of the long letter.");
        if (i % 7 == 0) doc.Bold().Text(" bold").BoldOff();
        if (i % 11 == 0) doc.Size(10 + i % 20).Text(" sized");
        if (i % 13 == 0) doc.Indent(static_cast<uint16_t>(18 + i % 36));
        if (i % 17 == 0) doc.Tabs({{1, 36}, {2, 144}, {3, 288}});
        doc.Para();
    }
    return doc;
}

// Mostly text and breaks, with every code byte now and then: many groups
// come out malformed, cut off or far too long, as in a damaged file.
// With `lengths` false the codes whose groups carry a length from the
// document (tabs, regions, length-prefixed groups) are left out, so that
// one random length does not end the document at once.
Bytes Noise(uint32_t seed, size_t size, bool lengths) {
    XorShift32 random(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        uint32_t pick = random.Below(16);
        if (pick < 9) {
            out.push_back(static_cast<uint8_t>(0x20 + random.Below(0x60)));
        } else if (pick < 11) {
            out.push_back(0x0A);
        } else {
            uint8_t code = static_cast<uint8_t>(random.Below(256));
            bool carriesLength = code == 0xC9 || code == 0xD1 || code == 0xE2 || code == 0xDF ||
                                 code == 0xF5 || code == 0xFA || code == 0xFE;
            if (lengths || !carriesLength) out.push_back(code);
        }
    }
    return out;
}

// A well-formed document of random pieces.
Bytes Shuffled(uint32_t seed, int pieces) {
    XorShift32 random(seed);
    Doc doc;
    for (int i = 0; i < pieces; ++i) {
        switch (random.Below(14)) {
            case 0: doc.Text("words and more words"); break;
            case 1: doc.Para(); break;
            case 2: doc.Bold().Text("b").BoldOff(); break;
            case 3: doc.Italic().Underline().Text("iu").UnderlineOff().ItalicOff(); break;
            case 4: doc.Font(static_cast<int>(random.Below(8))); break;
            case 5: doc.Size(static_cast<int>(6 + random.Below(60))); break;
            case 6: doc.Margins(static_cast<uint16_t>(random.Below(144)), static_cast<uint16_t>(random.Below(144))); break;
            case 7: doc.Indent(static_cast<uint16_t>(random.Below(200))); break;
            case 8: doc.LineSpacing(static_cast<int>(1 + random.Below(6))); break;
            case 9: doc.Align(static_cast<int>(random.Below(4))); break;
            case 10: doc.Tabs({{1, static_cast<uint16_t>(random.Below(500))}, {3, 400}}); break;
            case 11: doc.HeaderFooter(Doc().Text("head").Para().Text("er"), static_cast<int>(random.Below(2))); break;
            case 12: doc.Note(Doc().Text("note text").Para(), 1, 1); break;
            default: doc.Tab().Character(static_cast<int>(0x80 + random.Below(0x80))); break;
        }
    }
    return doc.bytes();
}

std::vector<std::pair<std::string, Bytes>> Corpus() {
    std::vector<std::pair<std::string, Bytes>> corpus;
    auto add = [&](std::string name, Bytes bytes) { corpus.emplace_back(std::move(name), std::move(bytes)); };

    add("empty.wp", {});
    add("plain.wp", Doc().Text("Dear Sir,").Para().Text("Thank you for your letter.").Para().bytes());
    add("attributes.wp", Doc()
                             .Bold().Text("bold ").Italic().Text("both").BoldOff().Text(" italic").ItalicOff()
                             .Underline().Text("under").UnderlineOff().Raw({0x92}).Text("strike").Raw({0x93})
                             .Bold().Bold().Text("twice").BoldOff().BoldOff().Para().Text("next")
                             .bytes());
    add("fonts.wp", Doc()
                        .Font(3).Text("font 3 ").Size(12).Text("twelve").Size(0).Text("zero")
                        .Character(0xA5).Character(0x41).Character(0x00).Font(255).Size(255).Text("x")
                        .bytes());
    add("layout.wp", Doc()
                         .Margins(72, 72).Text("margins").Para()
                         .Indent(36).Text("indented").Para()
                         .IndentBoth(18).Text("both sides").Para()
                         .FirstLineIndent(24).Text("first line").Para()
                         .LineSpacing(2).Text("double").Para().LineHeight(14).Text("exact").Para()
                         .Align(2).Text("centred").Para().Center().Text("center").Para()
                         .FlushRight().Text("flush right").Para()
                         .DecimalChar(',').UnderlineMode(1).Text("1,5").Para()
                         .bytes());
    add("tabs.wp", Doc()
                       .Tabs({{1, 36}, {2, 72}, {3, 108}, {4, 144}})
                       .Text("a").Tab().Text("b").Tab().Text("c").Para()
                       .Tabs({{1, 720}}, {{0x20, 10}}).DecimalChar('.').Tabs({{3, 50}, {7, 60}}).Text("t").Para()
                       .bytes());
    add("header_footer.wp", Doc()
                                .HeaderFooter(Doc().Text("Page header").Para().Bold().Text("bold head"))
                                .Text("Body one.").Para()
                                .HeaderFooter(Doc().Text("Footer"), 1).Text("Body two.").Para()
                                .bytes());
    add("note.wp", Doc()
                       .Text("See the note").Note(Doc().Text("The note.").Para().Text("Its second line."), 2, 1)
                       .Text(" and go on.").Para().Text("End.")
                       .bytes());
    add("columns.wp", Doc().Columns(2).Text("left column").Para().Text("more").Columns(1).Text("one").bytes());
    add("macbinary.wp", Doc().Text("Behind a header.").Para().Bold().Text("bold").Para().Text("end").MacBinary());
    add("format_errors.wp", Doc()
                                .Text("before").Margins(10, 10, 0x00).Text("after margins").Para()
                                .Tabs({{1, 36}}, {}, 0x00).Text("after tabs").Para()
                                .Align(1, 0x41).Text("after align").Para()
                                .HeaderFooter(Doc().Text("h"), 0, 3).Text("after header")
                                .bytes());
    add("cut_in_group.wp", Doc().Text("text").Raw({0xC0, 0x00, 0x00}).bytes());
    add("cut_in_character.wp", Doc().Text("text").Raw({0xE1, 0x41}).bytes());
    add("cut_in_header.wp", Doc().Text("main").HeaderFooter(Doc().Text("header text that is cut"), 0, 400).bytes());
    {
        Doc doc;
        // The long groups without a meaning are passed over by a seek.
        for (auto [code, length] : {std::pair{0xC8, 8}, {0xDD, 24}, {0xE3, 150}, {0xE5, 23}, {0xF1, 106}}) {
            doc.Dropped(code, length).Text("x");
        }
        for (int code : {0xDF, 0xF5, 0xFA, 0xFE}) doc.LengthPrefixed(code, 12).Text("y").Para();
        add("skipped_groups.wp", doc.bytes());
    }
    // Lengths far past the end of the file, and one whose end passes
    // 0xFFFFFFFF.
    add("length_past_end.wp", Doc().Text("a").Byte(0xDF).BE32(0x7FFFFFF0u).Text("never reached").bytes());
    add("length_wraps.wp", Doc().Text("a").Byte(0xF5).BE32(0xFFFFFFF0u).Text("bcdefghijklmnopqrstuvwxyz").bytes());
    {
        Doc doc;
    }
    {
        Doc doc;
        for (int code = 0; code < 256; ++code) doc.Byte(code);
        add("every_byte.wp", doc.bytes());
    }
    add("long.wp", Paragraphs(400).bytes());
    add("long_macbinary.wp", Paragraphs(150).MacBinary());
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        add("shuffled_" + std::to_string(seed) + ".wp", Shuffled(seed, 300));
    }
    for (uint32_t seed : {11u, 12u, 13u}) {
        add("noise_" + std::to_string(seed) + ".wp", Noise(seed, 6000, true));
    }
    for (uint32_t seed : {21u, 22u, 23u}) {
        add("noise_no_lengths_" + std::to_string(seed) + ".wp", Noise(seed, 6000, false));
    }
    return corpus;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: macwp_make_comparison_documents DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    for (const auto &[name, bytes] : Corpus()) {
        std::string path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "macwp_make_comparison_documents: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
