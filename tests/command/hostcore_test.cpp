// The host core: its Mac Roman table against iconv, region kinds from the
// record, the indents the filter clears without a report, and checkpoints
// taken during break calls, which resume to exactly the rest of an
// uninterrupted decode.
#include <gtest/gtest.h>
#include <iconv.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/decode_document.h"
#include "hostcore/document_source.h"
#include "hostcore/filter_library.h"
#include "writers/html/html_writer.h"
#include "hostcore/mac_roman.h"
#include "support/doc_builder.h"
#include "writers/text/text_writer.h"

namespace macwp::writers {
namespace {

using hostcore::MemorySource;
using test::Doc;

std::string IconvMacRoman(unsigned char byte) {
    iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no converter)";
    char in[1] = {static_cast<char>(byte)};
    char out[16];
    char *inp = in, *outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "(not converted)";
    return std::string(out, static_cast<size_t>(outp - out));
}

TEST(MacRoman, TheTableIsIconvsButForTheThreeSettledBytes) {
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string_view ours = hostcore::MacRomanToUtf8(b);
        if (b < 0x20 || b == 0x7F) {
            EXPECT_EQ(ours, "");  // control codes carry no text
        } else if (b == 0xBD) {
            EXPECT_EQ(ours, "\u03A9");
        } else if (b == 0xC6) {
            EXPECT_EQ(ours, "\u2206");
        } else if (b == 0xF0) {
            EXPECT_EQ(ours, "\uF8FF");
        } else {
            EXPECT_EQ(ours, IconvMacRoman(static_cast<unsigned char>(b)));
        }
    }
    EXPECT_EQ(hostcore::MacRomanToUtf8(0xFFFF), "");
    std::string run;
    hostcore::AppendMacRoman(run, std::string_view("A\x8E\x07z\xA5", 5));
    EXPECT_EQ(run, "A\u00E9z\u2022");
}

// Runs are converted sixteen and eight bytes at a time where they are plain
// ASCII, and a short rest as the run's last word: any byte at any place of a
// run of any of these lengths gives what the table gives it.
TEST(MacRoman, ARunIsItsBytesOneByOne) {
    for (size_t length : {1, 7, 8, 9, 15, 16, 17, 19, 24, 31, 33, 40}) {
        for (unsigned b = 0; b < 256; ++b) {
            for (size_t at = 0; at < length; ++at) {
                std::string bytes(length, 'x');
                bytes[at] = static_cast<char>(b);
                std::string expected;
                for (unsigned char c : bytes) expected += hostcore::MacRomanToUtf8(c);
                std::string run = "kept";
                hostcore::AppendMacRoman(run, bytes);
                ASSERT_EQ(run, "kept" + expected) << "byte " << b << " at " << at << " of " << length;
            }
        }
    }
}

class Decoded : public ::testing::Test {
protected:
    hostcore::FilterLibrary filter{MACWP_FILTER};

    std::string Text(const std::vector<uint8_t> &bytes, TextOptions options = {}, DecodeOptions decode = {}) {
        MemorySource source(bytes, "doc.wp");
        TextWriter w(options);
        DecodeDocument(filter.entries(), source, &w, decode);
        return w.out;
    }
};

TEST_F(Decoded, RegionKindsComeFromTheRecord) {
    // A note whose length is 209: its low byte is the header code, which a
    // guess from the file's bytes took for a header.
    Doc body;
    body.Text(std::string(186, 'n'));  // 23 preamble bytes + 186 = 209
    Doc d;
    d.Text("a").Note(body).Text("b").HeaderFooter(Doc().Text("h")).HeaderFooter(Doc().Text("f"), 0x02).Note(Doc().Text("m"));
    std::string text = Text(d.bytes());
    EXPECT_EQ(text, "a[1]b[2]\n[note 1]\n" + std::string(186, 'n') + "\n[/note 1]\n[header]\nh\n[/header]\n"
                    "[footer]\nf\n[/footer]\n[note 2]\nm\n[/note 2]\n");
}

// Every call, wanted or not, straight into a writer.
class EveryCall final : public hostcore::CallReceiver {
public:
    explicit EveryCall(DocumentWriter &writer) : writer_(writer) {}
    void OnText(std::string_view bytes) override { writer_.Text(bytes); }
    uint32_t OnCall(const FilterCall &call) override {
        writer_.Call(call);
        return 0;
    }

private:
    DocumentWriter &writer_;
};

