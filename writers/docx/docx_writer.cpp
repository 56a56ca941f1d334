// The DOCX writer: the body as it comes, the other parts at the end.
#include "writers/docx/docx_writer.h"

#include <algorithm>

#include "common/xml_text.h"
#include "hostcore/errors.h"

namespace macwp::writers {

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kContentTypes = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// Word's limits on a measure: 22 inches either way, and font sizes up to
// 1638 points.
constexpr int64_t kMeasureLimit = 31680;

std::string Number(int64_t v) { return std::to_string(v); }

// 65528 as "65,528".
std::string Thousands(uint64_t v) {
    std::string s = std::to_string(v);
    // Commas go in from the right, so an insertion never shifts the positions still to come. For
    // 1234567 the first goes in at 4, giving "1234,567", the next at 1, giving "1,234,567"; a
    // number of three digits or fewer stays as it is.
    for (size_t at = s.size(); at > 3; at -= 3) s.insert(at - 3, ",");
    return s;
}

// The parts of every DOCX file (the main part, footnotes, styles,
// settings, two relationship parts and the content types), and so the most
// headers and footers a file of at most ZipWriter::kMaxEntries parts holds.
constexpr size_t kFixedParts = 7;
// The seven are the parts that the constructor and End write whatever the document holds. Another
// fixed part added there must be counted in kFixedParts too, or a document at this limit would go
// past ZipWriter::kMaxEntries.
constexpr size_t kMostParts = ZipWriter::kMaxEntries - kFixedParts;
// Brings a measure in twips into Word's range instead of refusing it: 40000 becomes 31680 and
// -40000 becomes -31680.
int64_t Measure(int64_t twips) { return std::clamp<int64_t>(twips, -kMeasureLimit, kMeasureLimit); }

// A leader character with no counterpart in the format falls to dots, so the tab keeps a visible
// leader. AppendParagraphProperties writes no leader attribute at all for 0 and a space, so it
// does not come here for "none".
std::string_view LeaderOf(uint8_t c) {
    switch (c) {
        case 0: case ' ': return "none";
        case '-': return "hyphen";
        case '_': return "underscore";
        case 0xE1: return "middleDot";  // U+00B7 in Mac Roman
        default: return "dot";
    }
}

// The left kind leaves the switch and shares the return below it, so a value outside the
// enumeration also gives a left tab. With no default case, a compiler can warn when a new kind is
// not handled.
std::string_view TabValue(TabKind kind) {
    switch (kind) {
        case TabKind::kRight: return "right";
        case TabKind::kCentre: return "center";
        case TabKind::kDecimal: return "decimal";
        case TabKind::kLeft: break;
    }
    return "left";
}

std::string_view Justification(Align align) {
    switch (align) {
        case Align::kRight: return "right";
        case Align::kCentre: return "center";
        case Align::kJustify: return "both";
        case Align::kLeft: break;
    }
    return "left";
}

// The run properties, in the order the schema gives them.
void AppendRunProperties(std::string &x, const CharFormat &f, bool reference = false) {
    // The properties are gathered apart from the output, so that a run in the default format gets
    // no w:rPr element at all.
    std::string p;
    // A font number that FindFont does not know gives no w:rFonts, and the run then takes the
    // default font set in styles.xml.
    if (const FontFamily *font = FindFont(f.font)) {
        const std::string name = XmlEscaped(font->name);
        p += "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:cs=\"" + name + "\"/>";
    }
    if (f.Has(kAttrBold)) p += "<w:b/>";
    if (f.Has(kAttrItalic)) p += "<w:i/>";
    if (f.Has(kAttrStrikeout)) p += "<w:strike/>";
    if (f.Has(kAttrOutline)) p += "<w:outline/>";
    if (f.Has(kAttrShadow)) p += "<w:shadow/>";
    // w:sz counts half points, so the upper bound 3276 is 1638 points. Size 0 and the default size
    // write nothing and rely on the default in styles.xml, which must therefore agree with
    // kDefaultFontSize.
    if (f.size != 0 && f.size != kDefaultFontSize)
        p += "<w:sz w:val=\"" + Number(std::clamp<uint32_t>(f.size, 2, 3276)) + "\"/>";
    // A run holds one w:u element, so of several underlines one is chosen: double before single,
    // single before words.
    if (f.Has(kAttrDoubleUnderline))
        p += "<w:u w:val=\"double\"/>";
    else if (f.Has(kAttrUnderline))
        p += "<w:u w:val=\"single\"/>";
    else if (f.Has(kWordUnderline))
        p += "<w:u w:val=\"words\"/>";
    // A note's reference mark is raised whatever its own format says. The element takes one value,
    // so superscript also wins where a character has both attributes.
    if (reference || f.Has(kAttrSuperscript))
        p += "<w:vertAlign w:val=\"superscript\"/>";
    else if (f.Has(kAttrSubscript))
        p += "<w:vertAlign w:val=\"subscript\"/>";
    if (!p.empty()) x += "<w:rPr>" + p + "</w:rPr>";
}

// A run's text; a soft hyphen is an element of its own between two texts.
void AppendRunText(std::string &x, std::string_view text) {
    constexpr std::string_view kSoftHyphen = "\u00AD";
    // Each turn writes the text up to the next soft hyphen, then the element for it. "co", a soft
    // hyphen and "op" give a w:t, a w:softHyphen and a w:t; a hyphen at either end leaves an empty
    // part, which is skipped. With none left, substr takes the whole rest and the loop returns.
    for (;;) {
        const size_t at = text.find(kSoftHyphen);
        const std::string_view part = text.substr(0, at);
        if (!part.empty()) {
            // Without xml:space="preserve", spaces at the start or end of the text could be
            // dropped, and words in neighbouring runs would join.
            x += "<w:t xml:space=\"preserve\">";
            AppendXmlEscaped(x, part);
            x += "</w:t>";
        }
        if (at == std::string_view::npos) return;
        x += "<w:softHyphen/>";
        text.remove_prefix(at + kSoftHyphen.size());
    }
}

// The paragraph's properties but their end tag: section properties may
// still come.
void AppendParagraphProperties(std::string &x, const ParagraphFormat &f) {
    // The schema fixes the order of the children: tabs, spacing, indents, alignment, and the
    // section properties after them. A new property must go in at its place in that order, and the
    // caller must add the end tag.
    x += "<w:pPr>";
    if (!f.tabs.empty()) {
        x += "<w:tabs>";
        for (const TabStop &t : f.tabs) {
            x += "<w:tab w:val=\"" + std::string(TabValue(t.kind)) + "\"";
            if (t.leader != 0 && t.leader != ' ') x += " w:leader=\"" + std::string(LeaderOf(t.leader)) + "\"";
            x += " w:pos=\"" + Number(Measure(t.position)) + "\"/>";
        }
        x += "</w:tabs>";
    }
    // With the rule "exact" the line value is in twips; with "auto" it is in 240ths of a line, so
    // 240 is single spacing and 360 one and a half. A height of 0 or less writes nothing and
    // leaves the default of styles.xml.
    if (f.height > 0) {
        x += "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + Number(std::clamp<int64_t>(f.height, 1, kMeasureLimit)) +
             "\" w:lineRule=\"" + (f.exactHeight ? "exact" : "auto") + "\"/>";
    }
    const int64_t left = Measure(f.left), right = Measure(f.right);
    const int64_t first = Measure(int64_t{f.firstLine} - f.left);
    if (left != 0 || right != 0 || first != 0) {
        x += "<w:ind w:left=\"" + Number(left) + "\" w:right=\"" + Number(right) + "\"";
        if (first > 0) x += " w:firstLine=\"" + Number(first) + "\"";
        if (first < 0) x += " w:hanging=\"" + Number(-first) + "\"";
        x += "/>";
    }
    x += "<w:jc w:val=\"" + std::string(Justification(f.align)) + "\"/>";
}

}  // namespace

