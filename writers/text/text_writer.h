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
// What a paragraph is, which one is the last and where a region begins and
// ends is the document model's (model/document_model.h): one region at a
// time, the last paragraph a line only when it has content.
//
// Everything is written as it comes, nothing is copied twice: the main line
// straight into the output, and so is a block that comes before anything
// of the line (nothing of the line can come while a region is open); a
// block behind the line waits for the line's end in one buffer, past
// kParagraphBound in a temporary file.  After the first paragraphs nothing
// is allocated.
#ifndef MACWP_WRITERS_TEXT_TEXT_WRITER_H
#define MACWP_WRITERS_TEXT_TEXT_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/spill_buffer.h"
#include "model/document_model.h"
#include "writers/document_writer.h"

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
    bool Wants(uint32_t routine) const override { return model_.Wants(routine); }
    const ModelState *Model() const override { return &model_; }

    uint32_t paragraph() const { return paragraph_; }    // the current one
    uint32_t notes() const { return model_.notes(); }    // notes met so far

private:
    bool Kept(uint32_t paragraph) const {
        return paragraph >= options_.firstParagraph && paragraph <= options_.lastParagraph;
    }
    struct TextRegion {
        RegionKind kind;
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

    // What the model hands on (document_model.h).
    void OnRun(std::string_view macRoman);
    void OnTab() { Add(FindSpecial(kSpecialTab)->text); }
    void OnPageBreak() { Add(FindSpecial(kSpecialPageBreak)->text); }
    void OnSpecial(const SpecialMeaning &special) { Add(special.text); }
    void OnParagraphEnd(const ParagraphEnd &end);
    void OnRegionStart(const RegionStart &region);
    void OnRegionEnd();
    void OnTabStops() {}

    TextOptions options_;
    friend class DocumentModel<TextWriter>;
    DocumentModel<TextWriter> model_;
    uint32_t paragraph_;
    bool keep_;                 // the current paragraph is one of those kept
    TextRegion region_{RegionKind::kOther, 0, {}};  // the open one
    BlockPlace place_ = BlockPlace::kNowhere;  // while a region is open
    uint64_t written_ = 0;      // bytes of the region's block so far
    uint64_t lineStart_ = 0;    // ... where its line under way begins
    // The blocks behind the line: the latest bytes in behind_, which moves
    // into spilled_ whenever it grows past kParagraphBound.
    HeldBytes behind_;
    SpillBuffer spilled_;
};

}  // namespace macwp::writers

#endif
