// Fuzz target: the DOCX, ODT and Markdown writers, fed arbitrary call
// sequences.
//
// Input: an option byte (bit 0: body only; bit 1: each writer runs twice,
// for the check that it writes the same bytes again), then events, each an op byte
// and its operands:
//
//   0x00-0x3F  a run of op+1 text bytes (any Mac Roman byte)
//   0x40 'L' n c  a long run: the paragraph bound (1 MiB; 1 KiB in the
//              fuzzing build) and n 256ths of it of the byte c, so that a
//              paragraph passes the bound and comes in pieces (one per
//              input, and only after 'L', so that most inputs stay fast;
//              otherwise a run of one byte)
//   0x41 code  EmitSpecial          0x42 n on   an attribute on or off
//   0x43 f     EmitFontId           0x44 s      EmitFontSize
//   0x45 a     alignment            0x46 l r f  indents (signed 16-bit each)
//   0x47       tab list begins      0x48 k c d p16  a tab stop
//   0x49       tab list ends        0x4A k h16  EmitLineSpacing
//   0x4B       a main-text break    0x4C        a break inside a region
//   0x4D       the end-of-data break
//   0x4E k l r f  a region start (header, footer, note), indents from the record
//   0x4F       a region end         other       a call of no known routine
//
// Checks: each zip opens in libzip with its consistency checks, every entry
// reads back with its CRC, every XML part is well-formed to libxml2's
// parser (which builds no tree: nothing looks at one); an ODT's first
// entry is "mimetype", stored; the Markdown is valid UTF-8 without control
// characters but tab and line feed; each output is the same on a second
// run (with bit 1); a paragraph handed on in pieces is one w:p and one text:p (the
// body's paragraphs are counted against what the paragraph model hands
// on); and no part is larger than kFixedBytes + kBytesPerEvent per event +
// kBytesPerTextByte per byte of text.
#include <libxml/parser.h>
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "writers/docx/docx_writer.h"
#include "call_events.h"
#include "fuzz_check.h"
#include "macwp/macwp.h"
#include "writers/markdown/markdown_writer.h"
#include "writers/odt/odt_writer.h"
#include "model/paragraph_model.h"

