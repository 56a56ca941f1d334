// The built macwp command, run end to end: the samples, builder documents,
// errors and exit codes, the --paragraphs slice with and without an index,
// and a batch with a damaged file among good ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "features/hashing/xxh128.h"
#include "support/doc_builder.h"

namespace macwp::writers {
namespace {

namespace fs = std::filesystem;
using test::Doc;

class Cli : public CommandTest {};

const fs::path kSamples = MACWP_SAMPLES;

TEST_F(Cli, SamplesGiveTheirExpectedTextAndHtml) {
    for (const char *name : {"letter", "table", "memo"}) {
        fs::path doc = kSamples / (std::string(name) + ".wp");
        Outcome text = Macwp({"text", doc.string()});
        EXPECT_EQ(text.rc, 0) << name << text.err;
        EXPECT_EQ(text.out, Slurp(kSamples / (std::string(name) + ".txt"))) << name;
        Outcome html = Macwp({"html", doc.string()});
        EXPECT_EQ(html.rc, 0) << name << html.err;
        EXPECT_EQ(html.out, Slurp(kSamples / (std::string(name) + ".html"))) << name;
    }
}

TEST_F(Cli, SamplesAreWhatTheirSourcesMake) {
    fs::create_directories(dir_ / "made");
    ASSERT_EQ(std::system((Quote(MACWP_MAKE_SAMPLES) + " " + Quote((dir_ / "made").string())).c_str()), 0);
    for (const char *name : {"letter.wp", "table.wp", "memo.wp"})
        EXPECT_EQ(Slurp(dir_ / "made" / name), Slurp(kSamples / name)) << name << ": run macwp_make_samples samples";
}

TEST_F(Cli, TextOfABuilderDocument) {
    std::string doc = Put("d.wp", Doc().Text("Dear ").Bold().Text("Sir").BoldOff().Para().Text("x").Tab()
                                      .Text("y").Byte(0x2D).Text("z").Character(0xA5).bytes());
    Outcome r = Macwp({"text", doc});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "Dear Sir\nx\ty-z\u2022\n");
    EXPECT_EQ(r.err, "");
    // The same through standard input and into a file.
    Outcome in = Macwp({"text", "-"}, doc);
    EXPECT_EQ(in.out, r.out);
    Outcome to = Macwp({"text", doc, "-o", (dir_ / "out.txt").string()});
    EXPECT_EQ(to.rc, 0);
    EXPECT_EQ(to.out, "");
    EXPECT_EQ(Slurp(dir_ / "out.txt"), r.out);
}

// The host stops at every break, which skips the filter's paragraph-end
// reset; the host makes it itself, so indents and a one-line alignment end
// with their paragraph as in an uninterrupted decode.  A region starts with
// the left and right indents cleared, as the filter clears them unreported,
// and its text at its own margin, not at the paragraph's first-line indent.
TEST_F(Cli, IndentsEndWithTheirParagraphAndRegionsStartWithoutThem) {
    std::string doc = Put("i.wp", Doc().Indent(36).Text("one").Center().Para().Text("two").Para()
                                      .IndentBoth(10).Text("three").Note(Doc().Text("n")).Para().bytes());
    Outcome r = Macwp({"html", doc});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("<p style=\"text-align:center;margin-left:36pt;\">one"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<p style=\"text-align:left;\">two"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<p style=\"text-align:left;margin-left:10pt;margin-right:10pt;\">three"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<li id=\"note-1\">\n<p style=\"text-align:left;\">n <a href=\"#note-ref-1\""),
              std::string::npos)
        << r.out;
}

// -o writes a regular file under a temporary name and renames it into
// place; what is not a regular file (here a link) is written through, never
// replaced.
TEST_F(Cli, OutputFilesAppearWholeAndLinksAreWrittenThrough) {
    std::string doc = Put("o.wp", Doc().Text("out").Para().bytes());
    std::filesystem::path target = dir_ / "target.txt", link = dir_ / "link.txt", plain = dir_ / "plain.txt";
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(Macwp({"text", doc, "-o", link.string()}).rc, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Slurp(target), "out\n");
    EXPECT_EQ(Macwp({"text", doc, "-o", plain.string()}).rc, 0);
    EXPECT_EQ(Slurp(plain), "out\n");
    EXPECT_FALSE(std::filesystem::exists(plain.string() + ".macwp-partial"));
}

TEST_F(Cli, MacBinaryDocumentIsReadBehindItsHeader) {
    std::string doc = Put("m.wp", Doc().Text("behind").Note(Doc().Text("n")).Para().MacBinary());
    Outcome r = Macwp({"text", doc});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "behind[1]\n[note 1]\nn\n[/note 1]\n");
}

