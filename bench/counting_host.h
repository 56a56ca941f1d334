// The benchmarks' host: output routines that only count, a driver that
// takes one document through an instance's whole life as a host would, and
// the floor that every filter of this interface pays.
#ifndef MACWP_BENCH_COUNTING_HOST_H
#define MACWP_BENCH_COUNTING_HOST_H

#include <array>
#include <cstdint>

#include "macwp/macwp.h"
#include "support/memory_file.h"

namespace macwp::bench {

// What the routines saw.  The routines find this block through the two
// user words, which carry its address in two halves.
struct Counts {
    uint64_t calls = 0;         // every output call
    uint64_t chars = 0;         // EmitChar
    uint64_t breaks = 0;        // EmitBreak, either kind
    uint64_t formatErrors = 0;  // EmitFormatError
    uint64_t regionStarts = 0;  // EmitRegionStart
    uint64_t regionEnds = 0;    // EmitRegionEnd, the one at the end included
    bool stopAtBreaks = false;  // answer 1 to every EmitBreak(1)
};

// The user words that carry `counts`.
uint32_t UserWord1(const Counts *counts);
uint32_t UserWord2(const Counts *counts);

// One instance over `file`, with a counting routine for every number the
// filter calls.
struct Instance {
    Proc *proc = nullptr;
    Stream *stream = nullptr;
};
Instance OpenInstance(test::MemoryFile &file, Counts &counts);
void CloseInstance(Instance &instance);

// A whole document: alloc, local up, routines, open, section, reads until
// the end of the data (a format error's stop reads on), local down, free.
// Returns the number of read calls.
uint32_t DecodeDocument(test::MemoryFile &file, Counts &counts);

// The floor: the same file read from its start in 2048-byte reads, and one
// out-of-line call of the counting EmitChar routine per byte with the two
// user words.  Returns the bytes delivered.
uint64_t FloorPass(test::MemoryFile &file, Counts &counts);

}  // namespace macwp::bench

#endif
