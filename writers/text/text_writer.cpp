// The text writer: lines for paragraphs, blocks for regions.
#include "writers/text/text_writer.h"

#include <charconv>
#include <cstring>

#include "model/codes.h"
#include "hostcore/mac_roman.h"

namespace macwp::writers {

TextWriter::TextWriter(TextOptions options)
    : options_(options), model_(*this, false, options.paragraphsBefore, options.notesBefore),
      paragraph_(options.paragraphsBefore + 1), keep_(Kept(paragraph_)) {}

// Bytes of the open region's block, where they go.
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
        case RegionKind::kHeader: Write(closing ? "[/header]\n"sv : "[header]\n"sv); return;
        case RegionKind::kFooter: Write(closing ? "[/footer]\n"sv : "[footer]\n"sv); return;
        case RegionKind::kNote: break;
        case RegionKind::kOther: Write(closing ? "[/region]\n"sv : "[region]\n"sv); return;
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

// Text of the current line: the open region's, or the main line's.
void TextWriter::Add(std::string_view utf8) {
    if (utf8.empty()) return;
    if (model_.inRegion()) {
        Write(utf8);
        return;
    }
    if (keep_) Emit(utf8);
}

inline void TextWriter::OnRun(std::string_view bytes) {
    if (!model_.inRegion()) {
        // The main line: straight into the output.
        if (!keep_) return;
        hostcore::AppendMacRoman(out, bytes);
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

// The run goes through the model (whether it carries text) straight into
// OnRun above, inline: a run costs one call, this one.
void TextWriter::Text(std::string_view bytes) { model_.Text(bytes); }

void TextWriter::Call(const FilterCall &call) { model_.Call(call); }

void TextWriter::OnRegionStart(const RegionStart &region) {
    region_ = TextRegion{region.kind, 0, {}};
    // Whether anything of the main line came before the region (a note's
    // reference is part of the line).
    const bool lineStarted = model_.mainContent();
    if (region.kind == RegionKind::kNote) {
        region_.digits = static_cast<uint8_t>(
            std::to_chars(region_.number, region_.number + sizeof region_.number, region.note).ptr - region_.number);
        if (!options_.bodyOnly && keep_) {
            char ref[12];
            ref[0] = '[';
            std::memcpy(ref + 1, region_.number, region_.digits);
            ref[1 + region_.digits] = ']';
            Emit(std::string_view(ref, region_.digits + 2u));
        }
    }
    // Nothing of the main line comes while the region is open: where its
    // block goes is known now.
    place_ = options_.bodyOnly || !keep_ ? BlockPlace::kNowhere
             : lineStarted               ? BlockPlace::kAfter
                                         : BlockPlace::kOut;
    WriteLabel(region_, false);
    lineStart_ = written_;
}

void TextWriter::OnRegionEnd() {
    WriteLabel(region_, true);
    lineStart_ = written_;
}

void TextWriter::OnParagraphEnd(const ParagraphEnd &end) {
    if (end.inRegion) {
        Write("\n");
        lineStart_ = written_;
        return;
    }
    if (keep_) Emit("\n");
    EmitBehind();
    ++paragraph_;
    keep_ = Kept(paragraph_);
}

void TextWriter::Finish() {
    model_.Finish();
    EmitBehind();
}

}  // namespace macwp::writers
