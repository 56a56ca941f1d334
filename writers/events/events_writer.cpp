/*
 * Turns filter calls into lines of JSON. AppendLine does the formatting for EventLine and Call and
 * also fills a table with the finished line of each byte value, from which Text copies one line
 * per byte. Text and Call add to the same output buffer and pass it to drain, if one is set, once
 * it holds kDrainAt bytes.
 */
#include "writers/events/events_writer.h"

#include <array>

#include "common/decimal.h"

namespace macwp::writers {
namespace {

void AppendLine(std::string &out, const FilterCall &c) {
    out += "{\"routine\":\"";
    std::string_view name = hostcore::RoutineName(c.routine);
    // A routine without a name still gives a usable line: "Routine" followed by its number.
    if (name.empty()) {
        out += "Routine";
        AppendDecimal(out, c.routine);
    } else {
        out += name;
    }
    out += "\",\"number\":";
    AppendDecimal(out, c.routine);
    out += ",\"args\":[";
    if (c.routine == KF_RTN_TAB_STOP) {
        out += "{\"stopKind\":";
        AppendDecimal(out, c.args[0]);
        out += ",\"alignChar\":";
        AppendDecimal(out, c.args[1]);
        out += ",\"leaderChar\":";
        AppendDecimal(out, c.args[2]);
        out += ",\"position\":";
        AppendDecimal(out, c.args[3]);
        out += '}';
    } else {
        // Bounded by the array too, so a larger argCount reads nothing past it.
        for (uint32_t i = 0; i < c.argCount && i < c.args.size(); ++i) {
            if (i != 0) out += ',';
            AppendDecimal(out, c.args[i]);
        }
    }
    out += "]}";
}

// The line of each character code, newline included.
struct CharLines {
    std::array<std::string, 256> line;
    CharLines() {
        for (uint32_t code = 0; code < 256; ++code) {
            AppendLine(line[code], hostcore::MakeCall(KF_RTN_CHAR, {code}));
            line[code] += '\n';
        }
    }
};

}  // namespace

std::string EventLine(const FilterCall &call) {
    std::string out;
    AppendLine(out, call);
    return out;
}

void EventsWriter::Text(std::string_view bytes) {
    static const CharLines table;
    for (unsigned char b : bytes) out.append(table.line[b]);
    if (drain && out.size() >= kDrainAt) drain(out);
}

void EventsWriter::Call(const FilterCall &call) {
    AppendLine(out, call);
    out += '\n';
    if (drain && out.size() >= kDrainAt) drain(out);
}

}  // namespace macwp::writers
