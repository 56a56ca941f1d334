/*
 * Keeps the output formats in one constant table and answers questions about them from it. Each
 * row joins a format's names and descriptions to a function that picks from WriterOptions what its
 * writer takes and returns a new writer, owned by the caller. FindFormat and BatchFormatList walk
 * the rows that Formats hands out, so a row added or compiled out changes all three at once.
 */
#include "writers/format_table.h"

#include <array>

#include "writers/events/events_writer.h"
#include "writers/html/html_writer.h"
#include "writers/markdown/markdown_writer.h"
#include "writers/text/text_writer.h"
#if MACWP_ZIP_FORMATS
#include "writers/docx/docx_writer.h"
#include "writers/odt/odt_writer.h"
#include "writers/pdf/pdf_writer.h"
#endif

namespace macwp::writers {

namespace {

// Of the writers here, this one alone gets the paragraph range and the counts from before a
// checkpoint.
std::unique_ptr<DocumentWriter> MakeText(const WriterOptions &o) {
    return std::make_unique<TextWriter>(TextOptions{.bodyOnly = o.bodyOnly,
                                                    .firstParagraph = o.firstParagraph,
                                                    .lastParagraph = o.lastParagraph,
                                                    .paragraphsBefore = o.paragraphsBefore,
                                                    .notesBefore = o.notesBefore});
}
std::unique_ptr<DocumentWriter> MakeHtml(const WriterOptions &o) {
    return std::make_unique<HtmlWriter>(HtmlOptions{.title = o.title, .bodyOnly = o.bodyOnly});
}
std::unique_ptr<DocumentWriter> MakeMarkdown(const WriterOptions &o) {
    return std::make_unique<MarkdownWriter>(MarkdownOptions{.bodyOnly = o.bodyOnly});
}
#if MACWP_ZIP_FORMATS
std::unique_ptr<DocumentWriter> MakeDocx(const WriterOptions &o) {
    return std::make_unique<DocxWriter>(DocxOptions{.bodyOnly = o.bodyOnly});
}
std::unique_ptr<DocumentWriter> MakeOdt(const WriterOptions &o) {
    return std::make_unique<OdtWriter>(OdtOptions{.bodyOnly = o.bodyOnly});
}
std::unique_ptr<DocumentWriter> MakePdf(const WriterOptions &o) {
    return std::make_unique<PdfWriter>(PdfOptions{.title = o.title, .bodyOnly = o.bodyOnly, .pdfa = o.pdfa});
}
#endif
// The options are ignored, so bodyOnly takes nothing out of the trace.
std::unique_ptr<DocumentWriter> MakeEvents(const WriterOptions &) { return std::make_unique<EventsWriter>(); }

// The values are matched to FormatRow's members by position. The two flags are binary and then
// batch, and swapping them would still compile.
constexpr FormatRow kFormatRows[] = {
    {"text", ".txt", false, true, "text/plain; charset=utf-8", "the document as UTF-8 text",
     "all formatting: fonts, sizes, attributes, indents, alignment, spacing and tab stops (a tab is a tab "
     "character, a page break a form feed)",
     MakeText},
    {"html", ".html", false, true, "text/html; charset=utf-8", "the document as one standalone HTML page",
     "the page: page breaks are marked, not made; notes are endnotes and footers follow the body; a tab, the gap "
     "between two cells, carries no attributes",
     MakeHtml},
#if MACWP_ZIP_FORMATS
    {"docx", ".docx", true, true, "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     "the document as WordprocessingML (.docx), to a file or a pipe",
     "superscript and subscript on one character (superscript kept), more than one kind of underline on one "
     "character, page breaks inside notes, headers and footers (written as line breaks)",
     MakeDocx},
    {"odt", ".odt", true, true, "application/vnd.oasis.opendocument.text",
     "the document as OpenDocument Text (.odt), to a file or a pipe",
     "as DOCX, and a page break inside a paragraph (pages break only between paragraphs)", MakeOdt},
    {"pdf", ".pdf", true, true, "application/pdf", "the document laid out on US Letter pages as PDF",
     "the document's own fonts (drawn in the standard families by kind) and the placement of headers and footers "
     "(every page from their page on)",
     MakePdf},
#endif
    {"md", ".md", false, true, "text/markdown; charset=utf-8", "the document as Markdown (pandoc's)",
     "fonts, sizes, outline, shadow, the kind of underline, the paragraph layout and page breaks", MakeMarkdown},
    {"events", ".jsonl", false, false, "application/jsonl", "every output call as JSON Lines",
     "nothing: every call of the filter as it came", MakeEvents},
};

}  // namespace

std::span<const FormatRow> Formats() { return kFormatRows; }

// The match is exact, case included: "text" finds a row, "Text" and ".txt" do not. The pointer
// leads into the constant table, so it stays valid and must not be freed.
const FormatRow *FindFormat(std::string_view name) {
    for (const FormatRow &row : kFormatRows)
        if (row.name == name) return &row;
    return nullptr;
}

std::string BatchFormatList() {
    std::string list;
    size_t count = 0, seen = 0;
    // Counted first, so that the second pass can tell which name is the last.
    for (const FormatRow &row : kFormatRows) count += row.batch ? 1 : 0;
    for (const FormatRow &row : kFormatRows) {
        if (!row.batch) continue;
        // With text, html and md in the batch, count is 3: before html seen is 1, which gives a
        // comma, and before md it is 2, which gives " or ", so the list reads "text, html or md".
        if (seen > 0) list += seen + 1 == count ? " or " : ", ";
        list += row.name;
        ++seen;
    }
    return list;
}

}  // namespace macwp::writers
