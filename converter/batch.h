// Batch conversion: files and folders (recursively) into an output folder,
// one filter instance per worker thread.  A bad file is reported and the
// run goes on; existing outputs are kept unless `force`.
#ifndef MACWP_CONVERTER_BATCH_H
#define MACWP_CONVERTER_BATCH_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "filter_library.h"
#include "formats.h"

namespace macwp::converter {

struct BatchOptions {
    Format format = Format::kText;
    unsigned jobs = 1;
    std::string outputDir;
    bool force = false;
    bool strict = false;
    bool bodyOnly = false;
    bool progress = false;  // draw a progress bar on `err`
};

struct BatchSummary {
    size_t converted = 0;  // written, no format error
    size_t damaged = 0;    // written, with format errors (or stopped by strict)
    size_t failed = 0;     // not converted: unreadable, or output in the way
    bool ok() const { return damaged == 0 && failed == 0; }
};

// Output names: a file given by name lands as OUTDIR/NAME with the
// extension replaced (.txt or .html); a file found in a folder keeps its
// path below that folder.  Hidden files and folders (names starting with
// '.') in folders are passed over.
BatchSummary ConvertBatch(const hostcore::FilterEntries &filter, const std::vector<std::string> &inputs,
                          const BatchOptions &options, std::ostream &err);

}  // namespace macwp::converter

#endif
