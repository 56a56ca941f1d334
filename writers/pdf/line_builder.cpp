// The PDF writer's lines.
#include "writers/pdf/line_builder.h"

#include <algorithm>

#include "writers/pdf/pdf_objects.h"

namespace macwp::writers::pdf {

namespace {

// Super- and subscript: two thirds of the size, raised a third of the size
// or lowered a sixth.
uint32_t ScriptSize(uint32_t size) { return (size * 2 + 2) / 3; }

// A shadow's grey copy lies this far right and down, in 1/1000 em.
constexpr int64_t kShadowOffset = 60;
// An outline's stroke, 1/1000 em.
constexpr int64_t kOutlineWidth = 30;

uint32_t Utf8Next(std::string_view s, size_t &i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    uint32_t cp = n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
    if (n == 1) cp = 0xFFFD;
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += n;
    return cp;
}

// How each code is written in a string: itself, or escaped with a
// backslash (a delimiter) or as three octal digits (outside printable
// ASCII).
struct EscapedCode {
    uint8_t length;
    char bytes[4];
};

constexpr EscapedCode Escape(unsigned code) {
    EscapedCode e{};
    if (code == '\\' || code == '(' || code == ')') {
        e.length = 2;
        e.bytes[0] = '\\';
        e.bytes[1] = static_cast<char>(code);
    } else if (code < 0x20 || code > 0x7E) {
        e.length = 4;
        e.bytes[0] = '\\';
        e.bytes[1] = static_cast<char>('0' + (code >> 6));
        e.bytes[2] = static_cast<char>('0' + (code >> 3 & 7));
        e.bytes[3] = static_cast<char>('0' + (code & 7));
    } else {
        e.length = 1;
        e.bytes[0] = static_cast<char>(code);
    }
    return e;
}

struct EscapedCodes {
    EscapedCode codes[256];
    constexpr EscapedCodes() : codes{} {
        for (unsigned c = 0; c < 256; ++c) codes[c] = Escape(c);
    }
};

constexpr EscapedCodes kEscaped;

// Writes a code's bytes at `p` (room for four) and returns the end.
inline char *PutCode(char *p, uint8_t code) {
    const EscapedCode &e = kEscaped.codes[code];
    p[0] = e.bytes[0];
    p[1] = e.bytes[1];
    p[2] = e.bytes[2];
    p[3] = e.bytes[3];
    return p + e.length;
}

struct Rect {
    int64_t x, y, w, h;
};

}  // namespace

void AppendPoints(std::string &out, int64_t units) { AppendFixed(out, units * 5, 4); }

namespace {

void AppendRect(std::string &o, int64_t x, int64_t y, int64_t w, int64_t h) {
    AppendPoints(o, x);
    o += ' ';
    AppendPoints(o, y);
    o += ' ';
    AppendPoints(o, w);
    o += ' ';
    AppendPoints(o, h);
    o += " re f\n";
}

void AppendFont(std::string &o, unsigned resource, uint32_t size) {
    o += "/F";
    o += std::to_string(resource);
    o += ' ';
    AppendFixed(o, int64_t{size} * 5, 1);
    o += " Tf\n";
}

}  // namespace

void TextBlock::Place(const Line &line, int64_t x, int64_t y) {
    if (!line.paths.empty()) {
        paths_ += "q 1 0 0 1 ";
        AppendPoints(paths_, x);
        paths_ += ' ';
        AppendPoints(paths_, y);
        paths_ += " cm\n";
        paths_ += line.paths;
        paths_ += "Q\n";
    }
    if (line.ops.empty()) return;
    if (text_.empty()) text_ = "BT\n";
    if (font_ != line.font || size_ != line.size) AppendFont(text_, line.font, line.size);
    const int64_t tx = x + line.startX, ty = y + line.startY;
    const int64_t dx = tx - x_, dy = ty - y_;
    if (dx == 0 && dy < 0) {
        // Straight down: the next line by the leading, set where it changes.
        if (-dy != leading_) {
            leading_ = -dy;
            AppendPoints(text_, leading_);
            text_ += " TL\n";
        }
        text_ += "T*\n";
    } else if (dx != 0 || dy != 0) {
        AppendPoints(text_, dx);
        text_ += ' ';
        AppendPoints(text_, dy);
        text_ += " Td\n";
    }
    text_ += line.ops;
    x_ = x + line.endX;
    y_ = y + line.endY;
    font_ = line.endFont;
    size_ = line.endSize;
}

void TextBlock::Rect(int64_t x, int64_t y, int64_t w, int64_t h) { AppendRect(paths_, x, y, w, h); }

void TextBlock::Finish(std::string &out) {
    if (!text_.empty()) {
        out += text_;
        out += "ET\n";
    }
    out += paths_;
    text_.clear();
    paths_.clear();
    x_ = y_ = leading_ = 0;
    font_ = -1;
    size_ = 0;
}

LineBuilder::LineBuilder(const FontSet &fonts, Emit emit, const uint32_t *page, const std::string *date,
                         bool noteReferences)
    : fonts_(fonts), emit_(std::move(emit)), page_(page), date_(date), noteReferences_(noteReferences) {}

uint16_t LineBuilder::StyleOf(const CharFormat &format) {
    if (!styles_.empty() && styles_.back().format == format) return static_cast<uint16_t>(styles_.size() - 1);
    if (styles_.size() >= UINT16_MAX) {
        // A line of 65535 formats: the line so far goes out first.
        if (!glyphs_.empty()) EmitLine(glyphs_.size(), false, false);
        glyphs_.clear();
        ClearStyles();
        StartLine();
    }
    const FontKind kind = KindOfFont(format.font);
    const bool bold = format.Has(kAttrBold), italic = format.Has(kAttrItalic);
    Style s{format, format.size == 0 ? kDefaultFontSize : format.size, 0, fonts_.DrawTable(kind, bold, italic),
            LatinFaceOf(kind == FontKind::kSymbol || kind == FontKind::kDingbats ? FontKind::kSerif : kind, bold,
                        italic)};
    const uint32_t full = s.size;
    if (format.Has(kAttrSuperscript)) {
        s.size = ScriptSize(full);
        s.rise = int64_t{full} * kUnitsPerPoint / 6;  // a third of the size (half-points / 2)
    } else if (format.Has(kAttrSubscript)) {
        s.size = ScriptSize(full);
        s.rise = -int64_t{full} * kUnitsPerPoint / 12;
    }
    styles_.push_back(s);
    return static_cast<uint16_t>(styles_.size() - 1);
}

void LineBuilder::StartLine() {
    const bool first = firstLine_;
    x0_ = int64_t{first ? format_.firstLine : format_.left} * kUnitsPerTwip;
    xEnd_ = width_ - int64_t{format_.right} * kUnitsPerTwip;
    if (xEnd_ < x0_ + kUnitsPerPoint) xEnd_ = x0_ + kUnitsPerPoint;  // indents past each other: a sliver
    breakAt_ = 0;
    breakHyphen_ = false;
    cellTab_ = false;
    cellPrevEnd_ = x0_;
    cellWidth_ = cellAfter_ = 0;
    cellDecimalSeen_ = false;
    tabs_.clear();
    firstTab_ = SIZE_MAX;
}

int64_t LineBuilder::CellEnd() const {
    if (!cellTab_) return x0_ + cellWidth_;
    const int64_t stop = int64_t{cellStop_.position} * kUnitsPerTwip;
    int64_t start = stop;
    switch (cellStop_.kind) {
        case TabKind::kLeft: start = stop; break;
        case TabKind::kRight: start = stop - cellWidth_; break;
        case TabKind::kCentre: start = stop - cellWidth_ / 2; break;
        case TabKind::kDecimal: start = stop - (cellDecimalSeen_ ? cellWidth_ - cellAfter_ : cellWidth_); break;
    }
    return std::max(start, cellPrevEnd_) + cellWidth_;
}

void LineBuilder::AddTab(uint16_t style) {
    const int64_t end = CellEnd();
    // Stops are whole twips from the frame's left edge.
    const int64_t x = end >= 0 ? end / kUnitsPerTwip : -((-end + kUnitsPerTwip - 1) / kUnitsPerTwip);
    Tab t{NextTabStop(sorted_, x), end};
    tabs_.push_back(t);
    if (firstTab_ == SIZE_MAX) firstTab_ = glyphs_.size();
    glyphs_.push_back(Glyph{0, style, 0, 0, 0, kTab, static_cast<uint32_t>(tabs_.size() - 1)});
    cellTab_ = true;
    cellStop_ = t.stop;
    cellPrevEnd_ = end;
    cellWidth_ = cellAfter_ = 0;
    cellDecimalSeen_ = false;
}

void LineBuilder::Add(Glyph g) {
    if (g.kind == kTab) {
        AddTab(g.style);
        return;
    }
    glyphs_.push_back(g);
    if (g.kind == kSpace) {
        cellWidth_ += g.width;
        if (cellDecimalSeen_) cellAfter_ += g.width;
        breakAt_ = glyphs_.size();
        breakHyphen_ = false;
        return;
    }
    if (g.kind == kSoftHyphen) {
        const Style &s = styles_[g.style];
        const int64_t hyphen = int64_t{fonts_.faces[FaceOfResource(g.resource)].widths[kHyphen]} * s.size;
        if (CellEnd() + hyphen <= xEnd_) {
            breakAt_ = glyphs_.size();
            breakHyphen_ = true;
        }
        return;
    }
    if (cellTab_ && cellStop_.kind == TabKind::kDecimal && !cellDecimalSeen_ &&
        g.mac == (cellStop_.decimal != 0 ? cellStop_.decimal : '.')) {
        cellDecimalSeen_ = true;
    }
    cellWidth_ += g.width;
    if (cellDecimalSeen_) cellAfter_ += g.width;
    const int64_t end = cellTab_ ? CellEnd() : x0_ + cellWidth_;
    if (end > xEnd_) Overflow();
}

void LineBuilder::Overflow() {
    size_t keep;
    if (breakAt_ > 0 && breakAt_ < glyphs_.size()) {
        keep = breakAt_;
    } else if (glyphs_.size() > 1) {
        keep = glyphs_.size() - 1;  // a word wider than the line breaks at the edge
    } else {
        return;  // one character wider than the line stays on it
    }
    // The rest goes on the next line, where it may break again.
    std::vector<Glyph> rest(glyphs_.begin() + static_cast<std::ptrdiff_t>(keep), glyphs_.end());
    std::vector<Style> styles = styles_;
    EmitLine(keep, false, false);
    glyphs_.clear();
    ClearStyles();
    StartLine();
    for (Glyph g : rest) {
        g.style = StyleOf(styles[g.style].format);
        Add(g);
    }
}

inline void LineBuilder::AddDrawn(uint16_t style, uint8_t mac, uint32_t note) {
    const Style &s = styles_[style];
    const DrawnChar d = s.draw[mac];
    if (d.resource == kNoDraw) return;
    const Glyph g{static_cast<int32_t>(int64_t{d.width} * s.size), style, d.resource, d.code, mac,
                  mac == ' ' ? kSpace : kChar, note};
    if (g.kind == kChar && !cellTab_) {
        // Before the line's first tab: no decimal stop to look for, the
        // cell ends at the line's start plus its width.
        glyphs_.push_back(g);
        cellWidth_ += g.width;
        if (x0_ + cellWidth_ > xEnd_) Overflow();
        return;
    }
    Add(g);
}

void LineBuilder::AddMac(uint16_t style, int mac, uint32_t note) {
    if (mac == -2) {  // the non-breaking hyphen
        const Style &s = styles_[style];
        Add(Glyph{static_cast<int32_t>(int64_t{fonts_.faces[s.latin].widths[kHyphen]} * s.size), style, s.latin,
                  kNonBreakingHyphenCode, 0, kChar, note});
        return;
    }
    AddDrawn(style, static_cast<uint8_t>(mac), note);
}

void LineBuilder::AddSoftHyphen(const CharFormat &format) {
    // A break opportunity that shows the hyphen of the text's Latin face
    // only where the line ends.
    const uint16_t style = StyleOf(format);
    Add(Glyph{0, style, styles_[style].latin, kSoftHyphenCode, 0, kSoftHyphen, 0});
}

void LineBuilder::AddText(const CharFormat &format, std::string_view utf8, uint32_t note) {
    // A line that breaks may renumber the styles: the style is looked up
    // again after that.
    uint16_t style = StyleOf(format);
    uint64_t epoch = stylesEpoch_;
    for (size_t i = 0; i < utf8.size();) {
        if (epoch != stylesEpoch_) {
            style = StyleOf(format);
            epoch = stylesEpoch_;
        }
        if (!cellTab_) {
            // Printable ASCII before the line's first tab, straight from the
            // style's table: no stop to look for, a space a break
            // opportunity, a character the line's end to watch.
            const Style &st = styles_[style];
            const DrawnChar *const draw = st.draw;
            const uint32_t size = st.size;
            while (i < utf8.size()) {
                const unsigned char c = static_cast<unsigned char>(utf8[i]);
                if (c < 0x20 || c >= 0x7F) break;
                ++i;
                const DrawnChar d = draw[c];
                if (d.resource == kNoDraw) continue;
                const Glyph g{static_cast<int32_t>(int64_t{d.width} * size), style, d.resource, d.code, c,
                              c == ' ' ? kSpace : kChar, note};
                glyphs_.push_back(g);
                cellWidth_ += g.width;
                if (c == ' ') {
                    breakAt_ = glyphs_.size();
                    breakHyphen_ = false;
                } else if (x0_ + cellWidth_ > xEnd_) {
                    Overflow();  // may renumber the styles and open a cell
                    break;
                }
            }
            if (i >= utf8.size()) break;
            if (epoch != stylesEpoch_ || cellTab_) continue;
        }
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c < 0x7F) {  // printable ASCII is its own Mac Roman byte
            ++i;
            AddDrawn(style, c, note);
            continue;
        }
        const uint32_t cp = Utf8Next(utf8, i);
        if (cp == 0xAD) {
            AddSoftHyphen(format);
            continue;
        }
        const int mac = MacRomanOf(cp);
        if (mac == -1) continue;
        AddMac(style, mac, note);
    }
}

