// The Markdown writer.
#include "writers/markdown/markdown_writer.h"

#include "common/xml_text.h"

namespace macwp::writers {

namespace {

constexpr std::string_view kOpen[] = {"[", "~~", "**", "*", "^", "~"};
constexpr std::string_view kClose[] = {"]{.underline}", "~~", "**", "*", "^", "~"};

uint32_t MarkersOf(const CharFormat &f) {
    uint32_t m = 0;
    auto set = [&](int marker) { m |= 1u << marker; };
    if (f.Has(kAttrUnderline) || f.Has(kAttrDoubleUnderline) || f.Has(kWordUnderline)) set(0);
    if (f.Has(kAttrStrikeout)) set(1);
    if (f.Has(kAttrBold)) set(2);
    if (f.Has(kAttrItalic)) set(3);
    if (f.Has(kAttrSuperscript))
        set(4);
    else if (f.Has(kAttrSubscript))
        set(5);
    return m;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters that are markup anywhere in a line.
bool AlwaysEscaped(char c) {
    switch (c) {
        case '\\': case '`': case '*': case '_': case '{': case '}': case '[': case ']': case '<': case '>':
        case '#': case '~': case '^': case '$': case '@': case '|': case '&': case '"': case '\'':
            return true;
        default: return false;
    }
}

}  // namespace

MarkdownWriter::MarkdownWriter(MarkdownOptions options) : options_(options) {}

void MarkdownWriter::Put(std::string_view markdown) {
    switch (target_) {
        case Target::kBody: Emit(markdown); break;
        case Target::kRegion: regionText_.Append(markdown); break;
        case Target::kDrop: break;
    }
}

// Content of the line: the line's prefix goes first.
void MarkdownWriter::Content(std::string_view markdown) {
    if (!lineStarted_) {
        Put(linePrefix_);
        lineStarted_ = true;
    }
    Put(markdown);
}

// Closes the markers not wanted (and those opened after them), before the
// white space held back, then opens the wanted ones that are not open.
void MarkdownWriter::Transition(uint32_t wanted) {
    // Markers the held white space lacks close before it.
    const uint32_t across = pendingSpace_.empty() ? wanted : wanted & pendingMarkers_;
    size_t keep = 0;
    while (keep < open_.size() && (across >> open_[keep] & 1u) != 0) ++keep;
    while (open_.size() > keep) {
        Content(kClose[open_.back()]);
        open_.pop_back();
    }
    if (!pendingSpace_.empty()) {
        // Inside a superscript or subscript white space is escaped.
        bool tight = false;
        for (Marker m : open_) tight = tight || m == kSuper || m == kSub;
        if (tight) {
            std::string escaped;
            for (size_t i = 0; i < pendingSpace_.size(); ++i) escaped += "\\ ";
            pendingSpace_ = escaped;
        }
        Content(pendingSpace_);
        last_ = ' ';
        pendingSpace_.clear();
    }
    pendingMarkers_ = ~0u;
    uint32_t have = 0;
    for (Marker m : open_) have |= 1u << m;
    for (int m = 0; m < kMarkerCount; ++m) {
        if ((wanted >> m & 1u) == 0 || (have >> m & 1u) != 0) continue;
        Content(kOpen[m]);
        open_.push_back(static_cast<Marker>(m));
    }
}

// Text without white space at either end, escaped.
void MarkdownWriter::Word(std::string_view text, uint32_t markers) {
    Transition(markers);
    const bool tight = (markers & (1u << kSuper | 1u << kSub)) != 0;
    scratch_.clear();
    // Whether what the word has written so far is letters and digits only
    // (kept as it goes, so that each character costs the same).
    bool alnumSoFar = true;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceAt(text.substr(i));
        if (n == 0) {
            scratch_ += "\uFFFD";
            alnumSoFar = false;
            last_ = 'x';
            ++i;
            continue;
        }
        if (n > 1) {
            scratch_.append(text.substr(i, n));
            alnumSoFar = false;
            last_ = 'x';
            i += n;
            continue;
        }
        const char c = text[i++];
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) continue;
        const bool lineStart = !lineStarted_ && scratch_.empty();
        bool escape = AlwaysEscaped(c);
        // Pairs that pandoc would make a dash or an ellipsis.
        if ((c == '-' && last_ == '-') || (c == '.' && last_ == '.')) escape = true;
        // What starts a list, a quote, a rule or a block at a line's start.
        if (lineStart && (c == '-' || c == '+' || c == ':' || c == '%' || c == '=' || c == '(')) escape = true;
        if ((c == '.' || c == ')') && !lineStarted_) {
            // "1." or "a)" as the line's first word.
            escape = escape || (!scratch_.empty() && alnumSoFar);
        }
        if (tight && c == ' ') {
            scratch_ += "\\ ";
            alnumSoFar = false;
            last_ = ' ';
            continue;
        }
        if (escape) scratch_ += '\\';
        alnumSoFar = alnumSoFar && !escape && IsAsciiAlnum(c);
        scratch_ += c;
        last_ = c;
    }
    Content(scratch_);
}

