// Writes the seed corpus of the fuzz targets:
//
//   macwp_fuzz_make_seed_corpus fuzz/corpus samples
//
// The bundled sample documents (every *.wp file of the second folder),
// one document per kind of group, built with the test document builder,
// and one input per hazard of hostile input (the files named hazard-*),
// each under the steering bytes its target reads first (see the targets'
// own comments).  The output is committed; the test suite replays it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace {

namespace fs = std::filesystem;
using macwp::test::Doc;
using macwp::test::PutRecordU16;
using macwp::test::PutRecordU32;
using macwp::test::StateRecord;
using Bytes = std::vector<uint8_t>;

fs::path g_root;
int g_written = 0;

void Write(const std::string &target, const std::string &name, const Bytes &bytes) {
    fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++g_written;
}

// The document target's eight steering bytes.
struct Steer {
    uint32_t answers = 0;   // 2 bits per break: 1 stops
    uint8_t transfers = 0;  // resume stops in fresh instances
    uint8_t chunk = 0;      // bytes per file read; 0: 2048
    uint8_t flags = 0;      // end reads, tell faults, read fault
    uint8_t failRead = 0;
};

const Steer kPlain{};
const Steer kStopAndResume{0x55555555u, 0xFF, 0, 1, 0};
const Steer kSmallReads{0x9999999Du, 0xAA, 7, 0x0A, 0};

Bytes WithSteer(const Steer &s, const Bytes &doc) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s.answers >> (8 * i)));
    out.push_back(s.transfers);
    out.push_back(s.chunk);
    out.push_back(s.flags);
    out.push_back(s.failRead);
    out.insert(out.end(), doc.begin(), doc.end());
    return out;
}

// A document seed under three hosts: plain, stopping everywhere and
// resuming in fresh instances, and small reads from a file whose tell lies.
void Document(const std::string &name, const Bytes &doc) {
    Write("document", name + "-plain", WithSteer(kPlain, doc));
    Write("document", name + "-resume", WithSteer(kStopAndResume, doc));
    Write("document", name + "-small-reads", WithSteer(kSmallReads, doc));
}

// A hazard needs one host only.
void Hazard(const std::string &name, const Bytes &doc, const Steer &steer = kStopAndResume) {
    Write("document", "hazard-" + name, WithSteer(steer, doc));
}

StateRecord DefaultRecord() {
    macwp::test::Session session(Bytes{});
    session.Open();
    return session.GetData();
}

// The state-record target: the record, the control byte, the document.
void Record(const std::string &name, const StateRecord &record, uint8_t control, const Bytes &doc) {
    Bytes out(record.begin(), record.end());
    out.push_back(control);
    out.insert(out.end(), doc.begin(), doc.end());
    Write("state_record", name, out);
}

Doc Sample() {
    return Doc()
        .Text("Dear ").Bold().Text("Sir").BoldOff().Text(",").Para()
        .Indent(36).Text("An indented ").Italic().Text("paragraph").ItalicOff().Para()
        .Center().Text("Centred").Para()
        .Tabs({{1, 72}, {3, 144}, {4, 216}}).Tab().Text("tabbed").Para()
        .Font(3).Size(14).Text("Bigger").Para();
}

