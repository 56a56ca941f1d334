// Output calls as tests write them.  A call is the host core's FilterCall;
// its text form, one call a line, is the core's (call_text.h), the same
// for the trace host and the tests, native or Windows, so that traces can
// be compared byte for byte.
#ifndef MACWP_TESTS_SUPPORT_TRACE_H
#define MACWP_TESTS_SUPPORT_TRACE_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "hostcore/call_text.h"
#include "hostcore/filter_call.h"

namespace macwp::test {

using hostcore::FilterCall;
using hostcore::FormatCall;
using hostcore::FormatTrace;

// Expected calls.
FilterCall Char(uint32_t code);
FilterCall Special(uint32_t code);
FilterCall FontSize(uint32_t halfPoints);
FilterCall TabStop(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position);
FilterCall Break(uint32_t kind);
FilterCall SectionKind();
FilterCall FormatError();
FilterCall FontId(uint32_t font);
FilterCall LineSpacing(uint32_t kind, uint32_t height);
FilterCall RegionStart(uint32_t position);
FilterCall RegionEnd();
FilterCall Property(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3);
FilterCall Attribute(uint32_t attribute, bool on);
FilterCall Alignment(uint32_t code);
FilterCall Indents(int32_t left, int32_t right, int32_t firstLine);
FilterCall TabsBegin();
FilterCall TabsEnd();

// The end of every decode: EmitRegionEnd, then EmitBreak(2, 0).
std::vector<FilterCall> EndOfData();

// The read-start report of the defaults of a new document.
std::vector<FilterCall> DefaultReadStart();

// Text as EmitChar calls.
std::vector<FilterCall> Chars(const std::string &text);

// Joins pieces of expected traces.
std::vector<FilterCall> Seq(std::initializer_list<std::vector<FilterCall>> parts);

}  // namespace macwp::test

#endif
