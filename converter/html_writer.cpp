// The HTML writer: formatting state mirrors the filter's reports; a region
// saves it at its start and puts it back at its end, as the filter does
// without telling; what the filter changes without a report (the indents
// at a region start and at the column codes) comes from the record.
#include "html_writer.h"

#include <algorithm>
#include <cstdio>

#include "codes.h"
#include "mac_roman.h"

namespace macwp::converter {
namespace {

// Twips as CSS points: "36pt", "0.05pt".
std::string Pt(int64_t twips) {
    char buffer[32];
    // A point is 20 twips, so multiples of 20 print as whole numbers; for the rest two decimals
    // are exact, as one twip is 0.05pt: 250 gives "12.50pt".
    if (twips % 20 == 0)
        std::snprintf(buffer, sizeof buffer, "%lldpt", static_cast<long long>(twips / 20));
    else
        std::snprintf(buffer, sizeof buffer, "%.2fpt", static_cast<double>(twips) / 20.0);
    return buffer;
}

bool IsDecoration(uint32_t attr) { return attr == 4 || attr == 5 || attr == 12 || attr == 13; }

const char kStyle[] =
    "body{font-family:\"Times New Roman\",serif;font-size:12pt;max-width:40em;margin:2em auto;"
    "padding:0 1em;color:#111;background:#fff}\n"
    "p{margin:0;min-height:1.2em}\n"
    "p.tabbed{display:grid;grid-template-rows:auto}\n"
    "p.tabbed>span.cell{grid-row:1;white-space:pre-wrap}\n"
    "header.page-header,footer.page-footer{color:#555;border:1px dotted #bbb;padding:0.3em;"
    "margin:0.5em 0}\n"
    "section.notes{border-top:1px solid #999;margin-top:2em;font-size:90%}\n"
    ".page-break{display:block;break-after:page;border-top:1px dashed #aaa;margin:0.5em 0}\n"
    ".field{color:#555;font-family:sans-serif;font-size:85%}\n";

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8SequenceLength(std::string_view text) {
    // Reads byte 0 unchecked, so `text` must not be empty. Later bytes are read only after
    // `continuation` has checked that they exist.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char b = byte(0);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (b == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (b == 0xED && byte(1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (b == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (b == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

// Text from outside (a file name as the title) may be anything: a byte
// that is not well-formed UTF-8 becomes U+FFFD, and control characters,
// which an HTML page may not hold, are dropped but for tab and newline.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Only one byte is given up at a time, so good text after a broken sequence survives: E2
        // 82 41 becomes two U+FFFD and then "A".
        size_t n = Utf8SequenceLength(text.substr(i));
        if (n == 0) {
            out += "\uFFFD";
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        char c = text[i++];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F) break;
                out += c;
        }
    }
    return out;
}


// Each byte is a whole character in Mac Roman, so text may be split between calls at any point
// without harm.
void AppendEscapedMacRoman(std::string &out, std::string_view bytes) {
    for (unsigned char b : bytes) {
        switch (b) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += hostcore::MacRomanToUtf8(b); break;
        }
    }
}

HtmlWriter::HtmlWriter(HtmlOptions options) : options_(std::move(options)) {
    // The main text's frame must be there before any call comes, since Top() and both Put
    // functions rely on it, and it stays until the writer is destroyed.
    frames_.push_back(Frame{0, 0, {}, {}, {}, {}});
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(options_.title) +
           "</title>\n<style>\n" + kStyle;
    for (const AttributeMeaning &a : kAttributes) out += "." + std::string(a.name) + "{" + std::string(a.css) + "}\n";
    out += "</style>\n</head>\n<body>\n<article class=\"document\">\n";
}

// The main text is told from a region by the address of its frame. `f` must therefore refer to an
// element of frames_ as it is now; a reference taken before a push or pop may no longer be valid.
// A region's markup stays in its body until CloseRegion decides where it goes.
void HtmlWriter::Put(Frame &f, std::string_view html) {
    if (&f == &frames_.front())
        Emit(html);
    else
        f.body.Append(html);
}

void HtmlWriter::Put(Frame &f, SpillBuffer &html) {
    if (&f == &frames_.front())
        html.ForEach([&](std::string_view piece) { Emit(piece); });
    else
        f.body.Append(html);
    // Emptied on both paths, so EndParagraph can pass deferred_ each time without writing a
    // section twice.
    html.Clear();
}

