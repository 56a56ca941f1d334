// The paragraph index: checkpoints for random access through the filter's
// resumable state.
//
// `BuildIndex` decodes a document once, straight through, and keeps a
// checkpoint, taken during the break call, (the stream position and the 200-byte state
// record, with the count of paragraphs and notes before it) after every
// `interval` paragraphs.  The file form is JSON:
//
//   {"format":"macwp-index","version":1,
//    "document":{"size":N,"sha256":"..."},
//    "filter":{"stateSize":200,"marker":1297567793},
//    "interval":K,"paragraphs":P,
//    "checkpoints":[{"paragraphs":K,"notes":0,"position":123,"state":"<400 hex digits>"}, ...],
//    "checksum":"<sha256 of the rest>"}
//
// `ParseIndex` refuses, with a message, anything it cannot fully trust: a
// damaged or edited file (syntax, checksum, a field out of range), another
// version, or a document whose size or hash is not the one indexed.
#ifndef MACWP_CONVERTER_INDEX_H
#define MACWP_CONVERTER_INDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "conversion.h"
#include "errors.h"

namespace macwp::converter {

struct IndexError : hostcore::EnvironmentError {
    using hostcore::EnvironmentError::EnvironmentError;
};

struct IndexEntry {
    uint32_t paragraphs = 0;  // paragraphs that end before the checkpoint
    uint32_t notes = 0;       // notes before it
    Checkpoint checkpoint;
};

struct DocumentIndex {
    static constexpr int kVersion = 1;
    uint32_t documentSize = 0;
    std::string documentHash;
    uint32_t interval = 0;
    uint32_t paragraphs = 0;  // in the whole document
    std::vector<IndexEntry> entries;

    // The last checkpoint from which paragraph `first` can be reached, or
    // null to start at the beginning.
    const IndexEntry *Before(uint32_t first) const;
};

struct BuildResult {
    DocumentIndex index;
    std::vector<std::string> errors;  // format errors met on the way
};

BuildResult BuildIndex(const FilterEntries &filter, DocumentSource &source, uint32_t interval);
std::string WriteIndex(const DocumentIndex &index);
// Throws IndexError.
DocumentIndex ParseIndex(const std::string &text, DocumentSource &document);

}  // namespace macwp::converter

#endif
