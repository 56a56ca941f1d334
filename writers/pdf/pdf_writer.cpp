// The PDF writer: pages as they are completed, the fonts and the document's
// information at the end.
#include "writers/pdf/pdf_writer.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/xml_text.h"
#include "hostcore/errors.h"
#include "hostcore/mac_roman.h"
#include "hostcore/macbinary.h"
#include "writers/pdf/line_builder.h"

namespace macwp::writers {

using pdf::AppendPoints;
using pdf::kUnitsPerPoint;
using pdf::kUnitsPerTwip;
using pdf::Line;

namespace {

// Lays paragraphs out on pages of 612 by 792 points and writes a page once it is full. OnParagraph
// gives body text to a line builder, which calls back PlaceLine to stack lines, change column or
// page and bring in notes; header and footer pieces are stored, measured when a page starts and
// drawn when it ends. Heights run from the top of the page down and are turned over for drawing.
// Begin must precede the text, as it supplies the date. End places leftover notes, then writes the
// fonts, the page tree, the information and the catalog, whose numbers or contents the pages
// settled.
constexpr int64_t kPageWidth = 612 * kUnitsPerPoint, kPageHeight = 792 * kUnitsPerPoint;
constexpr int64_t kInch = 72 * kUnitsPerPoint;
// Headers from half an inch below the top, footers up to half an inch
// above the bottom, each at least this far from the body.
constexpr int64_t kRegionBand = kInch / 2, kRegionGap = 12 * kUnitsPerPoint;
constexpr int64_t kColumnGap = kInch / 2;
// The notes' area: a rule of 2 inches, half a point thick, this far above
// the first note line.
constexpr int64_t kNoteGap = 10 * kUnitsPerPoint, kNoteRule = 2 * kInch;

const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// "D:19870303101500" from a Mac date (no zone, as stored).
std::string PdfDate(uint32_t seconds) {
    const std::string iso = hostcore::MacDateIso(seconds);  // 1987-03-03T10:15:00
    std::string d = "D:";
    for (char c : iso)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

// "March 3, 1987".
std::string LongDate(uint32_t seconds) {
    const std::string iso = hostcore::MacDateIso(seconds);
    // Relies on the fixed places of the ISO form: the month at 5 and the day at 8. stoi drops the
    // leading zero, so 03 prints as 3.
    const int month = std::stoi(iso.substr(5, 2)), day = std::stoi(iso.substr(8, 2));
    return std::string(kMonths[(month - 1) % 12]) + " " + std::to_string(day) + ", " + iso.substr(0, 4);
}

// A CMap from the codes of a simple font to Unicode.
std::string ToUnicode(const std::vector<std::pair<uint8_t, uint32_t>> &map) {
    std::string s =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // A bfchar block may hold at most 100 entries, so 250 codes are written as blocks of 100, 100
    // and 50.
    for (size_t at = 0; at < map.size(); at += 100) {
        const size_t n = std::min<size_t>(100, map.size() - at);
        s += std::to_string(n) + " beginbfchar\n";
        for (size_t i = at; i < at + n; ++i) {
            const uint8_t c = map[i].first;
            uint32_t u = map[i].second;
            s += '<';
            s += kHex[c >> 4];
            s += kHex[c & 15];
            s += "> <";
            std::string hex;
            if (u >= 0x10000) {
                u -= 0x10000;
                const uint32_t hi = 0xD800 + (u >> 10), lo = 0xDC00 + (u & 0x3FF);
                for (int k = 12; k >= 0; k -= 4) hex += kHex[hi >> k & 15];
                for (int k = 12; k >= 0; k -= 4) hex += kHex[lo >> k & 15];
            } else {
                for (int k = 12; k >= 0; k -= 4) hex += kHex[u >> k & 15];
            }
            s += hex + ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

// Decodes the table's UTF-8 bytes: C3 A9 gives 3 * 64 + 41 = 233, U+00E9. An entry of another
// length gives 0, which End leaves out of the Mac Roman map.
uint32_t CodePointOf(uint8_t b) {
    const hostcore::MacRomanEntry &e = hostcore::kMacRomanUtf8[b];
    if (e.length == 1) return e.bytes[0];
    if (e.length == 2) return (e.bytes[0] & 0x1Fu) << 6 | (e.bytes[1] & 0x3Fu);
    if (e.length == 3) return (e.bytes[0] & 0x0Fu) << 12 | (e.bytes[1] & 0x3Fu) << 6 | (e.bytes[2] & 0x3Fu);
    return 0;
}

}  // namespace

PdfWriter::PdfWriter(PdfOptions options)
    : options_(std::move(options)),
      fonts_(options_.pdfa ? &pdf::ArchiveFonts() : &pdf::StandardFonts()),
      objects_([this](std::string_view bytes) { Emit(bytes); },
               options_.inPlace ? pdf::Making::kInPlace : pdf::Making::kWorker) {
    if (options_.pdfa) {
        std::ifstream in(kSrgbProfile, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        profile_ = s.str();
        // Checked before a byte of output is made, so a missing profile stops the conversion at
        // its start and not in End.
        if (!in || profile_.size() < 128)
            throw hostcore::EnvironmentError(std::string("--pdfa takes its output intent from ") + kSrgbProfile +
                                             ", which cannot be read: install icc-profiles-free");
    }
    objects_.Header();
    // Reserved now because a page names both objects when it is written, while their contents, the
    // list of pages and the fonts used, are known only in End.
    pagesObject_ = objects_.Reserve();
    resourcesObject_ = objects_.Reserve();
    body_ = std::make_unique<pdf::LineBuilder>(
        *fonts_, [this](Line &&line) { PlaceLine(std::move(line)); }, &fieldPage_, &dateText_, !options_.bodyOnly);
    // Used for notes: its lines collect under the current note's number until PlaceLine meets the
    // line that refers to them.
    region_ = std::make_unique<pdf::LineBuilder>(
        *fonts_,
        [this](Line &&line) {
            if (target_ == Target::kNote) notes_[note_].push_back(std::move(line));
        },
        &fieldPage_, &dateText_, false);
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::Begin(const DocumentFile &file) {
    macName_ = file.macName;
    dated_ = file.dated;
    created_ = file.created;
    modified_ = file.modified;
    // A date of 0 is one the header does not give.
    if (dated_ && modified_ != 0) dateText_ = LongDate(modified_);
}

// The height taken at the foot of the page if `extra` more of notes were added. With 24 points of
// notes placed and 12 more asked for, it is 10 + 24 + 12 = 46; with no notes at all the gap is not
// charged either.
int64_t PdfWriter::NoteArea(int64_t extra) const {
    if (pageNotes_.empty() && extra == 0) return 0;
    return kNoteGap + pageNoteHeight_ + extra;
}

// Lays the region out afresh with a builder of its own: StartPage calls it for the height,
// FinishPage again for the lines to draw. Markers take no height, which matches the drawing in
// FinishPage.
int64_t PdfWriter::RegionHeight(const Region &region, std::vector<Line> *lines) {
    std::vector<Line> laid;
    pdf::LineBuilder builder(*fonts_, [&](Line &&line) { laid.push_back(std::move(line)); }, &page_, &dateText_,
                             false);
    const int64_t width = kPageWidth - int64_t{marginLeft_ + marginRight_} * kUnitsPerTwip;
    for (const ParagraphPiece &p : region.pieces) builder.Piece(p, width);
    int64_t h = 0;
    for (const Line &l : laid) h += l.marker ? 0 : l.pitch;
    if (lines != nullptr) *lines = std::move(laid);
    return h;
}

// The flag is kept apart from the pieces so that an empty header or footer still replaces the one
// before and so ends it.
void PdfWriter::TakePendingRegions() {
    if (headerPending_) {
        header_ = std::move(pendingHeader_);
        pendingHeader_ = Region{};
        headerPending_ = false;
    }
    if (footerPending_) {
        footer_ = std::move(pendingFooter_);
        pendingFooter_ = Region{};
        footerPending_ = false;
    }
}

void PdfWriter::StartPage() {
    ++page_;
    fieldPage_ = page_;
    pageOpen_ = true;
    // Must come before the measuring below, so that a newly defined header or footer sets this
    // page's body area.
    TakePendingRegions();
    top_ = kInch;
    bottom_ = kPageHeight - kInch;
    // A header 24 points high ends with its gap at 36 + 24 + 12 = 72, the normal one inch top; one
    // of 36 points pushes the body down to 84.
    if (!header_.pieces.empty()) top_ = std::max(top_, kRegionBand + RegionHeight(header_, nullptr) + kRegionGap);
    if (!footer_.pieces.empty())
        bottom_ = std::min(bottom_, kPageHeight - kRegionBand - RegionHeight(footer_, nullptr) - kRegionGap);
    // A page whose header and footer leave no room still takes an inch.
    if (bottom_ - top_ < kInch) bottom_ = top_ + kInch;
    y_ = top_;
    bodyLines_ = frameLines_ = inkLines_ = 0;
    pageNotes_.clear();
    pageNoteHeight_ = 0;
    // Columns go on across the page break, starting again from the first.
    if (column_ != 0) column_ = 1;
    columnTop_ = columnBottom_ = top_;
    // Notes continued from the page before, as far as they leave a line's
    // room for the body.
    while (!carried_.empty()) {
        const int64_t p = carried_.front().pitch;
        // Keeps 20 points for body text, but the first carried line is taken whatever its height.
        // Without that, a tall note line would be carried from page to page and the loop in End
        // would not finish.
        if (top_ + 20 * kUnitsPerPoint + NoteArea(p) > bottom_ && !pageNotes_.empty()) break;
        pageNoteHeight_ += p;
        pageNotes_.push_back(std::move(carried_.front()));
        carried_.pop_front();
    }
}

// Does nothing when no page is open, so callers need not check. The pieces are appended to one
// content string: header, body, notes, footer.
void PdfWriter::FinishPage() {
    if (!pageOpen_) return;
    std::string c;
    // The header from the band's top down, the footer up to the band's
    // bottom, laid out now that the page's number is known; each part of
    // the page is a text object of its own, in reading order.
    std::vector<Line> lines;
    uint32_t resources = 0;
    pdf::TextBlock block;
    auto draw = [&](int64_t y, std::vector<Line> &ls) {
        for (Line &l : ls) {
            if (l.marker) continue;
            block.Place(l, int64_t{marginLeft_} * kUnitsPerTwip, kPageHeight - (y + l.pitch - l.descent));
            resources |= l.resources;
            y += l.pitch;
        }
        block.Finish(c);
    };
    if (!header_.pieces.empty()) {
        RegionHeight(header_, &lines);
        draw(kRegionBand, lines);
    }
    content_.Finish(c);
    if (!pageNotes_.empty()) {
        // The notes are set against the bottom of the body area, with the rule in the middle of
        // the gap above them.
        const int64_t top = bottom_ - NoteArea(0);
        block.Rect(int64_t{marginLeft_} * kUnitsPerTwip, kPageHeight - top - kNoteGap / 2, kNoteRule,
                   kUnitsPerPoint / 2);
        draw(top + kNoteGap, pageNotes_);
    }
    if (!footer_.pieces.empty()) {
        const int64_t h = RegionHeight(footer_, &lines);
        draw(kPageHeight - kRegionBand - h, lines);
    }
    // Fonts used in headers and footers are noted only here, as their lines do not pass through
    // PlaceLine; End writes the fonts by these bits.
    usedResources_ |= resources;
    const uint32_t contents = objects_.Reserve(), page = objects_.Reserve();
    objects_.Stream(contents, "", std::move(c));
    objects_.Object(page, "<</Type/Page/Parent " + std::to_string(pagesObject_) +
                              " 0 R/MediaBox[0 0 612 792]/Resources " + std::to_string(resourcesObject_) +
                              " 0 R/Contents " + std::to_string(contents) + " 0 R>>");
    pageObjects_.push_back(page);
    pageOpen_ = false;
    // Between pages this already holds the number of the page to come, because text may be laid
    // out before PlaceLine opens it.
    fieldPage_ = page_ + 1;
}

// Moves to the top of the next column, or from the last column, or text without columns, to a new
// page. Both ways leave `frameLines_` at 0, on which the loop in PlaceLine depends to end.
void PdfWriter::NextFrame() {
    if (column_ != 0 && column_ < columnCount_) {
        columnBottom_ = std::max(columnBottom_, y_);
        ++column_;
        y_ = columnTop_;
        frameLines_ = 0;
        return;
    }
    FinishPage();
    StartPage();
}

void PdfWriter::PlaceLine(Line &&line) {
    if (line.marker) {
        // A break after another break finds no page open, so it does not produce an empty page.
        if (line.pageBreakAfter && pageOpen_ && PageHasContent()) FinishPage();
        return;
    }
    if (!pageOpen_) StartPage();
    usedResources_ |= line.resources;
    // The notes whose references the line holds come with it.
    std::vector<Line> notes;
    for (uint32_t n : line.notes) {
        // The note is removed once taken, so a second reference to the same number finds nothing
        // and the note is not set twice.
        auto it = notes_.find(n);
        if (it == notes_.end()) continue;
        for (Line &l : it->second) notes.push_back(std::move(l));
        notes_.erase(it);
    }
    int64_t need = 0;
    for (const Line &l : notes) need += l.pitch;
    const int64_t first = notes.empty() ? 0 : notes.front().pitch;
    // Prefers room for the line with its whole notes, then with just their first line. Say the
    // line starts at 680 points with a pitch of 12, the bottom is 720 and its note has three lines
    // of 10: all of it would reach 732, but the first line alone reaches 712, so the line stays
    // here.
    for (;;) {
        if (y_ + line.pitch + NoteArea(need) <= bottom_) break;
        if (!notes.empty() && y_ + line.pitch + NoteArea(first) <= bottom_) break;
        if (frameLines_ == 0) break;  // an empty frame takes the line whatever its height
        NextFrame();
    }
    // A header or footer defined on this page's text: from this page on.
    TakePendingRegions();
    // Read after the loop, since NextFrame may have changed the column.
    const int64_t left = FrameLeft();
    content_.Place(line, left, kPageHeight - (y_ + line.pitch - line.descent));
    y_ += line.pitch;
    columnBottom_ = std::max(columnBottom_, y_);
    ++bodyLines_;
    ++frameLines_;
    if (!line.ops.empty() || !line.paths.empty()) ++inkLines_;
    // Below the lowest text of any column.
    const int64_t lowest = column_ != 0 ? columnBottom_ : y_;
    for (Line &l : notes) {
        usedResources_ |= l.resources;
        // Once one note line is carried, the rest follow it, even if a shorter one would fit, so
        // that their order holds. In the example above the second line would reach 722, so two
        // lines go to the next page.
        if (carried_.empty() && lowest + NoteArea(l.pitch) <= bottom_) {
            pageNoteHeight_ += l.pitch;
            pageNotes_.push_back(std::move(l));
        } else {
            carried_.push_back(std::move(l));
        }
    }
    if (line.pageBreakAfter && PageHasContent()) FinishPage();
}

int64_t PdfWriter::FrameWidth() const {
    const int64_t body = kPageWidth - int64_t{marginLeft_ + marginRight_} * kUnitsPerTwip;
    if (column_ == 0 || columnCount_ <= 1) return std::max<int64_t>(body, kInch / 4);
    // With one-inch margins the body is 468 points wide, and two columns get (468 - 36) / 2 = 216
    // each. The quarter-inch minimum keeps extreme margins from giving a zero or negative width.
    return std::max<int64_t>((body - kColumnGap * (columnCount_ - 1)) / columnCount_, kInch / 4);
}

int64_t PdfWriter::FrameLeft() const {
    const int64_t left = int64_t{marginLeft_} * kUnitsPerTwip;
    if (column_ == 0 || columnCount_ <= 1) return left;
    // In the same example the second column starts at 72 + 216 + 36 = 324 points.
    return left + (FrameWidth() + kColumnGap) * (column_ - 1);
}

void PdfWriter::ApplyColumns(const ParagraphPiece &piece) {
    const uint8_t index = piece.columnIndex;
    if (index == 0) {
        if (column_ != 0) {
            // Columns end: the text goes on below the longest column.
            y_ = std::max(columnBottom_, y_);
            column_ = 0;
            columnCount_ = 0;
        }
        return;
    }
    if (column_ == 0) {
        if (piece.columnCount <= 1) return;
        columnCount_ = piece.columnCount;
        column_ = 1;
        // Columns start where the text stands, so they can begin partway down a page, and
        // NextFrame returns to this height. On a page not yet open StartPage sets it again.
        columnTop_ = columnBottom_ = pageOpen_ ? y_ : top_;
        return;
    }
    // The break counts only once columns are running; the paragraph that starts them goes into the
    // first column regardless.
    if (piece.columnBreakBefore) {
        if (!pageOpen_) StartPage();
        NextFrame();
    }
}

void PdfWriter::OnParagraph(const ParagraphPiece &piece) {
    switch (target_) {
        case Target::kDrop: return;
        case Target::kHeader:
        case Target::kFooter: {
            Region &r = target_ == Target::kHeader ? pendingHeader_ : pendingFooter_;
            // Tested before the piece is added, so a region can pass the bound by one piece; the
            // pieces after that are dropped.
            if (r.bytes >= kRegionBound) return;
            ParagraphPiece kept = piece;
            for (const Span &s : piece.spans) r.bytes += s.text.size() + ParagraphModel::kSpanCost;
            r.pieces.push_back(std::move(kept));
            return;
        }
        case Target::kNote: {
            const int64_t width = kPageWidth - int64_t{marginLeft_ + marginRight_} * kUnitsPerTwip;
            // The note's number goes with the first piece that opens a paragraph; later pieces
            // pass 0, so the label is not repeated.
            region_->Piece(piece, width, piece.opens && !noteLabelled_ ? note_ : 0);
            if (piece.opens) noteLabelled_ = true;
            return;
        }
        case Target::kBody: break;
    }
    // The margins must be set before FrameWidth is asked for below. They stay in force for the
    // headers, footers and notes too, which are laid out to the same width.
    if (piece.opens) {
        marginLeft_ = piece.format.marginLeft;
        marginRight_ = piece.format.marginRight;
    }
    // The paragraph goes into the column its break shows (a piece before
    // the last goes where the paragraph before ended).
    if (piece.closes) ApplyColumns(piece);
    body_->Piece(piece, FrameWidth());
}

void PdfWriter::OnRegionStart(const RegionStart &region) {
    switch (region.kind) {
        case RegionKind::kHeader:
        case RegionKind::kFooter:
            if (options_.bodyOnly) {
                target_ = Target::kDrop;
                break;
            }
            // Starting the region empties the pending one, so of two headers defined before either
            // is taken up, the later counts.
            target_ = region.kind == RegionKind::kHeader ? Target::kHeader : Target::kFooter;
            (region.kind == RegionKind::kHeader ? pendingHeader_ : pendingFooter_) = Region{};
            (region.kind == RegionKind::kHeader ? headerPending_ : footerPending_) = true;
            break;
        case RegionKind::kNote:
            if (options_.bodyOnly) {
                target_ = Target::kDrop;
                break;
            }
            target_ = Target::kNote;
            note_ = region.note;
            notes_[note_];
            noteLabelled_ = false;
            break;
        case RegionKind::kOther:
            // Its paragraphs are laid out in the body, where they come.
            target_ = Target::kBody;
            break;
    }
}

void PdfWriter::OnRegionEnd() {
    if (target_ == Target::kNote && !noteLabelled_) {
        // An empty note still shows its number.
        ParagraphPiece empty;
        region_->Piece(empty, kPageWidth - int64_t{marginLeft_ + marginRight_} * kUnitsPerTwip, note_);
    }
    // The target goes straight back to the body and not to an earlier region, so regions are taken
    // as not nested.
    target_ = Target::kBody;
}

void PdfWriter::End() {
    // Opens a page for an empty document, so that the file has at least one, and for notes that
    // still need a place.
    if (!pageOpen_ && (pageObjects_.empty() || !notes_.empty() || !carried_.empty())) StartPage();
    // Defined after the last line: the last page's.
    if (pageOpen_) TakePendingRegions();
    // Notes whose reference never came (none in a document the filter
    // reads) are set at the end, so that nothing is lost.
    for (auto &[n, lines] : notes_)
        for (Line &l : lines) carried_.push_back(std::move(l));
    notes_.clear();
    // Ends because StartPage takes at least one carried line each time.
    while (!carried_.empty()) {
        FinishPage();
        StartPage();
    }
    // A last page that draws nothing of the body (blank lines after a page
    // break) is left out, unless it is the only one.
    if (pageOpen_ && !PageHasContent() && !pageObjects_.empty())
        pageOpen_ = false;
    else
        FinishPage();

    // The fonts: every one the pages use.
    std::string fonts;
    uint32_t descriptors[pdf::kCore14Count] = {};
    uint32_t latinEncoding = 0, symbolEncoding = 0, macRomanMap = 0, symbolMap = 0;
    // Bit r of `usedResources_` stands for resource r, and the name /F with the same number is
    // what the page resources list.
    for (uint8_t r = 0; r < pdf::kFontResourceCount; ++r) {
        if ((usedResources_ >> r & 1u) == 0) continue;
        const pdf::Core14Face face = pdf::FaceOfResource(r);
        const pdf::Core14Metrics &m = fonts_->faces[face];
        const bool latin = r < 12;
        std::string dict = "<</Type/Font/Subtype/Type1/BaseFont/" + std::string(m.name);
        if (fonts_->embedded) {
            // Reserved once per face, not per resource: the two Symbol resources share one
            // descriptor and one program.
            if (descriptors[face] == 0) descriptors[face] = objects_.Reserve();
            dict += "/FontDescriptor " + std::to_string(descriptors[face]) + " 0 R";
        }
        if (latin) {
            if (latinEncoding == 0) latinEncoding = objects_.Reserve();
            dict += "/Encoding " + std::to_string(latinEncoding) + " 0 R";
        } else if (face == pdf::kSymbol) {
            if (symbolEncoding == 0) symbolEncoding = objects_.Reserve();
            dict += "/Encoding " + std::to_string(symbolEncoding) + " 0 R";
        }
        const bool fallback = r == pdf::kSymbolFallbackResource;
        // The fallback Symbol font needs a map of its own, as its codes are Symbol's. The other
        // fonts share the map by Mac Roman byte.
        uint32_t &map = fallback ? symbolMap : macRomanMap;
        if (map == 0) map = objects_.Reserve();
        dict += "/ToUnicode " + std::to_string(map) + " 0 R";
        // The widths the layout used, for every code.
        dict += "/FirstChar 1/LastChar 255/Widths[";
        // Latin codes without a glyph get width 0, and the two special hyphen codes take the
        // hyphen's width.
        for (unsigned code = 1; code < 256; ++code) {
            uint32_t w = 0;
            if (latin) {
                if (code == pdf::kNonBreakingHyphenCode || code == pdf::kSoftHyphenCode)
                    w = m.widths[pdf::kHyphen];
                else if (pdf::kLatinGlyphNames[code] != nullptr)
                    w = m.widths[code];
            } else {
                w = m.widths[code];
            }
            dict += std::to_string(w);
            dict += code % 16 == 15 ? '\n' : ' ';
        }
        dict += "]>>";
        const uint32_t n = objects_.Reserve();
        objects_.Object(n, dict);
        fonts += "/F" + std::to_string(r) + " " + std::to_string(n) + " 0 R";
    }
    if (latinEncoding != 0) {
        std::string e = "<</Type/Encoding/Differences[1/hyphen/hyphen 32";
        for (unsigned b = 32; b < 256; ++b) {
            const char *name = pdf::kLatinGlyphNames[b];
            if (name == nullptr) {
                // Names in /Differences take consecutive codes from the last number. After a code
                // without a name the count must be restated, so the gap at 127 is followed by 128;
                // otherwise later names would slip down by one.
                if (b + 1 < 256) e += " " + std::to_string(b + 1);
                continue;
            }
            e += '/';
            e += name;
            if (b % 8 == 7) e += '\n';
        }
        e += "]>>";
        objects_.Object(latinEncoding, e);
    }
    if (symbolEncoding != 0)
        objects_.Object(symbolEncoding, "<</Type/Encoding/Differences[" + std::to_string(pdf::kAppleCode) + "/apple]>>");
    if (macRomanMap != 0) {
        std::vector<std::pair<uint8_t, uint32_t>> map{{pdf::kNonBreakingHyphenCode, 0x2011},
                                                      {pdf::kSoftHyphenCode, 0x00AD}};
        for (unsigned b = 0x20; b < 0x100; ++b)
            if (const uint32_t cp = CodePointOf(static_cast<uint8_t>(b)); cp != 0) map.push_back({static_cast<uint8_t>(b), cp});
        objects_.Stream(macRomanMap, "", ToUnicode(map));
    }
    if (symbolMap != 0) {
        std::vector<std::pair<uint8_t, uint32_t>> map;
        for (size_t i = 0; i < pdf::kSymbolFallbackGlyphCount; ++i)
            map.push_back({pdf::kSymbolFallbackGlyphs[i].code, CodePointOf(pdf::kSymbolFallbackGlyphs[i].macRoman)});
        // Sorted by code, since the fallback table need not list its glyphs in that order.
        std::sort(map.begin(), map.end());
        objects_.Stream(symbolMap, "", ToUnicode(map));
    }
    // An embedded face's descriptor and program.
    for (int f = 0; f < pdf::kCore14Count; ++f) {
        if (descriptors[f] == 0) continue;
        const pdf::Core14Metrics &m = fonts_->faces[f];
        const int16_t *box = fonts_->bbox[f];
        // The descriptor's flag bits: 4 for symbolic or 32 for nonsymbolic, then 1 for fixed
        // pitch, 2 for serifs and 64 for italic. A Times italic face gets 32 + 2 + 64 = 98.
        uint32_t flags = f >= pdf::kSymbol ? 4 : 32;
        if (m.fixedPitch) flags |= 1;
        if (f < pdf::kHelvetica || (f >= pdf::kCourier && f < pdf::kSymbol)) flags |= 2;  // serifs
        if (fonts_->italicAngle[f] != 0) flags |= 64;
        const uint32_t program = objects_.Reserve();
        objects_.Object(descriptors[f],
                        "<</Type/FontDescriptor/FontName/" + std::string(m.name) + "/Flags " + std::to_string(flags) +
                            "/FontBBox[" + std::to_string(box[0]) + " " + std::to_string(box[1]) + " " +
                            std::to_string(box[2]) + " " + std::to_string(box[3]) + "]/ItalicAngle " +
                            std::to_string(fonts_->italicAngle[f]) + "/Ascent " + std::to_string(box[3]) +
                            "/Descent " + std::to_string(box[1]) + "/CapHeight " + std::to_string(m.capHeight) +
                            "/StemV 80/FontFile " + std::to_string(program) + " 0 R>>");
        const pdf::FontSet::PackedProgram &packed = fonts_->Program(f);
        // The three lengths are those of the program's parts before deflating; /Length, which the
        // object writer adds, is the deflated size.
        objects_.DeflatedStream(program,
                                "/Length1 " + std::to_string(packed.lengths[0]) + "/Length2 " +
                                    std::to_string(packed.lengths[1]) + "/Length3 " + std::to_string(packed.lengths[2]),
                                packed.deflated);
    }
    // Written this late because notes, headers and footers can bring in a font up to the last
    // page.
    objects_.Object(resourcesObject_, "<</Font<<" + fonts + ">>/ProcSet[/PDF/Text]>>");

    std::string kids;
    for (uint32_t p : pageObjects_) kids += (kids.empty() ? "" : " ") + std::to_string(p) + " 0 R";
    objects_.Object(pagesObject_,
                    "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pageObjects_.size()) + ">>");

    std::string info = "<</Title";
    pdf::AppendTextString(info, macName_.empty() ? options_.title : macName_);
    info += "/Producer(macwp)";
    if (dated_ && created_ != 0) info += "/CreationDate(" + PdfDate(created_) + ")";
    if (dated_ && modified_ != 0) info += "/ModDate(" + PdfDate(modified_) + ")";
    info += ">>";
    const uint32_t infoObject = objects_.Reserve();
    objects_.Object(infoObject, info);
    std::string catalogExtra;
    if (options_.pdfa) {
        uint32_t metadata = 0, intent = 0;
        WriteArchiveParts(metadata, intent);
        catalogExtra = "/Metadata " + std::to_string(metadata) +
                       " 0 R/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)"
                       "/Info(sRGB IEC61966-2.1)/DestOutputProfile " +
                       std::to_string(intent) + " 0 R>>]";
    }
    const uint32_t catalog = objects_.Reserve();
    // The catalog waits for the numbers of the metadata and the output intent, which
    // WriteArchiveParts reserves and writes.
    objects_.Object(catalog, "<</Type/Catalog/Pages " + std::to_string(pagesObject_) + " 0 R" + catalogExtra + ">>");
    // Throws if a reserved number was left unwritten, so a new Reserve above needs its Object or
    // Stream on every path.
    objects_.Finish(catalog, infoObject);
}

// The XMP packet, which says what the document information says (the same
// title, producer and dates, the dates without a zone as stored), and the
// output intent's profile.
void PdfWriter::WriteArchiveParts(uint32_t &metadata, uint32_t &intent) {
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n</rdf:Description>\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
    // Title, producer and dates must be chosen exactly as End chooses them for the information
    // dictionary; change both together.
    AppendXmlEscaped(x, macName_.empty() ? options_.title : macName_);
    x += "</rdf:li></rdf:Alt></dc:title>\n</rdf:Description>\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "<pdf:Producer>macwp</pdf:Producer>\n</rdf:Description>\n";
    if (dated_ && (created_ != 0 || modified_ != 0)) {
        x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
        if (created_ != 0) x += "<xmp:CreateDate>" + hostcore::MacDateIso(created_) + "</xmp:CreateDate>\n";
        if (modified_ != 0) x += "<xmp:ModifyDate>" + hostcore::MacDateIso(modified_) + "</xmp:ModifyDate>\n";
        x += "</rdf:Description>\n";
    }
    x += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    metadata = objects_.Reserve();
    // Readers that do not inflate find the packet: it is left as it is.
    objects_.Stream(metadata, "/Type/Metadata/Subtype/XML", x, false);
    intent = objects_.Reserve();
    // /N is the number of colour components in the profile, three for sRGB.
    objects_.Stream(intent, "/N 3", profile_);
}

}  // namespace macwp::writers
