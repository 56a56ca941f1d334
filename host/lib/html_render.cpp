// The HTML renderer: formatting state mirrors the filter's reports; a
// region saves it at its start and puts it back at its end, as the filter
// does without telling.
#include "html_render.h"

#include <algorithm>
#include <cstdio>

#include "charset.h"
#include "codes.h"

namespace macwp::host {
namespace {

// Twips as CSS points: "36pt", "0.05pt".
std::string Pt(int64_t twips) {
    // Multiples of 20 print as whole points (720 gives "36pt"); the rest need two decimals at
    // most, since a twip is 0.05pt (250 gives "12.50pt"). The longest 64-bit value still fits in
    // the buffer.
    char buffer[32];
    if (twips % 20 == 0)
        std::snprintf(buffer, sizeof buffer, "%lldpt", static_cast<long long>(twips / 20));
    else
        std::snprintf(buffer, sizeof buffer, "%.2fpt", static_cast<double>(twips) / 20.0);
    return buffer;
}

// The attributes drawn as text-decoration lines. Text() makes 12 a line-through and the others
// underlines, with 4 asking for a double line.
bool IsDecoration(uint32_t attr) { return attr == 4 || attr == 5 || attr == 12 || attr == 13; }

// The fixed part of the page's style sheet; Head() adds one rule per attribute after it. The
// min-height keeps an empty paragraph visible, and grid-row:1 holds all cells of a tabbed
// paragraph on one row even where their columns overlap.
const char kStyle[] =
    "body{font-family:\"Times New Roman\",serif;font-size:12pt;max-width:40em;margin:2em auto;"
    "padding:0 1em;color:#111;background:#fff}\n"
    "p{margin:0;min-height:1.2em}\n"
    "p.tabbed{display:grid;grid-template-rows:auto}\n"
    "p.tabbed>span.cell{grid-row:1;white-space:pre-wrap}\n"
    "header.page-header,footer.page-footer{color:#555;border:1px dotted #bbb;padding:0.3em;"
    "margin:0.5em 0}\n"
    "section.notes{border-top:1px solid #999;margin-top:2em;font-size:90%}\n"
    ".page-break{display:block;break-after:page;border-top:1px dashed #aaa;margin:0.5em 0}\n";

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8SequenceLength(std::string_view text) {
    // `text` must not be empty, since byte 0 is read unchecked. Later bytes go through the bounds
    // check in `continuation`, so a sequence cut off by the end of the text gives 0.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char b = byte(0);
    if (b < 0x80) return 1;
    // Leads 0xC0 and 0xC1 could only start overlong forms, so they fall through to the final 0, as
    // do stray continuation bytes and leads above 0xF4.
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
        size_t n = Utf8SequenceLength(text.substr(i));
        if (n == 0) {
            // Only one byte is skipped, so decoding picks up again at the next possible lead. A
            // three-byte sequence that lacks its last byte gives two replacement characters, one
            // for each byte left.
            out += "\uFFFD";
            ++i;
            continue;
        }
        // A multi-byte sequence holds no ASCII byte, so it cannot contain markup and is copied
        // whole.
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
            // Both quotes are escaped so that the result also fits inside an attribute value, as
            // Text() needs for its style.
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F) break;
                out += c;
        }
    }
    return out;
}

HtmlRenderer::HtmlRenderer(HtmlOptions options) : options_(std::move(options)) {
    // The main text's frame stays at the bottom for the renderer's whole life, so Top() has a
    // frame to return. CloseRegion() is called only when there is another one above it.
    frames_.push_back(Frame{RegionKind::kUnknown, 0, {}, {}, {}, {}});
}

// Ends the open span in the last cell, or does nothing if there is none. With runOpen false, the
// next Text() opens a span again even if the formatting is the same.
void HtmlRenderer::CloseRun(Paragraph &p) {
    if (p.runOpen) p.cells.back() += "</span>";
    p.runOpen = false;
}

