// Whole documents: decode with a filter instance and render, collecting the
// format errors with their byte positions.
#ifndef MACWP_HOST_CONVERT_H
#define MACWP_HOST_CONVERT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder.h"

namespace macwp::host {

struct DocumentIndex;

enum class Format { kText, kHtml };

struct ConvertOptions {
    Format format = Format::kText;
    bool bodyOnly = false;
    bool strict = false;   // stop at the first format error
    std::string title;     // HTML page title
    uint32_t firstParagraph = 1;
    uint32_t lastParagraph = UINT32_MAX;
    const DocumentIndex *index = nullptr;  // checked against the document already
    // When set, the output goes here piece by piece as it is finished (and
    // ConvertResult::output stays empty), so memory does not grow with the
    // document.
    std::function<void(std::string_view)> write;
};

struct ConvertResult {
    std::string output;
    std::vector<std::string> errors;  // "format error at byte 17", one per error
};

// "format error at byte N": N is the byte that failed its test, the one
// before `position`; past the end of the data it says so.
std::string FormatErrorMessage(uint32_t position, uint32_t size);

// Reads until the end of the data (or the first format error when strict,
// or until `enough` says so after a stop), calling `afterRead` after every
// read call.  Throws DocumentError when the filter stops making progress.
void DecodeAll(Decoder &decoder, const Source &source, bool strict,
               const std::function<bool()> &enough = {}, const std::function<void()> &afterRead = {});

ConvertResult ConvertDocument(Instance &instance, Source &source, const ConvertOptions &options);

}  // namespace macwp::host

#endif
