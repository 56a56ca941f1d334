/*
 * Ties each output format to its command name, its file extension and the writer that produces it,
 * so a new format needs a case in each of the functions here.
 */
#include "formats.h"

#include "events_writer.h"
#include "html_writer.h"
#include "text_writer.h"

namespace macwp::converter {

// The match is exact and case-sensitive; any other name, "HTML" included, gives an empty optional.
std::optional<Format> FormatNamed(std::string_view name) {
    if (name == "text") return Format::kText;
    if (name == "html") return Format::kHtml;
    if (name == "events") return Format::kEvents;
    return std::nullopt;
}

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::kText: return "text";
        case Format::kHtml: return "html";
        case Format::kEvents: return "events";
    }
    return "text";
}

std::string_view FormatExtension(Format format) {
    switch (format) {
        case Format::kText: return ".txt";
        case Format::kHtml: return ".html";
        case Format::kEvents: return ".jsonl";
    }
    return ".txt";
}

std::unique_ptr<DocumentWriter> MakeWriter(Format format, const WriterOptions &options) {
    switch (format) {
        // Each writer gets just the options it takes: the title goes to HTML alone, and the events
        // writer is made without `bodyOnly`.
        case Format::kText: return std::make_unique<TextWriter>(TextOptions{.bodyOnly = options.bodyOnly});
        case Format::kHtml:
            return std::make_unique<HtmlWriter>(HtmlOptions{.title = options.title, .bodyOnly = options.bodyOnly});
        case Format::kEvents: return std::make_unique<EventsWriter>();
    }
    return nullptr;
}

}  // namespace macwp::converter
