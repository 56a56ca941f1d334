// Fuzz target: the text, HTML and events writers, fed arbitrary call
// sequences.
//
// Input: four option bytes, then events.
//
//   0  bit 0: body only; bits 1-7: the paragraph range's first paragraph
//   1  the range's last paragraph, counted from the first (255: to the end)
//   2  paragraphs before the first event, for the text writer
//   3  the length of the page title, whose bytes follow (printable ASCII)
//
// Each event: a routine byte (one of the twelve numbers the filter calls,
// or another), a flags byte (bits 0-2: argument count, bit 3: a main-text
// break, bits 4-5: region kind, bit 6: the indents read from the record,
// which are the first three arguments), then its arguments, each a byte t: t below
// 0xF0 is the value t, 0xF0 to 0xF7 one of eight edge values, 0xF8 and up
// a 32-bit word from the next four bytes; and for EmitFormatError its
// position, one such argument more.
//
// Checks: the text is valid UTF-8 without control characters other than
// tab, line feed and form feed (a page break); the HTML page is valid UTF-8 and well formed (every
// element closed in order, attribute values quoted, every '&' an entity,
// no raw '<' or '>' in text); the text of a paragraph range is a stretch
// of the whole text; the text so far is a prefix of the finished text;
// every events line is one JSON object of names and numbers; and the
// outputs grow at most linearly with the number of events.  An EmitChar of
// a code up to 0xFF is a character of text, as the host core hands it on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "macwp/macwp.h"
#include "writers/events/events_writer.h"
#include "writers/html/html_writer.h"
#include "writers/text/text_writer.h"

namespace macwp::fuzz {
namespace {

using writers::DocumentWriter;
using hostcore::FilterCall;

// One step: a character of text, or a call.
struct Event {
    bool isText = false;
    char byte = 0;
    FilterCall call;
};

constexpr uint8_t kRegionKinds[4] = {0, KF_REGION_KIND_HEADER, KF_REGION_KIND_FOOTER, KF_REGION_KIND_NOTE};

void Feed(DocumentWriter &w, const Event &e) {
    if (e.isText)
        w.Text(std::string_view(&e.byte, 1));
    else
        w.Call(e.call);
}

std::string Render(DocumentWriter &&w, const std::vector<Event> &events) {
    for (const Event &e : events) Feed(w, e);
    w.Finish();
    return w.out;
}

// Output bytes per event, and for the page's fixed head and style sheet.
constexpr size_t kBytesPerEvent = 8192;
constexpr size_t kFixedBytes = 65536;

constexpr std::array<uint32_t, 14> kRoutines{
    KF_RTN_CHAR,         KF_RTN_SPECIAL,   KF_RTN_FONT_SIZE,    KF_RTN_TAB_STOP,
    KF_RTN_BREAK,        KF_RTN_SECTION_KIND, KF_RTN_FORMAT_ERROR, KF_RTN_FONT_ID,
    KF_RTN_LINE_SPACING, KF_RTN_REGION_START, KF_RTN_REGION_END, KF_RTN_PROPERTY,
    0,                   77};
constexpr std::array<uint32_t, 8> kEdgeValues{0xFF,        0x100,       0xFFFF,      0x10000,
                                              0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};

uint32_t Argument(InputReader &in) {
    uint8_t t = in.Byte();
    if (t < 0xF0) return t;
    if (t < 0xF8) return kEdgeValues[t - 0xF0];
    return in.U32();
}


bool StartsWith(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// An entity at s[at] == '&'; returns its length, or 0 when it is none of
// the forms the writers may write.
size_t EntityLength(std::string_view s, size_t at) {
    for (std::string_view named : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&nbsp;", "&shy;"}) {
        if (StartsWith(s, at, named)) return named.size();
    }
    if (!StartsWith(s, at, "&#")) return 0;
    size_t i = at + 2;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    uint32_t cp = 0;
    size_t digits = 0;
    for (; i < s.size() && digits < 8; ++i, ++digits) {
        char c = s[i];
        uint32_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint32_t>(c - '0');
        } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            d = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        } else {
            break;
        }
        cp = cp * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || i >= s.size() || s[i] != ';') return 0;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return i + 1 - at;
}

bool IsVoid(std::string_view name) {
    for (std::string_view v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                               "meta", "source", "track", "wbr"}) {
        if (name == v) return true;
    }
    return false;
}

