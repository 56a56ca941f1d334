// One document into one output file, with its manifest record: what a
// batch's worker does for each of its jobs, and what a cluster's task does
// for the one document it is given (the Python module's convert_task), so
// that both give the same output and the same record.
#ifndef MACWP_FEATURES_BATCH_DOCUMENT_JOB_H
#define MACWP_FEATURES_BATCH_DOCUMENT_JOB_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "features/manifest/manifest.h"
#include "features/output/output_file.h"
#include "hostcore/document_source.h"
#include "hostcore/filter_library.h"
#include "writers/format_table.h"

namespace macwp::writers {

struct DocumentJob {
    std::string input;     // the input's path (as given): messages and the record name it
    std::string relative;  // below the input folder it was found in
    const FormatRow *format = nullptr;
    std::string output;    // the output file
    Existing existing = Existing::kReplace;
    bool strict = false;
    bool bodyOnly = false;
    bool pdfa = false;     // a PDF is PDF/A-1b
    // A batch's output folder, opened, and the output's name in it (where
    // nothing is followed); null: the output is opened by its path.
    const OutputDirectory *folder = nullptr;
    std::string name = {};
};

enum class JobVerdict { kConverted, kKept, kDamaged, kFailed };

// Decodes `source` into the job's output.  `whole` is the document's bytes
// when the source holds them in memory (they are hashed from there),
// otherwise empty and the input is hashed from its file.  Messages are
// "macwp: INPUT: ..." lines; `record` (may be null) gets the input's and
// output's sizes and hashes, the format errors and the MacBinary fields.
// Throws what the output and the decode throw.
JobVerdict ConvertDocumentJob(const hostcore::FilterEntries &filter, const DocumentJob &job,
                              hostcore::DocumentSource &source, std::span<const uint8_t> whole,
                              std::vector<std::string> &messages, DocumentRecord *record);

// The record's verdict and reason once the job's outcome is known (the
// reason from its first message, without the "macwp: INPUT: " it starts
// with).  A record kept by an earlier manifest stays as it is.
void FinishRecord(DocumentRecord &record, const DocumentJob &job, JobVerdict verdict,
                  const std::vector<std::string> &messages);

}  // namespace macwp::writers

#endif
