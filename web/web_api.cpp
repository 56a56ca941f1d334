// The browser build's entry points, for macwp-api.js: the same straight
// decode and writers as the command, over bytes in the module's memory.
// The filter is reached through its entry table, as any host reaches it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "model/decode_document.h"
#include "features/info/document_info.h"
#include "hostcore/document_source.h"
#include "features/identify/identify.h"
#include "features/info/metadata_json.h"
#include "hostcore/errors.h"
#include "hostcore/filter_library.h"
#include "writers/format_table.h"
#include "macwp/macwp.h"

namespace {

using namespace macwp;

// What the last call left for JavaScript to take.
struct Result {
    std::string bytes;
    std::string messages;  // one a line: format errors, or the reason of a failure
    int status = 0;        // 0 ok, 1 a document problem, 2 the call or the environment
};
Result gResult;

const hostcore::FilterEntries &Filter() {
    static const hostcore::FilterEntries entries = [] {
        hostcore::FilterEntries e = hostcore::FilterEntries::FromGetRtns(&KfGetRtns);
        hostcore::FilterInfo info;
        std::string problem = e.complete() ? hostcore::ReadFilterInfo(e, info) : "its entry-point table has empty slots";
        if (!problem.empty()) throw hostcore::EnvironmentError("the filter is refused: " + problem);
        return e;
    }();
    return entries;
}

// Runs `make` for the JSON text of a document's metadata into the result.
template <typename Make>
int Describe(Make make) {
    gResult = Result{};
    try {
        gResult.bytes = make();
    } catch (const std::exception &e) {
        gResult.messages = std::string(e.what()) + "\n";
        gResult.status = 2;
    }
    return gResult.status;
}

}  // namespace

extern "C" {

// Converts `size` bytes at `data` into `format` ("text", "html", "events",
// and the other formats of the command); `title` is the HTML page's.
// Returns the status: 0 ok, 1 converted with format errors, 2 refused.
EMSCRIPTEN_KEEPALIVE int macwp_convert(const uint8_t *data, uint32_t size, const char *format, const char *title) {
    gResult = Result{};
    try {
        const writers::FormatRow *f = writers::FindFormat(format);
        if (f == nullptr) throw hostcore::EnvironmentError(std::string("no such format: ") + format);
        hostcore::MemorySource source(std::span<const uint8_t>(data, size), "<page>");
        source.EndAtDataFork();
        std::unique_ptr<writers::DocumentWriter> writer = f->make({.title = title});
        writers::DecodeResult r = writers::DecodeDocument(Filter(), source, writer.get(), {});
        gResult.bytes = std::move(writer->out);
        for (const std::string &e : writers::FormatErrorLines(r.errors, r.errorCount)) gResult.messages += e + "\n";
        gResult.status = r.errors.empty() ? 0 : 1;
    } catch (const hostcore::DocumentError &e) {
        gResult.messages = std::string(e.what()) + "\n";
        gResult.status = 1;
    } catch (const std::exception &e) {
        gResult.messages = std::string(e.what()) + "\n";
        gResult.status = 2;
    }
    return gResult.status;
}

// What `macwp identify --json` gives for the bytes (`name` as its file).
EMSCRIPTEN_KEEPALIVE int macwp_identify(const uint8_t *data, uint32_t size, const char *name) {
    return Describe([&] {
        hostcore::MemorySource source(std::span<const uint8_t>(data, size), name);
        return writers::IdentificationJson(writers::Identify(Filter(), source)).dump();
    });
}

// What `macwp info --json FILE` gives for the bytes.
EMSCRIPTEN_KEEPALIVE int macwp_info(const uint8_t *data, uint32_t size, const char *name) {
    return Describe([&] {
        hostcore::MemorySource source(std::span<const uint8_t>(data, size), name);
        source.EndAtDataFork();
        return writers::DocumentInfoJson(writers::DescribeDocument(Filter(), source)).dump();
    });
}

// The formats this build writes, one a line: "name extension binary
// media-type", the fields apart by tabs (a media type holds spaces).
EMSCRIPTEN_KEEPALIVE const char *macwp_formats() {
    static const std::string list = [] {
        std::string out;
        for (const writers::FormatRow &row : writers::Formats()) {
            out.append(row.name).append("\t").append(row.extension).append("\t");
            out.append(row.binary ? "binary" : "text").append("\t").append(row.mediaType).append("\n");
        }
        return out;
    }();
    return list.c_str();
}

EMSCRIPTEN_KEEPALIVE uint32_t macwp_result_size() { return static_cast<uint32_t>(gResult.bytes.size()); }
EMSCRIPTEN_KEEPALIVE const char *macwp_result() { return gResult.bytes.data(); }
EMSCRIPTEN_KEEPALIVE const char *macwp_messages() { return gResult.messages.c_str(); }
EMSCRIPTEN_KEEPALIVE void macwp_release() { gResult = Result{}; }

}  // extern "C"
