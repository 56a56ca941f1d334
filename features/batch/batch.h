// Batch conversion: files and folders (recursively) into an output folder,
// one decode at a time per worker thread.
//
// What a batch takes.  A file named on the command line is taken whatever
// its name and wherever it stands (in the output folder too); the same file
// named twice is taken once.  A folder contributes its documents: by
// default the files named *.wp (any case), or those with the extensions
// given, or with `all` every regular file that identify takes for a
// document; hidden files and folders (names starting with '.') are passed
// over, and a link to a folder is not followed (with a message).  What is
// not a regular file (a FIFO, a device) is passed over with a message,
// never opened.  The walk leaves the output folder out, but each document
// in it is named and counted as failed; so is every other document found
// and not converted: a folder that cannot be read (once), a link that
// leads nowhere, with `all` a file that cannot be read.  An input whose
// output would be an input itself, or the output of another input, is
// refused with a message naming both.
//
// Output names: a file given by name lands as OUTDIR/NAME with the
// extension replaced; a file found in a folder keeps its path below that
// folder.  Inside OUTDIR nothing is followed: its subfolders are made and
// opened without following links, and at an output's name only a regular
// file is an earlier output, kept (counted as skipped) unless `force`
// replaces it; anything else there (a link, a folder, a pipe) is refused
// by name and counted as failed.  Every output is written whole or not at
// all (OutputFile).
#ifndef MACWP_FEATURES_BATCH_BATCH_H
#define MACWP_FEATURES_BATCH_BATCH_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/manifest/manifest.h"
#include "hostcore/filter_library.h"
#include "writers/format_table.h"

namespace macwp::writers {

struct BatchOptions {
    const FormatRow *format = FindFormat("text");  // a row of the format table
    unsigned jobs = 1;
    std::string outputDir;
    bool force = false;
    bool strict = false;
    bool bodyOnly = false;
    bool pdfa = false;                     // --to pdf writes PDF/A-1b
    bool progress = false;                 // draw a progress bar on `err`
    std::vector<std::string> extensions;   // what a folder contributes; empty: ".wp"
    bool all = false;                      // every file of a folder that is a document
    // The manifest's file ("-" standard output; empty: none), and what its
    // first line says of the run.
    std::string manifest;
    std::string commandVersion;
    nlohmann::ordered_json manifestOptions;
    // Called with each document's record as it finishes, one at a time
    // (the Python module's convert_many).
    std::function<void(const DocumentRecord &)> onRecord;
};

struct BatchSummary {
    size_t converted = 0;  // written, no format error
    size_t skipped = 0;    // kept: the output existed
    size_t damaged = 0;    // written, with format errors (or stopped by strict)
    size_t failed = 0;     // not converted: unreadable, refused, or not written
    bool ok() const { return damaged == 0 && failed == 0; }
};

BatchSummary ConvertBatch(const hostcore::FilterEntries &filter, const std::vector<std::string> &inputs,
                          const BatchOptions &options, std::ostream &err);

// The "options" of the manifest's first line for a batch of `inputs` with
// `options` (its output folder, flags and jobs), `to` the format's name as
// the caller was given it: for BatchOptions::manifestOptions.
nlohmann::ordered_json BatchManifestOptions(const std::string &to, const std::vector<std::string> &inputs,
                                            const BatchOptions &options);

// `convert --verify`: each output the manifest at `path` records is
// there and is the file recorded.  Names on `err` each that is missing or
// differs; true when none does.  Throws EnvironmentError when the manifest
// cannot be read.
bool VerifyManifest(const std::string &path, std::ostream &err);

// "1 file", "2 files".
std::string CountOf(size_t n, const char *one, const char *many);

}  // namespace macwp::writers

#endif
