// The core's counting receiver and the session driver.
#include "counting_host.h"

namespace macwp::bench {

// Text runs arrive through OnText; this takes the calls that come singly, and what it returns is
// the routine's answer.
uint32_t CountingReceiver::OnCall(const hostcore::FilterCall &call) {
    ++counts_.calls;
    switch (call.routine) {
        case KF_RTN_CHAR: ++counts_.chars; break;  // the end-of-data value
        case KF_RTN_BREAK:
            ++counts_.breaks;
            // With stopAtBreaks set, a break whose first argument is 1 is answered 1, which ends
            // the current Read with kStopped; other breaks get 0.
            return call.args[0] == 1 && counts_.stopAtBreaks ? 1 : 0;
        case KF_RTN_FORMAT_ERROR: ++counts_.formatErrors; break;
        case KF_RTN_REGION_START: ++counts_.regionStarts; break;
        case KF_RTN_REGION_END: ++counts_.regionEnds; break;
        default: break;
    }
    return 0;
}

const hostcore::FilterEntries &LinkedFilter() {
    // Built on the first call and kept, so the returned reference stays valid for later sessions.
    static const hostcore::FilterEntries entries = hostcore::FilterEntries::FromGetRtns(&KfGetRtns);
    return entries;
}

// receiver_ is declared before session_, so it exists when the session is given it and outlives
// it.
CountingSession::CountingSession(test::MemoryFile &file, Counts &counts)
    : receiver_(counts), session_(LinkedFilter(), file.file(), receiver_) {
    session_.Open();
    session_.Section();
}

uint32_t DecodeDocument(test::MemoryFile &file, Counts &counts) {
    CountingSession counting(file, counts);
    uint32_t reads = 0;
    for (;;) {
        // Counted before the test, so the read that reaches the end is included: two stops, then
        // the end, return 3.
        ++reads;
        if (counting.session().Read() == hostcore::ReadEnd::kEnd) break;
    }
    return reads;
}

uint32_t DecodeDocument(const hostcore::FilterEntries &filter, hostcore::DocumentSource &source, Counts &counts) {
    CountingReceiver receiver(counts);
    hostcore::DocumentSession session(filter, source, receiver);
    session.Open();
    session.Section();
    uint32_t reads = 0;
    for (;;) {
        ++reads;
        if (session.Read() == hostcore::ReadEnd::kEnd) break;
    }
    return reads;
}

}  // namespace macwp::bench
