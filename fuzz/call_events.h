// The call sequences of the fuzz targets of the paragraph writers (DOCX,
// ODT, Markdown, PDF): an input read as events, and the events fed to a
// writer.  The grammar is in editable_fuzzer.cpp's header comment.
#ifndef MACWP_FUZZ_CALL_EVENTS_H
#define MACWP_FUZZ_CALL_EVENTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "hostcore/filter_call.h"

namespace macwp::fuzz {

struct Event {
    std::string text;
    hostcore::FilterCall call;
};

// The events of the input after its option byte, and how many text bytes
// they hold.
std::vector<Event> ParseEvents(InputReader &in, size_t &textBytes);

template <typename Writer>
void Feed(Writer &w, const std::vector<Event> &events) {
    for (const Event &e : events) {
        if (!e.text.empty())
            w.Text(e.text);
        else
            w.Call(e.call);
    }
    w.Finish();
}

}  // namespace macwp::fuzz

#endif