// The decode leaves out the calls the text writer does not read; fed every
// call, the writer gives the same text.
TEST_F(Decoded, TheCallsTheTextLeavesOutChangeNothing) {
    Doc note;
    note.Text("n\t").Size(9).Text("o").Para().Text("p");
    Doc d;
    d.Tabs({{0, 72}, {1, 144}}).Text("a\tb").Bold().Font(4).Text("c").Size(14).Byte(0x0B).Text("d").Para();
    d.Center().Text("e").Note(note).LineSpacing(3).Text("f").HeaderFooter(Doc().Text("h").Byte(0x09)).Para();
    d.Indent(36).Text("g").BoldOff();
    const std::string decoded = Text(d.bytes());
    for (uint32_t routine : {KF_RTN_FONT_SIZE, KF_RTN_FONT_ID, KF_RTN_PROPERTY, KF_RTN_TAB_STOP})
        EXPECT_FALSE(TextWriter().Wants(routine)) << routine;

    MemorySource source(d.bytes(), "doc.wp");
    TextWriter w;
    EveryCall every(w);
    hostcore::DocumentSession session(filter.entries(), source, every);
    session.Open();
    session.Section();
    while (session.Read() != hostcore::ReadEnd::kEnd) {
    }
    w.Finish();
    EXPECT_EQ(decoded, w.out);
    EXPECT_EQ(decoded, "a\tbc d\ne[1]f\n[note 1]\nn\to\np\n[/note 1]\n[header]\nh\t\n[/header]\ng\n")
        << decoded;
}

TEST_F(Decoded, IndentsTheFilterClearsUnreportedReachTheHtml) {
    // Column start clears the left indent without a report; so does the
    // start of a region.
    Doc d;
    d.Indent(36).Text("x").Byte(0x87).Text("y").Para();
    d.Indent(36).Text("p").HeaderFooter(Doc().Text("h")).Text("q").Para();
    MemorySource source(d.bytes(), "doc.wp");
    HtmlWriter w;
    DecodeDocument(filter.entries(), source, &w, {});
    EXPECT_NE(w.out.find("<p style=\"text-align:left;text-indent:36pt;\">xy</p>"), std::string::npos) << w.out;
    EXPECT_NE(w.out.find("<div class=\"page-header\">\n<p style=\"text-align:left;\">h</p>"),
              std::string::npos)
        << w.out;
}

// Random documents: attributes, tabs, indents, notes, headers, columns,
// one-line alignments, damaged groups, both break codes.
Doc RandomDocument(unsigned seed, bool notes = true) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Doc d;
    if (pick(3) == 0) d.Columns(2 + pick(3));
    int paragraphs = 1 + pick(30);
    for (int p = 0; p < paragraphs; ++p) {
        int pieces = pick(6);
        for (int i = 0; i < pieces; ++i) {
            switch (pick(13)) {
                case 0: d.Bold().Text("bold").BoldOff(); break;
                case 1: d.Tab().Text("t"); break;
                case 2: if (notes) d.Note(Doc().Text("note").Para().Text("second")); break;
                case 3: d.HeaderFooter(Doc().Indent(12).Text("head"), pick(2) ? 0x02 : 0); break;
                case 4: d.Indent(static_cast<uint16_t>(12 * (1 + pick(4)))).Text("in"); break;
                case 5: d.FirstLineIndent(18).IndentBoth(6).Text("fl"); break;
                case 6: d.Tabs({{2, 100}, {1, 200}}).Center(); break;
                case 7: d.FlushRight(); break;
                case 8: d.Byte(0x87).Text("col"); break;
                case 9: d.Byte(pick(2) ? 0x88 : 0x0B); break;
                case 10: if (pick(4) == 0) d.Align(1, 0x00); break;  // damaged
                default: d.Text("word" + std::to_string(pick(100)) + " "); break;
            }
        }
        if (p + 1 < paragraphs || pick(2)) d.Byte(pick(3) == 0 ? 0x8C : (pick(5) == 0 ? 0xB0 : 0x0A));
    }
    return d;
}

TEST_F(Decoded, EveryCheckpointResumesToTheRestOfTheWhole) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<uint8_t> bytes = RandomDocument(seed).bytes();
        struct Kept {
            uint32_t paragraphs, notes;
            hostcore::Checkpoint checkpoint;
        };
        std::vector<Kept> kept;
        DecodeOptions all;
        all.onParagraphEnd = [&](uint32_t paragraphs, uint32_t notes, DocumentSession &session) {
            kept.push_back({paragraphs, notes, session.TakeCheckpoint()});
        };
        const std::string whole = Text(bytes, {}, all);
        ASSERT_FALSE(kept.empty());
        for (const Kept &k : kept) {
            SCOPED_TRACE("after paragraph " + std::to_string(k.paragraphs));
            TextOptions rest;
            rest.firstParagraph = k.paragraphs + 1;
            TextOptions resumed;
            resumed.paragraphsBefore = k.paragraphs;
            resumed.notesBefore = k.notes;
            DecodeOptions from;
            from.start = &k.checkpoint;
            from.paragraphsBefore = k.paragraphs;
            from.notesBefore = k.notes;
            // The records at the later breaks are the uninterrupted ones too,
            // to the last byte (the column a 0x8C steps to included).
            std::vector<hostcore::Checkpoint> later;
            from.onParagraphEnd = [&](uint32_t, uint32_t, DocumentSession &session) {
                later.push_back(session.TakeCheckpoint());
            };
            EXPECT_EQ(Text(bytes, resumed, from), Text(bytes, rest));
            size_t next = static_cast<size_t>(&k - kept.data()) + 1;
            ASSERT_EQ(later.size(), kept.size() - next);
            for (size_t i = 0; i < later.size(); ++i) {
                EXPECT_EQ(later[i].position, kept[next + i].checkpoint.position);
                std::string differ;
                for (size_t b = 0; b < KF_STATE_SIZE; ++b)
                    if (later[i].record.bytes[b] != kept[next + i].checkpoint.record.bytes[b])
                        differ += " " + std::to_string(b);
                EXPECT_EQ(differ, "") << "record bytes at break " << next + i;
            }
        }
    }
}