void LineBuilder::Piece(const ParagraphPiece &piece, int64_t width, uint32_t label) {
    if (piece.opens) {
        format_ = piece.format;
        sorted_ = format_.tabs;
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [](const TabStop &a, const TabStop &b) { return a.position < b.position; });
        width_ = width;
        firstLine_ = true;
        ClearStyles();
        glyphs_.clear();
        StartLine();
        if (label != 0) {
            CharFormat f = piece.spans.empty() ? last_ : piece.spans.front().format;
            f.attrs |= 1u << kAttrSuperscript;
            f.attrs &= ~(1u << kAttrSubscript);
            AddText(f, std::to_string(label));
            f.attrs &= ~(1u << kAttrSuperscript);
            AddText(f, " ");
        }
    }
    for (const Span &s : piece.spans) {
        switch (s.kind) {
            case SpanKind::kText:
                last_ = s.format;
                if (s.special == kSpecialPageNumberField) {
                    AddText(s.format, std::to_string(*page_));
                } else if (s.special == kSpecialDateField && !date_->empty()) {
                    AddText(s.format, *date_);
                } else {
                    AddText(s.format, s.text);
                }
                break;
            case SpanKind::kTab: last_ = s.format; AddTab(StyleOf(s.format)); break;
            case SpanKind::kPageBreak:
                if (!glyphs_.empty()) {
                    EmitLine(glyphs_.size(), true, true);
                    ClearStyles();
                    glyphs_.clear();
                    StartLine();
                } else {
                    Line marker;
                    marker.marker = true;
                    marker.pageBreakAfter = true;
                    emit_(std::move(marker));
                }
                break;
            case SpanKind::kNoteReference: {
                if (!noteReferences_) break;
                CharFormat f = s.format;
                f.attrs |= 1u << kAttrSuperscript;
                f.attrs &= ~(1u << kAttrSubscript);
                // The note goes with the line its number's digits end on.
                const std::string digits = std::to_string(s.note);
                AddText(f, digits.substr(0, digits.size() - 1));
                AddText(f, digits.substr(digits.size() - 1), s.note);
                break;
            }
        }
    }
    if (piece.closes) EndParagraph();
}

