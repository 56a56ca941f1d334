// The identifier and the document metadata: MacBinary headers of each
// version (sound, bad CRC, lying fork lengths, dates at the epoch and far
// ahead), verdicts for documents, damaged documents and files that are not
// documents, the fields `info` finds, and both subcommands end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "features/info/document_info.h"
#include "hostcore/document_source.h"
#include "hostcore/filter_library.h"
#include "features/identify/identify.h"
#include "features/info/metadata_json.h"
#include "hostcore/macbinary.h"
#include "support/doc_builder.h"

namespace macwp::writers {
namespace {

using Bytes = std::vector<uint8_t>;
using hostcore::MacBinaryHeader;
using hostcore::MacBinaryVersion;
using hostcore::MacDateIso;
using hostcore::ReadMacBinary;
using test::Doc;

// Writes `v` big-endian, high byte first: 0x1234 at 83 leaves 00 00 12 34 in bytes 83 to 86. There
// is no bounds check, so the caller must have four bytes from `at` on.
void Put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A header of `version` (1, 2 or 3) for a data fork of `data` bytes, with
// the CRC right unless `badCrc`.
Bytes Header(int version, uint32_t data, bool badCrc = false) {
    // Whatever is not set below stays zero, and the tests lean on that: byte 82, the resource
    // fork's length and, for version I, bytes 122 to 125.
    Bytes h(128, 0);
    const char name[] = "Caf\x8E notes";  // 0x8E is e acute in Mac Roman
    // `sizeof` counts the closing NUL, so the stored length is 11 - 1 = 10. The name is a length
    // byte and then its letters, with no terminator of its own.
    h[1] = sizeof name - 1;
    std::memcpy(&h[2], name, sizeof name - 1);
    std::memcpy(&h[65], "TEXT", 4);
    // The creator starts with a zero byte, so it is copied by count; a string function would stop
    // before the first byte. It tests how unprintable codes are shown.
    std::memcpy(&h[69], "\x00\x01zz", 4);
    h[73] = 0x21;
    Put32(h, 83, data);
    Put32(h, 91, 0);
    Put32(h, 95, 0xFFFFFFFFu);
    if (version >= 2) {
        h[101] = 0x40;
        h[122] = version == 3 ? 130 : 129;
        h[123] = 129;
        if (version == 3) std::memcpy(&h[102], "mBIN", 4);
        // The CRC covers bytes 0 to 123, so it must come after every other field is set; a byte
        // changed there later makes it wrong. `badCrc` flips its lowest bit, which is sure to
        // differ from the right value.
        const uint16_t crc = static_cast<uint16_t>(hostcore::Crc16Xmodem(std::span<const uint8_t>(h.data(), 124)) ^ (badCrc ? 1 : 0));
        h[124] = static_cast<uint8_t>(crc >> 8);
        h[125] = static_cast<uint8_t>(crc);
    }
    return h;
}

// `a` is taken by value, so the caller's bytes stay as they were and the same document can go
// behind several headers.
Bytes Cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MacBinary, CrcAndDates) {
    const char check[] = "123456789";
    // The length 9 leaves out the literal's NUL. 0x31C3 is the usual check value of CRC-16/XMODEM
    // for these nine digits.
    EXPECT_EQ(hostcore::Crc16Xmodem(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(check), 9)), 0x31C3);
    EXPECT_EQ(MacDateIso(0), "1904-01-01T00:00:00");
    // Mac dates count seconds from the start of 1904. 1970 lies 66 years on, 17 of them leap
    // years: 24107 days of 86400 seconds, which is 2082844800.
    EXPECT_EQ(MacDateIso(2082844800u), "1970-01-01T00:00:00");
    EXPECT_EQ(MacDateIso(86400u * 59), "1904-02-29T00:00:00");  // 1904 is a leap year
    // The largest 32-bit date, so the conversion must not pass through a signed 32-bit value.
    EXPECT_EQ(MacDateIso(0xFFFFFFFFu), "2040-02-06T06:28:15");
}