namespace macwp::fuzz {
namespace {

using writers::ParagraphModel;
using writers::ParagraphPiece;
using writers::ParagraphSink;
using writers::RegionKind;
using writers::RegionStart;
using hostcore::FilterCall;
using hostcore::MakeCall;

// A paragraph's properties repeat its tab stops (at most 256, each well
// under 100 bytes of XML), so an event may cost that much again.
constexpr size_t kBytesPerEvent = 32 * 1024;
// A text byte becomes at most 3 bytes of UTF-8, escaped at most 6 bytes.
constexpr size_t kBytesPerTextByte = 8;
constexpr size_t kFixedBytes = 64 * 1024;

// A writer's output; with `again`, checked to be the same on a second run.
template <typename Writer, typename Options>
std::string Output(Options options, const std::vector<Event> &events, bool again, const char *same) {
    std::string out;
    {
        Writer w(options);
        Feed(w, events);
        out = std::move(w.out);
    }
    if (again) {
        Writer w(options);
        Feed(w, events);
        if (w.out != out) Fail(same, __FILE__, __LINE__);
    }
    return out;
}

// What the body must hold: the main text's paragraphs (a section that a
// header or footer ends is told in its last paragraph's properties, with
// no paragraph of its own).
class BodyCount final : public ParagraphSink {
public:
    void OnParagraph(const ParagraphPiece &p) override {
        if (!inRegion_ && p.opens) ++paragraphs;
    }
    void OnRegionStart(const RegionStart &) override { inRegion_ = true; }
    void OnRegionEnd() override { inRegion_ = false; }
    size_t paragraphs = 0;

private:
    bool inRegion_ = false;
};

size_t Count(std::string_view s, std::string_view needle) {
    size_t n = 0;
    for (size_t at = s.find(needle); at != std::string_view::npos; at = s.find(needle, at + needle.size())) ++n;
    return n;
}

void Quiet(void *, const char *, ...) {}

struct Entry {
    std::string name;
    bool stored;
};

// Whether libxml2's parser finds `data` well-formed.  One parser context
// for every part, whose handler builds nothing: the parser makes every
// check of well-formedness itself, the tree it would build is not looked at.
bool WellFormed(const std::string &data, const char *name) {
    static xmlParserCtxtPtr context = [] {
        xmlParserCtxtPtr c = xmlNewParserCtxt();
        FUZZ_CHECK(c != nullptr && c->sax != nullptr, "a parser context");
        *c->sax = xmlSAXHandler{};
        c->sax->initialized = XML_SAX2_MAGIC;
        return c;
    }();
    xmlDocPtr doc = xmlCtxtReadMemory(context, data.data(), static_cast<int>(data.size()), name, "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_HUGE);
    if (doc != nullptr) xmlFreeDoc(doc);
    return context->wellFormed != 0;
}

bool IsXmlPart(const std::string &name) {
    auto ends = [&name](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends(".xml") || ends(".rels");
}

// The archive as libzip reads it, with its consistency checks; each XML
// part well-formed in libxml2.  The entries' names in order, and the bytes
// of the one named `main` (empty when there is none).
std::vector<Entry> ReadZip(const std::string &bytes, size_t bound, std::string_view main, std::string &mainData) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    FUZZ_CHECK(source != nullptr, "a zip source");
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        Fail("the zip opens in libzip with its consistency checks", __FILE__, __LINE__);
    }
    std::vector<Entry> entries;
    mainData.clear();
    static std::string data;  // one buffer for every entry, keeping its room
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        FUZZ_CHECK(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0, "an entry's record");
        FUZZ_CHECK(st.size <= bound, "a part grows at most linearly with the events and the text");
        zip_file_t *file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        FUZZ_CHECK(file != nullptr, "an entry opens");
        data.resize(static_cast<size_t>(st.size));
        const zip_int64_t got = zip_fread(file, data.data(), data.size());
        char extra;
        const zip_int64_t more = zip_fread(file, &extra, 1);  // the CRC is checked at the end
        zip_fclose(file);
        FUZZ_CHECK(got == static_cast<zip_int64_t>(data.size()) && more == 0, "an entry reads back with its CRC");
        entries.push_back(Entry{st.name, st.comp_method == ZIP_CM_STORE});
        if (IsXmlPart(entries.back().name))
            FUZZ_CHECK(WellFormed(data, entries.back().name.c_str()), "every XML part is well-formed");
        if (entries.back().name == main) mainData = data;
    }
    zip_close(archive);
    return entries;
}

bool HasEntry(const std::vector<Entry> &entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(), [name](const Entry &e) { return e.name == name; });
}

}  // namespace
}  // namespace macwp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace macwp::fuzz;
    using namespace macwp::writers;
    xmlSetGenericErrorFunc(nullptr, Quiet);
    InputReader in(data, size);
    const uint8_t options = in.Byte();
    const bool bodyOnly = (options & 1) != 0, again = (options & 2) != 0;
    size_t textBytes = 0;
    const std::vector<Event> events = ParseEvents(in, textBytes);
    const size_t bound = kFixedBytes + kBytesPerEvent * events.size() + kBytesPerTextByte * textBytes;

    BodyCount count;
    ParagraphModel model(count);
    Feed(model, events);

    {
        const std::string docx =
            Output<DocxWriter>(DocxOptions{.bodyOnly = bodyOnly}, events, again, "the same DOCX bytes every time");
        std::string body;
        const std::vector<Entry> parts = ReadZip(docx, bound, "word/document.xml", body);
        FUZZ_CHECK(HasEntry(parts, "word/document.xml"), "the package holds its main part");
        FUZZ_CHECK(Count(body, "<w:p>") == count.paragraphs,
                   "each paragraph is one w:p, however many pieces it came in");
    }

    {
        const std::string odt =
            Output<OdtWriter>(OdtOptions{.bodyOnly = bodyOnly}, events, again, "the same ODT bytes every time");
        std::string content;
        const std::vector<Entry> parts = ReadZip(odt, bound, "content.xml", content);
        FUZZ_CHECK(!parts.empty() && parts[0].name == "mimetype" && parts[0].stored, "mimetype first and stored");
        FUZZ_CHECK(HasEntry(parts, "content.xml"), "the package holds its main part");
        std::string_view body = content;
        // Paragraphs outside the notes' bodies.
        size_t paragraphs = 0;
        for (size_t at = 0; at < body.size();) {
            const size_t note = body.find("<text:note-body>", at);
            paragraphs += Count(body.substr(at, note == std::string_view::npos ? std::string_view::npos : note - at),
                                "<text:p ");
            if (note == std::string_view::npos) break;
            const size_t end = body.find("</text:note-body>", note);
            FUZZ_CHECK(end != std::string_view::npos, "a note's body is closed");
            at = end;
        }
        FUZZ_CHECK(paragraphs == count.paragraphs, "each paragraph is one text:p, however many pieces it came in");
    }

    const std::string md =
        Output<MarkdownWriter>(MarkdownOptions{.bodyOnly = bodyOnly}, events, again, "the same Markdown every time");
    FUZZ_CHECK(IsUtf8(md) && std::none_of(md.begin(), md.end(), IsControl), "the Markdown is valid UTF-8 without control characters");
    FUZZ_CHECK(md.size() <= bound, "the Markdown grows at most linearly with the events and the text");
    return 0;
}
