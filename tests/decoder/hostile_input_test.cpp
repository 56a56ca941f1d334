// Regressions found by the fuzz harnesses (fuzz/), each named for what it
// caught.  The corpus file of the same name under fuzz/corpus/ replays it
// through the harness's checks as well.
#include <gtest/gtest.h>

#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// fuzz/corpus/document/hazard-length-prefixed-end-at-4g.  A length-prefixed
// group whose closing code would lie at 0xFFFFFFFF: reading it there took
// the stream position round to 0, so KfStreamTell after the format error
// recorded a place behind the bytes already decoded.  The group is now
// malformed at once and decoding goes on right behind its length field.
TEST(HostileInput, LengthPrefixedGroupClosingAt0xFFFFFFFFNeverTakesThePositionBack) {
    for (int code : {0xDF, 0xF5, 0xFA, 0xFE}) {
        // The length field ends at 6: the closing code would be at
        // 6 + N + 4 = 0xFFFFFFFF.
        Session session(Doc().Text("a").Byte(code).BE32(0xFFFFFFF5u).Text("bc").bytes());
        session.Open();
        EXPECT_EQ(session.Read(), 0u) << std::hex << code;
        EXPECT_EQ(session.calls.back(), FormatError()) << std::hex << code;
        session.Tell();
        EXPECT_EQ(RecordU32(session.GetData(), offsets::kResumePos), 6u) << std::hex << code;
        session.calls.clear();
        EXPECT_EQ(session.Read(), 0xFFFFu) << std::hex << code;
        EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("bc"), EndOfData()})))
            << std::hex << code;
    }
}

// The largest length whose closing code still lies below 0xFFFFFFFF is
// passed over as any other: the closing test then fails at the end of the
// data, and the position stays past the length field.
TEST(HostileInput, LengthPrefixedGroupClosingJustBelow0xFFFFFFFFIsReadToItsEnd) {
    Session session(Doc().Text("a").Byte(0xDF).BE32(0xFFFFFFF4u).Text("bc").bytes());
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    EXPECT_EQ(session.calls.back(), FormatError());
    session.Tell();
    EXPECT_EQ(RecordU32(session.GetData(), offsets::kResumePos), 0xFFFFFFFFu);
    EXPECT_EQ(session.Read(), 0xFFFFu);
}

}  // namespace
}  // namespace macwp::test