[[noreturn]] void HtmlFail(const char *what, std::string_view html, size_t at) {
    size_t from = at > 60 ? at - 60 : 0;
    std::fprintf(stderr, "at byte %zu: ...%.*s<HERE>%.*s...\n", at, static_cast<int>(at - from),
                 html.data() + from, static_cast<int>(html.size() - at < 60 ? html.size() - at : 60),
                 html.data() + at);
    Fail(what, __FILE__, __LINE__);
}

void CheckHtml(std::string_view html) {
    FUZZ_CHECK(IsUtf8(html), "the HTML page is valid UTF-8");
    FUZZ_CHECK(StartsWith(html, 0, "<!DOCTYPE html>"), "the page starts with its doctype");
    std::vector<std::string_view> open;
    size_t i = std::string_view("<!DOCTYPE html>").size();
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            size_t n = EntityLength(html, i);
            if (n == 0) HtmlFail("every '&' in the page starts an entity", html, i);
            i += n;
            continue;
        }
        if (c == '>') HtmlFail("no raw '>' in the page's text", html, i);
        if (IsControl(c) && c != '\r') HtmlFail("no control characters in the page", html, i);
        if (c != '<') {
            ++i;
            continue;
        }
        if (StartsWith(html, i, "<!--")) {
            size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) HtmlFail("comments are closed", html, i);
            i = end + 3;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        const size_t nameStart = j;
        while (j < html.size() && IsNameChar(html[j])) ++j;
        std::string_view name = html.substr(nameStart, j - nameStart);
        if (name.empty()) HtmlFail("a raw '<' in the page's text", html, i);
        if (closing) {
            if (j >= html.size() || html[j] != '>') HtmlFail("an end tag is </name>", html, i);
            if (open.empty() || open.back() != name) HtmlFail("elements close in order", html, i);
            open.pop_back();
            i = j + 1;
            continue;
        }
        // Attributes: name, or name="value" with an escaped value.
        bool selfClosed = false;
        for (;;) {
            while (j < html.size() && html[j] == ' ') ++j;
            if (j >= html.size()) HtmlFail("a start tag is closed", html, i);
            if (html[j] == '>') break;
            if (StartsWith(html, j, "/>")) {
                selfClosed = true;
                ++j;
                break;
            }
            const size_t attrStart = j;
            while (j < html.size() && IsNameChar(html[j])) ++j;
            if (j == attrStart) HtmlFail("attribute names are names", html, j);
            if (j < html.size() && html[j] == '=') {
                ++j;
                if (j >= html.size() || html[j] != '"') HtmlFail("attribute values are quoted", html, j);
                ++j;
                while (j < html.size() && html[j] != '"') {
                    if (html[j] == '<' || html[j] == '>') HtmlFail("attribute values are escaped", html, j);
                    if (html[j] == '&') {
                        size_t n = EntityLength(html, j);
                        if (n == 0) HtmlFail("every '&' in an attribute starts an entity", html, j);
                        j += n;
                        continue;
                    }
                    ++j;
                }
                if (j >= html.size()) HtmlFail("attribute values are closed", html, j);
                ++j;
            }
        }
        i = j + 1;
        if (selfClosed || IsVoid(name)) continue;
        if (name == "style" || name == "script") {
            std::string end = "</" + std::string(name) + ">";
            size_t at = html.find(end, i);
            if (at == std::string_view::npos) HtmlFail("style and script are closed", html, i);
            i = at + end.size();
            continue;
        }
        open.push_back(name);
    }
    FUZZ_CHECK(open.empty(), "every element of the page is closed");
}

// A page break is a form feed in the text.
void CheckText(std::string_view text, const char *what) {
    FUZZ_CHECK(IsUtf8(text), what);
    for (char c : text) {
        FUZZ_CHECK(!IsControl(c) || c == '\f', "the text has no control characters but tab, line and form feed");
    }
}

