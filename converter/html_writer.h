// One standalone HTML5 page.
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
//
// A paragraph is held until its end (its opening tag carries its layout),
// past kParagraphBound in a temporary file, and so are the notes until the
// end of the page; memory stays flat whatever the input.
#ifndef MACWP_CONVERTER_HTML_WRITER_H
#define MACWP_CONVERTER_HTML_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "document_writer.h"
#include "spill_buffer.h"

namespace macwp::converter {

struct HtmlOptions {
    std::string title;      // the page title, escaped here
    bool bodyOnly = false;  // leave headers, footers, notes out
};

class HtmlWriter final : public DocumentWriter {
public:
    explicit HtmlWriter(HtmlOptions options = {});
    void Text(std::string_view bytes) override;
    void Call(const FilterCall &call) override;
    void Finish() override;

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
        SpillBuffer content;                  // the cells' markup, one after another
        std::vector<uint64_t> cellStarts{0};  // where each cell begins in it
        bool any = false;                     // anything at all came
        bool runOpen = false;
        CharFormat run;
    };
    struct Frame {
        uint8_t kind;     // KF_REGION_KIND_..., 0 for the main text
        uint32_t note;
        SpillBuffer body;  // a region's finished markup (the main text's goes out)
        Paragraph para;
        CharFormat savedChar;
        ParaFormat savedPara;
    };
    Frame &Top() { return frames_.back(); }
    void Markup(std::string_view html);
    void OpenRun(Paragraph &p);
    static void CloseRun(Paragraph &p);
    // Writes the paragraph to the frame's body (the main text's to the page).
    void WriteParagraph(Frame &f);
    void EndParagraph(Frame &f, bool final);
    void CloseRegion();
    void Put(Frame &f, std::string_view html);
    void Put(Frame &f, SpillBuffer &html);

    HtmlOptions options_;
    CharFormat chars_;
    ParaFormat para_;
    bool collectingTabs_ = false;
    std::vector<Stop> newTabs_;
    std::vector<Frame> frames_;  // [0] is the main text
    SpillBuffer deferred_;       // sections waiting for the main paragraph to end
    SpillBuffer notes_;          // the notes' list items, for the end of the page
    uint32_t noteCount_ = 0;
    std::string scratch_;
};

// "&amp;" and friends for text and attribute values from outside (UTF-8):
// a byte that is not well-formed UTF-8 becomes U+FFFD, control characters
// but tab and newline are dropped.
std::string EscapeHtml(std::string_view text);

// Mac Roman text as escaped UTF-8, appended to `out`.
void AppendEscapedMacRoman(std::string &out, std::string_view bytes);

}  // namespace macwp::converter

#endif