// word/document.xml is begun here and stays open until End, so no other part can be written to the
// archive while paragraphs arrive. The callback holds this, which ties zip_ to the writer's
// address.
DocxWriter::DocxWriter(DocxOptions options)
    : options_(options), zip_([this](std::string_view bytes) { Emit(bytes); }) {
    zip_.Begin("word/document.xml");
    zip_.Write(std::string(kXmlDeclaration) + "<w:document" + std::string(kNamespaces) + "><w:body>");
}

// What goes through here is in the archive and cannot be changed, so body paragraphs come by way
// of held_ and FlushHeld.
void DocxWriter::Body(std::string_view xml) { zip_.Write(xml); }

void DocxWriter::Out(std::string_view xml) {
    switch (target_) {
        case Target::kBody: held_.Append(xml); break;
        case Target::kPart:
            partXml_.Append(xml);
            // The end of the last part moves with each append, so its range covers what has been
            // written for it so far. This works because OnRegionStart adds a part just before it
            // sends the output here.
            parts_.back().to = partXml_.size();
            break;
        case Target::kNote: footnotes_.Append(xml); break;
        case Target::kDrop: break;
    }
}

// The body paragraph held back goes out, with the section properties it
// carries if it ends a section.
void DocxWriter::FlushHeld() {
    // An empty held_ means that no paragraph waits, as before the first one or right after a
    // flush.
    if (held_.empty()) return;
    // The order makes the XML valid: the properties without their end tag, the section properties,
    // which belong inside w:pPr as its last part, then the end tag and the runs. heldSection_ is
    // empty for a paragraph that ends no section.
    Body(heldProperties_);
    Body(heldSection_);
    Body("</w:pPr>");
    held_.ForEach([&](std::string_view b) { Body(b); });
    held_.Clear();
    heldSection_.clear();
    heldOpen_ = false;
}

