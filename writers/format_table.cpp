#include "writers/format_table.h"

#include "writers/events/events_writer.h"
#include "writers/html/html_writer.h"
#include "writers/markdown/markdown_writer.h"
#include "writers/text/text_writer.h"
#if MACWP_ZIP_FORMATS
#include "writers/docx/docx_writer.h"
#include "writers/odt/odt_writer.h"
#endif

namespace macwp::writers {

std::optional<Format> FormatNamed(std::string_view name) {
    if (name == "text") return Format::kText;
    if (name == "html") return Format::kHtml;
    if (name == "events") return Format::kEvents;
#if MACWP_ZIP_FORMATS
    if (name == "docx") return Format::kDocx;
    if (name == "odt") return Format::kOdt;
#endif
    if (name == "md") return Format::kMarkdown;
    return std::nullopt;
}

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::kText: return "text";
        case Format::kHtml: return "html";
        case Format::kEvents: return "events";
        case Format::kDocx: return "docx";
        case Format::kOdt: return "odt";
        case Format::kMarkdown: return "md";
    }
    return "text";
}

std::string_view FormatExtension(Format format) {
    switch (format) {
        case Format::kText: return ".txt";
        case Format::kHtml: return ".html";
        case Format::kEvents: return ".jsonl";
        case Format::kDocx: return ".docx";
        case Format::kOdt: return ".odt";
        case Format::kMarkdown: return ".md";
    }
    return ".txt";
}

bool FormatIsBinary(Format format) { return format == Format::kDocx || format == Format::kOdt; }

std::unique_ptr<DocumentWriter> MakeWriter(Format format, const WriterOptions &options) {
    switch (format) {
        case Format::kText: return std::make_unique<TextWriter>(TextOptions{.bodyOnly = options.bodyOnly});
        case Format::kHtml:
            return std::make_unique<HtmlWriter>(HtmlOptions{.title = options.title, .bodyOnly = options.bodyOnly});
        case Format::kEvents: return std::make_unique<EventsWriter>();
#if MACWP_ZIP_FORMATS
        case Format::kDocx: return std::make_unique<DocxWriter>(DocxOptions{.bodyOnly = options.bodyOnly});
        case Format::kOdt: return std::make_unique<OdtWriter>(OdtOptions{.bodyOnly = options.bodyOnly});
#else
        case Format::kDocx:
        case Format::kOdt: break;
#endif
        case Format::kMarkdown:
            return std::make_unique<MarkdownWriter>(MarkdownOptions{.bodyOnly = options.bodyOnly});
    }
    return nullptr;
}

}  // namespace macwp::writers
