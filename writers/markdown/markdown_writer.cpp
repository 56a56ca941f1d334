// The Markdown writer.
#include "writers/markdown/markdown_writer.h"

#include <algorithm>
#include <bit>
#include <iterator>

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
    // Both at once nest, ^~b~^, which the reader takes as both.
    if (f.Has(kAttrSuperscript)) set(4);
    if (f.Has(kAttrSubscript)) set(5);
    return m;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// White space as character references: the reader keeps them as the
// characters they name where white space itself would be dropped (at a
// line's start), folded, or end a superscript or subscript.
void AppendSpaceReferences(std::string &out, std::string_view space) {
    for (char c : space) out += c == '\t' ? "&#9;" : "&#32;";
}

// The abbreviations after which the reader's smart punctuation makes the
// next space a non-breaking one (pandoc's list): such a word's last '.' is
// escaped.  Sorted, for the search.
constexpr std::string_view kAbbreviations[] = {
    "Apr.", "Aug.", "Bros.", "Capt.", "Co.", "Corp.", "Dec.", "Dr.", "Feb.", "Fr.", "Gen.", "Gov.", "Hon.",
    "Inc.", "Jan.", "Jr.", "Jul.", "Jun.", "Ltd.", "M.A.", "M.D.", "Mar.", "Mr.", "Mrs.", "Ms.", "No.",
    "Nov.", "Oct.", "Ph.D.", "Pres.", "Prof.", "Rep.", "Rev.", "Sen.", "Sep.", "Sept.", "Sgt.", "Sr.", "St.",
    "aet.", "aetat.", "al.", "bk.", "c.", "cf.", "ch.", "chap.", "chs.", "col.", "cp.", "d.", "e.g.", "ed.",
    "eds.", "esp.", "f.", "fasc.", "ff.", "fig.", "fl.", "fol.", "fols.", "i.e.", "ill.", "incl.", "n.",
    "n.b.", "nn.", "p.", "pp.", "pt.", "q.v.", "s.v.", "s.vv.", "saec.", "sec.", "univ.", "viz.", "vol.",
    "vs.",
};

static_assert(std::is_sorted(std::begin(kAbbreviations), std::end(kAbbreviations)));
constexpr size_t kLongestAbbreviation = 6;  // "aetat."

bool IsAbbreviation(std::string_view word) {
    return std::binary_search(std::begin(kAbbreviations), std::end(kAbbreviations), word);
}

bool IsWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}

// The typographic quotes, which the reader's smart punctuation would pair
// up and give back as other quotes: written as references.
std::string_view QuoteReference(std::string_view utf8) {
    if (utf8 == "\u2018") return "&#8216;";
    if (utf8 == "\u2019") return "&#8217;";
    if (utf8 == "\u201C") return "&#8220;";
    if (utf8 == "\u201D") return "&#8221;";
    return {};
}

// Two markers the reader would take for others when written side by side:
// "~~" and "~" (a run of three is a code fence, or strikes the wrong
// text), "[" and "^" (a footnote reference).  Runs of '*' it reads right.
bool Clash(char before, char after) { return (before == '~' && after == '~') || (before == '[' && after == '^'); }
// Written between such markers: an empty span, which holds no character.
constexpr std::string_view kMarkerSeparator = "[]{}";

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
    lastMarker_ = 0;
    afterReference_ = false;
}

// An emphasis marker, kept apart from the one before it where the two
// would read as another.
void MarkdownWriter::PutMarker(std::string_view marker) {
    if (lastMarker_ != 0 && Clash(lastMarker_, marker.front())) Content(kMarkerSeparator);
    Content(marker);
    lastMarker_ = marker.back();
    word_.clear();
}

// White space where the reader would drop it (a line's start) or where it
// would end the markers around it (a superscript or subscript).
void MarkdownWriter::SpaceAsReferences(std::string_view space) {
    scratch_.clear();
    AppendSpaceReferences(scratch_, space);
    Content(scratch_);
    last_ = ' ';
    word_.clear();
}

