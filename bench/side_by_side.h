// What the in-process benchmarks share: each corpus as a file, read as the
// command reads a document; the filter library loaded once, for the
// reference (reference_host.h, its own dlopen) and for the host core alike,
// so that both run the same code of the filter; and the thread's CPU time.
#ifndef MACWP_BENCH_SIDE_BY_SIDE_H
#define MACWP_BENCH_SIDE_BY_SIDE_H

#include <cstdint>
#include <string>
#include <vector>

#include "corpus.h"
#include "hostcore/filter_library.h"
#include "reference_host.h"

namespace macwp::bench {

// The corpus's bytes at that size, made once.
const std::vector<uint8_t> &CorpusBytes(Corpus corpus, size_t bytes);

// The corpus of that size written to a file of its own in $TMPDIR (or /tmp),
// made once and removed when the program ends.
const std::string &CorpusPath(Corpus corpus, size_t bytes);

// The filter library beside the program, as the command finds it, loaded
// by the host core; throws when there is none.
const hostcore::FilterLibrary &LoadedFilter();

// The same library loaded by the reference; throws when it cannot be.
const RefFilter &ReferenceFilter();

// A reference file over `path`, open for the program's life.
RefFile &ReferenceFile(const std::string &path);

// The time this thread has run: a pass that another process preempts on
// a busy machine is not charged for the time it waited.
double ThreadSeconds();

}  // namespace macwp::bench

#endif