TEST_F(Cli, EmptyFileIsAnEmptyDocument) {
    std::string doc = Put("empty.wp", {});
    Outcome t = Macwp({"text", doc});
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.out, "");
    Outcome h = Macwp({"html", doc});
    EXPECT_EQ(h.rc, 0);
    EXPECT_NE(h.out.find("<article class=\"document\">\n</article>"), std::string::npos);
}

TEST_F(Cli, FormatErrorsAreReportedWithTheirPositionAndDecodingGoesOn) {
    // A 0xFB group whose closing byte is wrong, at bytes 3 to 6; another at 9.
    std::string doc = Put("bad.wp", Doc().Text("one").Align(1, 0x00).Text("tw").Align(2, 0x41).Text("o").Para()
                                        .Text("three").bytes());
    Outcome r = Macwp({"text", doc});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "onetwo\nthree\n");
    EXPECT_EQ(r.err, "macwp: " + doc + ": format error at byte 6\nmacwp: " + doc + ": format error at byte 12\n");
    Outcome strict = Macwp({"text", "--strict", doc});
    EXPECT_EQ(strict.rc, 1);
    EXPECT_EQ(strict.out, "one\n");
    EXPECT_EQ(strict.err, "macwp: " + doc + ": format error at byte 6\n");
    // A scanned group that the data ends in.
    std::string cut = Put("cut.wp", Doc().Text("ab").Byte(0xEA).Text("cd").bytes());
    Outcome c = Macwp({"text", cut});
    EXPECT_EQ(c.rc, 1);
    EXPECT_EQ(c.out, "ab\n");
    EXPECT_EQ(c.err, "macwp: " + cut + ": format error: a group runs past the end of the data (the file has 5 bytes)\n");
}

TEST_F(Cli, UsageAndEnvironmentErrors) {
    const std::string memo = (kSamples / "memo.wp").string();
    const std::string loop1 = (dir_ / "loop1.txt").string(), loop2 = (dir_ / "loop2.txt").string();
    fs::create_symlink(loop2, loop1);
    fs::create_symlink(loop1, loop2);
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string err;  // a part of standard error
    } cases[] = {
        {{"text", (dir_ / "missing.wp").string()}, 2, "missing.wp: no such file"},
        {{"text", dir_.string()}, 2, "is a directory"},
        {{"html", dir_.string()}, 2, "is a directory"},
        {{}, 2, "subcommand"},
        {{"frobnicate"}, 2, ""},
        {{"text"}, 2, "DOC is required"},
        {{"text", "x", "--paragraphs", "0-3"}, 2, "paragraph range"},
        {{"text", "x", "--paragraphs", "5-3"}, 2, "paragraph range"},
        {{"text", "x", "--index", "i"}, 2, "--paragraphs"},
        {{"index", "x"}, 2, "--output is required"},
        {{"convert", "--to", "rtf", "-o", "d", "x"}, 2, "rtf"},
        {{"--filter", (dir_ / "nothing.so").string(), "info"}, 2, "nothing.so: no such file"},
        // --filter after the subcommand and its words is the same option.
        {{"info", "--filter", (dir_ / "nothing.so").string()}, 2, "nothing.so: no such file"},
        {{"text", (kSamples / "memo.wp").string(), "--filter", (dir_ / "nothing.so").string()},
         2,
         "nothing.so: no such file"},
        // An empty name is neither a file nor the current folder.
        {{"text", memo, "-o", ""}, 2, "-o needs a name: give a file (- for standard output)"},
        {{"index", memo, "-o", ""}, 2, "-o needs a name"},
        {{"convert", "--to", "text", "-o", "", memo}, 2, "-o needs a name: give a folder (. for the current one)"},
        {{"text", memo, "--paragraphs", "1", "--index", (dir_ / "missing.idx").string()}, 2, "missing.idx: no such file"},
        // A loop of links at -o names no file to write.
        {{"text", memo, "-o", loop1}, 2, "cannot write " + loop1 + ": a loop of symbolic links (" + loop1 + " -> " + loop2 + " -> " + loop1 + ")"},
        {{"docx", memo, "-o", loop2}, 2, "a loop of symbolic links"},
    };
    for (const Case &c : cases) {
        Outcome r = Macwp(c.args);
        std::string joined;
        for (const auto &a : c.args) joined += a + " ";
        EXPECT_EQ(r.rc, c.rc) << joined << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << ": " << r.err;
        EXPECT_EQ(r.out, "") << joined;
    }
    EXPECT_TRUE(fs::is_symlink(loop1) && fs::is_symlink(loop2));
    EXPECT_FALSE(fs::exists(dir_ / "memo.txt"));
}

