// The HTML writer: paragraphs, runs and regions as the document model hands
// them on, the formatting in force read from the model.
#include "writers/html/html_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hostcore/byte_scan.h"
#include "model/codes.h"
#include "common/decimal.h"
#include "hostcore/mac_roman.h"
#include "common/xml_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace macwp::writers {
namespace {

// Twips as CSS points, appended to `out`: "36pt", "0.05pt", "-1.25pt".  A
// twip is a twentieth of a point, so the points have at most two decimals,
// the second 0 or 5.
void AppendPt(std::string &out, int64_t twips) {
    if (twips % 20 == 0) {
        AppendDecimal(out, twips / 20);
    } else {
        const uint64_t magnitude = twips < 0 ? 0 - static_cast<uint64_t>(twips) : static_cast<uint64_t>(twips);
        if (twips < 0) out += '-';
        AppendDecimal(out, magnitude / 20);
        const unsigned hundredths = static_cast<unsigned>(magnitude % 20) * 5;
        out += '.';
        out += static_cast<char>('0' + hundredths / 10);
        out += static_cast<char>('0' + hundredths % 10);
    }
    out += "pt";
}

std::string Pt(int64_t twips) {
    std::string out;
    AppendPt(out, twips);
    return out;
}

const char kStyle[] =
    "body{font-family:\"Times New Roman\",serif;font-size:12pt;max-width:40em;margin:2em auto;"
    "padding:0 1em;color:#111;background:#fff}\n"
    "p{margin:0;min-height:1.2em}\n"
    "sup,sub{line-height:0}\n"
    ".seg{display:inline-flex;width:max-content;align-items:baseline;text-indent:0;vertical-align:baseline}\n"
    ".cell{white-space:pre;flex:0 0 auto}\n"
    ".cell.tail{white-space:pre-wrap}\n"
    ".tab{font-size:0;white-space:pre;overflow:hidden;height:3px;min-width:4px;flex:1 0 0;"
    "box-sizing:border-box}\n"
    ".tab.dots{border-bottom:2px dotted currentColor}\n"
    ".fill{flex:1 0 0}\n"
    ".tab-literal{white-space:pre;tab-size:36pt}\n"
    "p.tabbed.js{white-space:nowrap}\n"
    "p.tabbed.js .seg{display:contents}\n"
    "p.tabbed.js .cell{display:inline-block}\n"
    "p.tabbed.js .cell.tail{display:inline}\n"
    "p.tabbed.js .tab{display:inline-block;vertical-align:baseline;min-width:0}\n"
    "p.tabbed.js .fill{display:none}\n"
    ".page-header,.page-footer{color:#555;border:1px dotted #bbb;padding:0.3em;margin:0.5em 0}\n"
    "section.notes{border-top:1px solid #999;margin-top:2em;font-size:90%}\n"
    ".page-break{display:block;break-after:page;border-top:1px dashed #aaa;margin:0.5em 0}\n"
    ".field{color:#555;font-family:sans-serif;font-size:85%}\n"
    ".word-underline .space{display:inline-block;white-space:pre}\n";

// Places the cells of each tabbed paragraph from their measured widths:
// each goes to the first stop past the end of the text before it (the
// stops in data-tabs, kind:position in twips from the paragraph's edge:
// leader 1 for dots, then the default stops every half inch from the
// margin), left, right, centred or with its decimal character on the stop;
// the tab before it becomes a gap of the width that leaves.
const char kScript[] =
    "(function(){\n"
    "function place(p){\n"
    "p.classList.add('js');\n"
    "var base=p.getBoundingClientRect().left,i,k;\n"
    "var gaps=[],cells=[[]],els=p.querySelectorAll('.cell,.tab');\n"
    "for(i=0;i!==els.length;i++){var e=els[i];if(e.classList.contains('tab')){e.style.width='0px';"
    "e.classList.remove('dots');gaps.push(e);cells.push([]);}else cells[cells.length-1].push(e);}\n"
    "var stops=[],f=(p.getAttribute('data-tabs')||'').split(' ');\n"
    "for(i=0;i!==f.length;i++){var s=f[i].split(':');if(s.length===3)stops.push({k:s[0],x:+s[1]/15,l:s[2]==='1'});}\n"
    "var left=(+p.getAttribute('data-left')||0)/15,dc=p.getAttribute('data-decimal')||'.';\n"
    "var m=cells.map(function(parts){\n"
    "if(!parts.length)return {a:0,w:0,d:0};\n"
    "var r0=parts[0].getClientRects()[0],a=r0?r0.left-base:0,z=a,j;\n"
    "for(j=0;j!==parts.length;j++){var rs=parts[j].getClientRects();if(rs.length)z=Math.max(z,rs[0].right-base);}\n"
    "var d=z-a,w=document.createTreeWalker(parts[0].parentNode,NodeFilter.SHOW_TEXT),n,found=false;\n"
    "for(j=0;j!==parts.length;j++){w.currentNode=parts[j];\n"
    "while((n=w.nextNode())&&parts[j].contains(n)){var o=n.data.indexOf(dc);if(o!==-1){\n"
    "var g=document.createRange();g.setStart(n,o);g.setEnd(n,o+1);d=g.getBoundingClientRect().left-base-a;"
    "found=true;break;}}if(found)break;}\n"
    "return {a:a,w:z-a,d:d};});\n"
    "var x=m[0].a+m[0].w,width=[],dots=[];\n"
    "for(k=1;k!==m.length;k++){var c=m[k],st=null;\n"
    "for(i=0;i!==stops.length;i++)if(stops[i].x>x+0.01){st=stops[i];break;}\n"
    "if(!st)st={k:'l',x:(Math.floor((x+left)/48+1e-9)+1)*48-left,l:false};\n"
    "var at=st.x;if(st.k==='r')at-=c.w;else if(st.k==='c')at-=c.w/2;else if(st.k==='d')at-=c.d;\n"
    "at=Math.max(at,x);width.push(at-x);dots.push(st.l);x=at+c.w;}\n"
    "for(k=0;k!==gaps.length;k++){gaps[k].style.width=width[k]+'px';if(dots[k])gaps[k].classList.add('dots');}\n"
    "}\n"
    "function all(){var ps=document.querySelectorAll('p.tabbed');for(var i=0;i!==ps.length;i++)place(ps[i]);}\n"
    "document.addEventListener('DOMContentLoaded',all);window.addEventListener('load',all);\n"
    "window.addEventListener('resize',all);if(document.fonts)document.fonts.ready.then(all);\n"
    "})();\n";

}  // namespace

