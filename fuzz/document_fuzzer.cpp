// Fuzz target: document bytes, read by a host whose answers and file come
// from the input.
//
// Input: eight bytes that steer the host, then the document (the whole host
// file, a MacBinary header included if there is one).
//
//   0-3  EmitBreak answers at kind-1 breaks, 2 bits each, used in turn and
//        repeated after 16: 0 -> 0, 1 -> 1 (stop), 2 -> 0x00010001 (a stop:
//        only the low half is read), 3 -> 2 (go on)
//   4    one bit per stop, in turn: resume it in a fresh instance
//   5    the HostFile stores at most this many bytes per read; 0: 2048
//   6    bits 0-1: read calls made after the end of the data; bit 2: every
//        tell fails; bit 3: tell reports one byte too far; bit 4: read
//        number byte 7 of each instance's file fails
//   7    see bit 4 of byte 6
//
// The document is decoded twice.  The plain run uses one instance, whole
// reads and a faultless file.  The steered run takes the file's faults and,
// at each selected stop, copies the state out (KfStreamTell, KfGetData) and
// goes on in a fresh instance (KfAllocProc, KfLocalUp, the routines,
// KfStreamOpen, KfSetData, KfStreamSeek).  Both keep reading after format
// errors until the end of the data, check every call (fuzz_host.h), and
// must make the same output calls unless a read of the file failed.  The
// calls are compared by their number and a running hash of their routines
// and argument words; only when those differ are both decodes made again,
// keeping every call, to show the first that differs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz_host.h"
#include "support/trace.h"

