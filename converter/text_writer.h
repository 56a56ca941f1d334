// Plain UTF-8 text.
//
// Layout.  Each main-text paragraph is one line ended by "\n".  A header,
// footer or note is a block of its own lines, "[header]" ... "[/header]",
// "[footer]" ... "[/footer]", "[note N]" ... "[/note N]", placed where the
// document defines it: before the paragraph's line when nothing of the line
// came yet, else right after it; a note also leaves "[N]" in the text.  A
// paragraph's output is its line and its blocks, so the text of paragraphs
// A to B is exactly that stretch of the whole text.  Paragraphs are numbered
// from 1 and end at a main-text EmitBreak(1); the last one runs to the end.
//
// The main line is written as it comes (a paragraph of any length costs no
// memory); the blocks wait for the paragraph's end, and a region's lines
// for the region's end, past kParagraphBound in a temporary file.
#ifndef MACWP_CONVERTER_TEXT_WRITER_H
#define MACWP_CONVERTER_TEXT_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "document_writer.h"
#include "spill_buffer.h"

namespace macwp::converter {

struct TextOptions {
    bool bodyOnly = false;                 // leave headers, footers, notes out
    uint32_t firstParagraph = 1;           // the paragraphs kept, inclusive
    uint32_t lastParagraph = UINT32_MAX;
    uint32_t paragraphsBefore = 0;         // paragraphs before the first call
    uint32_t notesBefore = 0;              // notes before the first call
};

class TextWriter final : public DocumentWriter {
public:
    explicit TextWriter(TextOptions options = {});
    void Text(std::string_view bytes) override;
    void Call(const FilterCall &call) override;
    void Finish() override;
    // The text, EmitSpecial, breaks and region starts and ends.
    bool Wants(uint32_t routine) const override;

    uint32_t paragraph() const { return paragraph_; }  // the current one
    uint32_t notes() const { return notes_; }          // notes met so far

private:
    struct TextRegion {
        uint8_t kind;      // KF_REGION_KIND_..., 0 unknown
        uint32_t note;
        SpillBuffer body;  // the opening label and the finished lines
        SpillBuffer line;  // the line being built
    };
    static std::string Label(const TextRegion &frame);
    static void EndLine(TextRegion &frame);
    void Append(std::string_view utf8);
    void EndParagraph();
    void CloseRegion();
    bool Keep() const;

    TextOptions options_;
    uint32_t paragraph_;
    uint32_t notes_;
    bool lineStarted_ = false;  // something of the main line came
    SpillBuffer before_;        // blocks that came before anything of the line
    SpillBuffer after_;         // blocks that came after
    std::vector<TextRegion> regions_;
    std::string scratch_;
};

}  // namespace macwp::converter

#endif