void HtmlWriter::CloseRun(Paragraph &p) {
    if (p.runOpen) p.content.Append("</span>");
    p.runOpen = false;
}

// Spans are opened late: a format change only sets chars_, and the span follows when the next
// markup arrives. Changes with no text between them thus leave no empty spans, and text in the
// default format gets no span at all.
void HtmlWriter::OpenRun(Paragraph &p) {
    const CharFormat plain{};
    if (p.runOpen && p.run == chars_) return;
    CloseRun(p);
    if (!(chars_ == plain)) {
        std::string classes, style;
        int decorations = 0;
        bool doubleLine = false;
        std::string lines;
        for (uint32_t a = 0; a < kAttributeBound; ++a) {
            if (!(chars_.attrs & (1u << a))) continue;
            const AttributeMeaning *code = FindAttribute(a);
            if (code == nullptr) continue;
            if (!classes.empty()) classes += ' ';
            classes += code->name;
            if (IsDecoration(a)) {
                ++decorations;
                if (a == 4) doubleLine = true;
                std::string line = a == 12 ? "line-through" : "underline";
                if (lines.find(line) == std::string::npos) lines += (lines.empty() ? "" : " ") + line;
            }
        }
        // One text-decoration declaration replaces another instead of adding to it, so with
        // several decorations on, an inline style names all the lines together. Attributes 5 and
        // 12 give "underline line-through"; 4 and 5 give "underline double", as the same line is
        // listed once.
        if (decorations > 1) style += "text-decoration:" + lines + (doubleLine ? " double" : "") + ";";
        if (const FontFamily *f = FindFont(chars_.font)) style += "font-family:" + std::string(f->css) + ";";
        // Sizes are half-points and Pt takes twips, hence the factor 10: size 28 is 280 twips,
        // printed as "14pt".
        if (chars_.size != kDefaultFontSize && chars_.size != 0) style += "font-size:" + Pt(10 * chars_.size) + ";";
        std::string open = "<span";
        if (!classes.empty()) open += " class=\"" + classes + "\"";
        // Escaped because a double quote in a font family list would end the attribute early.
        if (!style.empty()) open += " style=\"" + EscapeHtml(style) + "\"";
        p.content.Append(open + ">");
        p.runOpen = true;
    }
    p.run = chars_;
}

// Markup for the current paragraph, in the character format in force.
void HtmlWriter::Markup(std::string_view html) {
    Paragraph &p = Top().para;
    // Set before the test for empty markup, so Markup("") marks the paragraph as holding something
    // while adding nothing to it. Such a paragraph is written even at the end of the page, and
    // without the <br>.
    p.any = true;
    if (html.empty()) return;
    OpenRun(p);
    p.content.Append(html);
}

void HtmlWriter::Text(std::string_view bytes) {
    scratch_.clear();
    AppendEscapedMacRoman(scratch_, bytes);
    Markup(scratch_);
}

namespace {

// Where the cells of a tabbed paragraph go.  Each cell after a tab goes to
// the next stop past the one before, in position order; past the last
// stop, to the next default stop.  The grid's lines are the paragraph's
// start, every stop used, and for a centred cell the two lines at equal
// distance on either side.
struct TabLayout {
    // `pos` is in twips from the paragraph's left indent, not from the origin that the stops
    // themselves are measured from.
    struct Cell {
        int64_t pos;
        TabKind kind;
        int64_t half;  // a centred cell's half width
    };
    std::vector<Cell> cells;    // per cell after the first
    std::vector<int64_t> lines; // sorted, unique
    int64_t x0 = 0;

