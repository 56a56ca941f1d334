// The shipped library as a host meets it: loaded by path through the host
// core (KfGetRtns found by name, everything else called through the table,
// the information items checked), decoded through the core's session, with
// the library's own global-memory layer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hostcore/document_session.h"
#include "hostcore/filter_library.h"
#include "macwp/macwp.h"
#include "support/doc_builder.h"
#include "support/memory_file.h"

namespace macwp::test {
namespace {

// The text with "\n" for a paragraph break and "$" for the end of the
// data; it stops at every paragraph break.
class TextReceiver final : public hostcore::CallReceiver {
public:
    void OnText(std::string_view bytes) override { text.append(bytes); }
    uint32_t OnCall(const hostcore::FilterCall &call) override {
        if (call.routine != KF_RTN_BREAK) return 0;
        text += call.args[0] == 1 ? '\n' : '$';
        return call.args[0] == 1 ? 1 : 0;
    }
    std::string text;
};

TEST(SharedLibrary, DecodesAndResumesThroughTheTable) {
    hostcore::FilterLibrary library(MACWP_LIBRARY_PATH);
    const hostcore::FilterEntries &filter = library.entries();
    uint32_t size = 0;
    ASSERT_EQ(filter.getInfo(&size, KF_INFO_STATE_SIZE), 1u);
    EXPECT_EQ(size & 0xFFFF, KF_STATE_SIZE);

    MemoryFile file(Doc().Text("one").Para().Text("two").bytes());
    TextReceiver receiver;
    hostcore::StateRecord record;
    {
        hostcore::DocumentSession session(filter, file.file(), receiver);
        session.Open();
        EXPECT_EQ(session.lastResult(), 0u);
        EXPECT_STREQ(session.description().formatName, KF_FORMAT_NAME);
        session.Read();
        EXPECT_EQ(session.lastResult() & 0xFFFF, KF_READ_STOPPED);
        EXPECT_EQ(session.Tell(), 4u);
        record = session.GetRecord();
    }

    // A fresh instance goes on from the record.
    MemoryFile file2(file.data);
    hostcore::DocumentSession again(filter, file2.file(), receiver);
    again.Open();
    again.SetRecord(record);
    EXPECT_TRUE(again.Seek());
    again.Read();
    EXPECT_EQ(again.lastResult() & 0xFFFF, KF_READ_END);
    EXPECT_EQ(receiver.text, "one\ntwo$");
}

TEST(SharedLibrary, LocalDownGivesTheFileBack) {
    hostcore::FilterLibrary library(MACWP_LIBRARY_PATH);
    const hostcore::FilterEntries &filter = library.entries();
    MemoryFile file(Doc().Text("one").bytes());
    Proc *proc = filter.allocProc();
    ASSERT_NE(proc, nullptr);
    Stream *stream = nullptr;
    filter.localUp(file.file(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    HostFile *back = nullptr;
    filter.localDown(stream, &back);
    EXPECT_EQ(back, file.file());
    filter.freeProc(proc);
}

}  // namespace
}  // namespace macwp::test