TEST_F(Cli, HelpAndVersion) {
    Outcome h = Macwp({"--help"});
    EXPECT_EQ(h.rc, 0);
    EXPECT_NE(h.out.find("convert"), std::string::npos);
    // Defaults are shown, and -o names what it writes.
    Outcome index = Macwp({"index", "--help"});
    EXPECT_NE(index.out.find("--every K=16"), std::string::npos) << index.out;
    EXPECT_NE(index.out.find("-o,--output FILE"), std::string::npos) << index.out;
    Outcome convert = Macwp({"convert", "--help"});
    EXPECT_NE(convert.out.find("-j,--jobs N=" + std::to_string(std::max(1u, std::thread::hardware_concurrency()))),
              std::string::npos)
        << convert.out;
    // A binary format to a terminal is refused in words that read right
    // (standard output a terminal through script(1), where it is there).
    if (fs::exists("/usr/bin/script")) {
        for (auto [format, phrase] : {std::pair{"odt", "an odt file"}, {"docx", "a docx file"}}) {
            Outcome t = Macwp({"-qec", Quote(MACWP_CLI) + " " + format + " " + Quote((kSamples / "memo.wp").string()), "/dev/null"},
                              "", "/usr/bin/script");
            EXPECT_EQ(t.rc, 2) << format;
            EXPECT_NE(t.out.find(std::string(phrase) + " is not written to a terminal"), std::string::npos) << t.out;
        }
    }
    // The batch's formats by name, as one writes them.
    EXPECT_NE(convert.out.find("--to FORMAT "), std::string::npos) << convert.out;
    EXPECT_EQ(convert.out.find("TEXT:{"), std::string::npos) << convert.out;
    Outcome v = Macwp({"--version"});
    EXPECT_EQ(v.rc, 0);
    EXPECT_EQ(v.out.rfind("macwp ", 0), 0u);
}

TEST_F(Cli, RefusesALibraryThatIsNotTheFilter) {
    // A real shared library without the filter's entry points.
    std::string other;
    for (const char *p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                          "/lib/x86_64-linux-gnu/libm.so.6"})
        if (fs::exists(p)) other = p;
    ASSERT_FALSE(other.empty());
    Outcome r = Macwp({"--filter", other, "text", (kSamples / "memo.wp").string()});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("refused: it exports no KfGetRtns"), std::string::npos) << r.err;
    // A file that is no library at all.
    std::string junk = Put("junk.so", {1, 2, 3});
    Outcome j = Macwp({"--filter", junk, "info"});
    EXPECT_EQ(j.rc, 2);
    EXPECT_NE(j.err.find("cannot be loaded"), std::string::npos) << j.err;
}

TEST_F(Cli, FindsTheFilterNextToTheExecutable) {
    fs::path alone = dir_ / "alone";
    fs::create_directories(alone);
    fs::copy_file(MACWP_CLI, alone / "macwp");
    Outcome missing = Macwp({"info"}, "", (alone / "macwp").string());
    EXPECT_EQ(missing.rc, 2);
    EXPECT_NE(missing.err.find("cannot find the filter library"), std::string::npos) << missing.err;
    fs::copy_file(MACWP_FILTER, alone / "libmacwp.so");
    Outcome found = Macwp({"info"}, "", (alone / "macwp").string());
    EXPECT_EQ(found.rc, 0) << found.err;
    EXPECT_NE(found.out.find("filter: " + (alone / "libmacwp.so").string()), std::string::npos);

    // An installed copy: the filter in the package's library folder.
    fs::path prefix = dir_ / "prefix";
    fs::path filterDir = (prefix / "bin" / MACWP_FILTERDIR_FROM_BINDIR).lexically_normal();
    fs::create_directories(prefix / "bin");
    fs::create_directories(filterDir);
    fs::copy_file(MACWP_CLI, prefix / "bin" / "macwp");
    fs::copy_file(MACWP_FILTER, filterDir / "libmacwp.so");
    Outcome installed = Macwp({"info"}, "", (prefix / "bin" / "macwp").string());
    EXPECT_EQ(installed.rc, 0) << installed.err;
    EXPECT_NE(installed.out.find("filter: " + (filterDir / "libmacwp.so").string()), std::string::npos)
        << installed.out;
}

