// Is this a document?  The format has no magic number, so the answer comes
// from evidence: a MacBinary header in front, and what a bounded decode of
// the first part of the document shows.
//
//   Identification id = Identify(filter.entries(), source);
//   if (id.verdict == Verdict::kDocument) ...
//
// The decode is DecodeDocument over the first `bound` bytes of the
// document (the data fork when a sound MacBinary header gives its length),
// into a writer that keeps the format errors, the share of bytes that came
// out as text and the regions the filter opened.  Alongside, the host reads
// the same bytes by the format's grammar itself, for what the filter does
// not report: the function groups that end in their own code (every group
// of the format is opened and closed by its code; a byte at random closes
// one in 256 times), and the regions whose tokens add up to the length the
// group gives, so that they end where their length says.
#ifndef MACWP_FEATURES_IDENTIFY_IDENTIFY_H
#define MACWP_FEATURES_IDENTIFY_IDENTIFY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostcore/document_session.h"
#include "hostcore/macbinary.h"

namespace macwp::writers {

enum class Verdict { kDocument, kProbablyDocument, kPlainText, kNotDocument };

// "document", "probably a document", "plain text", "not a document".
std::string_view VerdictName(Verdict verdict);
// The JSON form: "document", "probably-document", "plain-text", "not-document".
std::string_view VerdictKey(Verdict verdict);

struct IdentifyOptions {
    // Document bytes decoded at most.
    uint32_t bound = 64 * 1024;
    // The file's size, when the source holds only its first bytes (at
    // least 128 + bound of them, or all): standard input read once.
    std::optional<uint64_t> fileSize;
    // False when the source holds only the first bytes and the file goes
    // on past them (standard input read only as far as it is examined):
    // its size is not known, and fileSize is only what the source holds.
    bool sizeKnown = true;
};

// What the bounded decode and the host's reading of the same bytes show.
struct DecodeEvidence {
    uint64_t start = 0;      // the first document byte (128 behind a header)
    uint64_t end = 0;        // the end of the document's data (the data fork's end, or the file's)
    bool endKnown = true;    // false when it is the file's end and the file's size is not known
    uint64_t examined = 0;   // bytes read from `start` on, up to the bound
    bool cut = false;        // the bound cut the decode short of `end`
    uint32_t formatErrors = 0;      // reported by the filter (none counted at the cut)
    double errorsPerKiB = 0;
    uint64_t textBytes = 0;         // characters the filter passed as text
    double textShare = 0;           // textBytes / examined
    uint64_t plainBytes = 0;        // bytes of plain ASCII text: 0x20 to 0x7E, tab, line ends
    uint64_t oneByteCodes = 0;      // bytes 0x80 to 0xBF outside groups (attributes, breaks, ...)
    uint32_t groups = 0;            // fixed, length-prefixed and tab groups, short headers, region trailers read whole
    uint32_t groupsClosed = 0;      // of them, those whose last byte is their own code
    uint64_t closedCodes = 0;       // bit c - 0xC0: a group of code c closed
    uint32_t scannedGroups = 0;     // groups read to their closing code
    uint32_t regions = 0;           // headers, footers and notes opened
    uint32_t regionsAtLength = 0;   // of them, those whose tokens add up to their length
    uint32_t regionsCut = 0;        // of them, those still open at the cut
    uint32_t headers = 0, footers = 0, notes = 0;  // as the filter reported them
};

struct Identification {
    std::string name;
    uint64_t size = 0;       // when not sizeKnown, only the bytes read
    bool sizeKnown = true;
    hostcore::MacBinaryHeader macBinary;
    // The filter steps over the first 128 bytes (bytes 0 and 74 are 0),
    // whether or not they are a sound header.
    bool headerSkipped = false;
    DecodeEvidence decode;
    Verdict verdict = Verdict::kNotDocument;
    std::string reason;  // why, in a few words
};

// Reads the header and makes the bounded decode.  Throws EnvironmentError
// when the source cannot be read or the filter has no memory.
Identification Identify(const hostcore::FilterEntries &filter, hostcore::DocumentSource &source,
                        const IdentifyOptions &options = {});

// The verdict from the evidence alone (Identify's last step; the
// thresholds are in identify.cpp and docs/identify.md).
Verdict Judge(const Identification &id, std::string *reason = nullptr);

// The readable form: lines, the file's name and the verdict first.  The
// JSON form is in metadata_json.h.
std::string IdentificationText(const Identification &id);

}  // namespace macwp::writers

#endif