// Text from outside (a file name as the title) may be anything: a byte
// that is not well-formed UTF-8 becomes U+FFFD, and control characters,
// which an HTML page may not hold, are dropped but for tab and newline.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8SequenceAt(text.substr(i));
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


namespace {

// The bytes that go across as they are: printable ASCII but the five that
// markup escapes.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
    }
};
constexpr PlainBytes kPlainBytes;

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at `p` that does not go across as it
// is: below 0x20 as a signed byte (0x80 and above included), 0x7F, or one
// of the five that markup escapes.
inline unsigned NotPlain(__m128i v) {
    __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    for (const char c : {'&', '<', '>', '"', '\''}) bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    return static_cast<unsigned>(_mm_movemask_epi8(bad));
}

inline unsigned NotPlain16(const char *p) { return NotPlain(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))); }
#endif

// Where the bytes that go across as they are, from bytes[from] on, end:
// the first byte at or after it that does not, or n.  Sixteen bytes at a
// time where the processor compares them so; the rest of a run at least
// that long as the run's last sixteen bytes, which overlap bytes already
// looked at.
size_t PlainEnd(const char *p, size_t from, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) return hostcore::FirstMarked16<NotPlain16>(p, from, n);
#endif
    size_t j = from;
    while (j < n && kPlainBytes.plain[static_cast<unsigned char>(p[j])]) ++j;
    return j;
}