    // The largest line below v (0 when none), the smallest above (-1).
    static int64_t Below(const std::vector<int64_t> &lines, int64_t v) {
        auto it = std::lower_bound(lines.begin(), lines.end(), v);
        return it == lines.begin() ? 0 : *(it - 1);
    }
    static int64_t Above(const std::vector<int64_t> &lines, int64_t v) {
        auto it = std::upper_bound(lines.begin(), lines.end(), v);
        return it == lines.end() ? -1 : *it;
    }
    // CSS counts grid lines from 1. `v` must be one of `lines`; for another value this would give
    // the number of the next line above it.
    long Number(int64_t v) const {
        return static_cast<long>(std::lower_bound(lines.begin(), lines.end(), v) - lines.begin()) + 1;
    }
};

TabLayout LayOutTabs(const HtmlWriter::ParaFormat &para, size_t cellCount) {
    TabLayout t;
    std::vector<HtmlWriter::Stop> stops = para.tabs;
    // The sort is stable, so of several stops at one position the one reported first is used; the
    // search for the next stop then goes past the others.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const HtmlWriter::Stop &a, const HtmlWriter::Stop &b) { return a.position < b.position; });
    // The grid begins at the left indent, so a first line that hangs out to its left is counted as
    // starting at 0.
    t.x0 = std::max<int64_t>(0, int64_t{para.first} - para.left);
    int64_t x = t.x0;
    for (size_t i = 1; i < cellCount; ++i) {
        int64_t pos = -1;
        TabKind kind = TabKind::kLeft;
        // The first stop past x (stops are sorted by position).
        auto it = std::upper_bound(stops.begin(), stops.end(), x + para.left,
                                   [](int64_t v, const HtmlWriter::Stop &s) { return v < int64_t{s.position}; });
        if (it != stops.end()) {
            pos = int64_t{it->position} - para.left;
            kind = TabKindOf(it->kind);
        }
        // Dividing and adding one gives a default stop strictly past x, even when x lies on one
        // already. Positions therefore always grow from cell to cell.
        if (pos < 0) pos = (x / kDefaultTabInterval + 1) * kDefaultTabInterval;
        t.cells.push_back({pos, kind, 0});
        x = pos;
    }
    std::vector<int64_t> lines{0};
    for (const TabLayout::Cell &c : t.cells) lines.push_back(c.pos);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    t.lines = lines;
    for (TabLayout::Cell &c : t.cells) {
        if (c.kind != TabKind::kCentre) continue;
        // Measured against the stops alone, in `lines`, not against the edges being added to
        // t.lines; otherwise one centred cell's edges would narrow the next one.
        int64_t d = c.pos - TabLayout::Below(lines, c.pos);
        int64_t next = TabLayout::Above(lines, c.pos);
        if (next > 0) d = std::min(d, next - c.pos);
        c.half = d;
        t.lines.push_back(c.pos - d);
        t.lines.push_back(c.pos + d);
    }
    std::sort(t.lines.begin(), t.lines.end());
    t.lines.erase(std::unique(t.lines.begin(), t.lines.end()), t.lines.end());
    return t;
}

}  // namespace

void HtmlWriter::WriteParagraph(Frame &f) {
    Paragraph &p = f.para;
    CloseRun(p);
    std::string style = "text-align:" + std::string(AlignmentCss(AlignmentOf(para_.alignment))) + ";";
    if (para_.left != 0) style += "margin-left:" + Pt(para_.left) + ";";
    if (para_.right != 0) style += "margin-right:" + Pt(para_.right) + ";";
    // Exact spacing gives the height in twips. Otherwise the height is a proportion with 240 as
    // single spacing, which needs no style; 360 gives 1.2 * 1.5, a line-height of 1.8. A height of
    // 0 is left out in both cases.
    if (para_.spacingKind == KF_SPACING_EXACT && para_.height > 0) {
        style += "line-height:" + Pt(para_.height) + ";";
    } else if (para_.height != 240 && para_.height > 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "line-height:%.3g;", 1.2 * para_.height / 240.0);
        style += buffer;
    }
    const char *empty = p.any ? "" : "<br>";
    const size_t cellCount = p.cellStarts.size();
    // A cell ends where the next one starts, the last at the end of the content. It is copied
    // piece by piece, so a long paragraph held in a file is not read back as one string.
    auto content = [&](size_t i) {
        uint64_t to = i + 1 < cellCount ? p.cellStarts[i + 1] : p.content.size();
        p.content.ForRange(p.cellStarts[i], to, [&](std::string_view piece) { Put(f, piece); });
    };
    if (cellCount == 1) {
        // `first` has the same origin as `left`, while CSS counts text-indent from the margin:
        // left 720 and first 360 give -18pt, a hanging indent.
        int64_t indent = int64_t{para_.first} - para_.left;
        if (indent != 0) style += "text-indent:" + Pt(indent) + ";";
        Put(f, "<p style=\"" + style + "\">");
        content(0);
        Put(f, std::string(empty) + "</p>\n");
        return;
    }

    const TabLayout t = LayOutTabs(para_, cellCount);
    std::string columns;
    for (size_t i = 1; i < t.lines.size(); ++i) columns += Pt(t.lines[i] - t.lines[i - 1]) + " ";
    columns += "1fr";
    style += "grid-template-columns:" + columns + ";";
    Put(f, "<p class=\"tabbed\" style=\"" + style + "\">");
    auto cell = [&](size_t i, long from, long to, const char *justify, int64_t pad, const char *tail) {
        Put(f, "<span class=\"cell\" style=\"grid-column:" + std::to_string(from) + "/" +
                   (to < 0 ? std::string("-1") : std::to_string(to)) + ";justify-self:" + justify +
                   (pad > 0 ? ";padding-left:" + Pt(pad) : std::string()) + "\">");
        content(i);
        Put(f, std::string(tail) + "</span>");
    };
    // The first cell runs to the first line past the start. Its padding does the work of
    // text-indent, which the tabbed form does not use.
    cell(0, 1, t.lines.size() > 1 ? 2 : -1, "start", t.x0, empty);
    for (size_t i = 1; i < cellCount; ++i) {
        const TabLayout::Cell &c = t.cells[i - 1];
        switch (c.kind) {
            case TabKind::kLeft: {
                int64_t next = TabLayout::Above(t.lines, c.pos);
                cell(i, t.Number(c.pos), next < 0 ? -1 : t.Number(next), "start", 0, "");
                break;
            }
            case TabKind::kRight:
            case TabKind::kDecimal:
                // The cell fills the column that ends at its stop and is pushed to the end, so its
                // text finishes at the stop.
                cell(i, t.Number(TabLayout::Below(t.lines, c.pos)), t.Number(c.pos), "end", 0, "");
                break;
            case TabKind::kCentre:
                cell(i, t.Number(c.pos - c.half), t.Number(c.pos + c.half), "center", 0, "");
                break;
        }
    }
    Put(f, "</p>\n");
}

