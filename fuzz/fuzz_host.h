// What the fuzz harnesses share: the check that ends the process on a
// broken invariant, the bounds of work the filter must keep to, and a
// driver that reads a document to its end through the shared test host
// (Session over a MemoryFile), checking every read call and every output
// call on the way.
//
// Bounded work.  With S the size of the host file in bytes (a MacBinary
// header included), R the number of KfStreamRead calls and I the number of
// instances that read the file:
//
//   - every KfStreamRead gives 0 or 0xFFFF in its low 16 bits;
//   - every call that gives 0 moves the stream position forward, so a host
//     that keeps reading after format errors meets the end of the data
//     within S + 2 calls (plus the further calls it makes after the end);
//   - output calls <= kCallsPerRead * R + kCallsPerByte * S;
//   - bytes stored by the HostFile's read <= S + kFileBytesPerInstance * I.
//
// kCallsPerRead is the largest read-start report (alignment, indents, line
// spacing, tab list bracket, 40 stops, 7 attributes, font, size: 54), the
// end of the data (2) and a margin of 2.
#ifndef MACWP_FUZZ_FUZZ_HOST_H
#define MACWP_FUZZ_FUZZ_HOST_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "support/recording_host.h"

namespace macwp::fuzz {

using test::FilterCall;
using test::Session;
using test::StateRecord;

constexpr uint64_t kReadStartCalls = 54;
constexpr uint64_t kCallsPerRead = kReadStartCalls + 2 + 2;
constexpr uint64_t kCallsPerByte = 2;
// Each instance may read one buffer at open, one past its last stop, and
// one that a failed read stored and the next read stores again.
constexpr uint64_t kFileBytesPerInstance = 3 * 2048;

// How the harness's HostFile behaves; all of it may come from the input.
struct FileFaults {
    uint32_t chunk = 0;      // at most this many bytes per read; 0: whole reads
    bool failTell = false;   // every tell fails
    int32_t tellLie = 0;     // tell reports the position off by this much
    int failRead = 0;        // this read call (1-based, per instance) fails
};

// What the values of the output calls may be.  A state record put back by
// the host can hold values no document produces.
enum class Origin { kDocument, kPutBackRecord };

// Checks one output call's routine and arguments.
void CheckCall(const FilterCall &call, Origin origin);

// Checks the read-start report at the head of a read call's calls, and
// returns its length.
size_t CheckReadStart(const std::vector<FilterCall> &calls, size_t from);

// The counters of one decode, for the bounds above.
struct Work {
    uint64_t reads = 0;
    uint64_t calls = 0;
    uint64_t fileBytes = 0;
    uint64_t instances = 0;
};

// Checks the bounds of the header comment for a host file of `size` bytes.
void CheckWork(const Work &work, size_t size, uint64_t extraEndReads);

// The stream position the instance holds now, through KfStreamTell and
// KfGetData.
uint32_t StreamPosition(Session &session);

// Bytes the session's file has stored on reads so far.
uint64_t FileBytesRead(const test::MemoryFile &file);

// Turns the session file's log off: the harnesses read its counters.
void QuietFile(Session &session);

void ApplyFaults(Session &session, const FileFaults &faults);

// The shape of the record after a read call on a document: the invariants
// that the decoder keeps for every record it makes itself.
void CheckDocumentRecord(const StateRecord &record);

}  // namespace macwp::fuzz

#endif