// Markup and text go to a paragraph a few bytes at a time (a word, a tag,
// a <span>): up to 32 are copied in place as two overlapping words, without
// a call of memcpy.
inline void AppendShort(HeldBytes &out, std::string_view bytes) {
    const size_t n = bytes.size();
    const char *from = bytes.data();
    if (n > 32) {
        out += bytes;
        return;
    }
    if (n == 0) return;
    char *to = out.Extend(n);
    if (n > 16) {
        char head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

inline void AppendShort(std::string &out, std::string_view bytes) { out += bytes; }

// A run of 1 to 16 bytes that all go across as they are (most words of
// a document), copied without a loop over its bytes: from 4 bytes on,
// four words of four bytes, at its start, its end and two places between
// that depend on its length, cover it whatever that is, and written back
// at the same places they rewrite the same bytes where they overlap.
// False, with nothing added, for a run of another length or one that
// needs escaping.
inline bool AppendPlainShort(HeldBytes &out, std::string_view bytes) {
    const size_t n = bytes.size();
    const char *p = bytes.data();
    if (n - 1 < 3) {
        // One to three bytes: the first, the middle and the last.
        const unsigned char x = static_cast<unsigned char>(p[0]), y = static_cast<unsigned char>(p[n / 2]),
                            z = static_cast<unsigned char>(p[n - 1]);
        if (!(kPlainBytes.plain[x] & kPlainBytes.plain[y] & kPlainBytes.plain[z])) return false;
        char *to = out.Extend(n);
        to[0] = static_cast<char>(x);
        to[n / 2] = static_cast<char>(y);
        to[n - 1] = static_cast<char>(z);
        return true;
    }
#if defined(__SSE2__)
    if (n - 4 > 12) return false;  // n is past 16 (or 0, which wraps round)
    const size_t mid = (n >> 3) * 4;  // 0, 4 or 8
    uint32_t a, b, c, d;
    std::memcpy(&a, p, 4);
    std::memcpy(&c, p + mid, 4);
    std::memcpy(&d, p + n - 4 - mid, 4);
    std::memcpy(&b, p + n - 4, 4);
    const __m128i v =
        _mm_set_epi32(static_cast<int>(b), static_cast<int>(d), static_cast<int>(c), static_cast<int>(a));
    if (NotPlain(v) != 0) return false;
    char *to = out.Extend(n);
    std::memcpy(to, &a, 4);
    std::memcpy(to + mid, &c, 4);
    std::memcpy(to + n - 4 - mid, &d, 4);
    std::memcpy(to + n - 4, &b, 4);
    return true;
#else
    (void)out;
    (void)bytes;
    return false;
#endif
}

// Mac Roman text as escaped UTF-8, appended to `out` (a std::string or
// the HeldBytes of a paragraph).
template <typename Out>
void AppendEscaped(Out &out, std::string_view bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const size_t j = PlainEnd(bytes.data(), i, n);
        AppendShort(out, bytes.substr(i, j - i));
        if (j == n) break;
        const unsigned char b = static_cast<unsigned char>(bytes[j]);
        switch (b) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += hostcore::MacRomanToUtf8(b); break;
        }
        i = j + 1;
    }
}

}  // namespace

void AppendEscapedMacRoman(std::string &out, std::string_view bytes) { AppendEscaped(out, bytes); }

HtmlWriter::HtmlWriter(HtmlOptions options) : options_(std::move(options)) {
    frames_.emplace_back();
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           EscapeHtml(options_.title) + "</title>\n<style>\n" + kStyle;
    for (const AttributeMeaning &a : kAttributes)
        if (!a.css.empty()) out += "." + std::string(a.cls) + "{" + std::string(a.css) + "}\n";
    out += "</style>\n<script>\n" + std::string(kScript) + "</script>\n</head>\n<body>\n<article class=\"document\">\n";
}

void HtmlWriter::Put(HtmlFrame &f, std::string_view html) {
    if (&f == &Main())
        Emit(html);
    else
        f.body.Append(html);
}

void HtmlWriter::Put(HtmlFrame &f, SpillBuffer &html) {
    if (&f == &Main())
        html.ForEach([&](std::string_view piece) { Emit(piece); });
    else
        f.body.Append(html);
    html.Clear();
}

void HtmlWriter::Tags::Set(std::string_view markup) {
    bytes.assign(markup);
    bytes.append(kTagsPad, '\0');
    size = markup.size();
}

namespace {

inline void Copy16(char *to, const char *from) { std::memcpy(to, from, 16); }

}  // namespace

// Tags copied into a paragraph: the first 64 bytes in four blocks of
// sixteen whatever their length (the pad is there to be read, the room
// past the end to be written over later), the rest, for the few longer,
// sixteen at a time.
inline void HtmlWriter::AppendTags(HeldBytes &out, const Tags &tags) {
    static_assert(kTagsPad >= 64);
    const size_t n = tags.size;
    const char *from = tags.bytes.data();
    char *to = out.Room(n + kTagsPad);
    Copy16(to, from);
    Copy16(to + 16, from + 16);
    Copy16(to + 32, from + 32);
    Copy16(to + 48, from + 48);
    for (size_t i = 64; i < n; i += 16) Copy16(to + i, from + i);
    out.Commit(n);
}

