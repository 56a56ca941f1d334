// Fuzz target: the PDF writer, fed arbitrary call sequences.
//
// Input: an option byte (bit 0: body only; bit 1: the writer runs twice, for
// the check that it writes the same bytes again; bit 2: PDF/A, where the
// fonts and the profile are installed), then events in the grammar of
// editable_fuzzer.cpp.
//
// Checks, by a reader of its own: the header and the end of the file; the
// trailer's startxref points at the cross-reference table, whose entries
// are the objects in number order, each at its "N 0 obj"; every stream's
// /Length is its data's, which ends in endstream; every deflated stream
// inflates; in the pages' content streams text objects (BT, ET) never nest
// and all close, and so do the saved states (q, Q); and the file is at
// most kFixedBytes + kBytesPerEvent per event + kBytesPerTextByte per byte
// of text.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "call_events.h"
#include "fuzz_check.h"
#include "hostcore/errors.h"
#include "writers/pdf/pdf_writer.h"

namespace macwp::fuzz {
namespace {

// A character costs at most its operators' share of a run (an escape, a
// position when the font changes); an event at most a line of its own and
// a page's objects when it breaks one.
constexpr size_t kBytesPerEvent = 4096;
constexpr size_t kBytesPerTextByte = 64;
constexpr size_t kFixedBytes = 512 * 1024;

uint64_t NumberAt(std::string_view s, size_t at) {
    uint64_t v = 0;
    bool any = false;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        v = v * 10 + static_cast<uint64_t>(s[at++] - '0');
        any = true;
    }
    FUZZ_CHECK(any, "a number where the structure has one");
    return v;
}

// One inflate stream and one buffer, kept from input to input, so that
// checking a stream allocates nothing once they have their room.  A font
// file (keep false) is inflated to its end for the check that it inflates,
// its bytes written over one window and not kept: nothing else reads them.
std::string_view Inflate(std::string_view data, bool keep) {
    static z_stream z{};
    static bool ready = false;
    static std::string out;
    if (!ready) {
        FUZZ_CHECK(inflateInit(&z) == Z_OK, "inflateInit");
        ready = true;
    } else {
        FUZZ_CHECK(inflateReset(&z) == Z_OK, "inflateReset");
    }
    constexpr size_t kWindow = 16384;
    size_t used = 0;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (out.size() < used + kWindow) out.resize(used + kWindow);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        z.avail_out = static_cast<uInt>(kWindow);
        rc = inflate(&z, Z_NO_FLUSH);
        if (keep) used += kWindow - z.avail_out;
    }
    FUZZ_CHECK(rc == Z_STREAM_END, "every deflated stream inflates to its end");
    return std::string_view(out.data(), used);
}

// Text objects and saved states in a content stream, line by line as the
// writer puts its operators.
void CheckContent(std::string_view c) {
    int text = 0, saved = 0;
    for (size_t at = 0; at < c.size();) {
        size_t end = c.find('\n', at);
        if (end == std::string_view::npos) end = c.size();
        const std::string_view line = c.substr(at, end - at);
        if (line == "BT") FUZZ_CHECK(++text == 1, "text objects never nest");
        if (line == "ET") FUZZ_CHECK(--text == 0, "an ET closes a BT");
        if (line.substr(0, 2) == "q " || line == "q") ++saved;
        if (line == "Q" || line.substr(line.size() >= 2 ? line.size() - 2 : 0) == " Q") FUZZ_CHECK(--saved >= 0, "a Q closes a q");
        at = end + 1;
    }
    FUZZ_CHECK(text == 0, "every text object is closed");
    FUZZ_CHECK(saved == 0, "every saved state is restored");
}