void DocumentSeeds() {
    Document("text", Doc().Text("Hello, world").Para().Text("Second line").Para().bytes());
    Document("sample", Sample().bytes());
    Document("sample-macbinary", Sample().MacBinary());
    Document("empty", Bytes{});

    Doc controls;
    for (int code : {0x09, 0x89, 0x0A, 0x0B, 0x0C, 0x0D, 0x2D, 0x8F, 0xA0, 0xA9, 0xAA, 0xAB, 0xAC,
                     0xAD, 0xAE, 0x00, 0x80, 0xCD, 0xD4, 0xFF}) {
        controls.Text("x").Byte(code);
    }
    Document("control-codes", controls.bytes());

    Doc attributes;
    for (int code : {0x9D, 0x9D, 0x9C, 0x94, 0x95, 0xB2, 0xB3, 0x92, 0x93, 0xB4, 0xB5, 0xB6, 0xB7,
                     0xBD, 0xB8, 0xBC, 0xB9}) {
        attributes.Byte(code).Text("a");
    }
    attributes.Underline().UnderlineMode(2).UnderlineMode(1).UnderlineMode(3).UnderlineOff();
    Document("attributes", attributes.bytes());

    Document("group-c0-margins", Doc().Indent(36).Margins(72, 72).Text("m").Para().bytes());
    Document("group-c1-d5-spacing", Doc().LineHeight(14).LineSpacing(3).LineHeight(0).Para().bytes());
    Document("group-c2-cc-e0-indents",
             Doc().Indent(72).FirstLineIndent(36).IndentBoth(36).Text("i").Para().bytes());
    Document("group-c3-c4-one-line", Doc().Center().Text("c").Para().FlushRight().Text("r")
                                         .FlushRight(1).Para().Center(1).bytes());
    Document("group-fb-alignment", Doc().Align(1).Align(2).Align(3).Align(9).Center().Para().bytes());
    Document("group-c9-tabs", Doc().DecimalChar(0x2C).Tabs({{3, 12}, {4, 36}, {1, 48}, {7, 60}, {6, 70}},
                                                           {{0, 1}, {0, 2}}).Tab().Para().bytes());
    std::vector<std::pair<int, uint16_t>> many;
    for (int i = 0; i < 41; ++i) many.push_back({i % 9, static_cast<uint16_t>(10 * i)});
    Document("group-c9-41-stops", Doc().Tabs(many).Para().bytes());
    Document("group-c9-repeat-kinds", Doc().Tabs({{1, 36}, {0xFE, 36}, {0x80, 10}}).Para().bytes());
    Document("group-cb-f4-font-size", Doc().Font(5).Size(12).Size(0).Text("f").bytes());
    Document("group-e1-character", Doc().Character(0x41).Character(0).Character(0xFF).bytes());
    Document("group-eb-specials", Doc().Scanned(0xEB, {0xE1, 0xE3, 0xE8, 0xE0}).Scanned(0xEB, {})
                                      .Scanned(0xEB, {0x41}).bytes());
    Document("group-ea-ee-ef-scanned", Doc().Scanned(0xEA, {0x41, 0x0A, 0xEE}).Scanned(0xEE, {0xEA})
                                           .Scanned(0xEF, {0x0A}).Text("s").bytes());
    Doc dropped;
    for (auto [code, length] : std::vector<std::pair<int, int>>{
             {0xC5, 10}, {0xC6, 4}, {0xC7, 6}, {0xC8, 8}, {0xCA, 4}, {0xCE, 6}, {0xCF, 3}, {0xD0, 6},
             {0xD2, 2}, {0xD3, 4}, {0xD6, 6}, {0xD7, 2}, {0xD9, 4}, {0xDB, 4}, {0xDC, 2}, {0xDD, 24},
             {0xDE, 6}, {0xE3, 150}, {0xE4, 7}, {0xE5, 23}, {0xE6, 11}, {0xE7, 3}, {0xE8, 3},
             {0xE9, 8}, {0xEC, 5}, {0xED, 2}, {0xF0, 6}, {0xF1, 106}, {0xF2, 2}, {0xF6, 2},
             {0xF7, 4}, {0xF8, 4}, {0xF9, 8}, {0xFC, 2}, {0xFD, 2}}) {
        dropped.Dropped(code, length).Text("d");
    }
    Document("group-fixed-without-meaning", dropped.bytes());
    Document("group-length-prefixed", Doc().LengthPrefixed(0xDF, 0).LengthPrefixed(0xF5, 6)
                                          .LengthPrefixed(0xFA, 3000).LengthPrefixed(0xFE, 1)
                                          .LengthPrefixed(0xDF, 2, 0x00).Text("l").bytes());
    Document("group-d1-header", Doc().Text("a").HeaderFooter(Doc().Bold().Text("Head").Para().Indent(36),
                                                             2).Text("b").Para().bytes());
    Document("group-d1-short", Doc().HeaderFooter(Doc(), 0, 19).HeaderFooter(Doc(), 0, 0)
                                   .Text("s").bytes());
    Document("group-e2-note", Doc().Text("n").Note(Doc().Text("Note").Para().Size(8), 3, 2)
                                  .Note(Doc()).Text("m").Para().bytes());
    Document("group-e2-short-length", Doc().Note(Doc().Text("x"), 0, 0, 10).Text("y").Para().bytes());
    Document("group-f3-columns", Doc().Columns(3).Byte(0x87).Text("c1").Byte(0x0B).Text("c2")
                                     .Byte(0x0C).Byte(0x8C).Byte(0xAB).Byte(0xAE).Indent(10)
                                     .Byte(0x88).Byte(0x87).Byte(0xAF).Byte(0x87).Byte(0xB0)
                                     .Text("z").bytes());
    Document("closing-code-errors", Doc().Margins(1, 1, 0).Text("a").FirstLineIndent(1, 0).Text("b")
                                        .Indent(1, 0).DecimalChar(0x2C, 0).IndentBoth(1, 0)
                                        .Align(1, 0).Tabs({{1, 1}}, {}, 0).Text("c").bytes());
}