// Appends ready HTML to the current cell; plain text must go through EscapeHtml() first.
// Formatting events only change chars_, and the span is opened or changed here, when text comes,
// so changes with no text between them leave no empty spans.
void HtmlRenderer::Text(std::string_view html) {
    Paragraph &p = Top().para;
    // Set even for empty `html`, so the paragraph counts as having content from here on.
    p.any = true;
    if (html.empty()) return;
    const CharFormat plain{};
    // Unformatted text has no span and leaves runOpen false, so it passes through here each time;
    // CloseRun() then has nothing to close.
    if (!p.runOpen || !(p.run == chars_)) {
        CloseRun(p);
        if (!(chars_ == plain)) {
            std::string classes, style;
            int decorations = 0;
            bool doubleLine = false;
            std::string lines;
            for (uint32_t a = 0; a < kAttributeBound; ++a) {
                if (!(chars_.attrs & (1u << a))) continue;
                const AttributeCode *code = FindAttribute(a);
                // A bit with no entry in the attribute table is skipped, and adds neither a class
                // nor a decoration.
                if (code == nullptr) continue;
                if (!classes.empty()) classes += ' ';
                classes += code->name;
                if (IsDecoration(a)) {
                    ++decorations;
                    if (a == 4) doubleLine = true;
                    std::string line = a == 12 ? "line-through" : "underline";
                    // Each line name goes in once: attributes 5 and 13 together give just
                    // "underline".
                    if (lines.find(line) == std::string::npos) lines += (lines.empty() ? "" : " ") + line;
                }
            }
            // CSS keeps only one text-decoration per element, so with two decorating classes one
            // would override the other. An inline value joins them: attributes 4 and 12 give
            // "underline line-through double". A single decoration is left to its class.
            if (decorations > 1)
                style += "text-decoration:" + lines + (doubleLine ? " double" : "") + ";";
            if (const FontFamily *f = FindFont(chars_.font)) style += "font-family:" + std::string(f->css) + ";";
            // The size is in half-points and Pt() takes twips, hence the factor 10: size 28
            // becomes 280 twips, "14pt".
            if (chars_.size != kDefaultFontSize && chars_.size != 0) style += "font-size:" + Pt(10 * chars_.size) + ";";
            std::string open = "<span";
            if (!classes.empty()) open += " class=\"" + classes + "\"";
            // The style is escaped because a font family's CSS may hold quotes, which would end
            // the attribute early.
            if (!style.empty()) open += " style=\"" + EscapeHtml(style) + "\"";
            p.cells.back() += open + ">";
            p.runOpen = true;
        }
        p.run = chars_;
    }
    p.cells.back() += html;
}