void LineBuilder::EndParagraph() {
    if (!glyphs_.empty() || firstLine_) EmitLine(glyphs_.size(), true, false);
    glyphs_.clear();
    ClearStyles();
}

void LineBuilder::EmitLine(size_t count, bool last, bool pageBreak) {
    // One line object for every line, its buffers kept, unless the line
    // handed on was kept by the receiver (a note's, a region's).
    Line &line = line_;
    line.pitch = line.descent = 0;
    line.ops.clear();
    line.paths.clear();
    line.notes.clear();
    line.startX = line.startY = line.endX = line.endY = 0;
    line.font = line.endFont = 0;
    line.size = line.endSize = 0;
    line.marker = false;
    line.resources = 0;
    line.pageBreakAfter = pageBreak;
    const bool hyphenEnd = count > 0 && glyphs_[count - 1].kind == kSoftHyphen;

    // The line's height: its largest font's.
    int64_t fontHeight = 0, descent = 0;
    auto measure = [&](uint8_t resource, uint32_t size) {
        const Core14Metrics &m = fonts_.faces[FaceOfResource(resource)];
        const int64_t h = int64_t{m.bboxTop - m.bboxBottom} * size;
        if (h > fontHeight) {
            fontHeight = h;
            descent = int64_t{-m.bboxBottom} * size;
        }
    };
    size_t visible = count;  // spaces at the line's end are not drawn
    while (visible > 0 && glyphs_[visible - 1].kind == kSpace) --visible;
    const bool tabbed = firstTab_ < visible;
    int64_t hyphenWidth = 0;
    if (hyphenEnd) {
        const Glyph &g = glyphs_[count - 1];
        hyphenWidth = int64_t{fonts_.faces[FaceOfResource(g.resource)].widths[kHyphen]} * styles_[g.style].size;
    }
    // A justified line but the last widens its spaces to fill the line:
    // the natural width and the spaces are needed before the runs are
    // placed.  Other lines are placed from the line's start and moved by
    // their alignment afterwards (their moves are relative).
    int64_t wordSpace = 0;
    if (!tabbed && format_.align == Align::kJustify && !last) {
        int64_t natural = hyphenWidth;
        size_t spaces = 0;
        for (size_t i = 0; i < visible; ++i) {
            natural += glyphs_[i].width;
            if (glyphs_[i].kind == kSpace) ++spaces;
        }
        const int64_t room = xEnd_ - x0_ - natural;
        if (room > 0 && spaces > 0) wordSpace = room / static_cast<int64_t>(spaces);
    }
    // The fonts are measured in the glyphs' order as the runs are made.
    uint32_t measured = UINT32_MAX;  // the style and resource last measured, which most glyphs repeat
    auto measureGlyph = [&](const Glyph &g) {
        const uint8_t resource = g.kind == kChar || g.kind == kSpace ? g.resource : uint8_t{kTimesRoman};
        const uint32_t key = uint32_t{g.style} << 8 | resource;
        if (key == measured) return;
        measured = key;
        const uint32_t size = styles_[g.style].format.size == 0 ? kDefaultFontSize : styles_[g.style].format.size;
        measure(resource, size);
    };
    // Every glyph's position is needed where cells are placed at stops and
    // where words are underlined one by one; elsewhere a run starts where
    // the one before it ended.
    bool wordUnderline = false;
    for (const Style &st : styles_)
        if (st.format.Has(kWordUnderline)) wordUnderline = true;
    const bool positioned = tabbed || wordUnderline;
    std::vector<int64_t> &xs = xs_;
    if (positioned) {
        xs.resize(count + 1);  // every entry is set below
        // Cells: their widths first, then their starts.
        int64_t x = x0_;  // right and centred lines are moved at the end
        size_t i = 0;
        size_t tab = SIZE_MAX;
        int64_t prevEnd = x;
        while (i <= visible) {
            size_t j = i;
            int64_t w = 0, before = -1;
            const TabStop *stop = tab == SIZE_MAX ? nullptr : &tabs_[glyphs_[tab].tab].stop;
            const uint8_t decimal = stop != nullptr && stop->decimal != 0 ? stop->decimal : '.';
            if (stop == nullptr) {
                // The text before the first tab starts at x: its width is
                // not needed, only where it ends.
                if (!tabbed)
                    j = visible;
                else
                    while (j < visible && glyphs_[j].kind != kTab) ++j;
            } else {
                while (j < visible && glyphs_[j].kind != kTab) {
                    if (stop->kind == TabKind::kDecimal && before < 0 && glyphs_[j].mac == decimal) before = w;
                    w += glyphs_[j].width + (glyphs_[j].kind == kSpace ? wordSpace : 0);
                    ++j;
                }
            }
            if (j == visible && hyphenEnd) w += hyphenWidth;
            int64_t start = x;
            if (stop != nullptr) {
                const int64_t at = int64_t{stop->position} * kUnitsPerTwip;
                switch (stop->kind) {
                    case TabKind::kLeft: start = at; break;
                    case TabKind::kRight: start = at - w; break;
                    case TabKind::kCentre: start = at - w / 2; break;
                    case TabKind::kDecimal: start = at - (before >= 0 ? before : w); break;
                }
                start = std::max(start, prevEnd);
                xs[tab] = prevEnd;  // a tab glyph's x: where its leader begins
            }
            int64_t at = start;
            for (size_t k = i; k < j; ++k) {
                xs[k] = at;
                at += glyphs_[k].width + (glyphs_[k].kind == kSpace ? wordSpace : 0);
            }
            xs[j] = at;
            prevEnd = at;
            if (j >= visible) break;
            tab = j;
            i = j + 1;
            x = prevEnd;
        }
        for (size_t k = visible; k < count; ++k) xs[k] = xs[visible];
    }

    // The operators: text in runs of one font, size and rise, each reached
    // by a move relative to the one before; then the lines of underline and
    // strike-out and the leaders' dots.
    std::string &o = line.ops;
    o.reserve(visible + 64);  // grown once, mostly
    std::vector<Rect> rects;
    if (wordSpace != 0) {
        AppendPoints(o, wordSpace);
        o += " Tw\n";
    }
    bool shown = false;  // a run was shown: the line matrix and font below are set
    int64_t cx = 0, cy = 0;  // the line matrix
    int64_t tx = 0;          // where the text shown last ended: the widths are the fonts' own
    int current = -1;
    uint32_t currentSize = 0;
    auto moveTo = [&](int64_t x, int64_t y) {
        if (!shown) {
            line.startX = cx = tx = x;
            line.startY = cy = y;
            return;
        }
        // A run that starts where the text before it ended, at its height,
        // needs no move; where the spaces are widened, every run moves (a
        // reader widens every byte 32, which the line's spaces may not all be).
        if (wordSpace == 0 ? x == tx && y == cy : x == cx && y == cy) return;
        AppendPoints(o, x - cx);
        o += ' ';
        AppendPoints(o, y - cy);
        o += " Td\n";
        cx = tx = x;
        cy = y;
    };
    // The run's bytes: at most four a glyph.
    if (run_.size() < count * 4 + 4) run_.resize(count * 4 + 4);
    char *const text = run_.data();
    int64_t pos = x0_;  // without positions: where glyph i starts
    for (size_t i = 0; i < visible || (hyphenEnd && i < count);) {
        const Glyph &g0 = glyphs_[i];
        measureGlyph(g0);
        if (g0.kind == kTab) {
            const Tab &t = tabs_[g0.tab];
            if (t.stop.leader == kDotLeader) {
                // Dots every quarter em of the tab's size, on the baseline.
                const Style &s = styles_[g0.style];
                const int64_t pitch = int64_t{250} * s.size, dot = int64_t{60} * s.size;
                const int64_t from = xs[i], to = xs[i + 1];
                for (int64_t x = (from / pitch + 1) * pitch; x + dot <= to - pitch / 2; x += pitch)
                    rects.push_back(Rect{x, 0, dot, dot});
            }
            ++i;
            continue;
        }
        const bool drawHyphen = hyphenEnd && i == count - 1;
        if (g0.kind == kSoftHyphen && !drawHyphen) {
            ++i;
            continue;
        }
        // A run: glyphs of one style and resource, up to a tab.
        size_t j = i;
        char *end = text;
        const Style &s = styles_[g0.style];
        const int64_t runStart = pos;
        // The glyphs drawn end at the trailing spaces (none after a soft
        // hyphen that ends the line).
        const size_t limit = hyphenEnd ? count : visible;
        static_assert(kChar < kTab && kSpace < kTab && kTab < kSoftHyphen);
        while (j < limit) {
            // The run's glyphs have g0's font, measured above; a soft
            // hyphen's is measured as Times.
            const Glyph &g = glyphs_[j];
            if (g.style != g0.style || g.resource != g0.resource) break;
            if (g.kind >= kTab) {
                if (g.kind == kTab) break;
                if (hyphenEnd && j == count - 1) end = PutCode(end, g.code);
                measureGlyph(g);
                ++j;
                continue;
            }
            end = PutCode(end, g.code);
            pos += g.width + (g.kind == kSpace ? wordSpace : 0);
            if (g.tab != 0 && g.kind == kChar) line.notes.push_back(g.tab);
            ++j;
        }
        const std::string_view bytes(text, static_cast<size_t>(end - text));
        if (j == i) {
            ++i;
            continue;
        }
        line.resources |= 1u << g0.resource;
        if (current != g0.resource || currentSize != s.size) {
            if (!shown) {
                line.font = g0.resource;
                line.size = s.size;
            } else {
                AppendFont(o, g0.resource, s.size);
            }
            current = g0.resource;
            currentSize = s.size;
        }
        const int64_t x = positioned ? xs[i] : runStart;
        const int64_t runEnd = (positioned ? (j >= count ? xs[count] : xs[j]) : pos) +
                               (j >= count && drawHyphen ? hyphenWidth : 0);
        auto show = [&](int64_t dx, int64_t dy) {
            moveTo(x + dx, s.rise + dy);
            shown = true;
            o += '(';
            o += bytes;
            o += ")Tj\n";
            tx = runEnd + dx;
        };
        if (s.format.Has(kAttrShadow)) {
            const int64_t d = kShadowOffset * s.size;
            // Marked as showing no text, so that text tools read the
            // characters once.
            o += "/Span<</ActualText()>>BDC\n0.6 g\n";
            show(d, -d);
            o += "0 g\nEMC\n";
        }
        if (s.format.Has(kAttrOutline)) {
            o += "1 Tr ";
            AppendPoints(o, kOutlineWidth * s.size);
            o += " w\n";
        }
        show(0, 0);
        if (s.format.Has(kAttrOutline)) o += "0 Tr\n";
        // Lines under and through the run, at the full size's metrics.
        const Core14Metrics &m = fonts_.faces[FaceOfResource(g0.resource)];
        const uint32_t full = s.format.size == 0 ? kDefaultFontSize : s.format.size;
        const int64_t thick = std::max<int64_t>(int64_t{m.underlineThickness} * full, kUnitsPerPoint / 4);
        const int64_t under = int64_t{m.underlinePosition} * full - thick / 2;
        const bool single = s.format.Has(kAttrUnderline), dbl = s.format.Has(kAttrDoubleUnderline),
                   words = s.format.Has(kWordUnderline) && !single && !dbl;
        if (single || dbl) {
            rects.push_back(Rect{x, under, runEnd - x, thick});
            if (dbl) rects.push_back(Rect{x, under - thick * 2, runEnd - x, thick});
        } else if (words) {
            for (size_t k = i; k < j;) {
                while (k < j && glyphs_[k].kind == kSpace) ++k;
                size_t e = k;
                while (e < j && glyphs_[e].kind != kSpace) ++e;
                if (e > k) {
                    const int64_t end = e >= count ? runEnd : xs[e];
                    rects.push_back(Rect{xs[k], under, end - xs[k], thick});
                }
                k = e;
            }
        }
        if (s.format.Has(kAttrStrikeout)) {
            const int64_t y = s.rise + int64_t{fonts_.faces[kTimesRoman].capHeight} * full * 2 / 5 - thick / 2;
            rects.push_back(Rect{x, y, runEnd - x, thick});
        }
        i = j;
    }
    for (size_t k = visible; k < count && !hyphenEnd; ++k) measureGlyph(glyphs_[k]);
    if (fontHeight == 0) {
        const DrawnChar d{LatinFaceOf(KindOfFont(last_.font), last_.Has(kAttrBold), last_.Has(kAttrItalic)), 0, 0};
        measure(d.resource, last_.size == 0 ? kDefaultFontSize : last_.size);
    }
    const int64_t height = int64_t{format_.height} * kUnitsPerTwip;
    if (format_.exactHeight && format_.height > 0)
        line.pitch = height;
    else
        line.pitch = std::max(height, fontHeight * std::max<int64_t>(format_.height, 1) / 240);
    line.descent = std::min(descent, line.pitch);
    // Right and centred lines: moved by the room they leave.
    int64_t shift = 0;
    if (!tabbed) {
        const int64_t room = xEnd_ - pos - hyphenWidth;
        if (room > 0 && format_.align == Align::kRight) shift = room;
        if (room > 0 && format_.align == Align::kCentre) shift = room / 2;
    }
    if (!shown) {
        o.clear();  // a word space set for no text
    } else {
        if (wordSpace != 0) o += "0 Tw\n";
        line.endX = cx;
        line.endY = cy;
        line.endFont = static_cast<uint8_t>(current);
        line.endSize = currentSize;
    }
    line.startX += shift;
    line.endX += shift;
    for (const Rect &r : rects) AppendRect(line.paths, r.x + shift, r.y, r.w, r.h);
    firstLine_ = false;
    emit_(std::move(line));
}

}  // namespace macwp::writers::pdf
