// The global-memory calls the filter makes for its two blocks.
//
// On Windows these are the system's own GlobalAlloc family from kernel32.
// Elsewhere a small stand-in of ours gives the same contract: GlobalAlloc
// with GMEM_ZEROINIT returns a handle to a zero-filled block (0 when memory
// is exhausted), GlobalLock returns the block's address, GlobalUnlock and
// GlobalFree take the handle back.  Nothing else of the family is used.
#ifndef MACWP_PLATFORM_GLOBAL_MEMORY_H
#define MACWP_PLATFORM_GLOBAL_MEMORY_H

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
#else

using HGLOBAL = void *;
using UINT = unsigned int;
using SIZE_T = std::size_t;
using BOOL = int;
using LPVOID = void *;

constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL handle);
BOOL GlobalUnlock(HGLOBAL handle);
HGLOBAL GlobalFree(HGLOBAL handle);

#endif

#endif