// Builds the finished paragraph from its cells and from para_ as it stands now, so the formatting
// in force at the paragraph's end applies to all of it. Callers must come here before they restore
// an outer para_.
std::string HtmlRenderer::ParagraphHtml(Paragraph &p) const {
    CloseRun(p);
    std::string style = "text-align:" + std::string(AlignmentCss(AlignmentOf(para_.alignment))) + ";";
    if (para_.left != 0) style += "margin-left:" + Pt(para_.left) + ";";
    if (para_.right != 0) style += "margin-right:" + Pt(para_.right) + ";";
    if (para_.spacingKind == KF_SPACING_EXACT && para_.height > 0) {
        // Exact spacing gives the height in twips, which becomes a fixed line height in points.
        style += "line-height:" + Pt(para_.height) + ";";
    } else if (para_.height != 240 && para_.height > 0) {
        char buffer[32];
        // Otherwise the height is relative, with 240 as single spacing, drawn at 1.2: a height of
        // 360 gives 1.2 * 360 / 240 = 1.8. A height of 240 or 0 writes no line-height.
        std::snprintf(buffer, sizeof buffer, "line-height:%.3g;", 1.2 * para_.height / 240.0);
        style += buffer;
    }
    std::string empty = p.any ? "" : "<br>";
    if (p.cells.size() == 1) {
        // `first` is measured from the same origin as `left`, while text-indent counts from the
        // left margin. With left 720 and first 0 the result is -36pt, a hanging indent.
        int64_t indent = int64_t{para_.first} - para_.left;
        if (indent != 0) style += "text-indent:" + Pt(indent) + ";";
        return "<p style=\"" + style + "\">" + p.cells[0] + empty + "</p>\n";
    }

    // Tabs: each cell after a tab goes to the next stop past the one before,
    // in position order; past the last stop, to the next default stop.
    std::vector<Stop> stops = para_.tabs;
    // Stops may come in any order, and the search below takes the first one past x. The sort is
    // stable, so of two stops at one position the earlier reported wins.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) { return a.position < b.position; });
    // Positions from here on are relative to the left indent, where the grid begins. A hanging
    // first line would start below zero and is clamped to 0.
    const int64_t x0 = std::max<int64_t>(0, int64_t{para_.first} - para_.left);
    int64_t x = x0;
    std::vector<std::pair<int64_t, TabKind>> placed;  // per cell after the first
    for (size_t i = 1; i < p.cells.size(); ++i) {
        int64_t pos = -1;
        TabKind kind = TabKind::kLeft;
        for (const Stop &s : stops) {
            int64_t at = int64_t{s.position} - para_.left;
            if (at > x) {
                pos = at;
                kind = TabKindOf(s.kind);
                break;
            }
        }
        // A position exactly on a default stop moves to the one after it, so a tab always
        // advances. `pos` is therefore greater than the x before it, and the placed positions rise
        // strictly.
        if (pos < 0) pos = (x / kDefaultTabInterval + 1) * kDefaultTabInterval;
        placed.push_back({pos, kind});
        x = pos;
    }
    // The grid's column lines: 0 and each used stop, sorted and without duplicates. The lambdas
    // below hold `lines` by reference and see the lines added later for centre stops.
    std::vector<int64_t> lines{0};
    for (auto &[pos, kind] : placed) lines.push_back(pos);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // The nearest line before v, or 0 if there is none; it relies on ascending order, as the last
    // match wins.
    auto prevLine = [&](int64_t v) {
        int64_t best = 0;
        for (int64_t l : lines)
            if (l < v) best = l;
        return best;
    };
    auto nextLine = [&](int64_t v) {
        for (int64_t l : lines)
            if (l > v) return l;
        return int64_t{-1};
    };
    std::vector<std::pair<int64_t, int64_t>> centres;  // extra lines for centre stops
    for (auto &[pos, kind] : placed) {
        if (kind != TabKind::kCentre) continue;
        int64_t d = pos - prevLine(pos);
        int64_t next = nextLine(pos);
        if (next > 0) d = std::min(d, next - pos);
        centres.push_back({pos - d, pos + d});
    }
    for (auto &[a, b] : centres) {
        lines.push_back(a);
        lines.push_back(b);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    auto lineNumber = [&](int64_t v) {
        return static_cast<long>(std::lower_bound(lines.begin(), lines.end(), v) - lines.begin()) + 1;
    };
    std::string columns;
    for (size_t i = 1; i < lines.size(); ++i) columns += Pt(lines[i] - lines[i - 1]) + " ";
    columns += "1fr";
    style += "grid-template-columns:" + columns + ";";

    std::string html = "<p class=\"tabbed\" style=\"" + style + "\">";
    // A negative `to` means the grid's last line, the right edge of the paragraph.
    auto cell = [&](const std::string &content, long from, long to, const char *justify, int64_t pad) {
        html += "<span class=\"cell\" style=\"grid-column:" + std::to_string(from) + "/" +
                (to < 0 ? std::string("-1") : std::to_string(to)) + ";justify-self:" + justify +
                (pad > 0 ? ";padding-left:" + Pt(pad) : std::string()) + "\">" + content + "</span>";
    };
    // The first-line indent becomes padding on the first cell, since no text-indent is written for
    // a tabbed paragraph.
    cell(p.cells[0] + empty, 1, lines.size() > 1 ? 2 : -1, "start", x0);
    for (size_t i = 1; i < p.cells.size(); ++i) {
        auto [pos, kind] = placed[i - 1];
        switch (kind) {
            case TabKind::kLeft: {
                // Text after a left stop starts at the stop and may run to the next line, or to
                // the right edge after the last one.
                int64_t next = nextLine(pos);
                cell(p.cells[i], lineNumber(pos), next < 0 ? -1 : lineNumber(next), "start", 0);
                break;
            }
            case TabKind::kRight:
            case TabKind::kDecimal:
                // The cell lies before its stop and is aligned to its end, so the text finishes at
                // the stop.
                cell(p.cells[i], lineNumber(prevLine(pos)), lineNumber(pos), "end", 0);
                break;
            case TabKind::kCentre: {
                // The lines added for centre stops may now be nearer than the neighbours d was
                // worked out from, so the stored pair whose middle is this stop gives d back.
                int64_t d = pos - prevLine(pos);
                for (auto &[a, b] : centres)
                    if (a + (b - a) / 2 == pos) d = pos - a;
                cell(p.cells[i], lineNumber(pos - d), lineNumber(pos + d), "center", 0);
                break;
            }
        }
    }
    return html + "</p>\n";
}

// An empty paragraph is written as a blank line, except at the end of the page (`final`), where it
// only means that nothing followed the last break. Sections held back in deferred_ come out once
// the main text's paragraph is closed.
void HtmlRenderer::EndParagraph(Frame &f, bool final) {
    if (!final || f.para.any) f.body += ParagraphHtml(f.para);
    f.para = Paragraph{};
    if (&f == &frames_.front()) {
        f.body += deferred_;
        deferred_.clear();
    }
}

// Needs a region frame on top, not the main text. `f` refers into frames_, so its content and
// saved formatting must be used before the pop.
void HtmlRenderer::CloseRegion() {
    Frame &f = Top();
    // Text with no closing break still becomes a paragraph. This comes before para_ is restored,
    // as it must be set in the region's own formatting.
    if (f.para.any) f.body += ParagraphHtml(f.para);
    std::string section;
    switch (f.kind) {
        case RegionKind::kHeader:
            section = "<header class=\"page-header\">\n" + f.body + "</header>\n";
            break;
        case RegionKind::kFooter:
            section = "<footer class=\"page-footer\">\n" + f.body + "</footer>\n";
            break;
        case RegionKind::kUnknown:
            section = "<section class=\"region\">\n" + f.body + "</section>\n";
            break;
        case RegionKind::kNote: {
            std::string n = std::to_string(f.note);
            // Notes are collected for the end of the page and leave `section` empty, so nothing is
            // placed in the text below. The ids pair with those that Feed() writes at the
            // reference.
            notes_.push_back("<li id=\"note-" + n + "\">\n" + f.body + "<p class=\"note-back\"><a href=\"#note-ref-" +
                             n + "\">\u21A9</a></p>\n</li>\n");
            break;
        }
    }
    chars_ = f.savedChar;
    para_ = f.savedPara;
    collectingTabs_ = false;
    frames_.pop_back();
    if (options_.bodyOnly || section.empty()) return;
    Frame &parent = Top();
    // A section cannot stand inside a <p>, so it goes straight into the body only between
    // main-text paragraphs. Otherwise, also for a region nested in another, it waits in deferred_
    // until the main paragraph ends.
    if (frames_.size() == 1 && !parent.para.any)
        parent.body += section;
    else
        deferred_ += section;
}

void HtmlRenderer::Feed(const Event &e) {
    switch (e.routine) {
        case KF_RTN_CHAR:
            Text(EscapeHtml(CharToUtf8(e.args[0] & 0xFFFF)));
            break;
        case KF_RTN_SPECIAL:
            if (e.args[0] == kSpecialTab) {
                Paragraph &p = Top().para;
                // A span must not reach across cells, so the run closes before the new cell is
                // added. The tab also sets `any`: a paragraph with only tabs is not empty.
                CloseRun(p);
                p.any = true;
                p.cells.emplace_back();
            } else if (const SpecialCode *s = FindSpecial(e.args[0])) {
                Text(s->html);
            }
            break;
        case KF_RTN_BREAK:
            if ((e.args[0] & 0xFFFF) != 1) break;
            if (e.paragraphEnd)
                while (frames_.size() > 1) CloseRegion();
            // After a paragraph end Top() is the main text, with its formatting restored by
            // CloseRegion(). For other breaks it may be a region, whose own paragraph ends.
            EndParagraph(Top(), false);
            break;
        case KF_RTN_FONT_ID:
            chars_.font = e.args[0] & 0xFFFF;
            break;
        case KF_RTN_FONT_SIZE:
            chars_.size = e.args[0] & 0xFFFF;
            break;
        case KF_RTN_LINE_SPACING:
            para_.spacingKind = e.args[0] & 0xFFFF;
            para_.height = e.args[1];
            break;
        case KF_RTN_TAB_STOP:
            if (collectingTabs_ && newTabs_.size() < 256)
                newTabs_.push_back(Stop{e.args[0], e.args[1], e.args[2], e.args[3]});
            break;
        case KF_RTN_PROPERTY:
            switch (e.args[0]) {
                case KF_PROP_ATTRIBUTE:
                    // The bound keeps the shift inside attrs and matches the loop in Text().
                    if (e.args[1] < kAttributeBound) {
                        if (e.args[2] != 0)
                            chars_.attrs |= 1u << e.args[1];
                        else
                            chars_.attrs &= ~(1u << e.args[1]);
                    }
                    break;
                case KF_PROP_ALIGNMENT: para_.alignment = e.args[1]; break;
                case KF_PROP_INDENTS:
                    para_.left = static_cast<int32_t>(e.args[1]);
                    para_.right = static_cast<int32_t>(e.args[2]);
                    para_.first = static_cast<int32_t>(e.args[3]);
                    break;
                case KF_PROP_TABS_BEGIN:
                    collectingTabs_ = true;
                    newTabs_.clear();
                    break;
                case KF_PROP_TABS_END:
                    // Stops gather in newTabs_ and replace the old set only when the list is
                    // complete; an end without a beginning changes nothing.
                    if (collectingTabs_) para_.tabs = newTabs_;
                    collectingTabs_ = false;
                    break;
                default: break;
            }
            break;
        case KF_RTN_REGION_START: {
            // The formatting is saved before anything below changes it.
            Frame frame{e.region, 0, {}, {}, chars_, para_};
            if (e.region == RegionKind::kNote) {
                frame.note = ++noteCount_;
                if (!options_.bodyOnly) {
                    std::string n = std::to_string(frame.note);
                    // The new frame is not pushed yet, so the reference lands in the text that the
                    // note belongs to.
                    Text("<sup class=\"note-ref\"><a href=\"#note-" + n + "\" id=\"note-ref-" + n + "\">" + n +
                         "</a></sup>");
                }
            }
            if (frames_.size() < 64) frames_.push_back(std::move(frame));
            // A region starts with the main text's formatting but for the
            // left and right indents, which the filter clears without a
            // report.
            para_.left = 0;
            para_.right = 0;
            break;
        }
        case KF_RTN_REGION_END:
            if (frames_.size() > 1) CloseRegion();
            break;
        default:
            break;
    }
}

std::string HtmlRenderer::Head() const {
    std::string head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       EscapeHtml(options_.title) + "</title>\n<style>\n" + kStyle;
    for (const AttributeCode &a : kAttributes) head += "." + std::string(a.name) + "{" + std::string(a.css) + "}\n";
    return head + "</style>\n</head>\n<body>\n<article class=\"document\">\n";
}

// Hands over the finished paragraphs and empties the body; an open paragraph, deferred sections
// and notes stay behind. The head comes with the first call only.
std::string HtmlRenderer::Take() {
    std::string out = headTaken_ ? std::string() : Head();
    headTaken_ = true;
    out += frames_.front().body;
    frames_.front().body.clear();
    return out;
}

// Regions close first, since that may add sections to the body or to deferred_. EndParagraph()
// then moves the last paragraph and those sections into the body, where Take() picks them up.
std::string HtmlRenderer::Finish() {
    while (frames_.size() > 1) CloseRegion();
    EndParagraph(frames_.front(), true);
    std::string page = Take() + "</article>\n";
    if (!notes_.empty() && !options_.bodyOnly) {
        page += "<section class=\"notes\">\n<ol>\n";
        for (const std::string &n : notes_) page += n;
        page += "</ol>\n</section>\n";
    }
    return page + "</body>\n</html>\n";
}

std::string RenderHtml(std::span<const Event> events, const HtmlOptions &options) {
    HtmlRenderer r(options);
    for (const Event &e : events) r.Feed(e);
    return r.Finish();
}

}  // namespace macwp::host
