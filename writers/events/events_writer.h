// Every output call as JSON Lines, one object a line:
//
//   {"routine":"EmitChar","number":1,"args":[65]}
//   {"routine":"EmitTabStop","number":4,"args":[{"stopKind":4,"alignChar":46,"leaderChar":32,"position":6480}]}
//
// A text run gives one EmitChar line per character.  The lines hold only
// names and numbers, so they are written straight into the output, each
// character's line taken whole from a table.
#ifndef MACWP_WRITERS_EVENTS_EVENTS_WRITER_H
#define MACWP_WRITERS_EVENTS_EVENTS_WRITER_H

#include "writers/document_writer.h"

namespace macwp::writers {

class EventsWriter final : public DocumentWriter {
public:
    void Text(std::string_view bytes) override;
    void Call(const FilterCall &call) override;
    void Finish() override {}
};

// One call's line, without its newline.
std::string EventLine(const FilterCall &call);

}  // namespace macwp::writers

#endif