// The piece for `key` from its slot, made when the slot holds another.
template <typename Slot, typename Make>
Slot &HtmlWriter::PieceFor(std::vector<Slot> &slots, uint32_t bits, uint32_t key, Make make) {
    Slot &piece = slots[(key * 0x9E3779B1u) >> (32 - bits)];
    if (!piece.valid || piece.key != key) {
        make(key, piece);
        piece.key = key;
        piece.valid = true;
    }
    return piece;
}

// A run is the font's <span> (when not the default) around one element
// per attribute, nested in the table's order.  Its tags are made of pieces
// kept for each attribute set and each font and size, as dense formatting
// changes the format before nearly every word among few formats; the style
// declarations are escaped each on its own, as all of them are ASCII.  A
// run's end tags are its attribute set's piece, kept from its start and
// looked up again at its end only when the slot has been taken by another
// set in between (by a region's text), with the <span>'s end tag when the
// run opened one.
void HtmlWriter::MakeAttributesPiece(uint32_t attrs, AttributesPiece &piece) {
    std::string open, close;
    for (const AttributeMeaning &a : kAttributes) {
        if (!(attrs & (1u << a.number))) continue;
        open += "<" + std::string(a.element);
        if (!a.cls.empty()) open += " class=\"" + std::string(a.cls) + "\"";
        open += ">";
        close.insert(0, "</" + std::string(a.element) + ">");
    }
    piece.open.Set(open);
    piece.close.Set(close);
    piece.closeInSpan.Set(close + "</span>");
}

void HtmlWriter::MakeFontPiece(uint32_t font, Piece &piece) {
    const FontFamily *f = FindFont(font);
    piece.open = f != nullptr ? EscapeHtml("font-family:" + std::string(f->css) + ";") : std::string();
}

void HtmlWriter::MakeSizePiece(uint32_t size, Piece &piece) {
    piece.open =
        size != kDefaultFontSize && size != 0 ? EscapeHtml("font-size:" + Pt(10 * int64_t{size}) + ";") : std::string();
}

const HtmlWriter::AttributesPiece &HtmlWriter::AttributesPieceFor(uint32_t attrs) {
    return PieceFor(attributePieces_, kPieceSlotBits, attrs, &MakeAttributesPiece);
}

// The font and size together (the font in the high half of the key): the
// <span> with their declarations, none for the default font and size.
const HtmlWriter::SpanPiece &HtmlWriter::StylePiece(uint32_t fontAndSize) {
    return PieceFor(stylePieces_, kStyleSlotBits, fontAndSize, [this](uint32_t key, SpanPiece &piece) {
        const Piece &font = PieceFor(fontPieces_, kPieceSlotBits, key >> 16, &MakeFontPiece);
        const Piece &size = PieceFor(sizePieces_, kPieceSlotBits, key & 0xFFFF, &MakeSizePiece);
        if (font.open.empty() && size.open.empty()) {
            piece.open.Set("");
            return;
        }
        piece.open.Set("<span style=\"" + font.open + size.open + "\">");
    });
}

// The end tags of the run open in `p`, appended to `markup`.
inline void HtmlWriter::AppendRunEnd(const Paragraph &p, HeldBytes &markup) {
    const AttributesPiece *attrs = p.runAttrs;
    if (!attrs->valid || attrs->key != p.run.attrs) attrs = &AttributesPieceFor(p.run.attrs);
    AppendTags(markup, p.runInSpan ? attrs->closeInSpan : attrs->close);
}

void HtmlWriter::CloseRun(Paragraph &p) {
    if (p.runOpen) p.content.AppendWith([&](HeldBytes &tail) { AppendRunEnd(p, tail); });
    p.runOpen = false;
}

// The markup the format in force needs before more of the paragraph, added
// to `markup`: the end tags of the open run and the opening tags of the new.
void HtmlWriter::RunTags(Paragraph &p, HeldBytes &markup) {
    const CharFormat plain{};
    const CharFormat &chars = Chars();
    if (p.runOpen) {
        if (p.run == chars) return;
        AppendRunEnd(p, markup);
        p.runOpen = false;
    }
    p.run = chars;
    if (chars == plain) return;
    // Both are 16-bit values (the calls' low words).
    const uint32_t fontAndSize = (chars.font & 0xFFFF) << 16 | (chars.size & 0xFFFF);
    const SpanPiece *style = lastStyle_;
    if (!style->valid || style->key != fontAndSize) lastStyle_ = style = &StylePiece(fontAndSize);
    const AttributesPiece *attrs = lastAttrs_;
    if (!attrs->valid || attrs->key != chars.attrs) lastAttrs_ = attrs = &AttributesPieceFor(chars.attrs);
    if (style->open.empty() && attrs->open.empty()) return;  // attributes without a meaning only
    AppendTags(markup, style->open);
    AppendTags(markup, attrs->open);
    p.runOpen = true;
    p.runInSpan = !style->open.empty();
    p.runAttrs = attrs;
}