TEST_F(Cli, InfoShowsItemsAndTheTable) {
    Outcome r = Macwp({"info"});
    ASSERT_EQ(r.rc, 0) << r.err;
    for (const char *part : {"  1: 200 ", "  7: 1035 ", "  12: 0x4D575031 ", "  0: KfStreamOpen\n",
                             "  15: null\n", "  17: KfStreamReadRecord\n", "  18: KfDoSpecial\n", "  21: null\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // The items without a name of their own say what they are.
    for (const char *part : {"  2: 400 ", "  3: 0 ", "  4: 400 ", "  5: 440 ", "  10: 0 ", "  11: 0 ", "  13: 0x00000000 "})
        EXPECT_NE(r.out.find(std::string(part) + "(a fixed information value of the filter)\n"), std::string::npos)
            << part << "\n" << r.out;
}

TEST_F(Cli, EventsAreTheFilterCallsAsJsonLines) {
    std::string doc = Put("e.wp", Doc().Tabs({{3, 12}}).Text("A").bytes());
    Outcome r = Macwp({"events", doc});
    ASSERT_EQ(r.rc, 0) << r.err;
    std::vector<nlohmann::json> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), nlohmann::json::parse(R"({"routine":"EmitSectionKind","number":18,"args":[0,0,0]})"));
    EXPECT_EQ(lines[lines.size() - 2],
              nlohmann::json::parse(R"({"routine":"EmitRegionEnd","number":50,"args":[2685009920,4294967295]})"));
    EXPECT_EQ(lines.back(), nlohmann::json::parse(R"({"routine":"EmitBreak","number":5,"args":[2,0]})"));
    bool sawStop = false, sawChar = false;
    for (const auto &l : lines) {
        if (l["routine"] == "EmitTabStop" && l["args"][0]["position"] == 240) {
            EXPECT_EQ(l["args"][0], nlohmann::json::parse(
                                        R"({"stopKind":4,"alignChar":46,"leaderChar":32,"position":240})"));
            sawStop = true;
        }
        sawChar = sawChar || (l["routine"] == "EmitChar" && l["args"][0] == 65);
    }
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(sawChar);
}

// Builder documents of every kind of paragraph: text with attributes,
// specials and accented characters, headers, footers and notes with
// paragraphs of their own, layout groups, empty paragraphs, an occasional
// damaged group.
Doc RandomDoc(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Doc d;
    int paragraphs = 1 + pick(14);
    for (int p = 0; p < paragraphs; ++p) {
        int pieces = pick(5);
        for (int i = 0; i < pieces; ++i) {
            switch (pick(10)) {
                case 0: d.Bold().Text("bold").BoldOff(); break;
                case 1: d.Tab().Text("t"); break;
                case 2: d.Note(Doc().Text("note").Para().Text("second")); break;
                case 3: d.HeaderFooter(Doc().Text("head"), pick(2) ? 0x02 : 0); break;
                case 4: d.Indent(36).Text("in"); break;
                case 5: d.Character(0x80 + pick(128)); break;
                case 6: d.Tabs({{2, 100}, {1, 200}}).Center(); break;
                case 7: if (pick(4) == 0) d.Align(1, 0x00); break;  // damaged
                default: d.Text("word" + std::to_string(pick(100)) + " "); break;
            }
        }
        if (p + 1 < paragraphs || pick(2)) d.Byte(pick(3) == 0 ? 0x8C : 0x0A);
    }
    return d;
}

TEST_F(Cli, ParagraphsAreExactSlicesOfTheWholeText) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string doc = Put("r" + std::to_string(seed) + ".wp", RandomDoc(seed).bytes());
        std::string index = (dir_ / ("r" + std::to_string(seed) + ".idx")).string();
        Outcome whole = Macwp({"text", doc});
        ASSERT_NE(whole.rc, 2) << whole.err;
        Outcome built = Macwp({"index", doc, "-o", index, "--every", std::to_string(1 + seed % 3)});
        ASSERT_EQ(built.rc, whole.rc) << built.err;
        // Paragraph by paragraph, with and without the index, the pieces
        // join into the whole.
        std::string joined, joinedIndexed;
        for (int p = 1; p <= 16; ++p) {
            std::string range = std::to_string(p) + "-" + std::to_string(p);
            Outcome a = Macwp({"text", doc, "--paragraphs", range});
            Outcome b = Macwp({"text", doc, "--paragraphs", range, "--index", index});
            EXPECT_EQ(a.out, b.out) << range;
            EXPECT_NE(b.rc, 2) << b.err;
            joined += a.out;
            joinedIndexed += b.out;
        }
        EXPECT_EQ(joined, whole.out);
        EXPECT_EQ(joinedIndexed, whole.out);
        for (const char *range : {"2-4", "3-", "1-100"}) {
            Outcome plain = Macwp({"text", doc, "--paragraphs", range});
            Outcome indexed = Macwp({"text", doc, "--paragraphs", range, "--index", index});
            EXPECT_EQ(indexed.out, plain.out) << range;
        }
    }
}