// A paragraph may come in several pieces: opens marks the first, closes the last. The XML of each
// piece is built in xml_ and sent by Out to the body, a header or footer, or a note, as target_
// says.
void DocxWriter::OnParagraph(const ParagraphPiece &piece) {
    if (target_ == Target::kDrop) return;
    // Kept from each body piece, as section properties are written later, when a header, a footer
    // or the end of the document comes.
    if (target_ == Target::kBody) margins_ = {piece.format.marginLeft, piece.format.marginRight};
    xml_.clear();
    if (piece.opens) {
        xml_ += "<w:p>";
        AppendParagraphProperties(xml_, piece.format);
        if (target_ == Target::kBody) {
            // The paragraph before is no section's last any more.
            FlushHeld();
            // Set after the flush, which still writes the earlier paragraph's properties from this
            // same string. They stay apart from held_ because a section end may yet have to go in
            // before their end tag.
            heldProperties_ = xml_;
            heldOpen_ = true;
            xml_.clear();
        } else {
            // Paragraphs outside the body carry no section properties, so their w:pPr can be
            // closed at once.
            xml_ += "</w:pPr>";
        }
        // The note's own number stands at the start of its first paragraph; the flag, cleared when
        // the note begins, keeps it out of the later ones.
        if (target_ == Target::kNote && !noteHasParagraph_) {
            xml_ += "<w:r>";
            AppendRunProperties(xml_, CharFormat{}, true);
            xml_ += "<w:footnoteRef/></w:r>";
            noteHasParagraph_ = true;
        }
    }
    if (piece.columnBreakBefore) xml_ += "<w:r><w:br w:type=\"column\"/></w:r>";
    for (const Span &s : piece.spans) {
        // With bodyOnly the note's text is dropped, so a reference would name a footnote that
        // word/footnotes.xml does not hold.
        if (s.kind == SpanKind::kNoteReference && options_.bodyOnly) continue;
        // The fields as the format's own (a complex field: begin, the
        // instruction, separate, the result as the others show it, end).
        const bool field = s.kind == SpanKind::kText &&
                           (s.special == kSpecialPageNumberField || s.special == kSpecialDateField);
        if (field) {
            xml_ += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">";
            xml_ += s.special == kSpecialPageNumberField ? " PAGE " : " DATE \\@ \"MMMM d, yyyy\" ";
            xml_ += "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
        }
        xml_ += "<w:r>";
        AppendRunProperties(xml_, s.format, s.kind == SpanKind::kNoteReference);
        switch (s.kind) {
            case SpanKind::kText: AppendRunText(xml_, s.text); break;
            case SpanKind::kTab: xml_ += "<w:tab/>"; break;
            case SpanKind::kPageBreak:
                // A note, header or footer has no pages of its own to
                // break: a line break stands for it there.
                xml_ += target_ == Target::kBody ? "<w:br w:type=\"page\"/>" : "<w:br/>";
                break;
            case SpanKind::kNoteReference:
                // The id must equal the one OnRegionStart gives the w:footnote element. As -1 and
                // 0 belong to the two separators that End writes, a note's number has to be 1 or
                // more.
                xml_ += "<w:footnoteReference w:id=\"" + Number(s.note) + "\"/>";
                break;
        }
        xml_ += "</w:r>";
        if (field) xml_ += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
        // A piece of a paragraph with many runs goes out in slices.
        if (xml_.size() >= 64 * 1024) {
            // Tested after a whole span, so a slice ends between runs and can be longer than 64
            // KiB by what the last span added.
            Out(xml_);
            xml_.clear();
        }
    }
    if (piece.closes) xml_ += "</w:p>";
    Out(xml_);
    // The paragraph is complete but stays in held_, as a header or footer that comes next may
    // still make it the last of its section.
    if (piece.closes && target_ == Target::kBody) heldOpen_ = false;
}