void HazardSeeds() {
    // A length-prefixed group whose end would pass 0xFFFFFFFF.
    Hazard("length-prefixed-end-past-4g", Doc().Text("a").Byte(0xDF).BE32(0xFFFFFFF0u).Text("after")
                                              .Para().bytes());
    Hazard("length-prefixed-end-at-4g", Doc().Byte(0xFE).BE32(0xFFFFFFF6u).Text("x").bytes());
    // A region group met while a region is open.
    Hazard("nested-region-d1-in-d1",
           Doc().Text("a").HeaderFooter(Doc().Text("h").HeaderFooter(Doc().Text("inner"))).Text("b")
               .Para().bytes());
    Hazard("nested-region-e2-in-d1",
           Doc().HeaderFooter(Doc().Bold().Note(Doc().Text("inner"))).Text("b").Para().bytes());
    Hazard("nested-region-d1-in-e2",
           Doc().Note(Doc().Indent(20).HeaderFooter(Doc().Text("inner"))).Text("b").Para().bytes());
    Hazard("nested-region-short-d1-in-d1",
           Doc().HeaderFooter(Doc().Text("h").HeaderFooter(Doc(), 0, 5)).Text("b").bytes());
    // 2A or 4B out of signed-16 range, and the largest values in range.
    Hazard("note-a-out-of-range", Doc().Text("a").Byte(0xE2).BE32(100).Zeros(19).BE16(0x4000)
                                      .Text("after").bytes());
    Hazard("note-b-out-of-range", Doc().Text("a").Byte(0xE2).BE32(100).Zeros(19).BE16(0).BE16(0x2000)
                                      .Text("after").bytes());
    Hazard("note-a-ffff", Doc().Byte(0xE2).BE32(100).Zeros(19).BE16(0xFFFF).Text("after").bytes());
    // The largest 2A in range at the end of the data: the skip runs 32766
    // bytes past the end and B is read past it too; the further reads of
    // the host take the count of bytes read past the end beyond 32768.
    Hazard("reads-past-end-note-tables",
           Doc().Text("a").Byte(0xE2).BE32(0x10000).Zeros(19).BE16(0x3FFF).bytes(),
           Steer{0, 0, 0, 3, 0});
    Hazard("reads-past-end-after-end", Doc().Text("end").bytes(), Steer{0, 0, 0, 3, 0});
    Hazard("reads-past-end-column-definition", Doc().Text("c").Byte(0xF3).bytes());
    // The data ending inside a tab list, in each list and in an entry.
    Hazard("tab-list-ends-in-first-list", Doc().Byte(0xC9).BE32(20).Raw({0, 0, 1, 0}).bytes());
    Hazard("tab-list-ends-in-second-list", Doc().Byte(0xC9).BE32(20).Byte(0xFF).Raw({1, 0, 72, 4}).bytes());
    Hazard("tab-list-ends-in-entry", Doc().Byte(0xC9).BE32(20).Byte(0xFF).Raw({1, 0}).bytes());
    Hazard("tab-list-ends-after-lists", Doc().Byte(0xC9).BE32(5).Byte(0xFF).Raw({1, 0, 72}).Byte(0xFF)
                                            .Raw({0, 0}).bytes());
    // Scanned groups and fixed groups cut off by the end of the data.
    Hazard("scanned-ends-in-data", Doc().Text("a").Raw({0xEA, 1, 2}).bytes());
    Hazard("fixed-groups-cut-off", Doc().Raw({0xE1}).bytes());
    Hazard("failed-file-read", Sample().bytes(), Steer{0x55555555u, 0x0F, 5, 0x10, 3});
    Hazard("failing-tell", Sample().bytes(), Steer{0x55555555u, 0xFF, 0, 0x04, 0});
}

