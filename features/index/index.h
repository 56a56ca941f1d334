// The paragraph index: checkpoints for random access through the filter's
// resumable state, and the hashes that tie them to one document.
//
// `BuildIndex` decodes a document once, straight through, and keeps a
// checkpoint, taken during the break call, (the stream position and the
// 200-byte state record, with the count of paragraphs and notes before it)
// after every `interval` paragraphs.  The bytes are hashed as the decode
// reads them, block by block (XXH3-128 of each 1 MiB), so that the document
// is read once and never held whole, standard input included.
//
// The file form (version 5) is a header line of JSON followed by one line
// of the same width per checkpoint:
//
//   {"format":"macwp-index","version":5,
//    "document":{"size":N,"blockSize":1048576,"hash":"xxh3-128","blocks":["<32 hex digits>",...]},
//    "filter":{"stateSize":200,"marker":1297567793},
//    "interval":K,"paragraphs":P,"notes":M,"checkpoints":C,"lineWidth":600,
//    "checksum":"<XXH3-128 of the header without it>"}
//   {"paragraphs":K,"notes":0,"position":123,"state":"<400 hex digits>","checksum":"..."}   (spaces)
//   {"paragraphs":2K,...}
//
// The header is written on one line; checkpoint line i (from 0) holds the
// checkpoint after paragraph (i + 1) K and starts at byte
// headerLength + i * lineWidth, so that reading one costs one seek.  A
// line's checksum is the XXH3-128 of the header's checksum followed by the
// line up to its own checksum field, so a line is bound to its place and
// to its header.  The hashes guard against damage and a changed document,
// as SHA-256 did in version 2: an index holds no secret, so anyone who
// edits one can make any hash of it again, and a keyless cryptographic
// hash would buy nothing over XXH3-128 but its cost.  An index is trusted
// as the document is; what tells an edited one is that it does not fit:
// a range's decode meets, at every checkpoint it passes, the position and
// the counts that checkpoint's line records for its paragraph, and goes on
// (writing nothing) at least to the checkpoint after the one it started
// from, or to the end of the data, where the paragraphs and notes must be
// the header's (version 4 records the notes for that); what the range
// gives waits (in a spill buffer) until that check has passed.  Version 5's
// records hold the margins the filter keeps (bytes 172 to 179), which an
// older index's records lack.
//
// `IndexFile` reads the header and, on demand, the one line a range needs.
// It refuses, with a message, anything it cannot fully trust: a damaged or
// edited header or line, another version (an index of an older one is
// to be made again), another filter, a document of another size.  `DecodeChecked` then checks every block the decode reads
// against the header's hashes, and refuses a document whose bytes there are
// not the indexed ones: a range costs time in proportion to the bytes it
// decodes, not to the document.
#ifndef MACWP_FEATURES_INDEX_INDEX_H
#define MACWP_FEATURES_INDEX_INDEX_H

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/decode_document.h"
#include "hostcore/errors.h"

namespace macwp::writers {

struct IndexError : hostcore::EnvironmentError {
    using hostcore::EnvironmentError::EnvironmentError;
};

struct IndexEntry {
    uint32_t paragraphs = 0;  // paragraphs that end before the checkpoint
    uint32_t notes = 0;       // notes before it
    Checkpoint checkpoint;
};

inline constexpr int kIndexVersion = 5;
inline constexpr uint32_t kIndexBlockSize = 1 << 20;
inline constexpr uint32_t kIndexLineWidth = 600;

struct BuildResult {
    std::vector<std::string> errors;  // format errors met on the way (the first ones)
    uint64_t errorCount = 0;          // all of them
    uint32_t paragraphs = 0;          // in the whole document
    uint32_t notes = 0;
    uint32_t checkpoints = 0;
};

// Decodes `source` once and hands the index to `sink` piece by piece (the
// header first, once the whole document is read).  The checkpoints wait in
// a spill buffer, so memory stays flat whatever their number.  Throws
// EnvironmentError when the source cannot be read, DocumentError as
// DecodeDocument does.
BuildResult BuildIndex(const FilterEntries &filter, DocumentSource &source, uint32_t interval,
                       const std::function<void(std::string_view)> &sink, uint32_t blockSize = kIndexBlockSize);

class IndexFile {
public:
    // Reads and checks the header of the index at `path` (UTF-8) and that
    // it was made for a document of `document`'s size.  Throws IndexError;
    // EnvironmentError when the file cannot be opened.
    IndexFile(const std::string &path, const DocumentSource &document);
    // The same over an index held elsewhere (in memory: a host that builds
    // its own); the stream must be able to seek.
    IndexFile(std::unique_ptr<std::istream> index, const DocumentSource &document);

    uint64_t documentSize() const { return documentSize_; }
    uint32_t blockSize() const { return blockSize_; }
    const std::vector<std::string> &blockHashes() const { return blocks_; }
    uint32_t interval() const { return interval_; }
    uint32_t paragraphs() const { return paragraphs_; }
    uint32_t notes() const { return notes_; }
    uint32_t checkpoints() const { return checkpoints_; }

    // The last checkpoint from which paragraph `first` can be reached (the
    // one after the most paragraphs below `first`), read and checked; none
    // to start at the beginning.  Throws IndexError.
    std::optional<IndexEntry> Before(uint32_t first);
    // Checkpoint line `line` (from 0: the one after paragraph (line + 1) K),
    // read and checked.  Throws IndexError.
    IndexEntry ReadLine(uint32_t line);

private:
    void ReadHeader(const DocumentSource &document);

    std::unique_ptr<std::istream> file_;
    std::string checksum_;
    uint64_t documentSize_ = 0;
    uint32_t blockSize_ = 0;
    std::vector<std::string> blocks_;
    uint32_t interval_ = 0;
    uint32_t paragraphs_ = 0;
    uint32_t notes_ = 0;
    uint32_t checkpoints_ = 0;
    uint32_t lineWidth_ = 0;
    uint64_t headerLength_ = 0;  // the header line, its newline included
};

// DecodeDocument with every block the filter reads checked against the
// index's hashes first; bytes that differ end the decode with an
// IndexError before the filter sees them.  Every checkpoint the decode
// passes is checked against its line, and the decode goes on past
// options.lastParagraph, without the writer, to the checkpoint after the
// one it started from (or the end of the data, checked against the
// header's counts): an index that does not fit ends it with an IndexError.
DecodeResult DecodeChecked(const FilterEntries &filter, DocumentSource &source, IndexFile &index,
                           DocumentWriter *writer, const DecodeOptions &options,
                           const std::function<void(std::string_view)> &sink = {});

}  // namespace macwp::writers

#endif
