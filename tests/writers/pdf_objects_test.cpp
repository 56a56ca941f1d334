// The PDF writer's parts against their sources: the width table against
// Adobe's AFM files, the object writer's numbers, strings and
// cross-reference table, and the writer's bytes over hand-made calls.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "hostcore/errors.h"
#include "hostcore/mac_roman.h"
#include "writers/pdf/core14_metrics.h"
#include "writers/pdf/pdf_fonts.h"
#include "writers/pdf/pdf_objects.h"

namespace macwp::writers::pdf {
namespace {

namespace fs = std::filesystem;

struct Afm {
    std::map<std::string, int> widthByName;
    std::map<int, std::pair<std::string, int>> byCode;
    std::map<std::string, std::string> keys;
};

Afm ReadAfm(const std::string &face) {
    const fs::path path = fs::path(MACWP_AFM_DIR) / (face + ".afm");
    std::ifstream in(path);
    EXPECT_TRUE(in) << path << " is missing: the test reads the AFM files of libpdfbox2-java's pdfbox2.jar";
    Afm afm;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key != "C") {
            std::string rest;
            std::getline(words, rest);
            afm.keys[key] = rest;
            continue;
        }
        // C code ; WX width ; N name ; ...
        int code = 0, width = 0;
        std::string name;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';')) {
            std::istringstream f(field);
            std::string k;
            f >> k;
            if (k == "C") f >> code;
            if (k == "WX") f >> width;
            if (k == "N") f >> name;
        }
        afm.widthByName[name] = width;
        if (code >= 0) afm.byCode[code] = {name, width};
    }
    return afm;
}

TEST(PdfMetrics, TheWidthTableIsTheAfmFiles) {
    for (int f = 0; f < kCore14Count; ++f) {
        const Core14Metrics &m = kCore14[f];
        const Afm afm = ReadAfm(std::string(m.name));
        ASSERT_FALSE(afm.widthByName.empty()) << m.name;
        std::istringstream box(afm.keys.at("FontBBox"));
        int x0, y0, x1, y1;
        box >> x0 >> y0 >> x1 >> y1;
        EXPECT_EQ(m.bboxBottom, y0) << m.name;
        EXPECT_EQ(m.bboxTop, y1) << m.name;
        EXPECT_EQ(m.underlinePosition, std::stoi(afm.keys.at("UnderlinePosition"))) << m.name;
        EXPECT_EQ(m.underlineThickness, std::stoi(afm.keys.at("UnderlineThickness"))) << m.name;
        EXPECT_EQ(m.fixedPitch, afm.keys.at("IsFixedPitch").find("true") != std::string::npos) << m.name;
        for (int code = 0; code < 256; ++code) {
            if (f < kSymbol) {
                // The Latin faces by Mac Roman byte, through the glyph's name.
                const char *name = kLatinGlyphNames[code];
                if (name == nullptr) {
                    EXPECT_EQ(m.widths[code], 0) << m.name << " " << code;
                    continue;
                }
                ASSERT_TRUE(afm.widthByName.count(name)) << m.name << " has no " << name;
                EXPECT_EQ(m.widths[code], afm.widthByName.at(name)) << m.name << " " << name;
            } else if (f == kSymbol && code == kAppleCode) {
                EXPECT_EQ(m.widths[code], afm.widthByName.at("apple"));
            } else {
                auto it = afm.byCode.find(code);
                EXPECT_EQ(m.widths[code], it == afm.byCode.end() ? 0 : it->second.second) << m.name << " " << code;
            }
        }
    }
    // Symbol draws what the Latin faces lack, under its own codes.
    const Afm symbol = ReadAfm("Symbol");
    for (size_t i = 0; i < kSymbolFallbackGlyphCount; ++i) {
        const SymbolGlyph &g = kSymbolFallbackGlyphs[i];
        EXPECT_EQ(kSymbolFallback[g.macRoman], g.code);
        EXPECT_EQ(kLatinGlyphNames[g.macRoman], nullptr);
        if (g.code == kAppleCode)
            EXPECT_STREQ(g.name, "apple");
        else
            EXPECT_EQ(symbol.byCode.at(g.code).first, g.name);
    }
}

