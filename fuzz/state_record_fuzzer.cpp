// Fuzz target: a whole 200-byte state record put back before reading.
//
// Input: the record (200 bytes, zeros where the input is shorter), one
// byte that steers the host, then the document.
//
//   control bit 0: KfStreamSeek to the record's resumePos after KfSetData
//   control bit 1: answer 1 (stop) at every kind-1 break
//   control bits 2-3: read calls made after the end of the data
//
// The record is used as it stands: any tabCount, underlineMode, regionCode,
// regionLength and regionUsed.  Besides the checks of every decode
// (fuzz_host.h), a record put back with a region open and no copy of the
// main text behind it must be its own main text: when that region ends,
// the state is the record with its region cleared (regionCode, the region
// kind and the placement 0).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "support/trace.h"

namespace macwp::fuzz {
namespace {


void Run(const StateRecord &record, uint8_t control, const std::vector<uint8_t> &doc) {
    Session session(doc);
    QuietFile(session);
    const bool stopAtBreaks = (control & 0x02) != 0;
    const int endReads = (control >> 2) & 3;

    // The state at the first EmitRegionEnd, copied out during the call.
    bool haveFirstEnd = false;
    size_t firstEndIndex = 0;
    StateRecord atFirstEnd{};
    bool stopAsked = false;
    session.answer = [&](const FilterCall &call) -> uint32_t {
        if (call.routine == KF_RTN_REGION_END && !haveFirstEnd) {
            haveFirstEnd = true;
            firstEndIndex = session.calls.size() - 1;
            atFirstEnd = session.GetData();
        }
        if (call.routine != KF_RTN_BREAK || call.args[0] != 1) return 0;
        stopAsked = stopAtBreaks;
        return stopAtBreaks ? 1u : 0u;
    };

    session.Open();
    session.SetData(record);
    if ((control & 0x01) != 0) {
        const uint32_t seek = session.Seek() & 0xFFFF;
        FUZZ_CHECK(seek == KF_SEEK_OK || seek == KF_SEEK_FAILED, "KfStreamSeek gives 0 or 0xFFFF");
    }

    Work work;
    work.instances = 1;
    uint32_t position = StreamPosition(session);
    const uint32_t firstPosition = position;  // resumePos when the first read adopts the record
    const uint64_t maxReads = doc.size() + 2;
    for (;;) {
        FUZZ_CHECK(work.reads < maxReads, "read calls reach the end of the data");
        const size_t from = session.calls.size();
        stopAsked = false;
        const uint16_t low = static_cast<uint16_t>(session.Read());
        ++work.reads;
        FUZZ_CHECK(low == KF_READ_STOPPED || low == KF_READ_END, "KfStreamRead gives 0 or 0xFFFF");
        const std::vector<FilterCall> &calls = session.calls;
        for (size_t i = from; i < calls.size(); ++i) CheckCall(calls[i], Origin::kPutBackRecord);
        const size_t report = CheckReadStart(calls, from);
        FUZZ_CHECK(calls.size() > from + report, "a read call reports more than its start");
        if (low == KF_READ_END) {
            FUZZ_CHECK(calls[calls.size() - 2] == test::RegionEnd() && calls.back() == test::Break(2),
                       "the end of the data is EmitRegionEnd, then EmitBreak(2, 0)");
            break;
        }
        const FilterCall &last = calls.back();
        const bool stop = stopAsked && last.routine == KF_RTN_BREAK && last.args[0] == 1;
        FUZZ_CHECK(stop || last.routine == KF_RTN_FORMAT_ERROR,
                   "a read call gives 0 only at a stop or after a format error");
        const uint32_t now = StreamPosition(session);
        FUZZ_CHECK(now > position, "a read call that gives 0 moves the stream forward");
        position = now;
        if (stop) {
            FUZZ_CHECK(session.GetData()[KF_RECORD_REGION_CODE] == 0,
                       "a record copied out after a stop is main text");
        }
    }
    for (int i = 0; i < endReads; ++i) {
        const size_t from = session.calls.size();
        FUZZ_CHECK(static_cast<uint16_t>(session.Read()) == KF_READ_END, "a read after the end gives 0xFFFF");
        ++work.reads;
        for (size_t k = from; k < session.calls.size(); ++k) {
            CheckCall(session.calls[k], Origin::kPutBackRecord);
        }
        const size_t report = CheckReadStart(session.calls, from);
        FUZZ_CHECK(session.calls.size() == from + report + 2, "a read after the end reports the end again");
    }

    // The first region end that closes a region (it is not the end of the
    // data, which EmitBreak(2, 0) follows) puts the record's own state
    // back, with the margins of open in place of the region's.
    if (record[KF_RECORD_REGION_CODE] != 0 && haveFirstEnd && firstEndIndex + 1 < session.calls.size() &&
        !(session.calls[firstEndIndex + 1] == test::Break(2))) {
        StateRecord expected = record;
        expected[KF_RECORD_REGION_CODE] = 0;
        expected[KF_RECORD_REGION_KIND] = 0;
        test::PutRecordU16(expected, KF_RECORD_REGION_PLACEMENT, 0);
        test::PutRecordU16(expected, KF_RECORD_LEFT_MARGIN, KF_DEFAULT_MARGIN);  // the margins of open
        test::PutRecordU16(expected, KF_RECORD_RIGHT_MARGIN, KF_DEFAULT_MARGIN);
        test::PutRecordU32(expected, KF_RECORD_RESUME_POS, firstPosition);
        FUZZ_CHECK(std::memcmp(expected.data(), atFirstEnd.data(), expected.size()) == 0,
                   "a put-back region ends in the record's own state");
    }

    work.calls = session.calls.size();
    work.fileBytes = FileBytesRead(session.file);
    CheckWork(work, doc.size(), static_cast<uint64_t>(endReads));
}

}  // namespace
}  // namespace macwp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace macwp::fuzz;
    InputReader in(data, size);
    StateRecord record{};
    for (uint8_t &b : record) b = in.Byte();
    const uint8_t control = in.Byte();
    Run(record, control, in.Rest());
    return 0;
}
