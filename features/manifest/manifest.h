// A batch's manifest: JSON Lines, the record an archive keeps beside the
// outputs of what went in, what came out, with which tool, and what went
// wrong.
//
//   line 1         {"manifest": 1, "macwp": VERSION, "filter": {...}, "options": {...}, "started": TIME}
//   one per input  a DocumentRecord, as each document finishes (RecordJson)
//   last, maybe    {"stopped": "SIGINT"}: the batch was interrupted
//
// The field names and their meanings are the manual page's (docs/macwp.1)
// and stay as they are while "manifest" is 1; a field may be added.
//
// The manifest is written as every output is: to a temporary file put in
// place when the batch ends, or when it is interrupted (SIGINT, SIGTERM,
// SIGHUP), with the stop line; "-" streams the lines to standard output as
// they come.
#ifndef MACWP_FEATURES_MANIFEST_MANIFEST_H
#define MACWP_FEATURES_MANIFEST_MANIFEST_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "hostcore/document_source.h"
#include "model/decode_document.h"

namespace macwp::writers {

inline constexpr int kManifestVersion = 1;

struct ManifestError {
    std::string message;
    uint64_t position = 0;  // the byte of the file where the error was met
};

struct ManifestMacBinary {
    std::string name, type, creator;  // the file name (UTF-8), the type and creator codes
    std::string created, modified;    // ISO 8601, as stored, without a zone
};

struct DocumentRecord {
    std::string input;         // the input's path as the batch opened it
    std::string relative;      // below the input folder it was found in; a named file's own name
    uint64_t inputSize = 0;
    std::string inputSha256;   // empty when the input could not be read
    std::string verdict;       // "converted", "kept", "damaged" or "failed"
    std::string reason;        // why, for every verdict but "converted"
    std::string output;        // the output's path; empty when there is none
    uint64_t outputSize = 0;
    std::string outputSha256;
    uint64_t formatErrors = 0;
    std::optional<ManifestError> firstError;
    std::optional<ManifestMacBinary> macBinary;
    double seconds = 0;        // the time the document took
};

nlohmann::ordered_json RecordJson(const DocumentRecord &record);
// A record read back; nullopt for a line that is not one (the first line,
// the stop line, a damaged line).
std::optional<DocumentRecord> RecordFromJson(const nlohmann::json &line);

// The first line.  `options` are the batch's own, as given.
nlohmann::ordered_json ManifestHeaderJson(const hostcore::FilterEntries &filter, const std::string &commandVersion,
                                          const nlohmann::ordered_json &options);

// What a decode found, for the record: the format errors and the first of
// them with its position.
void RecordErrors(DocumentRecord &record, const DecodeResult &result);
// The MacBinary header's fields, when the document has one.
void RecordMacBinary(DocumentRecord &record, hostcore::DocumentSource &source);

// An earlier manifest's records, by output path; an unreadable or absent
// file gives none.  With `header`, its first line too (null when there is
// none).  Throws EnvironmentError for a file that is there but cannot be
// read.
std::map<std::string, DocumentRecord> ReadManifestRecords(const std::string &path,
                                                          nlohmann::json *header = nullptr);

// The manifest being written.  Lines may come from any thread.
class ManifestFile {
public:
    // "-": standard output, line by line.  Throws EnvironmentError when the
    // temporary file cannot be made.
    explicit ManifestFile(const std::string &path);
    ~ManifestFile();  // a manifest never finished is removed
    ManifestFile(const ManifestFile &) = delete;
    ManifestFile &operator=(const ManifestFile &) = delete;

    void Line(const nlohmann::ordered_json &line);
    // Puts the manifest in place.  Throws EnvironmentError.
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::mutex lock_;
};

}  // namespace macwp::writers

#endif