// Occurrences of `what` in `text`.
size_t CountOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// One paragraph count for info, --paragraphs and every writer: a break
// ends a paragraph and opens none, and the document's last paragraph, the
// one after its last break, is one only when it has content (text, a
// special character, a note's reference), not formatting alone, control
// codes or the end of the data.
TEST_F(Cli, OneParagraphCountForInfoRangesAndWriters) {
    Doc fields;
    fields.Raw({0xEB, 0xE1, 0xE3, 0xE8, 0xE0, 0xEB});  // a date field alone
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        uint32_t paragraphs;
        // What a range past the end still prints: a region defined after
        // the last break comes after every paragraph.
        const char *pastEnd = "";
        int rc = 0;  // the exit status of a whole decode (a document cut short is reported)
    } cases[] = {
        {"ends with a break", Doc().Text("one\ntwo\nthree\n").bytes(), 3},
        {"ends without one", Doc().Text("one\ntwo\nthree").bytes(), 3},
        {"an empty paragraph before the end", Doc().Text("one\n\n").bytes(), 2},
        {"formatting after the last break", Doc().Text("one\n").Bold().Font(3).Size(14).Align(2).bytes(), 1},
        {"a control code after the last break", Doc().Text("one\n").Byte(0x01).bytes(), 1},
        {"a soft hyphen after the last break: a paragraph, which the text shows empty",
         Doc().Text("one\n").Byte(0xAC).bytes(), 2},
        {"the data ends inside a character group", Doc().Text("one\n").Bold().Byte(0xE1).bytes(), 1, "", 1},
        {"a header after the last break", Doc().Text("one\n").HeaderFooter(Doc().Text("h")).bytes(), 1,
         "[header]\nh\n[/header]\n"},
        {"a note's reference after the last break", Doc().Text("one\n").Note(Doc().Text("n")).bytes(), 2},
        {"a field alone", fields.bytes(), 1},
        {"nothing", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = Put("p.wp", c.bytes);
        const std::string n = std::to_string(c.paragraphs);
        Outcome info = Macwp({"info", doc});
        EXPECT_NE(info.out.find("\nparagraphs: " + n + "\n"), std::string::npos) << info.out;
        if (c.paragraphs > 0) {
            Outcome last = Macwp({"text", doc, "--paragraphs", n});
            EXPECT_EQ(last.rc, 0) << last.err;  // it stops before any cut
            EXPECT_NE(last.out, "");
        }
        Outcome past = Macwp({"text", doc, "--paragraphs", std::to_string(c.paragraphs + 1)});
        EXPECT_EQ(past.rc, 1);
        EXPECT_EQ(past.out, c.pastEnd);
        EXPECT_NE(past.err.find(" has " + n + (c.paragraphs == 1 ? " paragraph;" : " paragraphs;")), std::string::npos)
            << past.err;
        // From an index, every range gives what it gives without one.
        const std::string index = (dir_ / "p.idx").string();
        Outcome built = Macwp({"index", doc, "-o", index, "--every", "1"});
        ASSERT_NE(built.rc, 2) << built.err;
        for (uint32_t p = 1; p <= c.paragraphs + 1; ++p) {
            const std::string from = std::to_string(p) + "-";
            Outcome plain = Macwp({"text", doc, "--paragraphs", from});
            Outcome indexed = Macwp({"text", doc, "--paragraphs", from, "--index", index});
            EXPECT_EQ(indexed.rc, plain.rc) << from << ": " << indexed.err;
            EXPECT_EQ(indexed.out, plain.out) << from;
            EXPECT_EQ(indexed.err, plain.err) << from;
        }
        // The writers write as many main-text paragraphs.
        Outcome html = Macwp({"html", "--body-only", doc});
        const size_t body = html.out.find("<article");
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(CountOf(html.out.substr(body, html.out.find("</article>") - body), "<p "), c.paragraphs) << html.out;
        const std::string odt = (dir_ / "p.odt").string();
        ASSERT_EQ(Macwp({"odt", "--body-only", doc, "-o", odt}).rc, c.rc);
        const std::string content = (dir_ / "content.xml").string();
        ASSERT_EQ(std::system(("unzip -p " + Quote(odt) + " content.xml >" + Quote(content)).c_str()), 0);
        const std::string xml = Slurp(content);
        EXPECT_EQ(CountOf(xml, "<text:p ") + CountOf(xml, "<text:p>"), c.paragraphs) << xml;
    }
}

// The lines of an index: the header, then the checkpoint lines.
std::vector<std::string> IndexLines(const std::string &index) {
    std::vector<std::string> lines;
    std::istringstream in(index);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l;
    return out;
}

