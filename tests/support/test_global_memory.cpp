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

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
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

LPVOID GlobalLock(HGLOBAL handle) { return *static_cast<void **>(handle); }

BOOL GlobalUnlock(HGLOBAL) { return 0; }

HGLOBAL GlobalFree(HGLOBAL handle) {
    ++Allocations().frees;
    auto *cell = static_cast<void **>(handle);
    std::free(*cell);
    std::free(cell);
    return nullptr;
}