TEST(MacBinary, HeadersOfEachVersion) {
    const Bytes doc = Doc().Font(21).Text("Hello").Para().bytes();
    const uint32_t n = static_cast<uint32_t>(doc.size());
    struct Case {
        const char *what;
        Bytes file;
        MacBinaryVersion version;
        bool sound;
        const char *problem;  // a piece of the one problem, or ""
    };
    // Byte 82 has to be zero in a header of any version, so this file counts as having no header
    // at all, not as having a bad one.
    Bytes noZero82 = Header(2, n);
    noZero82[82] = 1;
    Bytes oddVersion = Header(1, n);
    oddVersion[122] = 7;
    Bytes badName = Header(1, n);
    // The name field is bytes 2 to 64, just before the type at 65, so 63 is the longest length and
    // 64 the first bad one. Only zeros follow the ten letters, and the name expected below is
    // without them.
    badName[1] = 64;
    // `Cat` adds no padding, so the sound cases also show that a file may end with its data fork,
    // short of a 128-byte boundary. The 300 extra zeros are more than such padding could explain:
    // a 4-byte fork fills one block and ends at 256 at the latest.
    const Case cases[] = {
        {"version I", Cat(Header(1, n), doc), MacBinaryVersion::kI, true, ""},
        {"version II", Cat(Header(2, n), doc), MacBinaryVersion::kII, true, ""},
        {"version III", Cat(Header(3, n), doc), MacBinaryVersion::kIII, true, ""},
        {"II, bad CRC", Cat(Header(2, n, true), doc), MacBinaryVersion::kII, false, "CRC"},
        {"III, bad CRC", Cat(Header(3, n, true), doc), MacBinaryVersion::kIII, false, "CRC"},
        {"data fork longer than the file", Cat(Header(2, n + 1000), doc), MacBinaryVersion::kII, false,
         "the forks need"},
        {"bytes after the forks", Cat(Cat(Header(1, 4), doc), Bytes(300, 0)), MacBinaryVersion::kI, false,
         "follow the forks"},
        {"name length 64", Cat(badName, doc), MacBinaryVersion::kI, false, "name length"},
        {"byte 82 not 0", Cat(noZero82, doc), MacBinaryVersion::kNone, false, ""},
        {"bytes 122 and 123 fit no version", Cat(oddVersion, doc), MacBinaryVersion::kNone, false, ""},
        {"no header", doc, MacBinaryVersion::kNone, false, ""},
        {"shorter than a header", Bytes(100, 0), MacBinaryVersion::kNone, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MacBinaryHeader h = ReadMacBinary(c.file, c.file.size());
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.sound(), c.sound);
        // An empty `problem` means the list of problems is not looked at for that case. The ASSERT
        // guards the index below it, and its failure ends the whole test, not just this case.
        if (*c.problem) {
            ASSERT_EQ(h.problems.size(), 1u);
            EXPECT_NE(h.problems[0].find(c.problem), std::string::npos) << h.problems[0];
        }
        // Without a header there are no fields to compare.
        if (h.version == MacBinaryVersion::kNone) continue;
        EXPECT_EQ(h.name, "Caf\u00E9 notes");  // a name length past 63 reads 63 bytes
        EXPECT_EQ(h.type, "TEXT");
        EXPECT_EQ(h.creator, "\\x00\\x01zz");
        EXPECT_EQ(h.finderFlags, h.version == MacBinaryVersion::kI ? 0x2100 : 0x2140);
        EXPECT_EQ(MacDateIso(h.created), "1904-01-01T00:00:00");
        EXPECT_EQ(MacDateIso(h.modified), "2040-02-06T06:28:15");
        // `hasCrc` says that the version carries a CRC, not that it matches: it is expected to be
        // true for the bad CRC cases too.
        EXPECT_EQ(h.hasCrc, h.version != MacBinaryVersion::kI);
    }
}

// Googletest builds a new fixture for each test, so every test loads the filter anew and shares no
// state with the others.
class Identifier : public ::testing::Test {
protected:
    // `bound` caps how many bytes are examined. The default is the 64 KiB that the command is
    // expected to examine, so verdicts here and on the command line can be compared.
    Identification Run(const Bytes &bytes, uint32_t bound = 64 * 1024) {
        hostcore::MemorySource source(bytes, "t");
        IdentifyOptions o;
        o.bound = bound;
        return Identify(filter_.entries(), source, o);
    }
    hostcore::FilterLibrary filter_{MACWP_FILTER};
};