void RecordSeeds() {
    const StateRecord defaults = DefaultRecord();
    const Bytes text = Sample().bytes();
    Record("defaults", defaults, 0, text);
    Record("defaults-stops", defaults, 0x02, text);

    StateRecord tabs = defaults;
    PutRecordU16(tabs, KF_RECORD_TAB_COUNT, 41);
    for (int i = 0; i < 40; ++i) tabs[KF_RECORD_TAB_KIND + i] = static_cast<uint8_t>(i * 7);
    Record("hazard-tab-count-41", tabs, 0, text);
    PutRecordU16(tabs, KF_RECORD_TAB_COUNT, 0xFFFF);
    Record("hazard-tab-count-ffff", tabs, 0x02, text);

    StateRecord underline = defaults;
    underline[KF_RECORD_UNDERLINE_MODE] = 7;
    underline[KF_RECORD_ATTR_FLAGS] = 0xFF;
    Record("hazard-underline-mode-7", underline, 0,
           Doc().Underline().UnderlineOff().Underline().UnderlineMode(2).Text("u").bytes());

    // A region open in the record, with no copy of the main text behind it.
    StateRecord region = defaults;
    region[KF_RECORD_REGION_CODE] = 0xD1;
    PutRecordU32(region, KF_RECORD_REGION_LENGTH, 25);
    PutRecordU32(region, KF_RECORD_REGION_USED, 19);
    Record("hazard-region-open", region, 0x02,
           Doc().Text("inregion").Zeros(5).Text("main").Para().Text("more").Para().bytes());
    region[KF_RECORD_REGION_CODE] = 0xE2;
    PutRecordU32(region, KF_RECORD_REGION_LENGTH, 3);
    PutRecordU32(region, KF_RECORD_REGION_USED, 10);
    Record("hazard-region-used-past-length", region, 0x02, text);
    PutRecordU32(region, KF_RECORD_REGION_LENGTH, 0xFFFFFFFFu);
    PutRecordU32(region, KF_RECORD_REGION_USED, 0xFFFFFFF0u);
    Record("hazard-region-length-ffffffff", region, 0x06, text);
    region[KF_RECORD_REGION_CODE] = 0xD1;
    PutRecordU32(region, KF_RECORD_REGION_LENGTH, 40);
    PutRecordU32(region, KF_RECORD_REGION_USED, 0);
    Record("hazard-region-open-nested-group", region, 0x02,
           Doc().Text("r").HeaderFooter(Doc().Text("inner")).Text("main").bytes());

    StateRecord odd = defaults;
    odd[KF_RECORD_ALIGNMENT] = 0;
    odd[KF_RECORD_SPACING_KIND] = 9;
    PutRecordU32(odd, KF_RECORD_LINE_HEIGHT, 0xFFFFFFFFu);
    odd[KF_RECORD_SPACING_HALVES] = 0xFF;
    PutRecordU16(odd, KF_RECORD_FONT_SIZE, 0xFFFF);
    PutRecordU16(odd, KF_RECORD_FONT_ID, 0xFFFF);
    odd[KF_RECORD_COLUMN_INDEX] = 200;
    PutRecordU32(odd, KF_RECORD_LEFT_INDENT, 0x80000000u);
    odd[KF_RECORD_ALIGNMENT_PENDING] = 9;
    Record("hazard-values-no-document-makes", odd, 0,
           Doc().Text("x").Byte(0x0B).Para().Byte(0x8C).Indent(1).Para().bytes());

    StateRecord seek = defaults;
    PutRecordU32(seek, KF_RECORD_RESUME_POS, 0xFFFFFFFFu);
    Record("hazard-resume-at-ffffffff", seek, 0x01, text);
    PutRecordU32(seek, KF_RECORD_RESUME_POS, 7);
    Record("resume-inside-text", seek, 0x03, text);

    StateRecord zeros{};
    Record("all-zero-record", zeros, 0x01, text);
    StateRecord ones;
    ones.fill(0xFF);
    Record("hazard-all-ones-record", ones, 0x03, text);
}