void HtmlWriter::OpenRun(Paragraph &p) {
    p.content.AppendWith([&](HeldBytes &tail) { RunTags(p, tail); });
}

// Markup for the current paragraph, in the character format in force.
void HtmlWriter::Markup(std::string_view html) {
    Paragraph &p = Top().para;
    p.any = true;
    if (html.empty()) return;
    OpenRun(p);
    p.content.Append(html);
}

// The run's tags and the text go to the paragraph in one piece.
void HtmlWriter::AppendText(Paragraph &p, std::string_view bytes) {
    if (bytes.empty()) return;
    p.content.AppendWith([&](HeldBytes &tail) {
        RunTags(p, tail);
        if (!AppendPlainShort(tail, bytes)) AppendEscaped(tail, bytes);
    });
}

// Where the paragraph has decimal stops, the run is cut at the first
// decimal character of each cell, so that the cell can be split there.
inline void HtmlWriter::OnRun(std::string_view bytes) {
    Paragraph &p = Top().para;
    p.any = true;
    const char decimal = static_cast<char>(Para().decimal);
    if (decimal != 0 && p.cellStarts.size() > 1 && p.decimalAt.back() == kNowhere) {
        size_t at = bytes.find(decimal);
        if (at != std::string_view::npos) {
            AppendText(p, bytes.substr(0, at));
            CloseRun(p);
            p.decimalAt.back() = p.content.size();
            bytes.remove_prefix(at);
        }
    }
    if (!Chars().Has(kWordUnderline)) {
        AppendText(p, bytes);
        return;
    }
    // Word underline: each run of spaces an inline block, which the
    // underline does not reach.
    while (!bytes.empty()) {
        size_t space = bytes.find(' ');
        AppendText(p, bytes.substr(0, space));
        if (space == std::string_view::npos) break;
        size_t word = bytes.find_first_not_of(' ', space);
        if (word == std::string_view::npos) word = bytes.size();
        OpenRun(p);
        p.content.Append("<span class=\"space\">");
        p.content.Append(bytes.substr(space, word - space));
        p.content.Append("</span>");
        bytes.remove_prefix(word);
    }
}

// The run goes through the model (whether it carries text) straight into
// OnRun above, inline: a run costs one call, this one.
void HtmlWriter::Text(std::string_view bytes) { model_.Text(bytes); }

void HtmlWriter::Call(const FilterCall &call) { model_.Call(call); }

namespace {

// Where the cells of a tabbed paragraph go without knowing their widths:
// each cell after a tab to the next stop past the one before (in position
// order), past the last stop to the next default stop.  The row's boxes
// run between the anchors: the first cell's start, every stop used, and
// for a centred cell two lines at equal distance on either side.
struct TabPlace {
    int64_t pos;  // twips from the paragraph's edge
    TabKind kind;
    bool dots;
    int64_t half;  // a centred cell's half box
};

std::vector<TabPlace> PlaceTabs(const std::vector<TabStop> &sorted, int64_t left, int64_t x0,
                                size_t cellCount) {
    std::vector<TabPlace> places;
    int64_t x = x0;
    for (size_t i = 1; i < cellCount; ++i) {
        auto it = std::upper_bound(sorted.begin(), sorted.end(), x + left,
                                   [](int64_t v, const TabStop &s) { return v < int64_t{s.position}; });
        TabPlace t{0, TabKind::kLeft, false, 0};
        if (it != sorted.end()) {
            t = {int64_t{it->position} - left, it->kind, it->leader == kDotLeader, 0};
        } else {
            int64_t m = x + left, step = kDefaultTabInterval;
            int64_t below = m >= 0 ? m / step : -((-m + step - 1) / step);
            t.pos = (below + 1) * step - left;
        }
        places.push_back(t);
        x = t.pos;
    }
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i].kind != TabKind::kCentre) continue;
        int64_t before = i == 0 ? x0 : places[i - 1].pos;
        int64_t d = places[i].pos - before;
        if (i + 1 < places.size()) d = std::min(d, places[i + 1].pos - places[i].pos);
        places[i].half = d / 2;
    }
    return places;
}

}  // namespace

