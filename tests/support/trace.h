// Output calls as records and as text.  The text form, one call a line, is
// the same for every test host of the filter, native or Windows, so that
// traces can be compared byte for byte.
#ifndef MACWP_TESTS_SUPPORT_TRACE_H
#define MACWP_TESTS_SUPPORT_TRACE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace macwp::test {

struct Call {
    uint32_t number = 0;         // routine number
    std::vector<uint32_t> args;  // its own arguments; a tab record's fields
    uint32_t user1 = 0;
    uint32_t user2 = 0;

    // Two calls are equal when routine and arguments are; the user words
    // are checked on their own.
    bool operator==(const Call &other) const {
        return number == other.number && args == other.args;
    }
};

// "EmitChar(65)", "EmitProperty(13, -20, 0, -20)", "EmitRegionEnd(0xA00A0000, -1)".
// User words are not part of a line.
std::string FormatCall(const Call &call);
std::string FormatTrace(const std::vector<Call> &calls);
// For test failure messages.
inline void PrintTo(const Call &call, std::ostream *os);
const char *RoutineName(uint32_t number);

// Expected calls, as tests write them.
Call Char(uint32_t code);
Call Special(uint32_t code);
Call FontSize(uint32_t halfPoints);
Call TabStop(uint32_t kind, uint32_t alignChar, uint32_t leader, uint32_t position);
Call Break(uint32_t kind);
Call SectionKind();
Call FormatError();
Call FontId(uint32_t font);
Call LineSpacing(uint32_t kind, uint32_t height);
Call RegionStart(uint32_t position);
Call RegionEnd();
Call Property(uint32_t kind, uint32_t v1, uint32_t v2, uint32_t v3);
Call Attribute(uint32_t attribute, bool on);
Call Alignment(uint32_t code);
Call Indents(int32_t left, int32_t right, int32_t firstLine);
Call TabsBegin();
Call TabsEnd();

// The end of every decode: EmitRegionEnd, then EmitBreak(2, 0).
std::vector<Call> EndOfData();

// The read-start report of the defaults of a new document.
std::vector<Call> DefaultReadStart();

// Text as EmitChar calls.
std::vector<Call> Chars(const std::string &text);

// Joins pieces of expected traces.
std::vector<Call> Seq(std::initializer_list<std::vector<Call>> parts);

inline void PrintTo(const Call &call, std::ostream *os) { *os << FormatCall(call); }

}  // namespace macwp::test

#endif
