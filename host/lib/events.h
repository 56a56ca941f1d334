// The document-event model: one Event per output call the filter makes,
// with the call's own argument words, plus the few facts the host learns
// around the call (which breaks end a main-text paragraph, what kind of
// region starts, where a format error lies).  The renderers take any
// sequence of these, whether a filter made it or not.
#ifndef MACWP_HOST_EVENTS_H
#define MACWP_HOST_EVENTS_H

#include <array>
#include <cstdint>
#include <string_view>

#include "macwp/macwp.h"

namespace macwp::host {

enum class RegionKind : uint8_t { kUnknown, kHeader, kFooter, kNote };

struct Event {
    uint32_t routine = 0;           // KF_RTN_... number of the call
    std::array<uint32_t, 4> args{};  // its argument words; EmitTabStop: the
                                     // record's stopKind, alignChar,
                                     // leaderChar, position
    uint8_t argCount = 0;

    // What the host adds; not part of the call.
    bool paragraphEnd = false;  // EmitBreak(1) at which the filter stopped:
                                // the end of a main-text paragraph
    RegionKind region = RegionKind::kUnknown;  // EmitRegionStart
    uint32_t position = 0;      // EmitFormatError: the stream position right
                                // behind the byte that failed its test
};

// Builders, for the decoder and for tests and fuzzers.
Event MakeEvent(uint32_t routine, std::initializer_list<uint32_t> args);
Event CharEvent(uint32_t code);
Event SpecialEvent(uint32_t code);
Event BreakEvent(uint32_t kind, bool paragraphEnd = false);
Event PropertyEvent(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3);
Event TabStopEvent(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position);
Event RegionStartEvent(uint32_t position, RegionKind kind);
Event RegionEndEvent();

// "EmitChar", "EmitProperty", ...; "Routine<n>" for numbers the filter
// never calls.
std::string_view RoutineName(uint32_t routine);
std::string_view RegionKindName(RegionKind kind);  // "header", "footer", "note", ""

}  // namespace macwp::host

#endif