// One line per event, each {"routine":"NAME","number":N,"args":[...]}
// with names and numbers only.
void CheckEventLines(std::string_view lines, size_t events) {
    size_t count = 0;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        FUZZ_CHECK(end != std::string_view::npos, "every events line ends with a newline");
        std::string_view line = lines.substr(at, end - at);
        FUZZ_CHECK(StartsWith(line, 0, "{\"routine\":\"") && line.size() >= 2 && line.substr(line.size() - 2) == "]}",
                   "an events line is one object");
        for (char c : line) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '"' || c == ':' || c == ',' || c == '{' || c == '}' || c == '[' || c == ']';
            FUZZ_CHECK(plain, "an events line holds names and numbers only");
        }
        ++count;
        at = end + 1;
    }
    FUZZ_CHECK(count == events, "one events line per event");
}

}  // namespace
}  // namespace macwp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace macwp::fuzz;
    InputReader in(data, size);
    const uint8_t b0 = in.Byte();
    const uint8_t b1 = in.Byte();
    const uint8_t b2 = in.Byte();
    const uint8_t titleLength = in.Byte();
    std::string title;
    for (int i = 0; i < titleLength % 64; ++i) {
        title += static_cast<char>(0x20 + in.Byte() % 0x5F);
    }

    std::vector<Event> events;
    for (;;) {
        const uint8_t r = in.Byte();
        const uint8_t flags = in.Byte();
        Event e;
        FilterCall &c = e.call;
        c.routine = kRoutines[r % kRoutines.size()];
        c.argCount = (flags & 7) > 4 ? 4u : (flags & 7u);
        c.mainText = (flags & 0x08) != 0;
        c.regionKind = kRegionKinds[(flags >> 4) & 3];
        for (size_t k = 0; k < c.args.size(); ++k) c.args[k] = k < c.argCount ? Argument(in) : 0;
        if (c.routine == KF_RTN_FORMAT_ERROR) c.position = Argument(in);
        if ((flags & 0x40) != 0) {
            c.fromRecord = true;
            c.indents = {static_cast<int32_t>(c.args[0]), static_cast<int32_t>(c.args[1]),
                         static_cast<int32_t>(c.args[2])};
        }
        if (c.routine == KF_RTN_CHAR && c.argCount >= 1 && c.args[0] <= 0xFF) {
            e.isText = true;
            e.byte = static_cast<char>(c.args[0]);
        }
        events.push_back(e);
        if (in.AtEnd()) break;
    }

    macwp::writers::TextOptions whole;
    whole.bodyOnly = (b0 & 1) != 0;
    whole.paragraphsBefore = b2;
    macwp::writers::TextWriter streaming(whole);
    std::string previous;
    for (const Event &e : events) {
        Feed(streaming, e);
        const std::string &sofar = streaming.out;
        FUZZ_CHECK(sofar.compare(0, previous.size(), previous) == 0, "text so far only grows");
        if (sofar.size() != previous.size()) previous = sofar;
    }
    streaming.Finish();
    const std::string text = streaming.out;
    CheckText(text, "the text is valid UTF-8");
    FUZZ_CHECK(text.compare(0, previous.size(), previous) == 0, "the text so far is a prefix of the text");
    FUZZ_CHECK(text.size() <= kFixedBytes + kBytesPerEvent * events.size(), "the text grows linearly");

    macwp::writers::TextOptions range = whole;
    range.firstParagraph = b2 + 1u + (b0 >> 1);
    range.lastParagraph = b1 == 255 ? UINT32_MAX : range.firstParagraph + b1;
    const std::string part = Render(macwp::writers::TextWriter(range), events);
    CheckText(part, "a paragraph range is valid UTF-8");
    FUZZ_CHECK(text.find(part) != std::string::npos, "a paragraph range is a stretch of the whole text");

    macwp::writers::HtmlOptions html;
    html.title = title;
    html.bodyOnly = (b0 & 1) != 0;
    const std::string page = Render(macwp::writers::HtmlWriter(html), events);
    CheckHtml(page);
    FUZZ_CHECK(page.size() <= kFixedBytes + kBytesPerEvent * events.size(), "the page grows linearly");

    const std::string lines = Render(macwp::writers::EventsWriter(), events);
    CheckEventLines(lines, events.size());
    return 0;
}
