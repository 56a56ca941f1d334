// The one table of output formats.  The command's subcommands and help,
// `convert --to`, the batch, the Python module and the browser page all
// iterate it; adding a format is a folder under writers/ and one row in
// format_table.cpp.
#ifndef MACWP_WRITERS_FORMAT_TABLE_H
#define MACWP_WRITERS_FORMAT_TABLE_H

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "writers/document_writer.h"

namespace macwp::writers {

// What a writer is asked for; a format reads the options it has a use for.
struct WriterOptions {
    bool bodyOnly = false;  // leave headers, footers and notes out
    bool pdfa = false;      // PDF only: PDF/A-1b
    std::string title;      // the document's title (the HTML page's, the PDF's)
    // Text only: the main-text paragraphs kept, inclusive, from 1, and what
    // came before the first call when the decode starts at a checkpoint.
    uint32_t firstParagraph = 1;
    uint32_t lastParagraph = UINT32_MAX;
    uint32_t paragraphsBefore = 0;
    uint32_t notesBefore = 0;
};

struct FormatRow {
    std::string_view name;       // the subcommand and `convert --to` word: "text"
    std::string_view extension;  // of its files: ".txt"
    bool binary;                 // a zip or another binary file: never written to a terminal
    bool batch;                  // `convert --to` takes it (the events are a trace, not a conversion)
    std::string_view mediaType;  // what the page and a server call it
    std::string_view summary;    // the subcommand's line in the help
    std::string_view leavesOut;  // what of a document the format cannot express
    std::unique_ptr<DocumentWriter> (*make)(const WriterOptions &options);
};

// The formats this build writes, in the order the help lists them (DOCX and
// ODT only in a build with zlib).
std::span<const FormatRow> Formats();
// nullptr for a name this build does not write.
const FormatRow *FindFormat(std::string_view name);
// "text, html, docx, odt or md": the formats that `convert --to` takes.
std::string BatchFormatList();

}  // namespace macwp::writers

#endif
