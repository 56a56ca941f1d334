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
// Everything is written as it comes, nothing is copied twice: the main line
// straight into the output, and so is a block that comes before anything
// of the line (nothing of the line can come while a region is open); a
// block behind the line waits for the line's end in one buffer, past
// kParagraphBound in a temporary file.  A region inside a region is a block
// in the outer one's lines, so the innermost open region's lines are always
// the last ones written.  After the first paragraphs nothing is allocated.
#ifndef MACWP_WRITERS_TEXT_TEXT_WRITER_H
#define MACWP_WRITERS_TEXT_TEXT_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "writers/document_writer.h"
#include "common/spill_buffer.h"

namespace macwp::writers {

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
    bool Kept(uint32_t paragraph) const {
        return paragraph >= options_.firstParagraph && paragraph <= options_.lastParagraph;
    }
    struct TextRegion {
        uint8_t kind;      // KF_REGION_KIND_..., 0 unknown
        uint8_t digits;    // a note's number, in decimal
        char number[10];
    };
    // Where the lines of the open regions go.
    enum class BlockPlace : uint8_t {
        kNowhere,  // headers, footers and notes left out, or a paragraph not kept
        kOut,      // before the line: straight into the output
        kAfter,    // behind the line: behind_
    };
    void Write(std::string_view utf8);
    void Behind(std::string_view utf8);
    void BoundBehind() {
        if (behind_.size() > kParagraphBound) SpillBehind();
    }
    void SpillBehind();
    void EmitBehind();
    void WriteLabel(const TextRegion &region, bool closing);
    void Add(std::string_view utf8);
    void OpenRegion(uint8_t kind);
    void CloseRegion();
    void EndParagraph();

    TextOptions options_;
    uint32_t paragraph_;
    uint32_t notes_;
    bool keep_;                 // the current paragraph is one of those kept
    bool lineStarted_ = false;  // something of the main line came
    std::vector<TextRegion> regions_;  // the open ones, innermost last
    BlockPlace place_ = BlockPlace::kNowhere;  // while a region is open
    uint64_t written_ = 0;      // bytes of the open regions' blocks so far
    uint64_t lineStart_ = 0;    // ... where the innermost one's line begins
    // The blocks behind the line: the latest bytes in behind_, which moves
    // into spilled_ whenever it grows past kParagraphBound.
    HeldBytes behind_;
    SpillBuffer spilled_;
};

}  // namespace macwp::writers

#endif
