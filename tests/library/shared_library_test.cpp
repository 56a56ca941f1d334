// The shipped library as a host meets it: loaded by path, KfGetRtns found
// by name, everything else called through the table, with the library's
// own global-memory layer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "macwp/macwp.h"
#include "support/doc_builder.h"
#include "support/memory_file.h"

namespace macwp::test {
namespace {

std::string g_text;

uint32_t KF_CALL OnChar(uint32_t code, uint32_t, uint32_t) {
    g_text += static_cast<char>(code);
    return 0;
}
uint32_t KF_CALL OnBreak(uint32_t kind, uint32_t, uint32_t, uint32_t) {
    g_text += kind == 1 ? '\n' : '$';
    return kind == 1 ? 1 : 0;  // stop at every paragraph break
}

class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(MACWP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto getRtns = reinterpret_cast<KfGetRtnsFn>(dlsym(handle_, "KfGetRtns"));
        ASSERT_NE(getRtns, nullptr);
        getRtns(table_.data(), KF_TABLE_VERSION);
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    template <typename Fn>
    Fn Slot(int slot) {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(table_[slot]));
    }
    void *handle_ = nullptr;
    std::vector<KfEntry> table_ = std::vector<KfEntry>(KF_TABLE_SLOTS);
};

TEST_F(SharedLibrary, DecodesAndResumesThroughTheTable) {
    uint32_t size = 0;
    ASSERT_EQ(Slot<KfGetInfoFn>(KF_SLOT_GET_INFO)(&size, KF_INFO_STATE_SIZE), 1u);
    EXPECT_EQ(size & 0xFFFF, KF_STATE_SIZE);

    MemoryFile file(Doc().Text("one").Para().Text("two").bytes());
    Proc *proc = Slot<KfAllocProcFn>(KF_SLOT_ALLOC_PROC)();
    ASSERT_NE(proc, nullptr);
    Stream *stream = nullptr;
    Slot<KfLocalUpFn>(KF_SLOT_LOCAL_UP)(file.file(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    Slot<KfSetSoRtnFn>(KF_SLOT_SET_SO_RTN)(KF_RTN_CHAR, KF_ROUTINE(&OnChar), proc);
    Slot<KfSetSoRtnFn>(KF_SLOT_SET_SO_RTN)(KF_RTN_BREAK, KF_ROUTINE(&OnBreak), proc);
    FileDescription desc{};
    EXPECT_EQ(Slot<KfStreamOpenFn>(KF_SLOT_STREAM_OPEN)(stream, 0, 0, &desc, proc), 0u);
    EXPECT_STREQ(desc.formatName, KF_FORMAT_NAME);

    g_text.clear();
    EXPECT_EQ(Slot<KfStreamReadFn>(KF_SLOT_STREAM_READ)(stream, proc) & 0xFFFF, KF_READ_STOPPED);
    Slot<KfStreamTellFn>(KF_SLOT_STREAM_TELL)(stream, proc);
    unsigned char record[KF_STATE_SIZE];
    Slot<KfGetDataFn>(KF_SLOT_GET_DATA)(record, proc);
    uint32_t resume;
    std::memcpy(&resume, record, 4);
    EXPECT_EQ(resume, 4u);

    // A fresh instance goes on from the record.
    Proc *again = Slot<KfAllocProcFn>(KF_SLOT_ALLOC_PROC)();
    Stream *stream2 = nullptr;
    MemoryFile file2(file.data);
    Slot<KfLocalUpFn>(KF_SLOT_LOCAL_UP)(file2.file(), &stream2, again);
    Slot<KfSetSoRtnFn>(KF_SLOT_SET_SO_RTN)(KF_RTN_CHAR, KF_ROUTINE(&OnChar), again);
    Slot<KfSetSoRtnFn>(KF_SLOT_SET_SO_RTN)(KF_RTN_BREAK, KF_ROUTINE(&OnBreak), again);
    Slot<KfStreamOpenFn>(KF_SLOT_STREAM_OPEN)(stream2, 0, 0, &desc, again);
    Slot<KfSetDataFn>(KF_SLOT_SET_DATA)(record, again);
    EXPECT_EQ(Slot<KfStreamSeekFn>(KF_SLOT_STREAM_SEEK)(stream2, again) & 0xFFFF, KF_SEEK_OK);
    EXPECT_EQ(Slot<KfStreamReadFn>(KF_SLOT_STREAM_READ)(stream2, again) & 0xFFFF, KF_READ_END);
    EXPECT_EQ(g_text, "one\ntwo$");

    HostFile *back = nullptr;
    Slot<KfLocalDownFn>(KF_SLOT_LOCAL_DOWN)(stream, &back);
    EXPECT_EQ(back, file.file());
    Slot<KfLocalDownFn>(KF_SLOT_LOCAL_DOWN)(stream2, &back);
    EXPECT_EQ(back, file2.file());
    Slot<KfFreeProcFn>(KF_SLOT_FREE_PROC)(proc);
    Slot<KfFreeProcFn>(KF_SLOT_FREE_PROC)(again);
}

}  // namespace
}  // namespace macwp::test