void HtmlWriter::EndParagraph(Frame &f, bool final) {
    // A break writes its paragraph even when empty, as a blank line; at the end of the page an
    // empty one is no paragraph and is dropped.
    if (!final || f.para.any) WriteParagraph(f);
    f.para = Paragraph{};
    if (&f == &frames_.front()) Put(f, deferred_);
}

void HtmlWriter::CloseRegion() {
    // Callers make sure that a region is open, or this would pop the main text. `f` is dead after
    // the pop, so its saved formats are copied back before it.
    Frame &f = Top();
    if (f.para.any) WriteParagraph(f);
    SpillBuffer section;
    switch (f.kind) {
        case KF_REGION_KIND_HEADER:
            section.Append("<header class=\"page-header\">\n");
            section.Append(f.body);
            section.Append("</header>\n");
            break;
        case KF_REGION_KIND_FOOTER:
            section.Append("<footer class=\"page-footer\">\n");
            section.Append(f.body);
            section.Append("</footer>\n");
            break;
        case KF_REGION_KIND_NOTE: {
            std::string n = std::to_string(f.note);
            notes_.Append("<li id=\"note-" + n + "\">\n");
            notes_.Append(f.body);
            notes_.Append("<p class=\"note-back\"><a href=\"#note-ref-" + n + "\">\u21A9</a></p>\n</li>\n");
            break;
        }
        default:
            section.Append("<section class=\"region\">\n");
            section.Append(f.body);
            section.Append("</section>\n");
            break;
    }
    chars_ = f.savedChar;
    para_ = f.savedPara;
    collectingTabs_ = false;
    frames_.pop_back();
    if (options_.bodyOnly || section.empty()) return;
    Frame &parent = Top();
    // A section is a block and cannot stand inside a <p>. It goes out at once only when the main
    // paragraph is still empty; otherwise, and for a region inside another, it waits in deferred_
    // for EndParagraph on the main text.
    if (frames_.size() == 1 && !parent.para.any)
        Put(parent, section);
    else
        deferred_.Append(section);
}

