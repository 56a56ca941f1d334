// The entry-point table, instances, routine slots, user words and the
// entry points that create and free an instance and its stream.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "interface/proc.h"
#include "support/doc_builder.h"
#include "support/recording_host.h"
#include "support/test_global_memory.h"

namespace macwp {
// The parameter types are part of the linked name in C++, so this declaration must match the
// definition for the test to link.
int LibraryEntry(void *module, uint32_t reason, void *reserved);
}

namespace macwp::test {
namespace {

// Brings entry points of different signatures to the one type the table holds, so that they can be
// compared. The result is only compared here; calling through it would need a cast back to the
// real type.
template <typename Fn>
KfEntry AsEntry(Fn fn) {
    // The step through void (*)(void) matters to GCC, whose cast-function-type warning treats that
    // type as matching every function type.
    return reinterpret_cast<KfEntry>(reinterpret_cast<void (*)(void)>(fn));
}

// The index is the slot number. Slots 15 and 16 are expected to be written with null, which is not
// the same as being left alone.
const std::array<KfEntry, 18> kFirstSlots = {
    AsEntry(&KfStreamOpen), AsEntry(&KfStreamSection), AsEntry(&KfStreamRead),
    AsEntry(&KfStreamTell), AsEntry(&KfStreamSeek),    AsEntry(&KfGetInfo),
    AsEntry(&KfGetData),    AsEntry(&KfSetData),       AsEntry(&KfLocalUp),
    AsEntry(&KfLocalDown),  AsEntry(&KfAllocProc),     AsEntry(&KfFreeProc),
    AsEntry(&KfSetUser),    AsEntry(&KfSetSoRtn),      AsEntry(&KfStreamClose),
    nullptr,                nullptr,                   AsEntry(&KfStreamReadRecord),
};

// Only its address is used, as a value that is neither null, nor an entry point, nor the
// do-nothing routine.
void HostMarker() {}

struct VersionCase {
    uint32_t version;
    bool slot18;     // KfDoSpecial written
    bool nulls19;    // 19 to 21 cleared
};

// The first 18 slots are written for every version, even 0. Slot 18 needs version 19 or more, and
// slots 19 to 21 are cleared only from 22 on, so version 21 leaves all three alone. The high half
// of the version is ignored: 0x10012 counts as 18 and 0xFFFF0016 as 22.
TEST(GetRtns, WritesTheSlotsItsTableVersionHas) {
    const VersionCase cases[] = {
        {0, false, false},      {18, false, false},     {19, true, false},
        {21, true, false},      {22, true, true},       {65535, true, true},
        {0x10012, false, false},  // only the low 16 bits (18) count
        {0xFFFF0016, true, true},
    };
    for (const VersionCase &c : cases) {
        std::array<KfEntry, KF_TABLE_SLOTS> table;
        // Filling with the marker instead of null tells a slot that was cleared from one that was
        // not touched.
        table.fill(&HostMarker);
        KfGetRtns(table.data(), c.version);
        for (size_t i = 0; i < kFirstSlots.size(); ++i) {
            EXPECT_EQ(table[i], kFirstSlots[i]) << "version " << c.version << " slot " << i;
        }
        EXPECT_EQ(table[18], c.slot18 ? AsEntry(&KfDoSpecial) : &HostMarker) << c.version;
        for (size_t i = 19; i < 22; ++i) {
            EXPECT_EQ(table[i], c.nulls19 ? nullptr : &HostMarker) << c.version << " " << i;
        }
    }
}

// The allocation counters run on across tests, so only their growth since the copy taken here is
// compared.
TEST(AllocProc, GivesAZeroFilledInstanceThroughGlobalAlloc) {
    AllocationLog before = Allocations();
    Proc *proc = KfAllocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(Allocations().allocations, before.allocations + 1);
    EXPECT_EQ(Allocations().lastFlags, GMEM_ZEROINIT);
    EXPECT_EQ(Allocations().lastBytes, sizeof(Proc));
    StateRecord record{};
    KfGetData(record.data(), proc);
    EXPECT_EQ(record, StateRecord{});
    // A fresh instance has null slots. It is KfLocalUp or KfSetSoRtn that puts callable routines
    // into them.
    for (KfRoutine slot : proc->routines) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(proc->userWord1, 0u);
    EXPECT_EQ(proc->userWord2, 0u);
    // The handle is the one member checked here that is not zero, so it is filled in after the
    // zeroed block was obtained.
    EXPECT_NE(proc->memHandle, nullptr);
    KfFreeProc(proc);
    EXPECT_EQ(Allocations().frees, before.frees + 1);
}

TEST(AllocProc, ReturnsNullWhenMemoryIsExhausted) {
    FailAllocation fail(1);
    EXPECT_EQ(KfAllocProc(), nullptr);
}

// A failed stream allocation must still leave the caller with a null stream and every slot set to
// the do-nothing routine. Slot 4 holds the marker beforehand, so a reset skipped on failure would
// be seen.
TEST(LocalUp, ResetsEverySlotAlsoWhenTheStreamCannotBeMade) {
    Proc *proc = KfAllocProc();
    MemoryFile file;
    Stream *stream = reinterpret_cast<Stream *>(&file);  // poisoned: must be overwritten
    KfSetSoRtn(5, KF_ROUTINE(&HostMarker), proc);
    {
        // The inner block limits the failure guard to the KfLocalUp call.
        FailAllocation fail(1);
        KfLocalUp(file.file(), &stream, proc);
    }
    EXPECT_EQ(stream, nullptr);
    for (KfRoutine slot : proc->routines) EXPECT_EQ(slot, &NoOpRoutine);
    KfFreeProc(proc);
}

// A host has to register its routines after KfLocalUp, because that call wipes what was set
// before. KfLocalDown frees the stream and hands back the file it was given, but leaves the
// instance to be freed by KfFreeProc.
TEST(LocalUp, ClearsRegistrationsMadeBeforeItAndLocalDownGivesTheFileBack) {
    Proc *proc = KfAllocProc();
    MemoryFile file;
    KfSetSoRtn(5, KF_ROUTINE(&HostMarker), proc);
    Stream *stream = nullptr;
    KfLocalUp(file.file(), &stream, proc);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(proc->routines[4], &NoOpRoutine);
    // Making the stream does not touch the file yet.
    EXPECT_TRUE(file.calls.empty());
    HostFile *back = nullptr;
    int frees = Allocations().frees;
    KfLocalDown(stream, &back);
    EXPECT_EQ(back, file.file());
    EXPECT_EQ(Allocations().frees, frees + 1);
    KfFreeProc(proc);
}

struct NumberCase {
    uint32_t number;
    int slot;  // 0-based slot written, or -1 for none
};

// Routine numbers start at 1 and slots at 0, so number 5 goes to slot 4. Only the low half counts:
// 0x70005 is 5 as well. Numbers whose low half is 0 or above 102 are ignored, including 0x8000,
// which would be negative as a signed 16-bit value.
TEST(SetSoRtn, StoresByTheLow16BitsOfTheNumber) {
    const NumberCase cases[] = {
        {1, 0}, {5, 4}, {102, 101}, {0x70005, 4}, {0, -1}, {103, -1}, {0xFFFFFFFFu, -1}, {0x8000, -1},
    };
    for (const NumberCase &c : cases) {
        Proc *proc = KfAllocProc();
        // KfLocalUp is not called here, so the slots are filled by hand. All of them are then
        // checked, which also catches a write to the wrong slot.
        for (KfRoutine &slot : proc->routines) slot = &NoOpRoutine;
        KfSetSoRtn(c.number, KF_ROUTINE(&HostMarker), proc);
        for (int i = 0; i < KF_RTN_COUNT; ++i) {
            KfRoutine expected = i == c.slot ? KF_ROUTINE(&HostMarker) : &NoOpRoutine;
            EXPECT_EQ(proc->routines[i], expected) << "number " << c.number << " slot " << i;
        }
        KfFreeProc(proc);
    }
}

// StopAtBreaks would make Read return at the paragraph end, but with the break routine replaced no
// break reaches the session. One Read therefore runs to the end, and the trace holds no break
// call, neither between A and B nor after the region end.
TEST(SetSoRtn, ANullRoutineRegistersTheDoNothingRoutineSoBreaksNeverStop) {
    Session session(Doc().Text("A").Para().Text("B").bytes());
    KfSetSoRtn(KF_RTN_BREAK, nullptr, session.proc);
    EXPECT_EQ(session.proc->routines[KF_RTN_BREAK - 1], &NoOpRoutine);
    session.StopAtBreaks();
    session.Open();
    EXPECT_EQ(session.Read(), KF_READ_END);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), {Char('A'), Char('B'), RegionEnd()}})));
}

