// A host for tests: it records every output call of one filter instance,
// answers the calls as the test says, and drives the instance through the
// entry points as a host would.
//
// It is a receiver of the host core's DocumentSession over a MemoryFile, so
// the tests decode through the trampolines every host uses.  The filter's
// objects are linked in, and the core reaches them through the table of
// the linked KfGetRtns.  The user words are the core's: the session's
// address in two halves.
//
// The core hands characters on in runs; the recording expands each run
// into one EmitChar call per byte (a recording kept for assertions may
// hold an object per character, the core holds none).  While an answer is
// set, every character reaches it during its own EmitChar call (the core's
// run then holds one byte), so that an answer can look at the record as it
// is during that call.
#ifndef MACWP_TESTS_SUPPORT_RECORDING_HOST_H
#define MACWP_TESTS_SUPPORT_RECORDING_HOST_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostcore/document_session.h"
#include "hostcore/filter_library.h"
#include "macwp/macwp.h"
#include "support/memory_file.h"
#include "support/trace.h"

namespace macwp::test {

using StateRecord = std::array<uint8_t, KF_STATE_SIZE>;

// The entry points of the filter objects linked into the test program.
const hostcore::FilterEntries &LinkedFilter();

class Session : public hostcore::CallReceiver {
public:
    // Allocates an instance and its stream over `bytes`; every routine the
    // filter calls is the core's.
    explicit Session(std::vector<uint8_t> bytes);
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The entry points, each giving the word the filter returned.
    uint32_t Open();
    uint32_t Read();
    uint32_t Section();
    uint32_t Tell();
    uint32_t Seek();
    StateRecord GetData();
    void SetData(const StateRecord &record);

    // Reads until the end of the data, or at most `limit` calls.
    void ReadToEnd(int limit = 1000);

    // Called for every output call; its result is the routine's result
    // (EmitChar's is always 0: the core answers it).  By default every
    // call answers 0.
    std::function<uint32_t(const FilterCall &)> answer;
    void StopAtBreaks() {
        answer = [](const FilterCall &c) { return c.routine == KF_RTN_BREAK && c.args[0] == 1 ? 1u : 0u; };
    }

    // The words this session's calls carry; given to KfSetUser of another
    // instance they send that instance's calls here.
    uint32_t user1() const { return core_.user1(); }
    uint32_t user2() const { return core_.user2(); }

    std::vector<FilterCall> calls;
    std::vector<uint32_t> results;  // of every Read() so far

    std::string trace() const { return FormatTrace(calls); }
    // The record as the filter holds it now.
    StateRecord Record() { return GetData(); }

    // CallReceiver.
    void OnText(std::string_view bytes) override;
    uint32_t OnCall(const FilterCall &call) override;

private:
    // Runs of one byte while an answer is set.
    void ChooseRunLimit();

public:
    MemoryFile file;

private:
    hostcore::DocumentSession core_;

public:
    Proc *const proc;
    Stream *const stream;
};

// Opens the session's document, then changes its record with `edit` and
// puts it back: a read that starts from a record no document produced.
template <typename Edit>
void PutBack(Session &session, Edit edit) {
    session.Open();
    StateRecord record = session.GetData();
    edit(record);
    session.SetData(record);
}

// Opens a document, reads it to its end and returns the whole trace.
std::vector<FilterCall> Decode(const std::vector<uint8_t> &bytes);

// Field readers over a copied record, little-endian, at the KF_RECORD_...
// offsets of the public header.
uint32_t RecordU32(const StateRecord &record, size_t offset);
uint16_t RecordU16(const StateRecord &record, size_t offset);
inline uint8_t RecordU8(const StateRecord &record, size_t offset) { return record[offset]; }
void PutRecordU32(StateRecord &record, size_t offset, uint32_t value);
void PutRecordU16(StateRecord &record, size_t offset, uint16_t value);

}  // namespace macwp::test

#endif