TEST_F(Cli, StaleOrDamagedIndexIsRefused) {
    Doc d;
    for (int i = 0; i < 10; ++i) d.Text("p" + std::to_string(i)).Para();
    std::string doc = Put("d.wp", d.bytes());
    std::string index = (dir_ / "d.idx").string();
    ASSERT_EQ(Macwp({"index", doc, "-o", index, "--every", "2"}).rc, 0);
    Outcome ok = Macwp({"text", doc, "--paragraphs", "5-6", "--index", index});
    EXPECT_EQ(ok.rc, 0) << ok.err;
    EXPECT_EQ(ok.out, "p4\np5\n");

    const std::string good = Slurp(index);
    const std::vector<std::string> lines = IndexLines(good);
    ASSERT_EQ(lines.size(), 6u);  // the header and the checkpoints after paragraphs 2, 4, 6, 8, 10
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), lines[1].size());
    auto refused = [&](const std::string &content, const std::string &why) {
        std::ofstream(index, std::ios::binary | std::ios::trunc) << content;
        Outcome r = Macwp({"text", doc, "--paragraphs", "5-6", "--index", index});
        EXPECT_EQ(r.rc, 2) << why;
        EXPECT_EQ(r.out, "") << why;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    };
    refused("not json", "damaged");
    refused(good.substr(0, good.size() / 2), "damaged");
    refused(good + " ", "damaged");
    // One digit of the state record in the line that paragraph 5 starts from.
    std::vector<std::string> edited = lines;
    size_t at = edited[2].find("\"state\":\"") + 12;
    edited[2][at] = edited[2][at] == '0' ? '1' : '0';
    refused(Joined(edited), "checkpoint line 2's checksum does not match");
    // A line in another's place keeps its own checksum, not its place.
    edited = lines;
    std::swap(edited[1], edited[2]);
    refused(Joined(edited), "checkpoint line 2 is out of order");
    edited = lines;
    edited[0].replace(edited[0].find("\"interval\":2"), 12, "\"interval\":1");
    refused(Joined(edited), "header's checksum does not match");
    // Another version, older (its hashes were SHA-256, or its checkpoints
    // were not checked against the decode, or its records held no margins)
    // or newer: made again.
    for (const char *version : {"2", "3", "4", "7"}) {
        edited = lines;
        edited[0].replace(edited[0].find("\"version\":5"), 11, std::string("\"version\":") + version);
        refused(Joined(edited), std::string("another version (") + version +
                                    "; this macwp reads version 5): make it again with macwp index");
    }
    refused("{\n \"format\": \"macwp-index\",\n \"version\": 1,\n \"document\": {}\n}\n", "another version (1;");
    // Well formed, checksum and all, by another filter.
    nlohmann::ordered_json header = nlohmann::ordered_json::parse(lines[0]);
    header.erase("checksum");
    header["filter"]["marker"] = 1;
    std::string checksum = writers::Xxh128Hex(header.dump());
    header["checksum"] = checksum;
    edited = lines;
    edited[0] = header.dump() + "\n";
    refused(Joined(edited), "another filter");

    // Edited with every checksum made again: an index is trusted as the
    // document is, but one that does not fit the decode is refused.
    auto reseal = [](std::vector<std::string> l) {
        nlohmann::ordered_json h = nlohmann::ordered_json::parse(l[0]);
        h.erase("checksum");
        const std::string sum = writers::Xxh128Hex(h.dump());
        h["checksum"] = sum;
        l[0] = h.dump() + "\n";
        for (size_t i = 1; i < l.size(); ++i) {
            const size_t width = l[i].size();
            std::string body = l[i].substr(0, l[i].find(",\"checksum\""));
            l[i] = body + ",\"checksum\":\"" + writers::Xxh128Hex(sum + body) + "\"}";
            l[i].resize(width - 1, ' ');
            l[i] += '\n';
        }
        return l;
    };
    auto field = [](const std::string &line, const std::string &from) {
        return line.substr(line.find(from), line.find(",\"checksum\"") - line.find(from));
    };
    // The checkpoint after paragraph 4 given the place after paragraph 6:
    // paragraph 5 would be "p6".
    edited = lines;
    edited[2].replace(edited[2].find("\"notes\""), field(edited[2], "\"notes\"").size(), field(lines[3], "\"notes\""));
    edited = reseal(edited);
    refused(Joined(edited), "the index does not fit the document: paragraph 6 ends at byte ");
    // A range that ends before the next checkpoint is checked there all the same.
    std::ofstream(index, std::ios::binary | std::ios::trunc) << Joined(edited);
    Outcome one = Macwp({"text", doc, "--paragraphs", "5", "--index", index});
    EXPECT_EQ(one.rc, 2);
    EXPECT_EQ(one.out, "");
    EXPECT_NE(one.err.find("does not fit"), std::string::npos) << one.err;
    // One paragraph more in the header (as many checkpoints): a range from
    // the last checkpoint runs to the end, where the counts do not match.
    edited = lines;
    edited[0].replace(edited[0].find("\"paragraphs\":11"), 15, "\"paragraphs\":12");
    edited = reseal(edited);
    std::ofstream(index, std::ios::binary | std::ios::trunc) << Joined(edited);
    Outcome last = Macwp({"text", doc, "--paragraphs", "11", "--index", index});
    EXPECT_EQ(last.rc, 2);
    EXPECT_NE(last.err.find("the document has 11 paragraphs and 0 notes, the index says 12 paragraphs"),
              std::string::npos)
        << last.err;
    // The last checkpoint given the place after paragraph 8: a range from
    // it is checked at the end of the data, and nothing of it ("p8") is
    // written before.
    edited = lines;
    edited[5].replace(edited[5].find("\"notes\""), field(edited[5], "\"notes\"").size(), field(lines[4], "\"notes\""));
    std::ofstream(index, std::ios::binary | std::ios::trunc) << Joined(reseal(edited));
    Outcome moved = Macwp({"text", doc, "--paragraphs", "11", "--index", index});
    EXPECT_EQ(moved.rc, 2);
    EXPECT_EQ(moved.out, "");
    EXPECT_NE(moved.err.find("the document has 13 paragraphs and 0 notes, the index says 11"), std::string::npos)
        << moved.err;
    // Resealed unchanged, it is the good index.
    std::ofstream(index, std::ios::binary | std::ios::trunc) << Joined(reseal(lines));
    EXPECT_EQ(Macwp({"text", doc, "--paragraphs", "5-6", "--index", index}).out, "p4\np5\n");

    // Paragraphs of 200 KB, which the writer passes on before the range's
    // next checkpoint is met: nothing of them is written either.
    Doc big;
    for (int i = 0; i < 6; ++i) big.Text("b" + std::to_string(i) + std::string(200000, 'x')).Para();
    const std::string bigDoc = Put("big.wp", big.bytes());
    const std::string bigIndex = (dir_ / "big.idx").string();
    ASSERT_EQ(Macwp({"index", bigDoc, "-o", bigIndex, "--every", "2"}).rc, 0);
    Outcome whole = Macwp({"text", bigDoc, "--paragraphs", "5-6", "--index", bigIndex});
    EXPECT_EQ(whole.rc, 0) << whole.err;
    EXPECT_EQ(whole.out.rfind("b4x", 0), 0u);
    EXPECT_EQ(whole.out.size(), 2 * 200003u);
    // The checkpoint after paragraph 4 given the place after paragraph 2.
    std::vector<std::string> bigLines = IndexLines(Slurp(bigIndex));
    ASSERT_EQ(bigLines.size(), 4u);
    bigLines[2].replace(bigLines[2].find("\"notes\""), field(bigLines[2], "\"notes\"").size(),
                        field(bigLines[1], "\"notes\""));
    std::ofstream(bigIndex, std::ios::binary | std::ios::trunc) << Joined(reseal(bigLines));
    Outcome wrong = Macwp({"text", bigDoc, "--paragraphs", "5-6", "--index", bigIndex});
    EXPECT_EQ(wrong.rc, 2);
    EXPECT_EQ(wrong.out.size(), 0u) << wrong.out.substr(0, 3);
    EXPECT_NE(wrong.err.find("does not fit"), std::string::npos) << wrong.err;

    // The document changed after indexing, to another size.
    std::ofstream(index, std::ios::binary | std::ios::trunc) << good;
    Put("d.wp", Doc().Raw(d).Text("more").bytes());
    refused(good, "of another document");
}

