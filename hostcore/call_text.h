// The trace text form of output calls: one call a line, the same on every
// build, so that the traces of the native and the Windows builds compare
// byte for byte.  The trace host writes it and the tests compare in it.
//
//   EmitChar(65)
//   EmitProperty(13, -20, 0, -20)      indents are signed
//   EmitRegionEnd(0xA00A0000, -1)      the region tag in hex
//
// A line holds the routine and its own argument words; the user words and
// what the core adds to a call are not part of it.
#ifndef MACWP_HOSTCORE_CALL_TEXT_H
#define MACWP_HOSTCORE_CALL_TEXT_H

#include <iosfwd>
#include <span>
#include <string>

#include "hostcore/filter_call.h"

namespace macwp::hostcore {

// Appends the call's line, without its line end.
void AppendCall(std::string &out, const FilterCall &call);
std::string FormatCall(const FilterCall &call);
// Every call's line, each ended with "\n".
std::string FormatTrace(std::span<const FilterCall> calls);
// The call's line, for test failure messages.
std::ostream &operator<<(std::ostream &out, const FilterCall &call);

}  // namespace macwp::hostcore

#endif