void MarkdownWriter::OnParagraph(const ParagraphPiece &piece) {
    if (target_ == Target::kDrop) return;
    if (piece.opens) {
        open_.clear();
        pendingSpace_.clear();
        pendingMarkers_ = ~0u;
        lineStarted_ = false;
        last_ = 0;
        if (target_ == Target::kRegion && region_.kind == RegionKind::kNote)
            linePrefix_ = regionHasParagraph_ ? "    " : "[^" + std::to_string(region_.note) + "]: ";
        else
            linePrefix_.clear();
        if (target_ == Target::kBody) mainOpen_ = true;
    }
    for (const Span &s : piece.spans) {
        const uint32_t markers = MarkersOf(s.format);
        switch (s.kind) {
            case SpanKind::kText: {
                std::string_view text = s.text;
                size_t i = 0;
                while (i < text.size()) {
                    size_t j = i;
                    if (IsSpace(text[i])) {
                        while (j < text.size() && IsSpace(text[j])) ++j;
                        // White space at a line's start would make it a code block.
                        if (lineStarted_) {
                            pendingSpace_.append(text.substr(i, j - i));
                            pendingMarkers_ &= markers;
                        }
                    } else {
                        while (j < text.size() && !IsSpace(text[j])) ++j;
                        Word(text.substr(i, j - i), markers);
                    }
                    i = j;
                }
                break;
            }
            case SpanKind::kTab:
                if (lineStarted_) {
                    pendingSpace_ += '\t';
                    pendingMarkers_ &= markers;
                }
                break;
            case SpanKind::kPageBreak: break;
            case SpanKind::kNoteReference:
                if (options_.bodyOnly) break;
                Transition(markers);
                Content("[^" + std::to_string(s.note) + "]");
                last_ = ']';
                break;
        }
    }
    if (!piece.closes) return;
    pendingSpace_.clear();
    pendingMarkers_ = ~0u;
    Transition(0);
    if (lineStarted_) {
        Put("\n\n");
        if (target_ == Target::kRegion) regionHasParagraph_ = true;
    }
    lineStarted_ = false;
    if (target_ == Target::kBody) {
        mainOpen_ = false;
        FlushDeferred();
    }
}

void MarkdownWriter::FlushDeferred() {
    deferredBlocks_.ForEach([&](std::string_view b) { Emit(b); });
    deferredBlocks_.Clear();
    deferredNotes_.ForEach([&](std::string_view b) { Emit(b); });
    deferredNotes_.Clear();
}

void MarkdownWriter::OnRegionStart(const RegionStart &region) {
    if (options_.bodyOnly) {
        target_ = Target::kDrop;
        return;
    }
    region_ = region;
    regionHasParagraph_ = false;
    regionText_.Clear();
    target_ = Target::kRegion;
    switch (region.kind) {
        case RegionKind::kHeader: regionText_.Append("::: header\n\n"); break;
        case RegionKind::kFooter: regionText_.Append("::: footer\n\n"); break;
        case RegionKind::kOther: regionText_.Append("::: region\n\n"); break;
        case RegionKind::kNote: break;
    }
}

void MarkdownWriter::OnRegionEnd() {
    const Target was = target_;
    target_ = Target::kBody;
    if (was != Target::kRegion) return;
    if (region_.kind == RegionKind::kNote) {
        // An empty note still has its definition.
        if (!regionHasParagraph_) regionText_.Append("[^" + std::to_string(region_.note) + "]:\n\n");
        deferredNotes_.Append(regionText_);
    } else {
        regionText_.Append(":::\n\n");
        if (region_.midParagraph || mainOpen_)
            deferredBlocks_.Append(regionText_);
        else
            regionText_.ForEach([&](std::string_view b) { Emit(b); });
    }
    regionText_.Clear();
}

void MarkdownWriter::End() { FlushDeferred(); }

}  // namespace macwp::writers
