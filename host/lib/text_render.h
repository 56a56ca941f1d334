// Plain UTF-8 text from document events.  No I/O: feed it any sequence of
// events, made by a filter or by hand, and take the text.
//
//   std::string text = RenderText(events);                 // whole document
//   std::string part = RenderText(events, {.firstParagraph = 3,
//                                          .lastParagraph = 5});
//
// or, streaming: TextRenderer r(options); r.Feed(e) for each event, taking
// what is finished with r.Take() whenever convenient; r.Finish() once, which
// returns the rest.  Taking keeps memory bounded by the longest paragraph.
//
// Layout.  Each main-text paragraph is one line ended by "\n".  A header,
// footer or note is a block of its own lines, "[header]" ... "[/header]",
// "[footer]" ... "[/footer]", "[note N]" ... "[/note N]", placed where the
// document defines it: before the paragraph's line when nothing of the line
// came yet, else right after it; a note also leaves "[N]" in the text.  A
// paragraph's output is its line and its blocks, so the text of paragraphs
// A to B is exactly that stretch of the whole text.  Paragraphs are numbered
// from 1 and end at a main-text EmitBreak(1); the last one runs to the end.
#ifndef MACWP_HOST_TEXT_RENDER_H
#define MACWP_HOST_TEXT_RENDER_H

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "events.h"

namespace macwp::host {

struct TextOptions {
    bool bodyOnly = false;                 // leave headers, footers, notes out
    uint32_t firstParagraph = 1;           // the paragraphs kept, inclusive
    uint32_t lastParagraph = UINT32_MAX;
    uint32_t paragraphsBefore = 0;         // paragraphs before the first event
    uint32_t notesBefore = 0;              // notes before the first event
};

class TextRenderer {
public:
    explicit TextRenderer(TextOptions options = {});
    void Feed(const Event &event);
    std::string Finish();

    uint32_t paragraph() const { return paragraph_; }  // the current one
    uint32_t notes() const { return notes_; }          // notes met so far
    // Output so far and not yet taken: whole paragraphs only.
    const std::string &text() const { return out_; }
    // Hands over the output so far and forgets it.
    std::string Take() { return std::exchange(out_, std::string()); }

private:
    struct Frame {
        RegionKind kind;
        uint32_t note;
        std::string body;  // finished lines
        std::string line;  // the line being built
    };
    std::string &Line();
    void EndParagraph();
    void CloseRegion();
    bool Keep() const;

    TextOptions options_;
    uint32_t paragraph_;
    uint32_t notes_;
    std::string line_;    // the main-text line
    std::string before_;  // blocks that came before anything of the line
    std::string after_;   // blocks that came after
    std::vector<Frame> regions_;
    std::string out_;
};

std::string RenderText(std::span<const Event> events, const TextOptions &options = {});

}  // namespace macwp::host

#endif