void HtmlWriter::ParagraphStyle(std::string &style, Align align, int64_t x0) const {
    style += "text-align:";
    style += AlignmentCss(align);
    style += ';';
    const ParagraphFormat &para = Para();
    if (para.left != 0) {
        style += "margin-left:";
        AppendPt(style, para.left);
        style += ';';
    }
    if (para.right != 0) {
        style += "margin-right:";
        AppendPt(style, para.right);
        style += ';';
    }
    if (para.exactHeight && para.height > 0) {
        style += "line-height:";
        AppendPt(style, para.height);
        style += ';';
    } else if (para.height != 240 && para.height > 0) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "line-height:%.3g;", 1.2 * para.height / 240.0);
        style += buffer;
    }
    if (x0 != 0) {
        style += "text-indent:";
        AppendPt(style, x0);
        style += ';';
    }
}

void HtmlWriter::WriteParagraph(HtmlFrame &f) {
    Paragraph &p = f.para;
    CloseRun(p);
    if (f.pendingClose) Put(f, "</p>\n");
    f.pendingClose = false;
    const size_t cellCount = p.cellStarts.size();
    const ParagraphFormat &para = Para();
    Align align = para.align;
    if (cellCount > 1 && align != Align::kJustify) align = Align::kLeft;  // a row of stops from the left
    const int64_t x0 = int64_t{para.firstLine} - para.left;
    if (cellCount > 1) {
        style_.clear();
        ParagraphStyle(style_, align, x0);
        WriteTabbedParagraph(f, style_, x0);
        return;
    }
    ParagraphTag &tag = paragraphTag_;
    if (!tag.valid || tag.align != align || tag.left != para.left || tag.right != para.right ||
        tag.exactHeight != para.exactHeight || tag.height != para.height || tag.x0 != x0) {
        tag = ParagraphTag{true, align, para.left, para.right, para.exactHeight, para.height, x0,
                           std::move(tag.open)};
        tag.open.assign("<p style=\"");
        ParagraphStyle(tag.open, align, x0);
        tag.open += "\">";
    }
    Put(f, tag.open);
    p.content.ForEach([&](std::string_view piece) { Put(f, piece); });
    if (!p.any) Put(f, "<br>");
    if (f.kind == RegionKind::kNote)
        f.pendingClose = true;
    else
        Put(f, "</p>\n");
}

