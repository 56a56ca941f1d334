// The ODT writer.
#include "writers/odt/odt_writer.h"

#include <algorithm>

#include "hostcore/mac_roman.h"
#include "common/xml_text.h"

namespace macwp::writers {

namespace {

// How many distinct sets of properties a part's styles keep known, and
// their bytes at most.
constexpr size_t kStylesKnown = 65536;
// Counts only the bytes of the property strings used as keys. Styles::Name empties its map when
// either bound is reached; the definitions already written stay.
constexpr size_t kStyleBytesKnown = 16 << 20;

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Shared by the root elements of content.xml and styles.xml. It starts with a space because it is
// appended straight after the element's name.
constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " office:version=\"1.2\"";
// Written twice, as the package's "mimetype" entry and as the manifest's type for "/", and the two
// have to agree.
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.text";

// Twips as points, written without the locale: "36pt", "0.05pt".
std::string Points(int64_t twips) {
    const bool negative = twips < 0;
    // Negating after the cast to unsigned keeps the lowest int64_t from overflowing.
    const uint64_t t = negative ? 0 - static_cast<uint64_t>(twips) : static_cast<uint64_t>(twips);
    std::string s = (negative ? "-" : "") + std::to_string(t / 20);
    if (t % 20 != 0) {
        // A twip is a twentieth of a point, so five hundredths, and the result is exact: -30 gives
        // t = 30, 30 / 20 = 1 and 10 * 5 = 50, hence "-1.50pt".
        const uint64_t hundredths = (t % 20) * 5;
        // The leading zero matters for a remainder of 1 alone: its 5 hundredths must read ".05",
        // not ".5".
        s += "." + std::string(hundredths < 10 ? "0" : "") + std::to_string(hundredths);
    }
    return s + "pt";
}

std::string_view TabType(TabKind kind) {
    switch (kind) {
        case TabKind::kRight: return "right";
        case TabKind::kCentre: return "center";
        // "char" aligns on the character in style:char, which ParagraphProperties adds for these
        // stops.
        case TabKind::kDecimal: return "char";
        case TabKind::kLeft: break;
    }
    return "left";
}

std::string_view TextAlign(Align align) {
    switch (align) {
        case Align::kRight: return "end";
        case Align::kCentre: return "center";
        case Align::kJustify: return "justify";
        case Align::kLeft: break;
    }
    return "start";
}

// Where a paragraph breaks the page: ODF breaks pages only between
// paragraphs.
struct PageBreaks {
    // Both can be set: a break, text and another break in one paragraph give a break on each side
    // of it.
    bool before = false, after = false;
};

std::string ParagraphProperties(const ParagraphFormat &f, PageBreaks pageBreaks, bool columnBefore) {
    std::string p = "<style:paragraph-properties fo:text-align=\"" + std::string(TextAlign(f.align)) + "\"";
    // Both breaks use the same attribute, which an element can hold only once; the page break
    // wins, as it starts a new column too.
    if (pageBreaks.before)
        p += " fo:break-before=\"page\"";
    else if (columnBefore)
        p += " fo:break-before=\"column\"";
    if (f.left != 0) p += " fo:margin-left=\"" + Points(f.left) + "\"";
    if (f.right != 0) p += " fo:margin-right=\"" + Points(f.right) + "\"";
    // firstLine is measured from where f.left is, but fo:text-indent from the paragraph's own left
    // margin. With left 720 and firstLine 360 the difference is -360 twips, a hanging indent of
    // "-18pt". The subtraction is done in 64 bits so that it can't overflow.
    if (f.firstLine != f.left) p += " fo:text-indent=\"" + Points(int64_t{f.firstLine} - f.left) + "\"";
    // An exact height is in twips. Otherwise 240 stands for single spacing and the height becomes
    // a percentage, rounded down: 360 gives 150%, 250 gives 104%. Zero, and a plain 240, write
    // nothing and leave the line height to the reader.
    if (f.exactHeight && f.height > 0)
        p += " fo:line-height=\"" + Points(f.height) + "\"";
    else if (f.height > 0 && f.height != 240)
        p += " fo:line-height=\"" + std::to_string(uint64_t{f.height} * 100 / 240) + "%\"";
    if (pageBreaks.after) p += " fo:break-after=\"page\"";
    if (f.tabs.empty()) return p + "/>";
    p += "><style:tab-stops>";
    for (const TabStop &t : f.tabs) {
        // Stops are measured from the paragraph's left indent.
        p += "<style:tab-stop style:position=\"" + Points(int64_t{t.position} - f.left) + "\" style:type=\"" +
             std::string(TabType(t.kind)) + "\"";
        // The character is stored as one Mac Roman byte, so it is converted to UTF-8 before it is
        // escaped. When the conversion yields nothing, a period is used.
        if (t.kind == TabKind::kDecimal) {
            std::string c;
            hostcore::AppendMacRoman(c, std::string_view(reinterpret_cast<const char *>(&t.decimal), 1));
            p += " style:char=\"" + XmlEscaped(c.empty() ? "." : c) + "\"";
        }
        // A zero or a space means no leader. Any other character goes into leader-text, while
        // leader-style can only say "dotted" for a period and "solid" for the rest.
        if (t.leader != 0 && t.leader != ' ') {
            std::string c;
            hostcore::AppendMacRoman(c, std::string_view(reinterpret_cast<const char *>(&t.leader), 1));
            if (!c.empty())
                p += " style:leader-style=\"" + std::string(t.leader == '.' ? "dotted" : "solid") +
                     "\" style:leader-text=\"" + XmlEscaped(c) + "\"";
        }
        p += "/>";
    }
    return p + "</style:tab-stops></style:paragraph-properties>";
}

// Returns an empty string when the format differs in nothing from the default; OnParagraph relies
// on that to write such text without a span.
std::string TextProperties(const CharFormat &f) {
    std::string p;
    if (const FontFamily *font = FindFont(f.font)) p += " fo:font-family=\"'" + XmlEscaped(font->name) + "'\"";
    // Sizes are in half points: 25 gives "12.5pt". Zero and the default size are left to the
    // default style that End writes in styles.xml.
    if (f.size != 0 && f.size != kDefaultFontSize) {
        p += " fo:font-size=\"" + std::to_string(f.size / 2) + (f.size % 2 ? ".5" : "") + "pt\"";
    }
    if (f.Has(kAttrBold)) p += " fo:font-weight=\"bold\"";
    if (f.Has(kAttrItalic)) p += " fo:font-style=\"italic\"";
    if (f.Has(kAttrDoubleUnderline) || f.Has(kAttrUnderline) || f.Has(kWordUnderline)) {
        p += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
             " style:text-underline-color=\"font-color\"";
        // One underline is written whatever the combination: double wins over single, and the
        // white space is skipped only when word underline is the sole kind set.
        if (f.Has(kAttrDoubleUnderline)) p += " style:text-underline-type=\"double\"";
        if (!f.Has(kAttrDoubleUnderline) && !f.Has(kAttrUnderline))
            p += " style:text-underline-mode=\"skip-white-space\"";
    }
    if (f.Has(kAttrStrikeout)) p += " style:text-line-through-style=\"solid\"";
    if (f.Has(kAttrOutline)) p += " style:text-outline=\"true\"";
    if (f.Has(kAttrShadow)) p += " fo:text-shadow=\"1pt 1pt\"";
    // Superscript wins when both are set, since the attribute can stand only once.
    if (f.Has(kAttrSuperscript))
        p += " style:text-position=\"super 58%\"";
    else if (f.Has(kAttrSubscript))
        p += " style:text-position=\"sub 58%\"";
    return p.empty() ? p : "<style:text-properties" + p + "/>";
}

}  // namespace

// Returns the name of the style with these properties, defining it on first use. `properties` is
// the rest of the style element: further attributes if any, the ">" that ends the start tag, then
// the properties element. The family is not part of the key, so one Styles object must serve one
// family only.
std::string OdtWriter::Styles::Name(std::string_view family, const std::string &properties) {
    auto it = known.find(properties);
    if (it != known.end()) return prefix + std::to_string(it->second);
    // Forgetting the known styles costs only repeated definitions: a set seen before is defined
    // again under a new name. `count` must not be reset here, or new names would collide with
    // those the text already uses.
    if (known.size() >= kStylesKnown || knownBytes + properties.size() > kStyleBytesKnown) {
        known.clear();
        knownBytes = 0;
    }
    const std::string name = prefix + std::to_string(++count);
    known.emplace(properties, count);
    knownBytes += properties.size();
    definitions.AppendWith([&](HeldBytes &d) {
        d += "<style:style style:name=\"";
        d += name;
        d += "\" style:family=\"";
        d += family;
        d += "\"";
        if (family == "paragraph") d += " style:parent-style-name=\"Standard\"";
        d += properties;
        d += "</style:style>";
    });
    return name;
}

OdtWriter::OdtWriter(OdtOptions options)
    : options_(options), zip_([this](std::string_view bytes) { Emit(bytes); }) {
    // An ODF package has to begin with this entry, uncompressed, so that its type can be read at a
    // fixed place; it is therefore added before anything else.
    zip_.AddStored("mimetype", kMimeType);
}

void OdtWriter::Out(std::string_view xml) {
    switch (target_) {
        case Target::kBody: body_.Append(xml); break;
        case Target::kMaster:
            regionXml_.Append(xml);
            // The open region's range grows with each write, so its end is right whenever the
            // region closes. OnRegionStart must have pushed the region before the target becomes
            // kMaster.
            regions_.back().to = regionXml_.size();
            break;
        case Target::kNote: notes_[note_].Append(xml); break;
        case Target::kDrop: break;
    }
}

// Sends the gathered markup to the current target, so it has to run before the target changes.
void OdtWriter::Flush() {
    Out(xml_);
    xml_.clear();
}

// A paragraph may come in several pieces: the one that opens it writes the start tag and the one
// that closes it the end tag. spaceBefore_ carries over from piece to piece, but a span never
// does, as each piece closes its own.
void OdtWriter::OnParagraph(const ParagraphPiece &piece) {
    if (target_ == Target::kDrop) return;
    // The page's side margins: the main text's first paragraph's.
    if (target_ == Target::kBody && !marginsKnown_) {
        margins_ = {piece.format.marginLeft, piece.format.marginRight};
        marginsKnown_ = true;
    }
    // Headers and footers are written to styles.xml and the rest to content.xml. Each part sees
    // only its own automatic styles, hence the separate tables.
    const bool inMaster = target_ == Target::kMaster;
    Styles &paragraphs = inMaster ? masterParagraphs_ : paragraphs_;
    Styles &texts = inMaster ? masterTexts_ : texts_;
    xml_.clear();
    if (piece.opens) {
        // A page break before anything of the paragraph breaks before it,
        // one after its start after it.  Notes, headers and footers have
        // no pages of their own: a line break stands for it there.
        PageBreaks pageBreaks;
        if (target_ == Target::kBody) {
            bool content = false;
            for (const Span &s : piece.spans) {
                if (s.kind != SpanKind::kPageBreak)
                    content = true;
                else if (content)
                    pageBreaks.after = true;
                else
                    pageBreaks.before = true;
            }
        }
        // The attribute after the properties closes the style's start tag.
        std::string properties = ParagraphProperties(piece.format, pageBreaks, piece.columnBreakBefore);
        std::string master;
        if (target_ == Target::kBody && masterPending_) {
            // The master page's name is an attribute of the style, so it goes before the ">"
            // below. The number matches End's naming: with two masters the second is "Page2".
            // Being part of the key, it also gives this paragraph a style of its own, and the
            // paragraph starts a new page with that master.
            master = " style:master-page-name=\"Page" + std::to_string(masters_.size()) + "\"";
            masterPending_ = false;
        }
        const std::string name = paragraphs.Name("paragraph", master + ">" + properties);
        xml_ += "<text:p text:style-name=\"" + name + "\">";
        // Leading white space is dropped by readers, so a space at the start counts as following
        // another.
        spaceBefore_ = true;
        inSpan_ = false;
    }
    CharFormat open{};
    for (const Span &s : piece.spans) {
        // Skipped before the span handling, so that the text on both sides can stay in one span.
        if (s.kind == SpanKind::kNoteReference && options_.bodyOnly) continue;
        if (s.kind == SpanKind::kText || s.kind == SpanKind::kTab) {
            // A tab is in its run's span, as text is.
            const std::string properties = TextProperties(s.format);
            // `open` is meaningful only while inSpan_ is true; it starts afresh with each piece,
            // when no span is open.
            if (inSpan_ && !(open == s.format)) {
                xml_ += "</text:span>";
                inSpan_ = false;
            }
            if (!inSpan_ && !properties.empty()) {
                xml_ += "<text:span text:style-name=\"" + texts.Name("text", ">" + properties) + "\">";
                inSpan_ = true;
                open = s.format;
            }
            if (s.kind == SpanKind::kTab) {
                xml_ += "<text:tab/>";
                spaceBefore_ = true;
                continue;
            }
            // The fields as the format's own, showing what the others show.
            if (s.special == kSpecialPageNumberField || s.special == kSpecialDateField) {
                const bool page = s.special == kSpecialPageNumberField;
                xml_ += page ? "<text:page-number text:select-page=\"current\">" : "<text:date>";
                AppendXmlEscaped(xml_, s.text);
                xml_ += page ? "</text:page-number>" : "</text:date>";
                spaceBefore_ = false;
                continue;
            }
            // A space after a space or an element, or at the start, is an
            // explicit one: XML readers of ODF collapse white space.  A row
            // of them is one text:s with its count.
            const std::string_view text = s.text;
            // Start of the text not yet written. For "a", two spaces and "b", the run has one
            // literal space: "a " is written, then one <text:s/>, and `from` moves to "b". A
            // single space after a character writes nothing here and goes out with the text around
            // it.
            size_t from = 0;
            for (size_t i = 0; i < text.size();) {
                if (text[i] != ' ') {
                    spaceBefore_ = false;
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < text.size() && text[end] == ' ') ++end;
                const size_t literal = spaceBefore_ ? 0 : 1;  // the first after a character stays
                if (end - i > literal) {
                    AppendXmlEscaped(xml_, text.substr(from, i + literal - from));
                    const size_t explicitSpaces = end - i - literal;
                    if (explicitSpaces == 1) {
                        xml_ += "<text:s/>";
                    } else {
                        xml_ += "<text:s text:c=\"";
                        xml_ += std::to_string(explicitSpaces);
                        xml_ += "\"/>";
                    }
                    from = end;
                }
                // Kept beyond this span, so that a space opening the next one is written as an
                // explicit element.
                spaceBefore_ = true;
                i = end;
            }
            AppendXmlEscaped(xml_, text.substr(from));
        } else {
            // A break or note stands directly in the paragraph, outside any span; text after it
            // opens a new span if its format needs one.
            if (inSpan_) xml_ += "</text:span>";
            inSpan_ = false;
            spaceBefore_ = true;
            switch (s.kind) {
                case SpanKind::kPageBreak:
                    // In the body the paragraph's break before or after.
                    if (target_ != Target::kBody) xml_ += "<text:line-break/>";
                    break;
                case SpanKind::kNoteReference: {
                    const std::string n = std::to_string(s.note);
                    xml_ += "<text:note text:id=\"ftn" + n + "\" text:note-class=\"footnote\"><text:note-citation>" +
                            n + "</text:note-citation><text:note-body>";
                    // The note's body goes straight to the target through Out, so the opening tags
                    // gathered in xml_ must be there first.
                    Flush();
                    auto it = notes_.find(s.note);
                    if (it != notes_.end()) {
                        it->second.ForEach([&](std::string_view b) { Out(b); });
                        // The text is released once placed, so memory does not grow with notes
                        // already referred to. A number with no stored text gets an empty
                        // paragraph.
                        notes_.erase(it);
                    } else {
                        xml_ += "<text:p/>";
                    }
                    xml_ += "</text:note-body></text:note>";
                    break;
                }
                case SpanKind::kText:
                case SpanKind::kTab: break;
            }
        }
        // Keeps xml_ small when one piece is long.
        if (xml_.size() >= 64 * 1024) Flush();
    }
    if (piece.closes) {
        if (inSpan_) xml_ += "</text:span>";
        inSpan_ = false;
        xml_ += "</text:p>";
    } else if (inSpan_) {
        // The next piece opens its own spans.
        xml_ += "</text:span>";
        inSpan_ = false;
    }
    Flush();
}

void OdtWriter::OnRegionStart(const RegionStart &region) {
    if (options_.bodyOnly) {
        target_ = Target::kDrop;
        return;
    }
    switch (region.kind) {
        case RegionKind::kHeader:
        case RegionKind::kFooter: {
            // Works on a copy, so that a new master inherits the other slot. With header 0 and
            // footer 1 in place, a second header becomes region 2 and the master {2, 1} is added;
            // pages before it keep {0, 1}. A slot still empty is filled in the current master
            // instead.
            Master m = masters_.back();
            int &slot = region.kind == RegionKind::kHeader ? m.header : m.footer;
            const bool again = slot >= 0;
            // The region starts as an empty range at the end of regionXml_. Masters refer to it by
            // index, which stays valid when the vector grows.
            regions_.push_back(Region{regionXml_.size(), regionXml_.size()});
            slot = static_cast<int>(regions_.size()) - 1;
            if (again) {
                masters_.push_back(m);
                // The next paragraph opened in the body takes up the new master.
                masterPending_ = true;
            } else {
                masters_.back() = m;
            }
            target_ = Target::kMaster;
            break;
        }
        case RegionKind::kNote:
            note_ = region.note;
            // Creates the entry even if no paragraph follows, for OnRegionEnd to fill.
            notes_[note_];
            target_ = Target::kNote;
            break;
        case RegionKind::kOther:
            // Its paragraphs stay in the body, unless a paragraph is open.
            target_ = region.midParagraph ? Target::kDrop : Target::kBody;
            break;
    }
}

void OdtWriter::OnRegionEnd() {
    // A note's body needs at least one paragraph. This has to look at the target before it is
    // reset.
    if (target_ == Target::kNote && notes_[note_].empty()) notes_[note_].Append("<text:p/>");
    target_ = Target::kBody;
}

// The body could not be written as it came: the automatic styles stand before the text in
// content.xml, and they are complete only now. The headers and footers wait likewise for
// styles.xml.
void OdtWriter::End() {
    zip_.Add("META-INF/manifest.xml",
             std::string(kXmlDeclaration) +
                 "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                 "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                 "manifest:media-type=\"" + std::string(kMimeType) +
                 "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                 "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
                 "</manifest:manifest>");

    auto write = [&](std::string_view b) { zip_.Write(b); };
    zip_.Begin("content.xml");
    zip_.Write(std::string(kXmlDeclaration) + "<office:document-content" + std::string(kNamespaces) +
               "><office:automatic-styles>");
    paragraphs_.definitions.ForEach(write);
    texts_.definitions.ForEach(write);
    zip_.Write("</office:automatic-styles><office:body><office:text>");
    body_.ForEach([&](std::string_view b) { zip_.Write(b); });
    body_.Clear();
    zip_.Write("</office:text></office:body></office:document-content>");
    zip_.End();

    zip_.Begin("styles.xml");
    zip_.Write(std::string(kXmlDeclaration) + "<office:document-styles" + std::string(kNamespaces) +
               "><office:styles><style:default-style style:family=\"paragraph\"><style:text-properties "
               "fo:font-family=\"'Times New Roman'\" fo:font-size=\"12pt\"/></style:default-style>"
               "<style:style style:name=\"Standard\" style:family=\"paragraph\"/></office:styles>"
               "<office:automatic-styles><style:page-layout style:name=\"Layout\"><style:page-layout-properties "
               "fo:page-width=\"8.5in\" fo:page-height=\"11in\" fo:margin-top=\"1in\" fo:margin-bottom=\"1in\" "
               "fo:margin-left=\"" +
               Points(margins_.left) + "\" fo:margin-right=\"" + Points(margins_.right) +
               "\"/><style:header-style><style:header-footer-properties "
               "fo:min-height=\"0in\" fo:margin-bottom=\"0.25in\"/></style:header-style><style:footer-style>"
               "<style:header-footer-properties fo:min-height=\"0in\" fo:margin-top=\"0.25in\"/>"
               "</style:footer-style></style:page-layout>");
    masterParagraphs_.definitions.ForEach(write);
    masterTexts_.definitions.ForEach(write);
    zip_.Write("</office:automatic-styles><office:master-styles>");
    for (size_t i = 0; i < masters_.size(); ++i) {
        // These names must match the ones OnParagraph writes: index 1 is "Page2". The first is the
        // standard page, which needs no reference from a paragraph.
        const std::string name = i == 0 ? "Standard" : "Page" + std::to_string(i + 1);
        zip_.Write("<style:master-page style:name=\"" + name + "\" style:page-layout-name=\"Layout\">");
        auto region = [&](int index, std::string_view element) {
            if (index < 0) return;
            zip_.Write("<style:" + std::string(element) + ">");
            const Region &r = regions_[static_cast<size_t>(index)];
            // A region that received no markup still gets a paragraph.
            if (r.from == r.to)
                zip_.Write("<text:p/>");
            else
                regionXml_.ForRange(r.from, r.to, write);
            zip_.Write("</style:" + std::string(element) + ">");
        };
        region(masters_[i].header, "header");
        region(masters_[i].footer, "footer");
        zip_.Write("</style:master-page>");
    }
    zip_.Write("</office:master-styles></office:document-styles>");
    zip_.End();
    zip_.Finish();
}

}  // namespace macwp::writers