// Several tests count what is in here: three paragraphs, a note, a header and six groups. The
// margins come first, which puts their closing code at byte 9. Change the letter and those numbers
// must change with it.
Bytes Letter() {
    return Doc().Margins(72, 72).Font(21).Size(12).Text("Dear Sir,").Para().Bold().Text("Thank you").BoldOff()
        .Text(" for the letter.").Note(Doc().Text("A note.")).Para()
        .HeaderFooter(Doc().Text("Page")).Tabs({{1, 72}}).Text("a").Tab().Text("b").Para().bytes();
}

// A xorshift generator: the same seed gives the same bytes on every machine, so a verdict on noise
// cannot vary from run to run. The seed must not be 0, which the shifts and XORs would keep at 0
// for ever.
Bytes Pseudorandom(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t &x : b) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<uint8_t>(seed);
    }
    return b;
}

// Copies bytes as they are, also those above 0x7F, as the PNG and PDF signatures need. A literal
// passed here ends at its first NUL.
Bytes Ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST_F(Identifier, Verdicts) {
    Bytes letter = Letter();
    Bytes flipped = letter;
    // XOR with 0xFF changes every bit, so the code is wrong whatever its value was.
    flipped[9] ^= 0xFF;  // the margins group's closing code
    // Only the eight signature bytes are those of a PNG; the rest is noise.
    Bytes png = Cat(Ascii("\x89PNG\r\n\x1a\n"), Pseudorandom(3000, 7));
    Bytes pdf = Ascii("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    pdf = Cat(pdf, Pseudorandom(2000, 9));
    struct Case {
        const char *what;
        Bytes bytes;
        Verdict verdict;
    };
    // The cases behind a header give it the true length of what follows, such as 9 for "Dear
    // Sir.", so the header is sound and the verdict must come from the data fork alone. A sound
    // header does not make a PNG a document.
    const Case cases[] = {
        {"a letter", letter, Verdict::kDocument},
        {"the letter behind a MacBinary III header",
         Cat(Header(3, static_cast<uint32_t>(letter.size())), letter), Verdict::kDocument},
        {"a closing code changed", flipped, Verdict::kProbablyDocument},
        {"the letter cut short inside a group", Bytes(letter.begin(), letter.begin() + 60),
         Verdict::kProbablyDocument},
        {"text with bold and no group",
         Doc().Text("Dear ").Bold().Text("Sir").BoldOff().Text(", thank you for the letter.").Para().bytes(),
         Verdict::kProbablyDocument},
        {"plain ASCII text", Ascii("Dear Sir,\n\nThank you for the letter.\r\n\tYours\n"), Verdict::kPlainText},
        {"the same text behind a sound header", Cat(Header(2, 9), Ascii("Dear Sir.")), Verdict::kPlainText},
        {"UTF-8 text", Ascii("Café crème brûlée, naïve façade."),
         Verdict::kNotDocument},
        {"a PNG", png, Verdict::kNotDocument},
        {"a PNG behind a sound MacBinary II header", Cat(Header(2, static_cast<uint32_t>(png.size())), png),
         Verdict::kNotDocument},
        {"a PDF", pdf, Verdict::kNotDocument},
        {"random bytes", Pseudorandom(20000, 1), Verdict::kNotDocument},
        {"zeros", Bytes(4000, 0), Verdict::kNotDocument},
        {"a run of 0xCC, which closes every 0xCC group", Bytes(6000, 0xCC), Verdict::kNotDocument},
        {"empty", Bytes{}, Verdict::kNotDocument},
        {"a header and nothing behind it", Header(2, 0), Verdict::kNotDocument},
    };
    for (const Case &c : cases) {
        Identification id = Run(c.bytes);
        // EXPECT lets the remaining cases run after a failure, and the message carries the case's
        // name with the reason and evidence for the verdict.
        EXPECT_EQ(id.verdict, c.verdict) << c.what << ": " << id.reason << "\n" << IdentificationText(id);
    }
}

TEST_F(Identifier, EvidenceOfALetter) {
    Bytes letter = Letter();
    Identification id = Run(Cat(Header(2, static_cast<uint32_t>(letter.size())), letter));
    const DecodeEvidence &e = id.decode;
    EXPECT_EQ(id.macBinary.version, MacBinaryVersion::kII);
    EXPECT_TRUE(id.headerSkipped);
    // `start` and `end` are offsets in the whole file, so they include the 128 header bytes;
    // `examined` counts only the bytes decoded.
    EXPECT_EQ(e.start, 128u);
    EXPECT_EQ(e.end, 128u + letter.size());
    EXPECT_EQ(e.examined, letter.size());
    EXPECT_FALSE(e.cut);
    EXPECT_EQ(e.formatErrors, 0u);
    // Margins, font, size, tabs, and the two regions' trailers.
    EXPECT_EQ(e.groups, 6u);
    EXPECT_EQ(e.groupsClosed, 6u);
    // The regions are the note and the header. Each must end where its stated length says for
    // `regionsAtLength` to count it.
    EXPECT_EQ(e.regions, 2u);
    EXPECT_EQ(e.regionsAtLength, 2u);
    EXPECT_EQ(e.notes, 1u);
    EXPECT_EQ(e.headers, 1u);

    nlohmann::ordered_json j = IdentificationJson(id);
    EXPECT_EQ(j["verdict"], "document");
    EXPECT_EQ(j["macBinary"]["version"], "II");
    EXPECT_EQ(j["macBinary"]["crcMatches"], true);
    EXPECT_EQ(j["decode"]["groupsClosed"], 6);
}

// A region whose length lies, and a format error: probably, not document.
TEST_F(Identifier, ARegionThatDoesNotEndAtItsLength) {
    Bytes doc = Doc().Font(21).Text("One.").Para().Note(Doc().Text("note"), 0, 0, 200).Size(12).Text("Two.").Para()
                    .bytes();
    Identification id = Run(doc);
    EXPECT_EQ(id.decode.regions, 1u);
    // The region is still counted, but not as one that ends at its length. The test below asks
    // only that the verdict is weaker than `kDocument`, not which one it is.
    EXPECT_EQ(id.decode.regionsAtLength, 0u);
    EXPECT_NE(id.verdict, Verdict::kDocument) << id.reason;
}

// The bound cuts a long document inside a group: that is not held against it.
TEST_F(Identifier, TheBoundCutsWithoutPenalty) {
    Doc d;
    // 400 paragraphs of 31 bytes make 12400 bytes, far past the bound of 1150 used below but under
    // the default one, which would not cut them.
    for (int i = 0; i < 400; ++i) d.Margins(72, 72).Text("A paragraph of text.").Para();
    Bytes bytes = d.bytes();
    // 31 bytes a paragraph: the bound falls 3 bytes into the 38th margins
    // group, whose closing test then fails at the end of what was read.
    const uint32_t bound = 37 * 31 + 3;
    Identification id = Run(bytes, bound);
    EXPECT_TRUE(id.decode.cut);
    EXPECT_EQ(id.decode.formatErrors, 0u);
    // The group that the cut leaves unfinished must not appear as one that failed to close, or the
    // two counts would differ.
    EXPECT_EQ(id.decode.groups, id.decode.groupsClosed);
    EXPECT_EQ(id.verdict, Verdict::kDocument) << id.reason;
}

TEST_F(Identifier, FieldsTheDecodeFinds) {
    Doc d;
    d.Font(21).Size(14).Bold().Text("Title").BoldOff().Para();
    // The call with 0x02 is the one that should count as a footer; without that argument the
    // region is a header.
    d.HeaderFooter(Doc().Text("Head words")).HeaderFooter(Doc().Text("Foot"), 0x02);
    d.Font(22).Size(10).Italic().Text("Two words").ItalicOff().Note(Doc().Text("n")).Para();
    d.Tabs({{1, 72}, {4, 216}}).Text("a").Tab().Text("b").Para();
    d.Columns(2).Byte(0x87).Text("left column").Para().Text("more").Para().Byte(0x88).Text("after").Para();
    d.Margins(72, 72, 0x00);  // a closing code that fails
    d.Text("end");
    const Bytes bytes = d.bytes();
    hostcore::MemorySource source(bytes, "doc");
    DocumentInfo info = DescribeDocument(filter_.entries(), source);
    EXPECT_EQ(info.size, bytes.size());
    // Six paragraphs are ended by `Para`; "end" has no such mark and still counts as the seventh.
    EXPECT_EQ(info.paragraphs, 7u);
    EXPECT_EQ(info.body.words, 10u);  // Title, Two words, a b, left column, more, after, end
    EXPECT_EQ(info.headers, 1u);
    EXPECT_EQ(info.footers, 1u);
    EXPECT_EQ(info.notes, 1u);
    EXPECT_EQ(info.regions.words, 4u);  // Head words, Foot, n
    // Sizes are kept in half points by font number, so 14 points is 28 and 10 points is 20. The
    // JSON below gives points again.
    const std::map<uint32_t, std::set<uint32_t>> fonts{{21, {28}}, {22, {20}}};
    EXPECT_EQ(info.fonts, fonts);
    EXPECT_EQ(info.attributes, (1u << 2) | (1u << 3));
    EXPECT_EQ(info.columnSections, std::vector<uint32_t>{2});
    ASSERT_EQ(info.tabStops.size(), 2u);
    // Positions come out at 20 to the builder's unit: 72 becomes 1440 and 216 becomes 4320. The
    // stops are in order, so the first is the one at 72.
    EXPECT_EQ(info.tabStops.begin()->position, 1440u);
    EXPECT_EQ(info.formatErrors, 1u);
    ASSERT_EQ(info.errorBytes.size(), 1u);
    // `errorBytes` holds offsets into the source, so the byte can be looked up in the input
    // itself.
    EXPECT_EQ(bytes[info.errorBytes[0]], 0x00);  // the byte that failed its test

    nlohmann::ordered_json j = DocumentInfoJson(info);
    EXPECT_EQ(j["fonts"][0]["name"], "Helvetica");
    EXPECT_EQ(j["fonts"][0]["sizes"][0], 14.0);
    EXPECT_EQ(j["attributes"][0]["name"], "bold");
    EXPECT_EQ(j["tabStops"][1]["position"], 216 * 20);
    EXPECT_EQ(j["macBinary"], nullptr);
}

using Command = CommandTest;

TEST_F(Command, IdentifyVerdictsAndExitCodes) {
    const std::string doc = Put("a.wp", Letter());
    const std::string text = Put("b.txt", Ascii("just some text\n"));
    const std::string noise = Put("c.bin", Pseudorandom(5000, 3));

    Outcome one = Macwp({"identify", doc});
    EXPECT_EQ(one.rc, 0) << one.err;
    // `rfind` with position 0 can match only at the start, so this tests that the line begins with
    // the path and verdict.
    EXPECT_EQ(one.out.rfind(doc + ": document (", 0), 0u) << one.out;

    Outcome all = Macwp({"identify", "--json", doc, text, noise, (dir_ / "missing").string()});
    // The unreadable file decides the exit code: 2 wins over the 1 that files which are not
    // documents give. The other files still get their verdicts, and the missing one gets an object
    // with `error`.
    EXPECT_EQ(all.rc, 2);
    EXPECT_NE(all.err.find("missing"), std::string::npos) << all.err;
    std::istringstream lines(all.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0]["verdict"], "document");
    EXPECT_EQ(objects[1]["verdict"], "plain-text");
    EXPECT_EQ(objects[2]["verdict"], "not-document");
    EXPECT_TRUE(objects[3].contains("error"));

    EXPECT_EQ(Macwp({"identify", doc, text}).rc, 1);
    // Standard input, read once: the same verdict and the whole size.
    Outcome in = Macwp({"identify", "--json", "-"}, doc);
    EXPECT_EQ(in.rc, 0) << in.err;
    nlohmann::json j = nlohmann::json::parse(in.out);
    EXPECT_EQ(j["file"], "<stdin>");
    EXPECT_EQ(j["size"], fs::file_size(doc));
    std::vector<uint8_t> big;
    // The letter is longer than 60 bytes, so 10000 copies exceed 600000, well past the 64 KiB
    // examined.
    for (int i = 0; i < 10000; ++i) {
        const std::vector<uint8_t> &piece = Letter();
        big.insert(big.end(), piece.begin(), piece.end());
    }
    const std::string large = Put("big.wp", big);
    // Past what it examines, standard input is not read: its size is not
    // known, and an endless input gets its verdict at once.
    Outcome cut = Macwp({"identify", "--json", "-"}, large);
    EXPECT_EQ(cut.rc, 0) << cut.err;
    j = nlohmann::json::parse(cut.out);
    EXPECT_TRUE(j["size"].is_null()) << j;
    EXPECT_TRUE(j["decode"]["end"].is_null()) << j;
    EXPECT_EQ(j["decode"]["cut"], true);
    EXPECT_EQ(j["decode"]["examined"], 64 * 1024);
    const auto started = std::chrono::steady_clock::now();
    // /dev/zero never ends, so a command that read its input to the end would not return. The time
    // limit is generous to allow for slow machines.
    Outcome zeros = Macwp({"identify", "-"}, "/dev/zero");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(zeros.rc, 1) << zeros.err;
    EXPECT_NE(zeros.out.find("the rest was not read"), std::string::npos) << zeros.out;
    // Behind a MacBinary header the data fork ends the decode, and what
    // follows it need not be read.
    Bytes fork = Cat(Header(2, static_cast<uint32_t>(Letter().size())), Letter());
    // The tail is longer than the 64 KiB examined, so the command can stop before the end of the
    // input. It then cannot tell the total size, and `forksFit` is null, not false.
    fork.resize(fork.size() + 200000, 0x41);
    Outcome m = Macwp({"identify", "--json", "-"}, Put("fork.bin", fork));
    j = nlohmann::json::parse(m.out);
    EXPECT_EQ(j["decode"]["end"], 128 + Letter().size()) << j;
    EXPECT_EQ(j["decode"]["cut"], false);
    EXPECT_TRUE(j["macBinary"]["forksFit"].is_null()) << j;
    EXPECT_EQ(Macwp({"identify"}).rc, 2);
}

