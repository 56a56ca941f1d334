/*
 * Converts one document into one output file and fills its manifest record in two steps.
 * ConvertDocumentJob notes the input's size and hash, streams the decoder's pieces into the
 * output, commits it and hashes the result. FinishRecord then completes the same record with the
 * verdict and a reason drawn from the gathered messages. A failure leaves the first step as an
 * exception, so kFailed reaches FinishRecord only from its caller.
 */
#include "features/batch/document_job.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "common/spill_file.h"
#include "features/hashing/sha256.h"
#include "hostcore/paths.h"
#include "model/decode_document.h"

namespace macwp::writers {

namespace fs = std::filesystem;
using hostcore::PathFromUtf8;
using hostcore::PathToUtf8;

JobVerdict ConvertDocumentJob(const hostcore::FilterEntries &filter, const DocumentJob &job,
                              hostcore::DocumentSource &source, std::span<const uint8_t> whole,
                              std::vector<std::string> &messages, DocumentRecord *record) {
    std::unique_ptr<DocumentWriter> writer =
        job.format->make(
            {.bodyOnly = job.bodyOnly, .pdfa = job.pdfa, .title = PathToUtf8(PathFromUtf8(job.input).filename())});
    if (record != nullptr) {
        // An empty span over a source that has bytes means the document is not in memory, so its
        // file is read for the hash. A document of zero bytes also has an empty span, but takes
        // the other branch and is recorded with size 0 and the hash of no bytes.
        if (whole.empty() && source.fileSize() > 0) {
            const FileHash in = HashFile(job.input);
            record->inputSize = in.size;
            record->inputSha256 = in.sha256;
        } else {
            record->inputSize = whole.size();
            record->inputSha256 = Sha256Hex(std::string_view(reinterpret_cast<const char *>(whole.data()), whole.size()));
        }
        RecordMacBinary(*record, source);
    }
    std::optional<OutputFile> opened;
    if (job.folder != nullptr)
        opened.emplace(*job.folder, job.name, job.output, job.existing);
    else
        opened.emplace(job.output, job.existing);
    OutputFile &out = *opened;
    SpillFolderScope spillFolder(out.folder());  // what the writer holds back goes beside the output
    DecodeOptions decode;
    decode.strict = job.strict;
    DecodeResult r =
        DecodeDocument(filter, source, writer.get(), decode, [&](std::string_view piece) { out.Write(piece); });
    for (const std::string &e : FormatErrorLines(r.errors, r.errorCount)) messages.push_back("macwp: " + job.input + ": " + e);
    if (record != nullptr) RecordErrors(*record, r);
    // Returns before the output fields are set, so FinishRecord finds record.output empty and
    // hashes the file that was kept.
    if (!out.Commit()) return JobVerdict::kKept;  // another run wrote it meanwhile
    if (record != nullptr) {
        // Taken after the commit and from the final path, so the record describes the file as it
        // now stands there.
        const FileHash o = HashFile(out.finalPath());
        record->output = job.output;
        record->outputSize = o.size;
        record->outputSha256 = o.sha256;
    }
    return r.errors.empty() ? JobVerdict::kConverted : JobVerdict::kDamaged;
}

void FinishRecord(DocumentRecord &record, const DocumentJob &job, JobVerdict verdict,
                  const std::vector<std::string> &messages) {
    if (record.input.empty()) {
        record.input = job.input;
        record.relative = job.relative;
    }
    if (record.verdict == "kept") return;  // kept by an earlier manifest, with its reason
    switch (verdict) {
        case JobVerdict::kConverted: record.verdict = "converted"; return;
        case JobVerdict::kKept: {
            record.verdict = "kept";
            record.reason = "the output exists and was kept";
            if (record.output.empty()) {
                record.output = job.output;
                std::error_code ec;
                // The error_code form answers false when the lookup fails instead of throwing;
                // size and hash then stay unset.
                if (fs::is_regular_file(PathFromUtf8(job.output), ec)) {
                    try {
                        const FileHash o = HashFile(job.output);
                        record.outputSize = o.size;
                        record.outputSha256 = o.sha256;
                    } catch (const std::exception &) {
                        // kept, but not readable now: recorded without its hash
                    }
                }
            }
            return;
        }
        case JobVerdict::kDamaged: record.verdict = "damaged"; break;
        case JobVerdict::kFailed: record.verdict = "failed"; break;
    }
    if (!messages.empty()) {
        std::string m = messages.front();
        // Only a leading prefix is cut: for input a.wp, "macwp: a.wp: bad block" gives the reason
        // "bad block", while a message that starts otherwise is kept whole.
        const std::string prefix = "macwp: " + job.input + ": ";
        if (m.rfind(prefix, 0) == 0) m.erase(0, prefix.size());
        record.reason = m;
    } else {
        record.reason = record.verdict == "damaged" ? "format errors" : "not converted";
    }
}

}  // namespace macwp::writers