// Part ids count from 1 and indexes from 0: header index 0 gives rIdPart1, the id under which End
// lists the same part. The references, the type, the page size and the margins stand in the
// schema's order. The side margins are those of the latest body piece.
std::string DocxWriter::SectionProperties(const Section &s, bool continuous) const {
    std::string x = "<w:sectPr>";
    if (s.header >= 0)
        x += "<w:headerReference w:type=\"default\" r:id=\"rIdPart" + Number(s.header + 1) + "\"/>";
    if (s.footer >= 0)
        x += "<w:footerReference w:type=\"default\" r:id=\"rIdPart" + Number(s.footer + 1) + "\"/>";
    if (continuous) x += "<w:type w:val=\"continuous\"/>";
    // Letter pages, the document's side margins, 1 inch top and bottom.
    x += "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"" +
         Number(Measure(margins_.right)) + "\" w:bottom=\"1440\" w:left=\"" + Number(Measure(margins_.left)) +
         "\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
    return x;
}

void DocxWriter::OnRegionStart(const RegionStart &region) {
    if (options_.bodyOnly) {
        target_ = Target::kDrop;
        return;
    }
    switch (region.kind) {
        case RegionKind::kHeader:
        case RegionKind::kFooter: {
            // A reference, so that the new index set below lands in section_ while the other slot
            // keeps its part for the coming section. When a header and a footer come together,
            // just one section ends: after the first, either heldSection_ is filled or held_ is
            // empty, and the second merely replaces its slot.
            int &slot = region.kind == RegionKind::kHeader ? section_.header : section_.footer;
            // The section so far keeps the one it had: its last paragraph
            // (the one held back, or the one open) carries its properties.
            // A section with no paragraph yet takes the new one instead.
            if (slot >= 0 && !held_.empty() && heldSection_.empty()) {
                // How a section starts is told in its own properties: the
                // first needs none, the others begin where they are.
                heldSection_ = SectionProperties(section_, sections_ > 1);
                // Counted after the properties are made: the first section to end sees 1 and gets
                // no type, the second sees 2 and is continuous.
                ++sections_;
                // A paragraph still open cannot go out yet, as its other pieces are to come; it
                // keeps heldSection_ until the next paragraph or End flushes it.
                if (!heldOpen_) FlushHeld();
            }
            // Tested before the part is added, so exactly kMostParts of them pass and the next one
            // throws.
            if (parts_.size() == kMostParts)
                throw hostcore::DocumentError(
                    "the document has more than " + Thousands(kMostParts) +
                    " headers and footers, the most a DOCX file holds (each is a part of the file, which holds " +
                    Thousands(ZipWriter::kMaxEntries) + " parts at most); ODT, HTML, Markdown and text have no such limit");
            // Starts as an empty range at the end of partXml_, which Out extends. If no paragraph
            // comes, both ends stay equal and End writes an empty paragraph instead.
            parts_.push_back(Part{region.kind, partXml_.size(), partXml_.size()});
            slot = static_cast<int>(parts_.size()) - 1;
            target_ = Target::kPart;
            break;
        }
        case RegionKind::kNote:
            note_ = region.note;
            noteHasParagraph_ = false;
            footnotes_.Append("<w:footnote w:id=\"" + Number(note_) + "\">");
            target_ = Target::kNote;
            break;
        case RegionKind::kOther:
            // A region of no known kind: its paragraphs stay in the body,
            // after the paragraph that holds it.
            target_ = Target::kBody;
            if (heldOpen_) target_ = Target::kDrop;
            break;
    }
}

void DocxWriter::OnRegionEnd() {
    if (target_ == Target::kNote) {
        // A footnote must hold at least one paragraph, so a note that brought none gets one with
        // just its number.
        if (!noteHasParagraph_) {
            xml_.clear();
            xml_ += "<w:p><w:r>";
            AppendRunProperties(xml_, CharFormat{}, true);
            xml_ += "<w:footnoteRef/></w:r></w:p>";
            footnotes_.Append(xml_);
        }
        footnotes_.Append("</w:footnote>");
    }
    // Output returns to the body whatever was open, so regions have to come one after another and
    // not one inside another.
    target_ = Target::kBody;
}