TEST_F(Decoded, EveryCheckpointResumesToTheSameLayout) {
    // The page's paragraphs after a checkpoint, with their indents,
    // alignment, spacing, tabs and character formatting, are those of the
    // uninterrupted page (notes left out: their numbers start afresh).
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<uint8_t> bytes = RandomDocument(seed, /*notes=*/false).bytes();
        std::vector<std::pair<size_t, hostcore::Checkpoint>> kept;
        MemorySource source(bytes, "doc.wp");
        HtmlWriter whole;
        DecodeOptions all;
        all.onParagraphEnd = [&](uint32_t, uint32_t, DocumentSession &session) {
            kept.emplace_back(whole.out.size(), session.TakeCheckpoint());
        };
        DecodeDocument(filter.entries(), source, &whole, all);
        const size_t head = HtmlWriter().out.size();
        for (const auto &[offset, checkpoint] : kept) {
            HtmlWriter resumed;
            DecodeOptions from;
            from.start = &checkpoint;
            DecodeDocument(filter.entries(), source, &resumed, from);
            // The body only: footers, like notes, are gathered from the
            // whole document for the end of the page.
            auto body = [](const std::string &page) { return page.substr(0, page.find("</article>")); };
            EXPECT_EQ(body(resumed.out.substr(head)), body(whole.out.substr(offset)));
        }
    }
}

// A file's reads are served from a window read ahead of them: whatever the
// order, size and place of the reads and looks, they give the file's bytes,
// as many as a read of the file itself would, also once the file has been
// cut short behind the source's back.
TEST(FileSourceWindow, ReadsAndLooksGiveTheFilesBytes) {
    constexpr uint32_t kWindow = hostcore::FileSource::kWindowSize;
    constexpr uint32_t kSize = 3 * kWindow + 1234;
    std::vector<uint8_t> bytes(kSize);
    std::mt19937 random(7);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("macwp-window-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), kSize);

    struct Step {
        bool peek;
        uint32_t position, count;
    };
    const Step steps[] = {
        {false, 0, 2048},                 // the first read fills the window
        {false, 2048, 2048},              // inside it
        {false, kWindow - 1000, 2048},    // across its end
        {true, 10, 100},                  // a look back, before the window
        {false, kWindow + 50, 2048},      // where the read before left off
        {false, kWindow, kWindow + 17},   // larger than a window: read as it is
        {true, 2 * kWindow + 5, 3},       // a look ahead
        {false, kSize - 10, 2048},        // the last ten bytes
        {false, kSize, 2048},             // the end
        {true, kSize + 5000, 16},         // past it
    };
    {
        hostcore::FileSource source(path.string());
        HostFile *file = source.file();
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << (step.peek ? "look" : "read") << " of " << step.count << " at "
                                            << step.position);
            std::vector<uint8_t> got(step.count, 0xEE);
            uint32_t stored = 0;
            if (step.peek) {
                stored = source.Peek(step.position, got.data(), step.count);
            } else {
                ASSERT_EQ(file->seek(file, 0, step.position), 0u);
                ASSERT_EQ(file->read(file, got.data(), step.count, &stored), 0u);
            }
            const uint32_t expected = step.position >= kSize ? 0 : std::min(step.count, kSize - step.position);
            ASSERT_EQ(stored, expected);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + stored, bytes.begin() + step.position));
        }
        // Cut short after it was opened: a read gives what is left, and a
        // read past it nothing, as the file itself does.
        std::filesystem::resize_file(path, kWindow + 3000);
        std::vector<uint8_t> got(2048);
        uint32_t stored = 0;
        ASSERT_EQ(file->seek(file, 0, kWindow + 2000), 0u);
        ASSERT_EQ(file->read(file, got.data(), 2048, &stored), 0u);
        EXPECT_EQ(stored, 1000u);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + stored, bytes.begin() + kWindow + 2000));
        ASSERT_EQ(file->seek(file, 0, 2 * kWindow), 0u);
        ASSERT_EQ(file->read(file, got.data(), 2048, &stored), 0u);
        EXPECT_EQ(stored, 0u);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace macwp::writers
