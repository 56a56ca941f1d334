// The counting receiver, the session driver and the floor.
#include "counting_host.h"

namespace macwp::bench {

namespace {

// Read through a volatile slot, so that the floor's per-byte call stays an
// out-of-line call through a pointer, as the filter's are.
EmitCharFn volatile floorRoutine = hostcore::DocumentSession::CharTrampoline();

}  // namespace

// Tallies one call; every answer is 0 except the one a break may give.
uint32_t CountingReceiver::OnCall(const hostcore::FilterCall &call) {
    ++counts_.calls;
    switch (call.routine) {
        case KF_RTN_CHAR: ++counts_.chars; break;  // the end-of-data value
        case KF_RTN_BREAK:
            ++counts_.breaks;
            // Both conditions must hold: args[0] is 1 and stopAtBreaks is on. Other breaks are
            // counted but answered 0.
            return call.args[0] == 1 && counts_.stopAtBreaks ? 1 : 0;
        case KF_RTN_FORMAT_ERROR: ++counts_.formatErrors; break;
        case KF_RTN_REGION_START: ++counts_.regionStarts; break;
        case KF_RTN_REGION_END: ++counts_.regionEnds; break;
        default: break;
    }
    return 0;
}

const hostcore::FilterEntries &LinkedFilter() {
    // Built on the first call and then shared by reference, so sessions may keep using it.
    static const hostcore::FilterEntries entries = hostcore::FilterEntries::FromGetRtns(&KfGetRtns);
    return entries;
}

// receiver_ is declared before session_, so it exists before the session takes it and outlives it.
CountingSession::CountingSession(test::MemoryFile &file, Counts &counts)
    : receiver_(counts), session_(LinkedFilter(), file.file(), receiver_) {
    session_.Open();
    session_.Section();
}

uint32_t DecodeDocument(test::MemoryFile &file, Counts &counts) {
    CountingSession counting(file, counts);
    uint32_t reads = 0;
    for (;;) {
        ++reads;
        // Any other end reads on, so two stops and then the end give 3.
        if (counting.session().Read() == hostcore::ReadEnd::kEnd) break;
    }
    return reads;
}

uint64_t FloorPass(test::MemoryFile &file, hostcore::DocumentSession &session) {
    HostFile *host = file.file();
    host->seek(host, 0, 0);
    // One volatile load per pass; the byte loop then calls through the local copy.
    EmitCharFn routine = floorRoutine;
    const uint32_t user1 = session.user1();
    const uint32_t user2 = session.user2();
    uint8_t buffer[2048];
    uint64_t total = 0;
    for (;;) {
        uint32_t stored = 0;
        // With full reads, 5000 bytes arrive as 2048, 2048 and 904; a read storing nothing ends
        // the pass.
        if (host->read(host, buffer, sizeof buffer, &stored) != 0 || stored == 0) break;
        for (uint32_t i = 0; i < stored; ++i) routine(buffer[i], user1, user2);
        total += stored;
    }
    // Hands over text still pending, so the receiver's counts cover this pass.
    session.FlushText();
    return total;
}

}  // namespace macwp::bench