// An index checks the bytes a range decodes, a block at a time, and only
// those: a document of the indexed size changed where the range reads is
// refused, changed elsewhere it still gives the indexed text of the range.
TEST_F(Cli, IndexChecksTheBlocksTheRangeReads) {
    Doc d;
    const int paragraphs = 32000;  // 100 bytes each: about three 1 MiB blocks
    for (int i = 0; i < paragraphs; ++i) {
        std::string text = "paragraph " + std::to_string(i) + " ";
        d.Text(text + std::string(99 - text.size(), 'w')).Para();
    }
    const std::vector<uint8_t> bytes = d.bytes();
    std::string doc = Put("big.wp", bytes);
    std::string index = (dir_ / "big.idx").string();
    ASSERT_EQ(Macwp({"index", doc, "-o", index, "--every", "100"}).rc, 0);
    const char *range = "15001-15003";
    Outcome before = Macwp({"text", doc, "--paragraphs", range, "--index", index});
    ASSERT_EQ(before.rc, 0) << before.err;
    ASSERT_EQ(before.out.substr(0, 16), "paragraph 15000 ");
    auto offsetOf = [&](const std::string &text) {
        auto it = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
        return static_cast<size_t>(it - bytes.begin());
    };
    struct Change {
        const char *where;
        size_t offset;
        bool refused;
    } changes[] = {
        {"inside the range", offsetOf("paragraph 15001 ") + 40, true},
        {"in the first block, which every decode reads", offsetOf("paragraph 3 ") + 40, true},
        {"in a block the range does not read", offsetOf("paragraph 31000 ") + 40, false},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.where);
        std::vector<uint8_t> changed = bytes;
        ASSERT_EQ(changed[c.offset], 'w');
        changed[c.offset] = 'x';
        Put("big.wp", changed);
        Outcome r = Macwp({"text", doc, "--paragraphs", range, "--index", index});
        if (c.refused) {
            EXPECT_EQ(r.rc, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("the index is of another document: bytes "), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.rc, 0) << r.err;
            EXPECT_EQ(r.out, before.out);
        }
    }
}

