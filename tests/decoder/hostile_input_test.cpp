// Regressions found by the fuzz harnesses (fuzz/), each named for what it
// caught.  The corpus file of the same name under fuzz/corpus/ replays it
// through the harness's checks as well.
#include <gtest/gtest.h>

#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// fuzz/corpus/document/hazard-length-prefixed-end-at-4g.  A length-prefixed
// group whose closing code lies at 0xFFFFFFFF or just below.  Reading there
// once took the stream position round to 0, behind the bytes already
// decoded.  The position now stops at 0xFFFFFFFF: the group is passed over
// like any other, its closing test reads at the end of the data and fails,
// and the next call meets the end of the data; the group's inner bytes are
// never decoded as text.
TEST(HostileInput, LengthPrefixedGroupClosingAtTheTopOfThePositionsEndsTheData) {
    for (int code : {0xDF, 0xF5, 0xFA, 0xFE}) {
        // The length field ends at 5: the closing code lies at 5 + N + 4.
        for (uint32_t n : {0xFFFFFFF6u, 0xFFFFFFF5u}) {
            Session session(Doc().Byte(code).BE32(n).Text("AB").bytes());
            session.Open();
            EXPECT_EQ(session.Read(), 0u) << std::hex << code << " " << n;
            EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), {FormatError()}})))
                << std::hex << code << " " << n;
            // A host that keeps its place after the error and goes back to
            // it lands at the end of the data, never before it.
            session.Tell();
            StateRecord record = session.GetData();
            EXPECT_EQ(RecordU32(record, KF_RECORD_RESUME_POS), 0xFFFFFFFFu) << std::hex << code;
            for (bool resume : {false, true}) {
                if (resume) {
                    session.SetData(record);
                    session.Seek();
                }
                session.calls.clear();
                EXPECT_EQ(session.Read(), 0xFFFFu) << std::hex << code << " " << n;
                EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), EndOfData()})))
                    << std::hex << code << " " << n;
            }
        }
    }
}

}  // namespace
}  // namespace macwp::test
