// The text renderer: lines for paragraphs, blocks for regions.
#include "text_render.h"

#include "charset.h"
#include "codes.h"

namespace macwp::host {

// Numbering carries on from what came before: with paragraphsBefore 10 the first paragraph is 11,
// and with notesBefore 3 the first note is 4.
TextRenderer::TextRenderer(TextOptions options)
    : options_(options), paragraph_(options.paragraphsBefore + 1), notes_(options.notesBefore) {}

// Both ends of the range are included.
bool TextRenderer::Keep() const {
    return paragraph_ >= options_.firstParagraph && paragraph_ <= options_.lastParagraph;
}

std::string &TextRenderer::Line() { return regions_.empty() ? line_ : regions_.back().line; }

void TextRenderer::CloseRegion() {
    // Moved out and popped first, so that regions_.back() below is the parent. There must be an
    // open region.
    Frame frame = std::move(regions_.back());
    regions_.pop_back();
    if (options_.bodyOnly) return;
    if (!frame.line.empty()) frame.body += frame.line + "\n";
    std::string label;
    switch (frame.kind) {
        case RegionKind::kHeader: label = "header"; break;
        case RegionKind::kFooter: label = "footer"; break;
        case RegionKind::kNote: label = "note " + std::to_string(frame.note); break;
        case RegionKind::kUnknown: label = "region"; break;
    }
    std::string block = "[" + label + "]\n" + frame.body + "[/" + label + "]\n";
    if (!regions_.empty()) {
        Frame &parent = regions_.back();
        // The parent's unfinished line is ended first, so that the block starts on a line of its
        // own.
        if (!parent.line.empty()) {
            parent.body += parent.line + "\n";
            parent.line.clear();
        }
        parent.body += block;
    } else if (line_.empty()) {
        // Blocks in the main text are held around the current line: before it if no text has come
        // yet, after it otherwise. EndParagraph() writes or drops them together with the
        // paragraph.
        before_ += block;
    } else {
        after_ += block;
    }
}

void TextRenderer::EndParagraph() {
    if (Keep()) out_ += before_ + line_ + "\n" + after_;
    before_.clear();
    line_.clear();
    after_.clear();
    // Paragraphs outside the range count too, so numbers do not depend on what is kept.
    ++paragraph_;
}

void TextRenderer::Feed(const Event &e) {
    switch (e.routine) {
        case KF_RTN_CHAR:
            Line() += CharToUtf8(e.args[0] & 0xFFFF);
            break;
        case KF_RTN_SPECIAL:
            if (const SpecialCode *s = FindSpecial(e.args[0])) Line() += s->text;
            break;
        case KF_RTN_BREAK:
            if ((e.args[0] & 0xFFFF) != 1) break;
            if (e.paragraphEnd) {
                // The filter stops only in main text: whatever the host
                // still holds open ends here.
                while (!regions_.empty()) CloseRegion();
            }
            if (regions_.empty()) {
                EndParagraph();
            } else {
                // A break inside a region ends only that region's line and does not count as a
                // paragraph.
                Frame &f = regions_.back();
                f.body += f.line + "\n";
                f.line.clear();
            }
            break;
        case KF_RTN_REGION_START: {
            Frame frame{e.region, 0, {}, {}};
            if (e.region == RegionKind::kNote) {
                // Notes are counted even when bodyOnly leaves them out. The reference below goes
                // into the enclosing line, because the note's frame is pushed only afterwards.
                frame.note = ++notes_;
                if (!options_.bodyOnly) Line() += "[" + std::to_string(frame.note) + "]";
            }
            regions_.push_back(std::move(frame));
            break;
        }
        case KF_RTN_REGION_END:
            // The end of the data reports a region end with none open.
            if (!regions_.empty()) CloseRegion();
            break;
        default:
            break;
    }
}

std::string TextRenderer::Finish() {
    while (!regions_.empty()) CloseRegion();
    // The last paragraph may lack its break: its text still gets a newline, but an empty line adds
    // none.
    if (Keep()) out_ += before_ + (line_.empty() ? "" : line_ + "\n") + after_;
    before_.clear();
    line_.clear();
    after_.clear();
    return std::move(out_);
}

std::string RenderText(std::span<const Event> events, const TextOptions &options) {
    TextRenderer r(options);
    for (const Event &e : events) r.Feed(e);
    return r.Finish();
}

}  // namespace macwp::host
