// A document decoded straight through into a writer.
//
// The filter is stopped only where stopping is the point: at the end of a
// paragraph range.  Main-text paragraphs are counted by following region
// starts and ends (DocumentSession marks the breaks); a checkpoint is taken
// during a break call, never by stopping.  Format errors are collected with
// their byte positions; a read call that ends at one is followed by the
// next, unless strict.
#ifndef MACWP_MODEL_DECODE_DOCUMENT_H
#define MACWP_MODEL_DECODE_DOCUMENT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostcore/document_session.h"
#include "writers/document_writer.h"

namespace macwp::writers {

using hostcore::Checkpoint;
using hostcore::DocumentSession;
using hostcore::DocumentSource;
using hostcore::FilterEntries;

struct DecodeOptions {
    bool strict = false;  // end at the first format error
    // Stop the filter at the main-text break that ends this paragraph
    // (paragraphs counted from 1, those before `start` included).
    uint32_t lastParagraph = UINT32_MAX;
    // Resume here instead of at the document's start, with the counts of
    // paragraphs and notes before it.
    const Checkpoint *start = nullptr;
    uint32_t paragraphsBefore = 0;
    uint32_t notesBefore = 0;
    // Called during the break call that ends each main-text paragraph, with
    // the paragraphs ended and the notes met so far; the session can take a
    // checkpoint there.
    std::function<void(uint32_t paragraphs, uint32_t notes, DocumentSession &session)> onParagraphEnd;
};

// Format errors kept with their messages; past this many only counted, so
// that a file full of errors costs flat memory.
inline constexpr size_t kKeptFormatErrors = 1000;

struct DecodeResult {
    std::vector<std::string> errors;  // "format error at byte 17", one per error, the first kKeptFormatErrors
    std::vector<uint32_t> errorBytes; // the byte of each that failed its test (the
                                      // file's size for a group cut off by its end)
    uint64_t errorCount = 0;          // all of them, those not kept included
    // The document cut short, as the end of the data shows it (CutMessages);
    // each is also among the errors (its byte the data's end), and always kept.
    std::vector<std::string> cut;
    uint32_t paragraphs = 0;          // main-text paragraphs ended, those before `start` included
    // With a writer that reads the document model, after a decode to the
    // end: the document's last paragraph had no break after it, and is one
    // (it has content).  The document's paragraphs are then Paragraphs().
    bool lastWithoutBreak = false;
    uint32_t Paragraphs() const { return paragraphs + (lastWithoutBreak ? 1u : 0u); }
    uint32_t notes = 0;               // notes met, likewise
    uint64_t reads = 0;               // KfStreamRead calls
    bool reachedEnd = false;          // the filter met the end of the data
};

// Decodes `source` into `writer` (which may be null: only count) and calls
// writer->Finish().  With `sink`, the writer's output goes there piece by
// piece as it comes, so that memory does not grow with the document;
// without it, it stays in writer->out.  Throws DocumentError when the
// filter makes no progress or the source is too large, EnvironmentError
// when the source cannot be read or a checkpoint cannot be sought.
DecodeResult DecodeDocument(const FilterEntries &filter, DocumentSource &source, DocumentWriter *writer,
                            const DecodeOptions &options, const std::function<void(std::string_view)> &sink = {});

// What the end of the data shows of a document cut short, in the words a
// command prints; none when it ended cleanly.  A group read or passed over
// past the data's end leaves the stream further than one byte past it; a
// region the data ended in is still in the record, with its length and the
// bytes of it used, which tell where it should have ended; a MacBinary
// header's data fork may run past the file.  `groupPastEnd`: a format error
// has already said that a group runs past the end.  `regionStart`: the
// position the last EmitRegionStart gave, when the decode saw one; a region
// whose opening group the data cut off has no kind or end to tell.
std::vector<std::string> CutMessages(const hostcore::DataEnd &end, const DocumentSource &source, bool groupPastEnd,
                                     std::optional<uint32_t> regionStart = std::nullopt);

// The lines a command prints for the format errors: the messages kept and,
// when there were more, how many more.
std::vector<std::string> FormatErrorLines(const std::vector<std::string> &kept, uint64_t count);

// "format error at byte N": N is the byte that failed its test, the one
// before `position`.  A group cut off by the end of the data fails its test
// past the end, where a position means nothing: the message says so, with
// the file's size.
std::string FormatErrorMessage(uint32_t position, uint64_t size);

}  // namespace macwp::writers

#endif
