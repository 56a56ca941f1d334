// The host core's counting host: a receiver of the core's session that only
// counts, and a driver that takes one document through a session's whole
// life as a host would.  The benchmarks' reference is reference_host.h,
// which shares no code with the core; this one is a second row beside it
// (what the core's session costs), and decodes the linked filter for the
// checks that count its memory blocks and for the resume benchmark.
#ifndef MACWP_BENCH_COUNTING_HOST_H
#define MACWP_BENCH_COUNTING_HOST_H

#include <cstdint>
#include <string_view>

#include "hostcore/document_session.h"
#include "hostcore/filter_library.h"
#include "macwp/macwp.h"
#include "support/memory_file.h"

namespace macwp::bench {

// What the receiver saw.  A run of n characters counts as the n EmitChar
// calls the filter made for it.
struct Counts {
    uint64_t calls = 0;         // every output call
    uint64_t chars = 0;         // EmitChar
    uint64_t breaks = 0;        // EmitBreak, either kind
    uint64_t formatErrors = 0;  // EmitFormatError
    uint64_t regionStarts = 0;  // EmitRegionStart
    uint64_t regionEnds = 0;    // EmitRegionEnd, the one at the end included
    bool stopAtBreaks = false;  // answer 1 to every EmitBreak(1)
};

class CountingReceiver final : public hostcore::CallReceiver {
public:
    explicit CountingReceiver(Counts &counts) : counts_(counts) {}
    void OnText(std::string_view bytes) override {
        counts_.calls += bytes.size();
        counts_.chars += bytes.size();
    }
    uint32_t OnCall(const hostcore::FilterCall &call) override;

private:
    Counts &counts_;
};

// The filter's objects linked into the benchmark, through their table.
const hostcore::FilterEntries &LinkedFilter();

// A session over `file` whose calls are counted into `counts`: an
// instance, its stream and the core's routines, opened and with the
// section announced.
class CountingSession {
public:
    CountingSession(test::MemoryFile &file, Counts &counts);
    hostcore::DocumentSession &session() { return session_; }

private:
    CountingReceiver receiver_;
    hostcore::DocumentSession session_;
};

// A whole document: a counting session (alloc, local up, routines, open,
// section), reads until the end of the data (a format error's stop reads
// on), local down, free.  Returns the number of read calls.
uint32_t DecodeDocument(test::MemoryFile &file, Counts &counts);

// The same over any filter and source (the loaded library and a file, as
// the command reads one).
uint32_t DecodeDocument(const hostcore::FilterEntries &filter, hostcore::DocumentSource &source, Counts &counts);

}  // namespace macwp::bench

#endif