void HtmlWriter::WriteTabbedParagraph(HtmlFrame &f, const std::string &style, int64_t x0) {
    Paragraph &p = f.para;
    const size_t cellCount = p.cellStarts.size();
    auto range = [&](uint64_t from, uint64_t to) {
        p.content.ForRange(from, to, [&](std::string_view piece) { Put(f, piece); });
    };
    auto end = [&](size_t i) { return i + 1 < cellCount ? p.cellStarts[i + 1] : p.content.size(); };
    auto close = [&] {
        if (f.kind == RegionKind::kNote)
            f.pendingClose = true;
        else
            Put(f, "</p>\n");
    };

    const ParagraphFormat &para = Para();
    std::vector<TabStop> stops = para.tabs;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const TabStop &a, const TabStop &b) { return a.position < b.position; });
    const std::vector<TabPlace> places = PlaceTabs(stops, para.left, x0, cellCount);
    std::vector<int64_t> anchors{x0};
    for (const TabPlace &t : places) {
        if (t.kind == TabKind::kCentre) {
            anchors.push_back(t.pos - t.half);
            anchors.push_back(t.pos + t.half);
        } else {
            anchors.push_back(t.pos);
        }
    }
    std::sort(anchors.begin(), anchors.end());
    anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
    auto box = [&](int64_t anchor) {
        return static_cast<size_t>(std::lower_bound(anchors.begin(), anchors.end(), anchor) - anchors.begin());
    };

    // The stops for the script, from the paragraph's edge.
    std::string tabs;
    for (const TabStop &s : stops) {
        const TabKind k = s.kind;
        const char *letter = k == TabKind::kRight ? "r" : k == TabKind::kCentre ? "c" : k == TabKind::kDecimal ? "d" : "l";
        if (!tabs.empty()) tabs += ' ';
        tabs += letter + (":" + std::to_string(int64_t{s.position} - para.left)) + (s.leader == kDotLeader ? ":1" : ":0");
    }
    std::string open = "<p class=\"tabbed\" style=\"" + style + "\" data-tabs=\"" + tabs + "\"";
    if (para.left != 0) open += " data-left=\"" + std::to_string(para.left) + "\"";
    if (para.decimal != 0 && para.decimal != '.') {
        std::string c;
        const char decimal = static_cast<char>(para.decimal);
        AppendEscapedMacRoman(c, std::string_view(&decimal, 1));
        open += " data-decimal=\"" + c + "\"";
    }
    Put(f, open + ">");

    // Boxes open in order; the last anchor's box is no box: its text runs
    // on in the paragraph and may wrap.
    const size_t last = anchors.size() - 1;
    size_t current = 0;
    bool opened = false;
    auto segment = [&](size_t b) {
        return "<span class=\"seg\" style=\"min-width:" + Pt(anchors[b + 1] - anchors[b]) + "\">";
    };
    auto to = [&](size_t b) {
        for (; current < b; ++current) {
            if (opened)
                Put(f, "</span>");
            else
                Put(f, segment(current) + "</span>");  // an empty box keeps its width
            opened = false;
        }
        if (!opened && b < last) {
            Put(f, segment(b));
            opened = true;
        }
    };
    auto part = [&](size_t b, const char *cls, uint64_t from, uint64_t upto) {
        to(b);
        const bool tail = b == last && std::string_view(cls) == "cell";
        Put(f, std::string("<span class=\"") + (tail ? "cell tail" : cls) + "\">");
        range(from, upto);
        Put(f, "</span>");
    };
    auto gap = [&](size_t b, bool dots) {
        to(b);
        Put(f, dots ? "<span class=\"tab dots\">\t</span>" : "<span class=\"tab\">\t</span>");
    };
    part(box(x0), "cell", 0, end(0));
    for (size_t i = 1; i < cellCount; ++i) {
        const TabPlace &t = places[i - 1];
        const uint64_t from = p.cellStarts[i], upto = end(i);
        switch (t.kind) {
            case TabKind::kLeft:
                gap(box(t.pos) - 1, t.dots);
                part(box(t.pos), "cell", from, upto);
                break;
            case TabKind::kRight:
                gap(box(t.pos) - 1, t.dots);
                part(box(t.pos) - 1, "cell", from, upto);
                break;
            case TabKind::kDecimal: {
                gap(box(t.pos) - 1, t.dots);
                uint64_t at = p.decimalAt[i];
                if (at == kNowhere || at > upto) at = upto;
                part(box(t.pos) - 1, "cell", from, at);
                if (at < upto) part(box(t.pos), "cell frac", at, upto);
                break;
            }
            case TabKind::kCentre: {
                size_t b = box(t.pos - t.half);
                gap(b, t.dots);
                part(b, "cell", from, upto);
                Put(f, "<span class=\"fill\"></span>");
                break;
            }
        }
    }
    if (opened) Put(f, "</span>");
    close();
}

// Emptied in place: the next paragraph reuses the memory.
void HtmlWriter::ResetParagraph(Paragraph &p) {
    p.content.Clear();
    p.cellStarts.assign(1, 0);
    p.decimalAt.assign(1, kNowhere);
    if (p.cellStarts.capacity() > 4096) p.cellStarts.shrink_to_fit();
    if (p.decimalAt.capacity() > 4096) p.decimalAt.shrink_to_fit();
    p.any = false;
    p.runOpen = false;
    p.run = CharFormat{};
}

void HtmlWriter::EndParagraph(HtmlFrame &f, bool write) {
    if (write) WriteParagraph(f);
    ResetParagraph(f.para);
    if (&f == &Main()) Put(f, deferred_);
}

HtmlWriter::HtmlFrame &HtmlWriter::PushFrame() {
    if (open_ == frames_.size()) frames_.emplace_back();
    HtmlFrame &f = frames_[open_++];
    f.kind = RegionKind::kOther;
    f.note = 0;
    f.body.Clear();
    ResetParagraph(f.para);
    f.pendingClose = false;
    return f;
}

