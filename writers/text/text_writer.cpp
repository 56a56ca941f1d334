// The text writer: lines for paragraphs, blocks for regions.
#include "writers/text/text_writer.h"

#include <charconv>
#include <cstring>

#include "model/codes.h"
#include "hostcore/mac_roman.h"

namespace macwp::writers {

namespace {

// Whether any of the bytes has a UTF-8 form (control codes have none).
bool HasText(std::string_view bytes) {
    for (unsigned char b : bytes)
        if (hostcore::kMacRomanUtf8[b].length != 0) return true;
    return false;
}

}  // namespace

TextWriter::TextWriter(TextOptions options)
    : options_(options), paragraph_(options.paragraphsBefore + 1), notes_(options.notesBefore),
      keep_(Kept(paragraph_)) {}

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

// Bytes of the open regions' blocks, where they go.
void TextWriter::Write(std::string_view utf8) {
    switch (place_) {
        case BlockPlace::kNowhere: return;
        case BlockPlace::kOut: Emit(utf8); break;
        case BlockPlace::kAfter:
            behind_.append(utf8);
            BoundBehind();
            break;
    }
    written_ += utf8.size();
}

void TextWriter::SpillBehind() {
    spilled_.Append(behind_);
    behind_.clear();
}

// The blocks behind the line, after it.
void TextWriter::EmitBehind() {
    if (!spilled_.empty()) {
        spilled_.ForEach([&](std::string_view piece) { Emit(piece); });
        spilled_.Clear();
    }
    if (behind_.size() != 0) {
        Emit(behind_);
        behind_.clear();
    }
}

// "[header]\n", "[/note 12]\n".
void TextWriter::WriteLabel(const TextRegion &region, bool closing) {
    using namespace std::string_view_literals;
    switch (region.kind) {
        case KF_REGION_KIND_HEADER: Write(closing ? "[/header]\n"sv : "[header]\n"sv); return;
        case KF_REGION_KIND_FOOTER: Write(closing ? "[/footer]\n"sv : "[footer]\n"sv); return;
        case KF_REGION_KIND_NOTE: break;
        default: Write(closing ? "[/region]\n"sv : "[region]\n"sv); return;
    }
    char label[32];
    const std::string_view open = closing ? "[/note "sv : "[note "sv;
    std::memcpy(label, open.data(), open.size());
    char *p = label + open.size();
    std::memcpy(p, region.number, region.digits);
    p += region.digits;
    *p++ = ']';
    *p++ = '\n';
    Write(std::string_view(label, static_cast<size_t>(p - label)));
}

// Text of the current line: the innermost region's, or the main line's.
void TextWriter::Add(std::string_view utf8) {
    if (utf8.empty()) return;
    if (!regions_.empty()) {
        Write(utf8);
        return;
    }
    lineStarted_ = true;
    if (keep_) Emit(utf8);
}

void TextWriter::Text(std::string_view bytes) {
    if (regions_.empty()) {
        // The main line: straight into the output.
        if (!keep_) {
            if (!lineStarted_) lineStarted_ = HasText(bytes);
            return;
        }
        const size_t before = out.size();
        hostcore::AppendMacRoman(out, bytes);
        if (out.size() != before) lineStarted_ = true;
        if (drain && out.size() >= kDrainAt) drain(out);
        return;
    }
    switch (place_) {
        case BlockPlace::kNowhere: return;
        case BlockPlace::kOut: {
            const size_t before = out.size();
            hostcore::AppendMacRoman(out, bytes);
            written_ += out.size() - before;
            if (drain && out.size() >= kDrainAt) drain(out);
            return;
        }
        case BlockPlace::kAfter: {
            const size_t before = behind_.size();
            hostcore::AppendMacRomanTo(behind_, bytes);
            written_ += behind_.size() - before;
            BoundBehind();
            return;
        }
    }
}

void TextWriter::OpenRegion(uint8_t kind) {
    TextRegion region{kind, 0, {}};
    if (kind == KF_REGION_KIND_NOTE) {
        const uint32_t note = ++notes_;
        region.digits = static_cast<uint8_t>(
            std::to_chars(region.number, region.number + sizeof region.number, note).ptr - region.number);
        if (!options_.bodyOnly) {
            char ref[12];
            ref[0] = '[';
            std::memcpy(ref + 1, region.number, region.digits);
            ref[1 + region.digits] = ']';
            Add(std::string_view(ref, region.digits + 2u));
        }
    }
    if (regions_.empty()) {
        // Nothing of the main line comes while the region is open: where
        // its block goes is known now.
        place_ = options_.bodyOnly || !keep_ ? BlockPlace::kNowhere
                 : lineStarted_              ? BlockPlace::kAfter
                                             : BlockPlace::kOut;
    } else if (written_ != lineStart_) {
        // The outer region's line under way ends before the block.
        Write("\n");
    }
    regions_.push_back(region);
    WriteLabel(region, false);
    lineStart_ = written_;
}

void TextWriter::CloseRegion() {
    const TextRegion region = regions_.back();
    regions_.pop_back();
    if (written_ != lineStart_) Write("\n");
    WriteLabel(region, true);
    lineStart_ = written_;
}

void TextWriter::EndParagraph() {
    if (keep_) Emit("\n");
    EmitBehind();
    lineStarted_ = false;
    ++paragraph_;
    keep_ = Kept(paragraph_);
}

void TextWriter::Call(const FilterCall &c) {
    switch (c.routine) {
        case KF_RTN_CHAR:  // only the end-of-data value comes as a call: no text
            break;
        case KF_RTN_SPECIAL:
            if (const SpecialMeaning *s = FindSpecial(c.args[0])) Add(s->text);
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
            } else {
                Write("\n");
                lineStart_ = written_;
            }
            break;
        case KF_RTN_REGION_START: OpenRegion(c.regionKind); break;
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
    if (keep_ && lineStarted_) Emit("\n");
    EmitBehind();
    lineStarted_ = false;
}

}  // namespace macwp::writers
