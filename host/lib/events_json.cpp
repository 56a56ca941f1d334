// Events as JSON Lines.
#include "events_json.h"

#include <nlohmann/json.hpp>

namespace macwp::host {

// Turns one Event into a compact JSON object whose keys keep the order they are set in; a tab
// stop's four words become one named object, other events' words a plain list.
std::string EventJson(const Event &e) {
    nlohmann::ordered_json j;
    j["routine"] = RoutineName(e.routine);
    j["number"] = e.routine;
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    if (e.routine == KF_RTN_TAB_STOP) {
        args.push_back({{"stopKind", e.args[0]}, {"alignChar", e.args[1]}, {"leaderChar", e.args[2]},
                        {"position", e.args[3]}});
    } else {
        for (uint8_t i = 0; i < e.argCount && i < e.args.size(); ++i) args.push_back(e.args[i]);
    }
    j["args"] = std::move(args);
    return j.dump();
}

}  // namespace macwp::host
