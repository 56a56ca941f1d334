// Decoding a document to its end and rendering it.
#include "convert.h"

#include <optional>

#include "errors.h"
#include "html_render.h"
#include "index.h"
#include "text_render.h"

namespace macwp::host {

// Runs a decoder over a document while its events feed a text or HTML renderer, and words the
// format errors met on the way. ConvertDocument sets up the renderers and a decoder whose sink
// feeds the chosen one, moves it to an index checkpoint if there is one, and leaves the reading to
// DecodeAll. The callbacks it passes to that loop drain finished output and end the reading early.
// The renderer's Finish must come after the last read.
std::string FormatErrorMessage(uint32_t position, uint32_t size) {
    // Position 18 names byte 17; position 0 has no byte before it and stays 0 instead of wrapping
    // round.
    uint32_t byte = position == 0 ? 0 : position - 1;
    if (byte >= size) return "format error at the end of the data (byte " + std::to_string(byte) + ")";
    return "format error at byte " + std::to_string(byte);
}

void DecodeAll(Decoder &decoder, const Source &source, bool strict, const std::function<bool()> &enough,
               const std::function<void()> &afterRead) {
    // Every read call that does not end the data consumes at least one byte.
    const uint64_t bound = uint64_t{source.size()} + 64;
    uint64_t reads = 0;
    for (;;) {
        // For a 100-byte source the bound is 164, so the 165th read is refused before it is made.
        if (++reads > bound) throw DocumentError(source.name() + ": the filter makes no progress");
        ReadResult r = decoder.Read();
        // Comes before the returns, so output from the last read is drained too.
        if (afterRead) afterRead();
        if (r == ReadResult::kEnd) return;
        if (r == ReadResult::kFormatError) {
            // Otherwise reading goes on behind the error, and enough is not asked after this read.
            if (strict) return;
        } else if (enough && enough()) {
            return;
        }
    }
}

ConvertResult ConvertDocument(Instance &instance, Source &source, const ConvertOptions &options) {
    ConvertResult result;
    const Checkpoint *start = nullptr;
    TextOptions textOptions;
    textOptions.bodyOnly = options.bodyOnly;
    textOptions.firstParagraph = options.firstParagraph;
    textOptions.lastParagraph = options.lastParagraph;
    if (options.index != nullptr) {
        if (const IndexEntry *entry = options.index->Before(options.firstParagraph)) {
            start = &entry->checkpoint;
            // The renderer will not see the paragraphs and notes before the checkpoint, so it is
            // told their counts.
            textOptions.paragraphsBefore = entry->paragraphs;
            textOptions.notesBefore = entry->notes;
        }
    }
    TextRenderer text(textOptions);
    HtmlOptions htmlOptions;
    htmlOptions.title = options.title;
    htmlOptions.bodyOnly = options.bodyOnly;
    HtmlRenderer html(htmlOptions);
    const bool isText = options.format == Format::kText;

    Decoder decoder(
        instance, source,
        [&](const Event &e) {
            if (e.routine == KF_RTN_FORMAT_ERROR) result.errors.push_back(FormatErrorMessage(e.position, source.size()));
            if (isText)
                text.Feed(e);
            else
                html.Feed(e);
        },
        /*stopAtBreaks=*/true);
    if (start != nullptr && !decoder.Resume(*start))
        throw DocumentError(source.name() + ": cannot seek to the checkpoint at byte " +
                            std::to_string(start->position));
    std::function<bool()> enough;
    // The test is strictly greater: with lastParagraph 5, reading goes on until the renderer is at
    // paragraph 6.
    if (isText && options.lastParagraph != UINT32_MAX)
        enough = [&] { return text.paragraph() > options.lastParagraph; };
    std::function<void()> drain;
    if (options.write) drain = [&] { options.write(isText ? text.Take() : html.Take()); };
    DecodeAll(decoder, source, options.strict, enough, drain);
    std::string rest = isText ? text.Finish() : html.Finish();
    if (options.write) {
        options.write(rest);
    } else {
        result.output = std::move(rest);
    }
    return result;
}

}  // namespace macwp::host
