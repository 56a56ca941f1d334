#include "support/test_global_memory.h"

#include <cstdlib>

#include "platform/global_memory.h"

namespace macwp::test {

AllocationLog &Allocations() {
    static AllocationLog log;
    return log;
}

}  // namespace macwp::test

using macwp::test::Allocations;

#if defined(_WIN32)
#define MACWP_TEST_MEMORY_CALL WINAPI
#else
#define MACWP_TEST_MEMORY_CALL
#endif

namespace {

HGLOBAL MACWP_TEST_MEMORY_CALL TestGlobalAlloc(UINT flags, SIZE_T bytes) {
    auto &log = Allocations();
    ++log.allocations;
    log.lastFlags = flags;
    log.lastBytes = bytes;
    if (log.failAt != 0 && log.allocations == log.failAt) return nullptr;
    // A handle that is not the address, so that code mixing the two up
    // fails here.
    auto *cell = static_cast<void **>(std::malloc(sizeof(void *)));
    *cell = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(1, bytes) : std::malloc(bytes);
    return cell;
}

LPVOID MACWP_TEST_MEMORY_CALL TestGlobalLock(HGLOBAL handle) { return *static_cast<void **>(handle); }

BOOL MACWP_TEST_MEMORY_CALL TestGlobalUnlock(HGLOBAL) { return 0; }

HGLOBAL MACWP_TEST_MEMORY_CALL TestGlobalFree(HGLOBAL handle) {
    ++Allocations().frees;
    auto *cell = static_cast<void **>(handle);
    std::free(*cell);
    std::free(cell);
    return nullptr;
}

}  // namespace

#if defined(_WIN32)
// <windows.h> declares the family as imported from kernel32, so the filter's
// objects call each function through its import pointer (__imp__Name@bytes
// on i686).  Defining those pointers here makes the linker take them from
// this file instead of from kernel32's import library.
extern "C" {
HGLOBAL(WINAPI *macwp_test_imp_GlobalAlloc)(UINT, SIZE_T) __asm__("__imp__GlobalAlloc@8") =
    &TestGlobalAlloc;
LPVOID(WINAPI *macwp_test_imp_GlobalLock)(HGLOBAL) __asm__("__imp__GlobalLock@4") =
    &TestGlobalLock;
BOOL(WINAPI *macwp_test_imp_GlobalUnlock)(HGLOBAL) __asm__("__imp__GlobalUnlock@4") =
    &TestGlobalUnlock;
HGLOBAL(WINAPI *macwp_test_imp_GlobalFree)(HGLOBAL) __asm__("__imp__GlobalFree@4") =
    &TestGlobalFree;
}
#else
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return TestGlobalAlloc(flags, bytes); }
LPVOID GlobalLock(HGLOBAL handle) { return TestGlobalLock(handle); }
BOOL GlobalUnlock(HGLOBAL handle) { return TestGlobalUnlock(handle); }
HGLOBAL GlobalFree(HGLOBAL handle) { return TestGlobalFree(handle); }
#endif