namespace macwp::fuzz {
namespace {


struct Plan {
    uint32_t answers = 0;
    uint8_t transfers = 0;
    FileFaults faults;
    int endReads = 0;
};

struct Run {
    uint64_t hash = 0x9E3779B97F4A7C15ull;  // of every call, in order
    std::vector<FilterCall> calls;          // every call, when kept
    Work work;
};

// Adds the routine and the argument words, the fields two equal calls
// share (FilterCall::operator==).
void HashCall(uint64_t &hash, const FilterCall &call) {
    auto mix = [&hash](uint32_t word) {
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    };
    mix(call.routine);
    mix(call.argCount);
    for (uint32_t i = 0; i < call.argCount && i < call.args.size(); ++i) mix(call.args[i]);
}

// The list of calls each session uses in turn (empty between sessions).
std::vector<FilterCall> &SpareCalls() {
    static std::vector<FilterCall> calls;
    return calls;
}

uint32_t Answer(uint32_t answers, uint32_t index) {
    switch ((answers >> (2 * (index % 16))) & 3) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 0x00010001u;
        default: return 2;
    }
}

Run Decode(const std::vector<uint8_t> &doc, const Plan &plan, bool steered, bool keepCalls) {
    Run run;
    uint32_t breaks = 0;
    bool stopAsked = false;
    auto answer = [&](const FilterCall &call) -> uint32_t {
        // Every result but that of a kind-1 break is ignored by the filter:
        // answer 1 to all of them.
        if (call.routine != KF_RTN_BREAK || call.args[0] != 1) return 1;
        uint32_t result = Answer(plan.answers, breaks++);
        stopAsked = (result & 0xFFFF) == 1;
        return result;
    };
    auto open = [&]() {
        auto session = std::make_unique<Session>(doc);
        // The calls of every session go into one list, kept with its room
        // from input to input, so that a decode allocates none for them.
        session->calls.swap(SpareCalls());
        QuietFile(*session);
        if (steered) ApplyFaults(*session, plan.faults);
        session->answer = answer;
        session->Open();
        ++run.work.instances;
        return session;
    };
    // The session's calls so far go into the run's count and hash (and its
    // list, when kept); the session's list starts again empty, keeping its
    // room, so that a decode allocates for its longest read only.
    auto fold = [&](Session &session) {
        for (const FilterCall &call : session.calls) HashCall(run.hash, call);
        run.work.calls += session.calls.size();
        if (keepCalls) run.calls.insert(run.calls.end(), session.calls.begin(), session.calls.end());
        session.calls.clear();
    };
    auto retire = [&](Session &session) {
        fold(session);
        run.work.fileBytes += FileBytesRead(session.file);
        session.calls.swap(SpareCalls());
    };
    // A failed file read delivers the end-of-data value for bytes the file
    // still has; the next fill delivers them again, so a read call can then
    // end where the one before it ended.
    const bool readFaults = steered && plan.faults.failRead != 0;

    std::unique_ptr<Session> session = open();
    session->Section();
    uint32_t position = StreamPosition(*session);
    uint32_t stops = 0;
    const uint64_t maxReads = doc.size() + 2 + (readFaults ? 1 : 0);
    for (;;) {
        FUZZ_CHECK(run.work.reads < maxReads, "read calls reach the end of the data");
        const size_t from = session->calls.size();
        stopAsked = false;
        const uint32_t result = session->Read();
        ++run.work.reads;
        const uint16_t low = static_cast<uint16_t>(result);
        FUZZ_CHECK(low == KF_READ_STOPPED || low == KF_READ_END, "KfStreamRead gives 0 or 0xFFFF");
        const std::vector<FilterCall> &calls = session->calls;
        for (size_t i = from; i < calls.size(); ++i) CheckCall(calls[i], Origin::kDocument);
        const size_t report = CheckReadStart(calls, from);
        FUZZ_CHECK(calls.size() > from + report, "a read call reports more than its start");

        if (low == KF_READ_END) {
            FUZZ_CHECK(calls.size() >= from + report + 2 && calls[calls.size() - 2] == test::RegionEnd() &&
                           calls.back() == test::Break(2),
                       "the end of the data is EmitRegionEnd, then EmitBreak(2, 0)");
            break;
        }
        const FilterCall &last = calls.back();
        const bool stop = stopAsked && last.routine == KF_RTN_BREAK && last.args[0] == 1;
        const bool error = last.routine == KF_RTN_FORMAT_ERROR;
        FUZZ_CHECK(stop || error, "a read call gives 0 only at a stop or after a format error");

        const uint32_t now = StreamPosition(*session);
        FUZZ_CHECK(readFaults ? now >= position : now > position,
                   "a read call that gives 0 moves the stream forward");
        fold(*session);
        position = now;
        const StateRecord record = session->GetData();
        CheckDocumentRecord(record);
        if (!stop) continue;

        FUZZ_CHECK(record[KF_RECORD_REGION_CODE] == 0, "a record copied out after a stop is main text");
        if (steered && ((plan.transfers >> (stops % 8)) & 1) != 0) {
            retire(*session);
            session = open();
            session->SetData(record);
            FUZZ_CHECK((session->Seek() & 0xFFFF) == KF_SEEK_OK, "KfStreamSeek goes back to the stop");
            FUZZ_CHECK(StreamPosition(*session) == position, "the fresh instance stands at the stop");
        }
        ++stops;
    }

    for (int i = 0; i < plan.endReads; ++i) {
        const size_t from = session->calls.size();
        const uint16_t low = static_cast<uint16_t>(session->Read());
        ++run.work.reads;
        const std::vector<FilterCall> &calls = session->calls;
        for (size_t k = from; k < calls.size(); ++k) CheckCall(calls[k], Origin::kDocument);
        const size_t report = CheckReadStart(calls, from);
        if (readFaults) {
            // The end may have been a failed read: the file can deliver
            // the rest of the data now.
            FUZZ_CHECK(low == KF_READ_STOPPED || low == KF_READ_END, "KfStreamRead gives 0 or 0xFFFF");
            continue;
        }
        FUZZ_CHECK(low == KF_READ_END, "a read after the end gives 0xFFFF");
        FUZZ_CHECK(calls.size() == from + report + 2 && calls[from + report] == test::RegionEnd() &&
                       calls[from + report + 1] == test::Break(2),
                   "a read after the end reports its start and the end again");
        fold(*session);
    }

    retire(*session);
    CheckWork(run.work, doc.size(), static_cast<uint64_t>(plan.endReads) + (readFaults ? 1 : 0));
    return run;
}

// The first call in which two kept lists differ, and the end of the run.
void ShowDifference(const std::vector<FilterCall> &plain, const std::vector<FilterCall> &steered) {
    size_t n = plain.size() < steered.size() ? plain.size() : steered.size();
    size_t i = 0;
    while (i < n && plain[i] == steered[i]) ++i;
    if (i == plain.size() && i == steered.size()) {
        Fail("a decode made again makes other calls than the first time", __FILE__, __LINE__);
    }
    std::fprintf(stderr, "calls differ at %zu: plain %s, steered %s\n", i,
                 i < plain.size() ? test::FormatCall(plain[i]).c_str() : "(none)",
                 i < steered.size() ? test::FormatCall(steered[i]).c_str() : "(none)");
    Fail("a decode resumed in fresh instances makes the calls of one instance", __FILE__, __LINE__);
}

}  // namespace
}  // namespace macwp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace macwp::fuzz;
    InputReader in(data, size);
    Plan plan;
    plan.answers = in.U32();
    plan.transfers = in.Byte();
    plan.faults.chunk = in.Byte();
    const uint8_t flags = in.Byte();
    const uint8_t failRead = in.Byte();
    plan.endReads = flags & 3;
    plan.faults.failTell = (flags & 0x04) != 0;
    plan.faults.tellLie = (flags & 0x08) != 0 ? 1 : 0;
    plan.faults.failRead = (flags & 0x10) != 0 ? failRead : 0;
    const std::vector<uint8_t> doc = in.Rest();

    const Plan plainPlan{plan.answers, 0, FileFaults{}, plan.endReads};
    const Run plain = Decode(doc, plainPlan, false, false);
    const Run steered = Decode(doc, plan, true, false);
    if (plan.faults.failRead == 0 && (plain.work.calls != steered.work.calls || plain.hash != steered.hash)) {
        // Both again, keeping their calls, to show where they part.
        ShowDifference(Decode(doc, plainPlan, false, true).calls, Decode(doc, plan, true, true).calls);
    }
    return 0;
}
