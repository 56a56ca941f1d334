/*
 * Writes the filter's calls as JSON objects, one per line, with the routine's name, number and
 * arguments. Text bytes and other calls end up in the same form: a byte is looked up in a table of
 * ready-made lines, a call is formatted when it comes. Both add to `out`, which is handed to
 * `drain`, when one is set, once it reaches kDrainAt.
 */
#include "events_writer.h"

#include <array>
#include <charconv>

namespace macwp::converter {
namespace {

void AppendNumber(std::string &out, uint32_t value) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<size_t>(end - digits));
}

void AppendLine(std::string &out, const FilterCall &c) {
    out += "{\"routine\":\"";
    std::string_view name = hostcore::RoutineName(c.routine);
    // A routine without a name still gets a usable one from its number: 300 would give
    // "Routine300".
    if (name.empty()) {
        out += "Routine";
        AppendNumber(out, c.routine);
    } else {
        out += name;
    }
    out += "\",\"number\":";
    AppendNumber(out, c.routine);
    out += ",\"args\":[";
    if (c.routine == KF_RTN_TAB_STOP) {
        out += "{\"stopKind\":";
        AppendNumber(out, c.args[0]);
        out += ",\"alignChar\":";
        AppendNumber(out, c.args[1]);
        out += ",\"leaderChar\":";
        AppendNumber(out, c.args[2]);
        out += ",\"position\":";
        AppendNumber(out, c.args[3]);
        out += '}';
    } else {
        for (uint32_t i = 0; i < c.argCount && i < c.args.size(); ++i) {
            if (i != 0) out += ',';
            AppendNumber(out, c.args[i]);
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
    // Built on the first call and then shared by all writers; C++ makes this initialisation
    // thread-safe, and the table is only read afterwards.
    static const CharLines table;
    for (unsigned char b : bytes) out.append(table.line[b]);
    if (drain && out.size() >= kDrainAt) drain(out);
}

void EventsWriter::Call(const FilterCall &call) {
    AppendLine(out, call);
    out += '\n';
    if (drain && out.size() >= kDrainAt) drain(out);
}

}  // namespace macwp::converter
