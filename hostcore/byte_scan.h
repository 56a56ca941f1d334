// A run of text looked at sixteen bytes at a time, where the processor
// compares them so (SSE2), for the first byte a test marks: the Mac Roman
// table's end of printable ASCII, the HTML writer's end of the bytes that
// need no escaping.
#ifndef MACWP_HOSTCORE_BYTE_SCAN_H
#define MACWP_HOSTCORE_BYTE_SCAN_H

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace macwp::hostcore {

// The first byte of p[from, n) that Marks16 marks (Marks16(q) sets bit k
// for the byte q[k] of the sixteen at q), or n.  The run must be at least
// sixteen bytes long (n >= 16): its last bytes are looked at as its last
// sixteen, which overlap bytes already looked at.
template <unsigned (*Marks16)(const char *)>
inline size_t FirstMarked16(const char *p, size_t from, size_t n) {
    size_t j = from;
    for (; j + 16 <= n; j += 16) {
        if (const unsigned marked = Marks16(p + j)) return j + static_cast<size_t>(__builtin_ctz(marked));
    }
    if (j == n) return n;
    // j is past n - 16: the bits below it are bytes already looked at.
    const unsigned marked = Marks16(p + n - 16) >> (j - (n - 16));
    return marked == 0 ? n : j + static_cast<size_t>(__builtin_ctz(marked));
}

}  // namespace macwp::hostcore

#endif
#endif