void HtmlWriter::Call(const FilterCall &c) {
    switch (c.routine) {
        case KF_RTN_CHAR:  // only the end-of-data value comes as a call
            Markup("");
            break;
        case KF_RTN_SPECIAL:
            if (c.args[0] == kSpecialTab) {
                Paragraph &p = Top().para;
                // The run is closed before the cell start is noted, so that its closing tag falls
                // in the old cell. Each cell becomes an element of its own, and a span left open
                // would cross its edge; the next markup opens a new run.
                CloseRun(p);
                p.any = true;
                p.cellStarts.push_back(p.content.size());
            } else if (const SpecialMeaning *s = FindSpecial(c.args[0])) {
                Markup(s->html);
            }
            break;
        case KF_RTN_BREAK:
            if ((c.args[0] & 0xFFFF) != 1) break;
            if (c.mainText)
                while (frames_.size() > 1) CloseRegion();
            // Taken over before the paragraph is written, because WriteParagraph uses the layout
            // in force at the paragraph's end, not at its start.
            if (c.fromRecord) {
                para_.left = c.indents[0];
                para_.right = c.indents[1];
                para_.first = c.indents[2];
            }
            EndParagraph(Top(), false);
            break;
        case KF_RTN_FONT_ID:
            chars_.font = c.args[0] & 0xFFFF;
            break;
        case KF_RTN_FONT_SIZE:
            chars_.size = c.args[0] & 0xFFFF;
            break;
        case KF_RTN_LINE_SPACING:
            para_.spacingKind = c.args[0] & 0xFFFF;
            para_.height = c.args[1];
            break;
        case KF_RTN_TAB_STOP:
            if (collectingTabs_ && newTabs_.size() < 256)
                newTabs_.push_back(Stop{c.args[0], c.args[1], c.args[2], c.args[3]});
            break;
        case KF_RTN_PROPERTY:
            switch (c.args[0]) {
                case KF_PROP_ATTRIBUTE:
                    // Checked before the shift, since shifting by the width of the type or more is
                    // undefined.
                    if (c.args[1] < kAttributeBound) {
                        if (c.args[2] != 0)
                            chars_.attrs |= 1u << c.args[1];
                        else
                            chars_.attrs &= ~(1u << c.args[1]);
                    }
                    break;
                case KF_PROP_ALIGNMENT: para_.alignment = c.args[1]; break;
                case KF_PROP_INDENTS:
                    para_.left = static_cast<int32_t>(c.args[1]);
                    para_.right = static_cast<int32_t>(c.args[2]);
                    para_.first = static_cast<int32_t>(c.args[3]);
                    break;
                case KF_PROP_TABS_BEGIN:
                    collectingTabs_ = true;
                    newTabs_.clear();
                    break;
                case KF_PROP_TABS_END:
                    // The new stops replace the old ones in one step, so a paragraph written while
                    // the list is still coming in keeps the old set. An end without a beginning
                    // changes nothing.
                    if (collectingTabs_) para_.tabs = newTabs_;
                    collectingTabs_ = false;
                    break;
                default: break;
            }
            break;
        case KF_RTN_REGION_START: {
            // Filled in field by field: g++ 12 at -O3 takes the list form's
            // unwinding path for one that destroys an unmade vector.
            Frame frame{};
            frame.kind = c.regionKind;
            frame.savedChar = chars_;
            frame.savedPara = para_;
            if (c.regionKind == KF_REGION_KIND_NOTE) {
                // The reference is written before the new frame is pushed, so it lands in the
                // paragraph that the note hangs on. CloseRegion builds the matching ids from the
                // number kept in the frame.
                frame.note = ++noteCount_;
                if (!options_.bodyOnly) {
                    std::string n = std::to_string(frame.note);
                    Markup("<sup class=\"note-ref\"><a href=\"#note-" + n + "\" id=\"note-ref-" + n + "\">" + n +
                           "</a></sup>");
                }
            }
            if (frames_.size() < 64) frames_.push_back(std::move(frame));
            // A region starts with the main text's formatting but for what
            // the filter changes without a report, which the record shows.
            if (c.fromRecord) {
                para_.left = c.indents[0];
                para_.right = c.indents[1];
                para_.first = c.indents[2];
            }
            break;
        }
        case KF_RTN_REGION_END:
            if (frames_.size() > 1) CloseRegion();
            break;
        default:
            break;
    }
}

void HtmlWriter::Finish() {
    while (frames_.size() > 1) CloseRegion();
    // Comes after the regions are closed, since their sections may be waiting in deferred_, which
    // this call writes out, and before the article's end tag, so they stay inside it.
    EndParagraph(frames_.front(), true);
    Emit("</article>\n");
    if (!notes_.empty() && !options_.bodyOnly) {
        Emit("<section class=\"notes\">\n<ol>\n");
        notes_.ForEach([&](std::string_view piece) { Emit(piece); });
        Emit("</ol>\n</section>\n");
    }
    notes_.Clear();
    Emit("</body>\n</html>\n");
}

}  // namespace macwp::converter
