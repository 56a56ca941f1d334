// The one call type: an output call of the filter as the host core hands
// it on.  Characters do not come one by one: the trampolines gather them
// into runs of text (CallReceiver::OnText); every other call is a
// FilterCall with the call's own argument words and the few facts the core
// reads from the state record while the call is being made.
#ifndef MACWP_HOSTCORE_FILTER_CALL_H
#define MACWP_HOSTCORE_FILTER_CALL_H

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "macwp/macwp.h"

namespace macwp::hostcore {

struct FilterCall {
    uint32_t routine = 0;            // KF_RTN_... number
    uint32_t argCount = 0;           // the routine's own argument words
    std::array<uint32_t, 4> args{};  // EmitTabStop: the record's stopKind,
                                     // alignChar, leaderChar, position
    uint32_t user1 = 0, user2 = 0;   // the words the call ended with

    // What the core adds, not part of the call.
    // EmitBreak(1) outside any region: the end of a main-text paragraph.
    bool mainText = false;
    // EmitRegionStart: the region's kind (KF_REGION_KIND_...) and placement,
    // from the record during the call.
    uint8_t regionKind = 0;
    uint16_t regionPlacement = 0;
    // EmitBreak and EmitRegionStart: the indents the record holds during the
    // call (left, right, first-line), so that a host learns the changes the
    // filter makes without a report (a region start, the column codes).
    // fromRecord says the core read them; a call made by hand has none.
    bool fromRecord = false;
    std::array<int32_t, 3> indents{};
    // With them, the side margins the record holds (KF_RECORD_LEFT_MARGIN,
    // KF_RECORD_RIGHT_MARGIN; twips): the main text's at a break, the
    // region's at its start.
    std::array<int16_t, 2> margins{};
    // EmitFormatError: the stream position right behind the failing read.
    uint32_t position = 0;
    // EmitBreak: the record's column index (0 while columns are off) and
    // the column count of the last column definition, during the call.
    uint8_t columnIndex = 0;
    uint8_t columnCount = 0;

    // Two calls are equal when their routines and argument words are; the
    // user words and what the core adds are not compared.
    bool operator==(const FilterCall &other) const;
};

// Builders, for hosts and tests that make calls by hand; inline, as the
// session's routines make every call but characters with it.
inline FilterCall MakeCall(uint32_t routine, std::initializer_list<uint32_t> args) {
    FilterCall call;
    call.routine = routine;
    for (uint32_t a : args) {
        if (call.argCount == call.args.size()) break;
        call.args[call.argCount++] = a;
    }
    return call;
}

// "EmitChar", "EmitProperty", ...; "" for a number the filter never calls.
std::string_view RoutineName(uint32_t routine);

}  // namespace macwp::hostcore

#endif