// Standard input is hashed as it streams by, the bytes the filter passes
// over by a seek included: its index is the file's, byte for byte, and its
// block hashes are those of the document's 1 MiB blocks.
TEST_F(Cli, IndexOfStandardInputIsTheIndexOfTheFile) {
    Doc d;
    for (int i = 0; i < 40; ++i) d.Text("before " + std::to_string(i)).Para();
    d.LengthPrefixed(0xDF, 3u << 20);  // passed over by one seek
    for (int i = 0; i < 40; ++i) d.Text("after " + std::to_string(i)).Para();
    const std::vector<uint8_t> bytes = d.bytes();
    std::string doc = Put("s.wp", bytes);
    std::string fromFile = (dir_ / "file.idx").string(), fromStdin = (dir_ / "stdin.idx").string();
    ASSERT_EQ(Macwp({"index", doc, "-o", fromFile, "--every", "3"}).rc, 0);
    Outcome in = Macwp({"index", "-", "-o", fromStdin, "--every", "3"}, doc);
    ASSERT_EQ(in.rc, 0) << in.err;
    EXPECT_EQ(Slurp(fromStdin), Slurp(fromFile));
    Outcome piped = Macwp({"index", "-", "-o", "-", "--every", "3"}, doc);
    EXPECT_EQ(piped.out, Slurp(fromFile));

    nlohmann::json header = nlohmann::json::parse(IndexLines(Slurp(fromFile)).at(0));
    EXPECT_EQ(header["document"]["size"], bytes.size());
    std::vector<std::string> blocks;
    for (size_t at = 0; at < bytes.size(); at += 1 << 20)
        blocks.push_back(writers::Xxh128Hex(bytes.data() + at, std::min<size_t>(1 << 20, bytes.size() - at)));
    EXPECT_EQ(header["document"]["blocks"], blocks);

    for (const char *range : {"2-4", "39-42", "70-"}) {
        Outcome plain = Macwp({"text", doc, "--paragraphs", range});
        Outcome indexed = Macwp({"text", doc, "--paragraphs", range, "--index", fromStdin});
        EXPECT_EQ(indexed.rc, 0) << indexed.err;
        EXPECT_EQ(indexed.out, plain.out) << range;
    }
    // A range from standard input cannot start at a checkpoint.
    Outcome r = Macwp({"text", "-", "--paragraphs", "45", "--index", fromStdin}, doc);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("not standard input"), std::string::npos) << r.err;
}

TEST_F(Cli, BatchConvertsGoodFilesPastADamagedOne) {
    Put("in/a.wp", Doc().Text("alpha").Para().bytes());
    Put("in/sub/b.wp", Doc().Text("beta").Para().bytes());
    Put("in/bad.wp", Doc().Text("bad").Align(1, 0x00).Text("ly").bytes());
    Put("in/.hidden/c.wp", Doc().Text("hidden").bytes());
    std::string single = Put("single.doc", Doc().Text("single").bytes());
    std::string out = (dir_ / "out").string();
    Outcome r = Macwp({"convert", "--to", "text", "-j", "3", "-o", out, (dir_ / "in").string(), single,
                   (dir_ / "missing").string()});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(Slurp(dir_ / "out/a.txt"), "alpha\n");
    EXPECT_EQ(Slurp(dir_ / "out/sub/b.txt"), "beta\n");
    EXPECT_EQ(Slurp(dir_ / "out/bad.txt"), "badly\n");
    EXPECT_EQ(Slurp(dir_ / "out/single.txt"), "single\n");
    EXPECT_FALSE(fs::exists(dir_ / "out/.hidden"));
    EXPECT_NE(r.err.find("bad.wp: format error at byte 6"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing: no such file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3 converted, 0 skipped, 1 damaged, 1 failed, of 5 files"), std::string::npos) << r.err;

    // Existing outputs stay unless --force, and count as skipped.
    std::ofstream(dir_ / "out/a.txt", std::ios::trunc) << "kept";
    Outcome again = Macwp({"convert", "--to", "text", "-o", out, (dir_ / "in/a.wp").string()});
    EXPECT_EQ(again.rc, 0);
    EXPECT_EQ(Slurp(dir_ / "out/a.txt"), "kept");
    EXPECT_NE(again.err.find("0 converted, 1 skipped, 0 damaged, 0 failed, of 1 file\n"), std::string::npos) << again.err;
    Outcome forced = Macwp({"convert", "--to", "html", "--force", "-o", out, (dir_ / "in/a.wp").string()});
    EXPECT_EQ(forced.rc, 0) << forced.err;
    EXPECT_NE(Slurp(dir_ / "out/a.html").find(">alpha</p>"), std::string::npos);
    Outcome good = Macwp({"convert", "--to", "text", "--force", "-o", out, (dir_ / "in/a.wp").string()});
    EXPECT_EQ(good.rc, 0);
    EXPECT_EQ(Slurp(dir_ / "out/a.txt"), "alpha\n");
}

}  // namespace
}  // namespace macwp::writers