// The writers target: four option bytes, the title, then events.
const uint32_t kRoutineOrder[] = {KF_RTN_CHAR,         KF_RTN_SPECIAL,      KF_RTN_FONT_SIZE,
                                  KF_RTN_TAB_STOP,     KF_RTN_BREAK,        KF_RTN_SECTION_KIND,
                                  KF_RTN_FORMAT_ERROR, KF_RTN_FONT_ID,      KF_RTN_LINE_SPACING,
                                  KF_RTN_REGION_START, KF_RTN_REGION_END,   KF_RTN_PROPERTY};

struct Events {
    Bytes out;
    Events(uint8_t options, uint8_t last, uint8_t before, const std::string &title) {
        out = {options, last, before, static_cast<uint8_t>(title.size())};
        for (char c : title) out.push_back(static_cast<uint8_t>(c - 0x20));
    }
    void Word(uint32_t v) {
        if (v < 0xF0) {
            out.push_back(static_cast<uint8_t>(v));
            return;
        }
        out.push_back(0xF8);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // flags: bits 0-2 the argument count, bit 3 paragraph end, bits 4-5
    // region kind.
    Events &Add(uint32_t routine, std::vector<uint32_t> args, uint8_t extra = 0, uint32_t position = 0) {
        uint8_t index = 0;
        while (index < 12 && kRoutineOrder[index] != routine) ++index;
        out.push_back(index < 12 ? index : static_cast<uint8_t>(routine == 0 ? 12 : 13));
        out.push_back(static_cast<uint8_t>(args.size() | extra));
        for (uint32_t a : args) Word(a);
        if (routine == KF_RTN_FORMAT_ERROR) Word(position);
        return *this;
    }
};

// The calls a decode of `doc` makes, stopping at every break, as events:
// a break at which the decode stopped ends a main-text paragraph.
Events FromDecode(const Bytes &doc, uint8_t options = 0) {
    macwp::test::Session session(doc);
    session.StopAtBreaks();
    session.Open();
    std::vector<size_t> stops;
    for (int i = 0; i < 1000; ++i) {
        uint32_t r = session.Read() & 0xFFFF;
        if (r == KF_READ_END) break;
        if (session.calls.back().routine == KF_RTN_BREAK) stops.push_back(session.calls.size() - 1);
    }
    Events events(options, 255, 0, "Decoded <document> & \"title\"");
    size_t next = 0;
    for (size_t i = 0; i < session.calls.size(); ++i) {
        const macwp::test::FilterCall &c = session.calls[i];
        uint8_t extra = 0;
        if (next < stops.size() && stops[next] == i) {
            extra = 0x08;
            ++next;
        }
        if (c.routine == KF_RTN_REGION_START) extra |= 0x10;  // a header
        events.Add(c.routine, {c.args.begin(), c.args.begin() + c.argCount}, extra);
    }
    return events;
}

void RendererSeeds() {
    Write("writers", "sample", FromDecode(Sample().bytes()).out);
    Write("writers", "sample-body-only", FromDecode(Sample().bytes(), 1).out);
    Write("writers", "regions", FromDecode(Doc().Text("a").HeaderFooter(Doc().Text("Head").Para())
                                                 .Note(Doc().Text("Note & <more>"), 1, 1).Text("b").Para()
                                                 .Text("c").bytes()).out);
    Write("writers", "tabs-and-formats", FromDecode(Doc().Tabs({{1, 72}, {3, 144}, {4, 216}, {7, 300}})
                                                          .Tab().Text("a").Tab().Text("1.5").Bold()
                                                          .Underline().Font(7).Size(40).Para()
                                                          .Center().Indent(36).Text("x").bytes()).out);
    Doc high;
    for (int c = 0x20; c <= 0xFF; ++c) high.Character(c);
    Write("writers", "every-character", FromDecode(high.Para().bytes()).out);

    // Hazards: events no filter makes.
    Events nested(0, 255, 0, "<t>");
    nested.Add(KF_RTN_REGION_START, {KF_REGION_TAG, 10, 0}, 0x10)
        .Add(KF_RTN_REGION_START, {KF_REGION_TAG, 20, 0}, 0x30)
        .Add(KF_RTN_CHAR, {'<'}).Add(KF_RTN_CHAR, {'&'}).Add(KF_RTN_CHAR, {'"'})
        .Add(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu})
        .Add(KF_RTN_BREAK, {1, 0}, 0x08)
        .Add(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu})
        .Add(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFFu})
        .Add(KF_RTN_CHAR, {0x3E});
    Write("writers", "hazard-nested-and-unmatched-regions", nested.out);

    Events odd(0x06, 2, 3, "");
    odd.Add(KF_RTN_TAB_STOP, {9, 0x3C, 0x26, 0xFFFFFFFFu})
        .Add(KF_RTN_PROPERTY, {KF_PROP_TABS_BEGIN, 0, 0, 0})
        .Add(KF_RTN_TAB_STOP, {4, 0x3C, 0x22, 100}).Add(KF_RTN_TAB_STOP, {0, 0, 0, 0})
        .Add(KF_RTN_PROPERTY, {KF_PROP_INDENTS, 0x80000000u, 0x7FFFFFFF, 0xFFFFFFFFu})
        .Add(KF_RTN_PROPERTY, {KF_PROP_ALIGNMENT, 0xFFFFFFFFu, 0, 0})
        .Add(KF_RTN_PROPERTY, {KF_PROP_ATTRIBUTE, 99, 1, 0})
        .Add(KF_RTN_FONT_SIZE, {0xFFFFFFFFu}).Add(KF_RTN_FONT_ID, {0x10000})
        .Add(KF_RTN_LINE_SPACING, {7, 0xFFFFFFFFu, 0, 0})
        .Add(KF_RTN_CHAR, {0xFFFF}).Add(KF_RTN_CHAR, {0x1B}).Add(KF_RTN_CHAR, {0}).Add(KF_RTN_SPECIAL, {99})
        .Add(KF_RTN_FORMAT_ERROR, {1}, 0, 0xFFFFFFFFu).Add(0, {1, 2, 3, 4}).Add(77, {})
        .Add(KF_RTN_BREAK, {1, 0}, 0x08).Add(KF_RTN_BREAK, {1, 0}, 0x08).Add(KF_RTN_BREAK, {2, 0})
        .Add(KF_RTN_PROPERTY, {KF_PROP_TABS_END, 0, 0, 0})
        .Add(KF_RTN_CHAR, {0x41});
    Write("writers", "hazard-values-no-filter-makes", odd.out);

    Events unclosed(1, 0, 0, "&amp;");
    unclosed.Add(KF_RTN_PROPERTY, {KF_PROP_TABS_BEGIN, 0, 0, 0}).Add(KF_RTN_PROPERTY, {KF_PROP_TABS_BEGIN, 0, 0, 0})
        .Add(KF_RTN_REGION_START, {KF_REGION_TAG, 0, 0}, 0x30).Add(KF_RTN_SPECIAL, {1}).Add(KF_RTN_CHAR, {0xE9});
    Write("writers", "hazard-unclosed-tab-list-and-note", unclosed.out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER [SAMPLES-FOLDER]\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    if (argc == 3) {
        for (const fs::directory_entry &entry : fs::directory_iterator(argv[2])) {
            if (entry.path().extension() != ".wp") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Document("sample-file-" + entry.path().stem().string(), bytes);
        }
    }
    DocumentSeeds();
    HazardSeeds();
    RecordSeeds();
    RendererSeeds();
    std::printf("wrote %d inputs under %s\n", g_written, g_root.string().c_str());
    return 0;
}
