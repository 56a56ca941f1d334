// The text writer: lines for paragraphs, blocks for regions.
#include "text_writer.h"

#include "codes.h"
#include "mac_roman.h"

namespace macwp::converter {

TextWriter::TextWriter(TextOptions options)
    : options_(options), paragraph_(options.paragraphsBefore + 1), notes_(options.notesBefore) {}

bool TextWriter::Keep() const {
    return paragraph_ >= options_.firstParagraph && paragraph_ <= options_.lastParagraph;
}

// Text of the current line: a region's, or the main line, which goes out
// at once (after the blocks that came before anything of it).
void TextWriter::Append(std::string_view utf8) {
    if (utf8.empty()) return;
    if (!regions_.empty()) {
        if (!options_.bodyOnly) regions_.back().line.Append(utf8);
        return;
    }
    if (!Keep()) {
        lineStarted_ = true;
        return;
    }
    if (!lineStarted_) {
        before_.ForEach([&](std::string_view piece) { Emit(piece); });
        before_.Clear();
        lineStarted_ = true;
    }
    Emit(utf8);
}

void TextWriter::Text(std::string_view bytes) {
    if (regions_.empty() && lineStarted_ && Keep()) {
        // The main line, under way: straight into the output.
        hostcore::AppendMacRoman(out, bytes);
        if (drain && out.size() >= kDrainAt) drain(out);
        return;
    }
    scratch_.clear();
    hostcore::AppendMacRoman(scratch_, bytes);
    Append(scratch_);
}

std::string TextWriter::Label(const TextRegion &frame) {
    switch (frame.kind) {
        case KF_REGION_KIND_HEADER: return "header";
        case KF_REGION_KIND_FOOTER: return "footer";
        case KF_REGION_KIND_NOTE: return "note " + std::to_string(frame.note);
        default: return "region";
    }
}

// The line under way becomes one of the frame's finished lines.
void TextWriter::EndLine(TextRegion &frame) {
    frame.body.Append(frame.line);
    frame.body.Append('\n');
    frame.line.Clear();
}

// A frame's body begins with its opening label; closed, it is the whole
// block, which goes where the region stands without being copied.
void TextWriter::CloseRegion() {
    TextRegion frame = std::move(regions_.back());
    regions_.pop_back();
    if (options_.bodyOnly) return;
    if (!frame.line.empty()) EndLine(frame);
    frame.body.Append("[/" + Label(frame) + "]\n");
    if (!regions_.empty()) {
        TextRegion &parent = regions_.back();
        if (!parent.line.empty()) EndLine(parent);
        parent.body.Append(frame.body);
    } else if (!lineStarted_) {
        before_.Append(frame.body);
    } else {
        after_.Append(frame.body);
    }
}

void TextWriter::EndParagraph() {
    if (Keep()) {
        before_.ForEach([&](std::string_view piece) { Emit(piece); });
        Emit("\n");
        after_.ForEach([&](std::string_view piece) { Emit(piece); });
    }
    before_.Clear();
    after_.Clear();
    lineStarted_ = false;
    ++paragraph_;
}

bool TextWriter::Wants(uint32_t routine) const {
    switch (routine) {
        case KF_RTN_CHAR:
        case KF_RTN_SPECIAL:
        case KF_RTN_BREAK:
        case KF_RTN_REGION_START:
        case KF_RTN_REGION_END: return true;
        default: return false;
    }
}

void TextWriter::Call(const FilterCall &c) {
    switch (c.routine) {
        case KF_RTN_CHAR:  // only the end-of-data value comes as a call: no text
            break;
        case KF_RTN_SPECIAL:
            if (const SpecialMeaning *s = FindSpecial(c.args[0])) Append(s->text);
            break;
        case KF_RTN_BREAK:
            if ((c.args[0] & 0xFFFF) != 1) break;
            if (c.mainText) {
                // The filter stops only in main text: whatever is still held
                // open ends here.
                while (!regions_.empty()) CloseRegion();
            }
            if (regions_.empty()) {
                EndParagraph();
            } else if (!options_.bodyOnly) {
                EndLine(regions_.back());
            }
            break;
        case KF_RTN_REGION_START: {
            TextRegion frame{c.regionKind, 0, {}, {}};
            if (c.regionKind == KF_REGION_KIND_NOTE) {
                frame.note = ++notes_;
                if (!options_.bodyOnly) Append("[" + std::to_string(frame.note) + "]");
            }
            if (!options_.bodyOnly) frame.body.Append("[" + Label(frame) + "]\n");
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

void TextWriter::Finish() {
    while (!regions_.empty()) CloseRegion();
    if (Keep()) {
        before_.ForEach([&](std::string_view piece) { Emit(piece); });
        if (lineStarted_) Emit("\n");
        after_.ForEach([&](std::string_view piece) { Emit(piece); });
    }
    before_.Clear();
    after_.Clear();
    lineStarted_ = false;
}

}  // namespace macwp::converter
