// A host for tests: it records every output call of one filter instance,
// answers EmitBreak as the test says, and drives the instance through the
// entry points as a host would.
#ifndef MACWP_TESTS_SUPPORT_RECORDING_HOST_H
#define MACWP_TESTS_SUPPORT_RECORDING_HOST_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "macwp/macwp.h"
#include "support/memory_file.h"
#include "support/trace.h"

namespace macwp::test {

using StateRecord = std::array<uint8_t, KF_STATE_SIZE>;

class Session {
public:
    // Allocates an instance and its stream over `bytes`, and registers a
    // recording routine for every number the filter calls.
    explicit Session(std::vector<uint8_t> bytes, uint32_t user1 = 0x11111111u,
                     uint32_t user2 = 0x22222222u);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    uint32_t Open();
    uint32_t Read();
    uint32_t Section();
    uint32_t Tell();
    uint32_t Seek();
    StateRecord GetData();
    void SetData(const StateRecord &record);

    // Reads until the end of the data, or at most `limit` calls.
    void ReadToEnd(int limit = 1000);

    // Called for every output call; its result is the routine's result.
    // By default every call answers 0.
    std::function<uint32_t(const Call &)> answer;
    void StopAtBreaks() {
        answer = [](const Call &c) { return c.number == KF_RTN_BREAK && c.args[0] == 1 ? 1u : 0u; };
    }

    std::vector<Call> calls;
    std::vector<uint32_t> results;  // of every Read() so far
    MemoryFile file;
    Proc *proc = nullptr;
    Stream *stream = nullptr;

    std::string trace() const { return FormatTrace(calls); }
    // The record as the filter holds it now.
    StateRecord Record() { return GetData(); }

    static Session *current;  // the session whose routine is being called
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
std::vector<Call> Decode(const std::vector<uint8_t> &bytes);

// Field readers over a copied record, little-endian.
uint32_t RecordU32(const StateRecord &record, size_t offset);
uint16_t RecordU16(const StateRecord &record, size_t offset);
inline uint8_t RecordU8(const StateRecord &record, size_t offset) { return record[offset]; }
void PutRecordU32(StateRecord &record, size_t offset, uint32_t value);
void PutRecordU16(StateRecord &record, size_t offset, uint16_t value);

// Offsets of the state record's fields.
namespace offsets {
constexpr size_t kResumePos = 0, kLeftIndent = 4, kRightIndent = 8, kFirstLineIndent = 12,
                 kSpacingKind = 16, kLineHeight = 20, kSpacingHalves = 24, kTabCount = 26,
                 kTabPos = 28, kTabKind = 108, kRegionLength = 148, kRegionUsed = 152,
                 kColumnIndex = 156, kRegionCode = 157, kDecimalChar = 158, kAlignment = 159,
                 kUnderlineMode = 160, kAlignmentPending = 161, kFontId = 162, kFontSize = 164,
                 kAttrFlags = 166;
}  // namespace offsets

}  // namespace macwp::test

#endif