void CheckPdf(std::string_view pdf, size_t bound) {
    FUZZ_CHECK(pdf.size() <= bound, "the file grows at most linearly with the events and the text");
    FUZZ_CHECK(pdf.substr(0, 9) == "%PDF-1.4\n", "the header");
    FUZZ_CHECK(pdf.size() > 6 && pdf.substr(pdf.size() - 6) == "%%EOF\n", "the end of the file");
    const size_t sx = pdf.rfind("startxref\n");
    FUZZ_CHECK(sx != std::string_view::npos, "startxref");
    const uint64_t xref = NumberAt(pdf, sx + 10);
    FUZZ_CHECK(xref < pdf.size() && pdf.substr(xref, 7) == "xref\n0 ", "startxref points at the table");
    const uint64_t count = NumberAt(pdf, xref + 7);
    size_t at = pdf.find('\n', xref + 7) + 1;
    FUZZ_CHECK(pdf.substr(at, 20) == "0000000000 65535 f \n", "the table's free head");
    at += 20;
    std::vector<uint64_t> offsets;
    for (uint64_t n = 1; n < count; ++n, at += 20) {
        FUZZ_CHECK(at + 20 <= pdf.size() && pdf.substr(at + 10, 10) == " 00000 n \n", "an entry of 20 bytes");
        const uint64_t offset = NumberAt(pdf, at);
        const std::string head = std::to_string(n) + " 0 obj\n";
        FUZZ_CHECK(offset + head.size() <= xref && pdf.substr(offset, head.size()) == head,
                   "each entry is where its object begins");
        offsets.push_back(offset);
    }
    FUZZ_CHECK(pdf.substr(at, 8) == "trailer\n", "the trailer follows the table");
    FUZZ_CHECK(pdf.find("/Size " + std::to_string(count) + "/", at) != std::string_view::npos, "the trailer's /Size");
    for (uint64_t offset : offsets) {
        const size_t end = pdf.find("\nendobj\n", offset);
        FUZZ_CHECK(end != std::string_view::npos && end < xref, "every object ends");
        const std::string_view object = pdf.substr(offset, end - offset);
        const size_t stream = object.find(">>\nstream\n");
        if (stream == std::string_view::npos) continue;
        const size_t length = object.find("/Length ");
        FUZZ_CHECK(length != std::string_view::npos && length < stream, "a stream has its /Length");
        const uint64_t n = NumberAt(object, length + 8);
        const size_t data = offset + stream + 10;
        FUZZ_CHECK(data + n + 10 <= pdf.size() && pdf.substr(data + n, 11) == "\nendstream\n",
                   "a stream's /Length is its data's");
        const std::string_view dict = object.substr(0, stream);
        if (dict.find("/FlateDecode") == std::string_view::npos) continue;
        const bool content = dict.find("/Length1") == std::string_view::npos;
        const std::string_view inflated = Inflate(pdf.substr(data, n), content);
        if (content) CheckContent(inflated);
    }
}

std::string Write(const std::vector<Event> &events, const writers::PdfOptions &options) {
    writers::PdfWriter w(options);
    Feed(w, events);
    return std::move(w.out);
}

}  // namespace
}  // namespace macwp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace macwp::fuzz;
    InputReader in(data, size);
    const uint8_t options = in.Byte();
    macwp::writers::PdfOptions o{.title = "fuzz", .bodyOnly = (options & 1) != 0, .pdfa = (options & 4) != 0,
                                  .inPlace = true};
    size_t textBytes = 0;
    const std::vector<Event> events = ParseEvents(in, textBytes);
    const size_t bound = kFixedBytes + kBytesPerEvent * events.size() + kBytesPerTextByte * textBytes;
    std::string pdf;
    try {
        pdf = Write(events, o);
    } catch (const macwp::hostcore::EnvironmentError &) {
        // PDF/A without the fonts or the profile: the plain PDF then.
        o.pdfa = false;
        pdf = Write(events, o);
    }
    CheckPdf(pdf, bound + (o.pdfa ? 2u << 20 : 0u));
    if ((options & 2) != 0) FUZZ_CHECK(Write(events, o) == pdf, "the same PDF bytes every time");
    return 0;
}