// The core finds a call's session through the two words the call ends
// with, so an instance given another session's words sends every output
// call there, with that session's words.
TEST(SetUser, EveryOutputCallEndsWithTheUserWords) {
    // Three sessions read the same document: one plain for comparison, one whose instance carries
    // foreign words, and the one that owns those words and so receives the calls.
    const std::vector<uint8_t> doc = Doc().Text("Hi").Para().Bold().bytes();
    Session plain(doc);
    plain.Open();
    plain.Read();
    Session session(doc);
    Session other(doc);
    KfSetUser(other.user1(), other.user2(), session.proc);
    session.Open();
    session.Read();
    EXPECT_TRUE(session.calls.empty()) << session.trace();
    ASSERT_FALSE(other.calls.empty());
    EXPECT_EQ(other.trace(), plain.trace());
    for (const FilterCall &call : other.calls) {
        EXPECT_EQ(call.user1, other.user1()) << FormatCall(call);
        EXPECT_EQ(call.user2, other.user2()) << FormatCall(call);
    }
    // The words can change at any time; later calls carry the new ones.
    KfSetUser(session.user1(), session.user2(), session.proc);
    // Clearing first makes sure that whatever is found in the other session afterwards came from
    // the call made after the words were changed back.
    other.calls.clear();
    session.Section();
    EXPECT_TRUE(other.calls.empty()) << other.trace();
    ASSERT_EQ(session.calls.size(), 1u);
    EXPECT_EQ(session.calls[0].user1, session.user1());
    EXPECT_EQ(session.calls[0].user2, session.user2());
}

// The state is compared after all five calls, with the session open, so a change by any of them
// would be seen.
TEST(EntryPoints, TheFiveEmptyOnesChangeNothing) {
    Session session(Doc().Text("A").bytes());
    session.Open();
    StateRecord before = session.GetData();
    KfStreamClose();
    KfStreamReadRecord();
    KfDoSpecial();
    KfGetSectionData();
    KfSetSectionData();
    EXPECT_EQ(session.GetData(), before);
    EXPECT_TRUE(session.calls.empty());
}

// Even a reason outside 0 to 3, such as 77, and null for both pointers give 1.
TEST(EntryPoints, TheLoadEntryAcceptsEveryReason) {
    for (uint32_t reason : {0u, 1u, 2u, 3u, 77u}) EXPECT_EQ(LibraryEntry(nullptr, reason, nullptr), 1);
}

}  // namespace
}  // namespace macwp::test