// Closes the markers not wanted (and those opened after them), before the
// white space held back, then opens the wanted ones that are not open.
void MarkdownWriter::Transition(uint32_t wanted) {
    // Markers the held white space lacks close before it.
    const uint32_t across = pendingSpace_.empty() ? wanted : wanted & pendingMarkers_;
    size_t keep = 0;
    while (keep < open_.size() && (across >> open_[keep] & 1u) != 0) ++keep;
    // The markers stay nested in their one order, outermost first: one
    // that opens inside a marker that comes after it ("~~" inside "~")
    // could be read as the other's end.  Those after it close and open
    // again inside it.
    uint32_t have = 0;
    for (Marker m : open_) have |= 1u << m;
    const uint32_t opening = wanted & ~have;
    if (opening != 0) {
        const int first = std::countr_zero(opening);
        size_t inner = 0;
        while (inner < keep && open_[inner] < first) ++inner;
        keep = inner;
    }
    while (open_.size() > keep) {
        PutMarker(kClose[open_.back()]);
        open_.pop_back();
    }
    if (!pendingSpace_.empty()) {
        bool tight = false;
        for (Marker m : open_) tight = tight || m == kSuper || m == kSub;
        if (tight) {
            SpaceAsReferences(pendingSpace_);
        } else {
            Content(pendingSpace_);
            last_ = ' ';
            word_.clear();
        }
        pendingSpace_.clear();
    }
    pendingMarkers_ = ~0u;
    have = 0;
    for (Marker m : open_) have |= 1u << m;
    for (int m = 0; m < kMarkerCount; ++m) {
        if ((wanted >> m & 1u) == 0 || (have >> m & 1u) != 0) continue;
        PutMarker(kOpen[m]);
        open_.push_back(static_cast<Marker>(m));
    }
}

// Text without white space at either end, escaped.
void MarkdownWriter::Word(std::string_view text, uint32_t markers) {
    Transition(markers);
    const bool afterReference = afterReference_;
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
            word_.clear();
            ++i;
            continue;
        }
        if (n > 1) {
            const std::string_view character = text.substr(i, n);
            const std::string_view reference = QuoteReference(character);
            scratch_.append(reference.empty() ? character : reference);
            alnumSoFar = false;
            last_ = 'x';
            word_.clear();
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
        // "[^1]:" would define a note, "![" start an image.
        if (c == ':' && afterReference && scratch_.empty()) escape = true;
        if (c == '!' && i == text.size()) escape = true;
        if (escape) {
            scratch_ += '\\';
            word_.clear();
        } else if (IsWordCharacter(c)) {
            // Past the longest abbreviation the word is kept no longer: it
            // is none.
            if (word_.size() <= kLongestAbbreviation) word_ += c;
            // An abbreviation's space would come back non-breaking.
            if (c == '.' && IsAbbreviation(word_)) {
                scratch_ += '\\';
                escape = true;
                word_.clear();
            }
        } else {
            word_.clear();
        }
        alnumSoFar = alnumSoFar && !escape && IsAsciiAlnum(c);
        scratch_ += c;
        last_ = c;
    }
    // The word goes on in the next span if no white space or marker comes
    // between: word_ keeps its letters.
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
        lastMarker_ = 0;
        afterReference_ = false;
        textStarted_ = false;
        word_.clear();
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
                        // White space at a line's start would make it a
                        // code block, or be dropped.
                        if (textStarted_) {
                            pendingSpace_.append(text.substr(i, j - i));
                            pendingMarkers_ &= markers;
                        } else {
                            Transition(markers);
                            SpaceAsReferences(text.substr(i, j - i));
                        }
                    } else {
                        while (j < text.size() && !IsSpace(text[j])) ++j;
                        Word(text.substr(i, j - i), markers);
                        textStarted_ = true;
                    }
                    i = j;
                }
                break;
            }
            case SpanKind::kTab:
                if (textStarted_) {
                    pendingSpace_ += '\t';
                    pendingMarkers_ &= markers;
                } else {
                    Transition(markers);
                    SpaceAsReferences("\t");
                }
                break;
            case SpanKind::kPageBreak: break;
            case SpanKind::kNoteReference:
                if (options_.bodyOnly) break;
                Transition(markers);
                Content("[^" + std::to_string(s.note) + "]");
                last_ = ']';
                word_.clear();
                afterReference_ = true;
                textStarted_ = true;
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
        // An empty note still has its definition, holding an empty span:
        // with nothing after the colon the reader would take the next
        // paragraph for the note's text.
        if (!regionHasParagraph_)
            regionText_.Append("[^" + std::to_string(region_.note) + "]: " + std::string(kMarkerSeparator) + "\n\n");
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
