// The library's outward face: the load entry, the entry-point table, and
// the entry points that create, configure and free an instance and its
// stream.
#include <cstdint>

#include "interface/export.h"
#include "interface/proc.h"
#include "stream/stream.h"

namespace macwp {

uint32_t KF_CALL NoOpRoutine(void) { return 0; }

// The load entry: every notification is accepted.  The module handle is not
// kept; nothing in the filter would read it.
int LibraryEntry(void * /*module*/, uint32_t /*reason*/, void * /*reserved*/) {
    return 1;
}

}  // namespace macwp

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    return macwp::LibraryEntry(module, reason, reserved);
}
#endif

namespace {

template <typename Fn>
KfEntry Entry(Fn fn) {
    return reinterpret_cast<KfEntry>(reinterpret_cast<void (*)(void)>(fn));
}

}  // namespace

KF_EXPORT void KF_CALL KfGetRtns(KfEntry *table, uint32_t version) {
    table[KF_SLOT_STREAM_OPEN] = Entry(&KfStreamOpen);
    table[KF_SLOT_STREAM_SECTION] = Entry(&KfStreamSection);
    table[KF_SLOT_STREAM_READ] = Entry(&KfStreamRead);
    table[KF_SLOT_STREAM_TELL] = Entry(&KfStreamTell);
    table[KF_SLOT_STREAM_SEEK] = Entry(&KfStreamSeek);
    table[KF_SLOT_GET_INFO] = Entry(&KfGetInfo);
    table[KF_SLOT_GET_DATA] = Entry(&KfGetData);
    table[KF_SLOT_SET_DATA] = Entry(&KfSetData);
    table[KF_SLOT_LOCAL_UP] = Entry(&KfLocalUp);
    table[KF_SLOT_LOCAL_DOWN] = Entry(&KfLocalDown);
    table[KF_SLOT_ALLOC_PROC] = Entry(&KfAllocProc);
    table[KF_SLOT_FREE_PROC] = Entry(&KfFreeProc);
    table[KF_SLOT_SET_USER] = Entry(&KfSetUser);
    table[KF_SLOT_SET_SO_RTN] = Entry(&KfSetSoRtn);
    table[KF_SLOT_STREAM_CLOSE] = Entry(&KfStreamClose);
    table[15] = nullptr;
    table[16] = nullptr;
    table[KF_SLOT_STREAM_READ_RECORD] = Entry(&KfStreamReadRecord);

    uint16_t v = static_cast<uint16_t>(version);
    if (v >= 19) table[KF_SLOT_DO_SPECIAL] = Entry(&KfDoSpecial);
    if (v >= 22) {
        table[19] = nullptr;
        table[20] = nullptr;
        table[21] = nullptr;
    }
}

KF_EXPORT Proc *KF_CALL KfAllocProc(void) {
    HGLOBAL handle = GlobalAlloc(GMEM_ZEROINIT, sizeof(Proc));
    if (handle == nullptr) return nullptr;
    auto *proc = static_cast<Proc *>(GlobalLock(handle));
    proc->memHandle = handle;
    return proc;
}

KF_EXPORT void KF_CALL KfFreeProc(Proc *proc) {
    HGLOBAL handle = proc->memHandle;
    if (handle == nullptr) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

KF_EXPORT void KF_CALL KfSetUser(uint32_t word1, uint32_t word2, Proc *proc) {
    proc->userWord1 = word1;
    proc->userWord2 = word2;
}

KF_EXPORT void KF_CALL KfSetSoRtn(uint32_t number, KfRoutine routine,
                                  Proc *proc) {
    if (routine == nullptr) routine = &macwp::NoOpRoutine;
    // The number is 16-bit: 0, anything negative as a signed 16-bit value,
    // and anything above 102 changes nothing.
    uint16_t n = static_cast<uint16_t>(number);
    if (n >= 1 && n <= KF_RTN_COUNT) proc->routines[n - 1] = routine;
}

KF_EXPORT void KF_CALL KfLocalUp(HostFile *file, Stream **out, Proc *proc) {
    *out = macwp::CreateStream(file);
    // Also when the stream could not be made: registrations made before
    // this call are gone either way.
    for (KfRoutine &slot : proc->routines) slot = &macwp::NoOpRoutine;
}

KF_EXPORT void KF_CALL KfLocalDown(Stream *stream, HostFile **out) {
    *out = macwp::DestroyStream(stream);
}

KF_EXPORT void KF_CALL KfStreamClose(void) {}
KF_EXPORT void KF_CALL KfStreamReadRecord(void) {}
KF_EXPORT void KF_CALL KfDoSpecial(void) {}
KF_EXPORT void KF_CALL KfGetSectionData(void) {}
KF_EXPORT void KF_CALL KfSetSectionData(void) {}
