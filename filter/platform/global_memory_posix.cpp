// The stand-in for the Windows global-memory calls on systems that have
// none.  A handle is the block's own address: the blocks are fixed, so
// locking only hands the address back and unlocking has nothing to undo.
#include "platform/global_memory.h"

#include <cstdlib>

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    // The filter asks for zero-filled blocks only; honour the flag anyway so
    // the contract reads the same as the system's.
    if ((flags & GMEM_ZEROINIT) != 0) return std::calloc(1, bytes);
    return std::malloc(bytes);
}

LPVOID GlobalLock(HGLOBAL handle) { return handle; }

BOOL GlobalUnlock(HGLOBAL) { return 0; }

HGLOBAL GlobalFree(HGLOBAL handle) {
    std::free(handle);
    return nullptr;
}