TEST_F(Command, InfoOfADocument) {
    Bytes letter = Letter();
    const std::string doc = Put("m.wp", Cat(Header(3, static_cast<uint32_t>(letter.size())), letter));
    Outcome r = Macwp({"info", doc, "--json"});
    ASSERT_EQ(r.rc, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    // `size` is that of the file with its 128-byte header, while `dataLength` below is the letter
    // alone.
    EXPECT_EQ(j["size"], 128 + letter.size());
    EXPECT_EQ(j["macBinary"]["version"], "III");
    EXPECT_EQ(j["macBinary"]["name"], "Caf\u00E9 notes");
    EXPECT_EQ(j["macBinary"]["created"], "1904-01-01T00:00:00");
    EXPECT_EQ(j["macBinary"]["modified"], "2040-02-06T06:28:15");
    EXPECT_EQ(j["macBinary"]["dataLength"], letter.size());
    EXPECT_EQ(j["paragraphs"], 3);
    EXPECT_EQ(j["notes"], 1);
    EXPECT_EQ(j["headers"], 1);

    Outcome text = Macwp({"info", doc});
    EXPECT_EQ(text.rc, 0);
    EXPECT_NE(text.out.find("MacBinary: version III, CRC matches"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("21 Helvetica: 12 pt"), std::string::npos) << text.out;

    // A format error: exit 1, the error and its byte in the object.
    const std::string bad = Put("bad.wp", Doc().Text("x").Margins(1, 1, 0).bytes());
    Outcome b = Macwp({"info", "--json", bad});
    EXPECT_EQ(b.rc, 1);
    // "x" is byte 0 and the margins group takes the ten bytes from 1 to 10, so its failing closing
    // code is at 10.
    EXPECT_EQ(nlohmann::json::parse(b.out)["formatErrors"]["bytes"], nlohmann::json::array({10}));

    EXPECT_EQ(Macwp({"info", (dir_ / "missing").string()}).rc, 2);
    // An option without a file is a usage error and gives the same exit code as a file that cannot
    // be read.
    EXPECT_EQ(Macwp({"info", "--json"}).rc, 2);
}

}  // namespace
}  // namespace macwp::writers
