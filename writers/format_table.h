// The output formats and their writers, by the names the command uses.
#ifndef MACWP_WRITERS_FORMAT_TABLE_H
#define MACWP_WRITERS_FORMAT_TABLE_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "writers/document_writer.h"

namespace macwp::writers {

enum class Format { kText, kHtml, kEvents, kDocx, kOdt, kMarkdown };

struct WriterOptions {
    bool bodyOnly = false;  // leave headers, footers and notes out
    std::string title;      // the HTML page's title
};

// "text", "html", "events", "docx", "odt", "md"; "docx" and "odt" only in
// a build with zlib.
std::optional<Format> FormatNamed(std::string_view name);
std::string_view FormatName(Format format);
// The file-name extension of the format's output: ".txt", ".html", ".jsonl",
// ".docx", ".odt", ".md".
std::string_view FormatExtension(Format format);
// A zip archive (DOCX, ODT), not text: never written to a terminal.
bool FormatIsBinary(Format format);

// nullptr for a format this build cannot write.
std::unique_ptr<DocumentWriter> MakeWriter(Format format, const WriterOptions &options);

}  // namespace macwp::writers

#endif
