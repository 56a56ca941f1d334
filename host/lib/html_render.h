// One standalone HTML5 page from document events.  No I/O: feed it any
// sequence of events, made by a filter or by hand, and take the page.
//
//   std::string page = RenderHtml(events, {.title = "letter"});
//
// or, streaming: HtmlRenderer r(options); r.Feed(e) for each event, taking
// the page's finished part with r.Take() whenever convenient; r.Finish()
// once, which returns the rest.  Taking keeps memory bounded by the longest
// paragraph and the notes.
//
// Paragraphs are <p> with their alignment, indents and line spacing;
// character formatting is <span> with a class per attribute (codes.h) and
// the font family and size; a paragraph with tabs is a one-row CSS grid
// whose columns come from its tab stops (left, right, centre; decimal stops
// align as right stops).  Headers and footers are <header> and <footer>
// sections where the document defines them, after the paragraph they sit
// in; notes are linked: a numbered reference in the text and the note in
// the list at the end of the page.  Everything the document holds is
// escaped.
#ifndef MACWP_HOST_HTML_RENDER_H
#define MACWP_HOST_HTML_RENDER_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "events.h"

namespace macwp::host {

struct HtmlOptions {
    std::string title;      // the page title, escaped here
    bool bodyOnly = false;  // leave headers, footers, notes out
};

class HtmlRenderer {
public:
    explicit HtmlRenderer(HtmlOptions options = {});
    void Feed(const Event &event);
    // The page from its start, or from what was taken last, up to the last
    // finished main-text paragraph.
    std::string Take();
    std::string Finish();

    struct CharFormat {
        uint32_t attrs = 0;  // bit n: attribute n is on
        uint32_t font = 0;
        uint32_t size = 24;  // half-points
        bool operator==(const CharFormat &) const = default;
    };
    struct Stop {
        uint32_t kind, alignChar, leader, position;
    };
    struct ParaFormat {
        uint32_t alignment = 1;
        int32_t left = 0, right = 0, first = 0;  // twips
        uint32_t spacingKind = 2, height = 240;
        std::vector<Stop> tabs;
    };

private:
    struct Paragraph {
        std::vector<std::string> cells{std::string()};  // text between tabs
        bool any = false;                               // anything at all came
        bool runOpen = false;
        CharFormat run;
    };
    struct Frame {
        RegionKind kind;
        uint32_t note;
        std::string body;
        Paragraph para;
        CharFormat savedChar;
        ParaFormat savedPara;
    };
    Frame &Top() { return frames_.back(); }
    void Text(std::string_view html);
    static void CloseRun(Paragraph &p);
    void EndParagraph(Frame &f, bool final);
    void CloseRegion();
    std::string ParagraphHtml(Paragraph &p) const;  // closes its open run

    std::string Head() const;

    HtmlOptions options_;
    bool headTaken_ = false;
    CharFormat chars_;
    ParaFormat para_;
    bool collectingTabs_ = false;
    std::vector<Stop> newTabs_;
    std::vector<Frame> frames_;  // [0] is the main text
    std::string deferred_;       // sections waiting for the main paragraph to end
    std::vector<std::string> notes_;
    uint32_t noteCount_ = 0;
};

std::string RenderHtml(std::span<const Event> events, const HtmlOptions &options = {});

// "&amp;" and friends for text and attribute values.
std::string EscapeHtml(std::string_view text);

}  // namespace macwp::host

#endif