TEST(PdfMetrics, EveryMacRomanCharacterIsDrawnInEveryFamily) {
    for (FontKind kind : {FontKind::kSerif, FontKind::kSans, FontKind::kMonospaced, FontKind::kSymbol,
                          FontKind::kDingbats})
        for (int b = 0x20; b < 0x100; ++b) {
            if (b == 0x7F) continue;
            DrawnChar d{};
            ASSERT_TRUE(DrawChar(kCore14, kind, true, false, static_cast<uint8_t>(b), d)) << b;
            EXPECT_GT(d.width, 0) << b;
            // Each byte comes back from its UTF-8 form.
            std::string utf8(hostcore::MacRomanToUtf8(static_cast<uint32_t>(b)));
            uint32_t cp = static_cast<unsigned char>(utf8[0]);
            if (utf8.size() == 2) cp = (cp & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu);
            if (utf8.size() == 3)
                cp = (cp & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[1]) & 0x3Fu) << 6 |
                     (static_cast<unsigned char>(utf8[2]) & 0x3Fu);
            EXPECT_EQ(MacRomanOf(cp), b);
        }
    EXPECT_EQ(MacRomanOf(0x2011), -2);
    EXPECT_EQ(MacRomanOf(0x4E00), -1);
}

TEST(PdfObjects, NumbersAndStrings) {
    struct Case {
        int64_t value;
        unsigned decimals;
        const char *text;
    } cases[] = {{0, 4, "0"}, {720000, 4, "72"}, {125, 1, "12.5"}, {5, 4, "0.0005"}, {-12345, 3, "-12.345"},
                 {-5, 1, "-0.5"}, {100, 2, "1"}, {1230, 3, "1.23"}, {-7, 0, "-7"}, {1000500, 4, "100.05"},
                 {INT64_MAX, 0, "9223372036854775807"}, {INT64_MIN, 4, "-922337203685477.5808"}};
    for (const Case &c : cases) {
        std::string s;
        AppendFixed(s, c.value, c.decimals);
        EXPECT_EQ(s, c.text) << c.value;
    }
    std::string lit;
    AppendLiteral(lit, std::string_view("a(b)c\\\x01\xE9", 8));
    EXPECT_EQ(lit, "(a\\(b\\)c\\\\\\001\\351)");
    std::string t;
    AppendTextString(t, "plain");
    EXPECT_EQ(t, "(plain)");
    t.clear();
    AppendTextString(t, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(t, "<FEFF00630061006600E90020D83DDE00>");
}

// The offsets of the table are where the objects begin, and the trailer
// points at the table.
TEST(PdfObjects, CrossReferenceTableAndDeterministicId) {
    auto make = [] {
        std::string out;
        PdfObjects o([&](std::string_view b) { out.append(b); });
        o.Header();
        const uint32_t later = o.Reserve();
        const uint32_t stream = o.Reserve();
        o.Stream(stream, "", std::string(5000, 'x'));
        o.Object(later, "<</Type/Catalog>>");
        o.Finish(later, 0);
        return out;
    };
    const std::string pdf = make();
    EXPECT_EQ(pdf, make());
    const size_t start = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    ASSERT_EQ(pdf.compare(start, 5, "xref\n"), 0);
    std::istringstream table(pdf.substr(start + 5));
    int first = 0, count = 0;
    table >> first >> count;
    EXPECT_EQ(count, 3);
    std::string line;
    std::getline(table, line);
    std::getline(table, line);
    EXPECT_EQ(line, "0000000000 65535 f ");
    for (int n = 1; n < count; ++n) {
        std::getline(table, line);
        ASSERT_EQ(line.size(), 19u);
        const size_t at = std::stoul(line.substr(0, 10));
        EXPECT_EQ(pdf.compare(at, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
    }
    EXPECT_NE(pdf.find("/Length "), std::string::npos);
    EXPECT_LT(pdf.size(), 1000u);  // the 5000 bytes deflated
    EXPECT_NE(pdf.find("/ID[<"), std::string::npos);
    // An object reserved and never written is a fault, not a broken file.
    std::string out;
    PdfObjects o([&](std::string_view b) { out.append(b); });
    o.Header();
    o.Reserve();
    EXPECT_THROW(o.Finish(1, 0), std::logic_error);
}


// A file of many pages' worth of streams (past the worker's batch and its
// queue's bound, so that the caller waits for room), stored, deflated and
// deflated before, one stream past the bound alone, forward references,
// small objects between: the worker makes the bytes in place makes, to the
// last.
// Returns the bytes given to the writer; `threaded`, whether a worker made
// them.
size_t MakeFile(PdfObjects &o, bool *threaded = nullptr) {
    size_t given = 0;
    o.Header();
    const uint32_t root = o.Reserve(), info = o.Reserve();
    uint32_t seed = 1;
    for (int page = 0; page < 400; ++page) {
        std::string content;
        for (int line = 0; line < 120; ++line) {
            seed = seed * 1103515245u + 12345u;
            content += "BT /F1 12 Tf 72 " + std::to_string(seed % 700) + " Td (line " + std::to_string(line) +
                       " of page " + std::to_string(page) + ") Tj ET\n";
        }
        const uint32_t stream = o.Reserve(), object = o.Reserve();
        given += content.size();
        if (page % 50 == 7)
            o.Stream(stream, "/Type/Metadata", content, false);
        else if (page % 50 == 8)
            o.DeflatedStream(stream, "/Length1 1", Deflated(content));
        else
            o.Stream(stream, "", std::move(content));
        o.Object(object, "<</Contents " + std::to_string(stream) + " 0 R>>");
    }
    std::string big(PdfObjects::kQueueBound * 3, 'x');
    for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
    o.Stream(o.Reserve(), "/Big true", big);
    o.Object(info, "<</Title(t)>>");
    o.Object(root, "<</Type/Catalog>>");
    if (threaded != nullptr) *threaded = o.threaded();
    o.Finish(root, info);
    return given + big.size();
}

TEST(PdfObjects, TheWorkerMakesTheBytesInPlaceMakes) {
    std::string inPlace, worker;
    {
        PdfObjects o([&](std::string_view b) { inPlace.append(b); }, Making::kInPlace);
        bool threaded = true;
        EXPECT_GT(MakeFile(o, &threaded), 4 * PdfObjects::kQueueBound);
        EXPECT_FALSE(threaded);
    }
    for (int run = 0; run < 3; ++run) {
        worker.clear();
        PdfObjects o([&](std::string_view b) { worker.append(b); });
        bool threaded = false;
        MakeFile(o, &threaded);
        EXPECT_TRUE(threaded);
        // The worker has ended: every byte was handed on by Finish.
        EXPECT_FALSE(o.threaded());
        ASSERT_EQ(worker.size(), inPlace.size()) << run;
        EXPECT_TRUE(worker == inPlace) << run;
    }
}

// A write that fails (the output's callback throws, as a driver's sink
// does on a full disk) fails the file with the callback's own error, on
// the caller's thread, wherever in the file it comes: the header, the
// first page, the middle, the cross-reference table; what was handed on
// before it is the file's beginning, and nothing hangs.
TEST(PdfObjects, AFailedWriteIsTheCallersErrorWhereverItComes) {
    std::string whole;
    {
        PdfObjects o([&](std::string_view b) { whole.append(b); }, Making::kInPlace);
        MakeFile(o);
    }
    for (Making making : {Making::kWorker, Making::kInPlace})
        for (size_t limit : {size_t{0}, size_t{10}, size_t{5000}, whole.size() / 2, whole.size() - 100}) {
            SCOPED_TRACE(std::to_string(limit) + (making == Making::kWorker ? " worker" : " in place"));
            std::string out;
            bool thrown = false;
            try {
                PdfObjects o(
                    [&](std::string_view b) {
                        if (out.size() + b.size() > limit)
                            throw hostcore::EnvironmentError("out.pdf: No space left on device");
                        out.append(b);
                    },
                    making);
                MakeFile(o);
            } catch (const hostcore::EnvironmentError &e) {
                thrown = true;
                EXPECT_STREQ(e.what(), "out.pdf: No space left on device");
            }
            EXPECT_TRUE(thrown);
            EXPECT_LE(out.size(), limit);
            EXPECT_EQ(whole.compare(0, out.size(), out), 0);
        }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MACWP_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MACWP_TEST_SANITIZED 1
#endif
#endif

// A failure on the worker itself (here its deflate buffer: the address
// space is limited to less than it needs) is kept and thrown on the
// caller's thread at its next call, the same error as in place, after the
// bytes made before it were handed on; the destructor then ends the
// worker.  In a child process, which the limit cannot outlive: its exit
// status says what it saw.
#if !defined(MACWP_TEST_SANITIZED)
[[noreturn]] void FailAStream(Making making) {
    std::string out;
    int status = 1;
    {
        PdfObjects o([&](std::string_view b) { out.append(b); }, making);
        o.Header();
        // A first page past the batch starts the worker.
        o.Stream(o.Reserve(), "", std::string(256 * 1024, 'a'));
        std::string big(size_t{96} << 20, 'b');
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{32} << 20);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(5);
        try {
            o.Stream(o.Reserve(), "", std::move(big));
            for (int i = 0; i < 100; ++i) o.Object(o.Reserve(), "<<>>");
            o.Finish(1, 0);
        } catch (const std::bad_alloc &) {
            // The first object was handed on whole, nothing after it.
            const size_t first = out.find("1 0 obj\n");
            const bool whole = first != std::string::npos && out.find("endobj\n", first) != std::string::npos;
            status = whole && out.find("2 0 obj") == std::string::npos ? 0 : 4;
            if (o.threaded() != (making == Making::kWorker)) status = 6;
        }
    }
    _exit(status);
}
#endif

TEST(PdfObjects, AFailureOnTheWorkerIsThrownOnTheCallersThread) {
#if defined(MACWP_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FailAStream(Making::kWorker), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(FailAStream(Making::kInPlace), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace macwp::writers::pdf