// The last body paragraph must go out first. The final section's properties then stand directly in
// w:body, not in a paragraph. Only once this entry is ended can the waiting parts follow, each as
// an entry of its own.
void DocxWriter::End() {
    FlushHeld();
    Body(SectionProperties(section_, sections_ > 1) + "</w:body></w:document>");
    zip_.End();

    auto writePart = [&](const std::string &name, std::string_view root, const Part &part) {
        zip_.Begin(name);
        zip_.Write(std::string(kXmlDeclaration) + "<w:" + std::string(root) + std::string(kNamespaces) + ">");
        // A header or footer holds at least one paragraph.
        if (part.from == part.to)
            zip_.Write("<w:p/>");
        else
            partXml_.ForRange(part.from, part.to, [&](std::string_view b) { zip_.Write(b); });
        zip_.Write("</w:" + std::string(root) + ">");
        zip_.End();
    };

    // Separator footnotes first, as word processors expect them.
    footnotes_.Append("</w:footnotes>");
    // Written even for a document without notes, as the relationships, the content types and the
    // settings below all name it. The root's end tag is already in footnotes_, so copying the
    // buffer also closes the root.
    zip_.Begin("word/footnotes.xml");
    zip_.Write(std::string(kXmlDeclaration) + "<w:footnotes" + std::string(kNamespaces) +
               "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
               "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/>"
               "</w:r></w:p></w:footnote>");
    footnotes_.ForEach([&](std::string_view b) { zip_.Write(b); });
    footnotes_.Clear();
    zip_.End();

    std::string rels = std::string(kXmlDeclaration) +
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rIdStyles\" Type=\"" + std::string(kRelationshipTypes) +
                       "styles\" Target=\"styles.xml\"/>"
                       "<Relationship Id=\"rIdSettings\" Type=\"" + std::string(kRelationshipTypes) +
                       "settings\" Target=\"settings.xml\"/>"
                       "<Relationship Id=\"rIdFootnotes\" Type=\"" + std::string(kRelationshipTypes) +
                       "footnotes\" Target=\"footnotes.xml\"/>";
    std::string types = std::string(kXmlDeclaration) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"" + std::string(kContentTypes) +
                        "document.main+xml\"/>"
                        "<Override PartName=\"/word/styles.xml\" ContentType=\"" + std::string(kContentTypes) +
                        "styles+xml\"/>"
                        "<Override PartName=\"/word/settings.xml\" ContentType=\"" + std::string(kContentTypes) +
                        "settings+xml\"/>"
                        "<Override PartName=\"/word/footnotes.xml\" ContentType=\"" + std::string(kContentTypes) +
                        "footnotes+xml\"/>";
    // Headers and footers share one numbering, their index plus 1: a header followed by a footer
    // gives header1.xml and footer2.xml, with rIdPart1 and rIdPart2. Each file must be named alike
    // in the archive, the relationships and the content types, so all three are made in one turn.
    for (size_t i = 0; i < parts_.size(); ++i) {
        const bool header = parts_[i].kind == RegionKind::kHeader;
        const std::string kind = header ? "header" : "footer";
        const std::string file = kind + Number(static_cast<int64_t>(i) + 1) + ".xml";
        writePart("word/" + file, header ? "hdr" : "ftr", parts_[i]);
        rels += "<Relationship Id=\"rIdPart" + Number(static_cast<int64_t>(i) + 1) + "\" Type=\"" +
                std::string(kRelationshipTypes) + kind + "\" Target=\"" + file + "\"/>";
        types += "<Override PartName=\"/word/" + file + "\" ContentType=\"" + std::string(kContentTypes) + kind +
                 "+xml\"/>";
    }
    rels += "</Relationships>";
    types += "</Types>";

    // These defaults stand for what the paragraphs and runs leave out: an unknown font, the
    // default size (24 half points, or 12 points) and a line height of 0.
    zip_.Add("word/styles.xml",
             std::string(kXmlDeclaration) + "<w:styles" + std::string(kNamespaces) +
                 "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                 "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault>"
                 "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
                 "</w:pPrDefault></w:docDefaults>"
                 "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                 "</w:style></w:styles>");
    // Names the two separators by the ids they have in word/footnotes.xml; the two places must
    // change together.
    zip_.Add("word/settings.xml", std::string(kXmlDeclaration) + "<w:settings" + std::string(kNamespaces) +
                                      "><w:footnotePr><w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/>"
                                      "</w:footnotePr></w:settings>");
    zip_.Add("word/_rels/document.xml.rels", rels);
    // The package's own relationships, through which a reader finds word/document.xml as the main
    // part.
    zip_.Add("_rels/.rels", std::string(kXmlDeclaration) +
                                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rIdDocument\" Type=\"" + std::string(kRelationshipTypes) +
                                "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    zip_.Add("[Content_Types].xml", types);
    zip_.Finish();
}

}  // namespace macwp::writers
