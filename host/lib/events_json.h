// One JSON object per output call, for `macwp events` (JSON Lines):
//   {"routine":"EmitProperty","number":99,"args":[13,720,0,720]}
//   {"routine":"EmitTabStop","number":4,"args":[{"stopKind":4,"alignChar":44,
//    "leaderChar":32,"position":240}]}
// The arguments are the words exactly as the filter passed them.
#ifndef MACWP_HOST_EVENTS_JSON_H
#define MACWP_HOST_EVENTS_JSON_H

#include <string>

#include "events.h"

namespace macwp::host {

std::string EventJson(const Event &event);  // one line, no newline

}  // namespace macwp::host

#endif