// A header goes just before the paragraph it is defined in, a footer to
// the end of the page, a note to the list after the body; a region of no
// known kind stays where it is defined.  The frame stays for the next
// region, with its memory, but no more of it than a region of common size
// needs, so that a large region leaves little behind.
void HtmlWriter::OnRegionEnd() {
    HtmlFrame &f = Top();  // its last paragraph, if it was one, is written
    --open_;
    if (!options_.bodyOnly) WriteRegion(f);  // neither notes nor sections in the body alone
    f.body.Clear();
    if (f.body.memoryCapacity() > kKeptFrameBytes) f.body = SpillBuffer();
    if (f.para.content.memoryCapacity() > kKeptFrameBytes) f.para.content = SpillBuffer();
}

void HtmlWriter::WriteRegion(HtmlFrame &f) {
    if (f.kind == RegionKind::kNote) {
        // The back link ends the note's last paragraph.
        notes_.AppendWith([&](HeldBytes &tail) {
            tail += "<li id=\"note-";
            AppendDecimal(tail, f.note);
            tail += "\">\n";
        });
        notes_.Append(f.body);
        notes_.AppendWith([&](HeldBytes &tail) {
            if (!f.pendingClose) tail += "<p>";
            tail += " <a href=\"#note-ref-";
            AppendDecimal(tail, f.note);
            tail += "\" role=\"doc-backlink\" aria-label=\"Back to reference ";
            AppendDecimal(tail, f.note);
            tail += "\">\u21A9</a></p>\n</li>\n";
        });
        return;
    }
    std::string_view open = "<section class=\"region\">\n", close = "</section>\n";
    if (f.kind == RegionKind::kHeader) {
        open = "<div class=\"page-header\">\n";
        close = "</div>\n";
    } else if (f.kind == RegionKind::kFooter) {
        open = "<div class=\"page-footer\">\n";
        close = "</div>\n";
    }
    if (f.kind != RegionKind::kFooter && open_ == 1 && (f.kind == RegionKind::kHeader || !Main().para.any)) {
        Emit(open);
        f.body.ForEach([&](std::string_view piece) { Emit(piece); });
        Emit(close);
        return;
    }
    SpillBuffer &to = f.kind == RegionKind::kFooter ? footers_ : deferred_;
    to.Append(open);
    to.Append(f.body);
    to.Append(close);
}

void HtmlWriter::OnTab() {
    Paragraph &p = Top().para;
    if (p.cellStarts.size() >= kCellBound) {
        Markup("<span class=\"tab-literal\">\t</span>");
        return;
    }
    CloseRun(p);
    p.any = true;
    p.cellStarts.push_back(p.content.size());
    p.decimalAt.push_back(kNowhere);
}

void HtmlWriter::OnPageBreak() { Markup(FindSpecial(kSpecialPageBreak)->html); }

// A paragraph ended by a break is written whatever it holds; the last one,
// the model hands on only when it has content.
void HtmlWriter::OnParagraphEnd(const ParagraphEnd & /*end*/) { EndParagraph(Top(), true); }

void HtmlWriter::OnRegionStart(const RegionStart &region) {
    const uint32_t note = region.note;
    if (region.kind == RegionKind::kNote && !options_.bodyOnly) {
        Paragraph &p = Top().para;
        p.any = true;
        p.content.AppendWith([&](HeldBytes &tail) {
            RunTags(p, tail);
            tail += "<sup class=\"note-ref\"><a href=\"#note-";
            AppendDecimal(tail, note);
            tail += "\" id=\"note-ref-";
            AppendDecimal(tail, note);
            tail += "\" role=\"doc-noteref\">";
            AppendDecimal(tail, note);
            tail += "</a></sup>";
        });
    }
    HtmlFrame &frame = PushFrame();
    frame.kind = region.kind;
    frame.note = note;
}

void HtmlWriter::Finish() {
    model_.Finish();
    // Sections still waiting for a main paragraph that was none.
    Put(Main(), deferred_);
    Emit("</article>\n");
    if (!notes_.empty() && !options_.bodyOnly) {
        Emit("<section class=\"notes\" role=\"doc-endnotes\" aria-label=\"Notes\">\n<ol>\n");
        notes_.ForEach([&](std::string_view piece) { Emit(piece); });
        Emit("</ol>\n</section>\n");
    }
    notes_.Clear();
    footers_.ForEach([&](std::string_view piece) { Emit(piece); });
    footers_.Clear();
    Emit("</body>\n</html>\n");
}

}  // namespace macwp::writers
