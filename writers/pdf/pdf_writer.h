// PDF: the document laid out on US Letter pages, as a word processor of the
// time printed it.
//
// The writer lays out each paragraph as it comes: lines filled greedily at
// spaces and soft hyphens, placed on the page, and a page written (its
// content stream and page object) as soon as the next line does not fit.
// Only the pages' object numbers and the objects' offsets grow with the
// document; a header's or footer's paragraphs (at most kRegionBound bytes
// of them) and the notes waiting for the page of their reference are held.
//
// Geometry, in integer units of 1/2000 point (twips times 100): the page is
// 612 x 792 points; the side margins are the paragraph's (SideMarginsOf),
// top and bottom 1 inch.  A header is drawn from 0.5 inch below the page's
// top, a footer up to 0.5 inch above its bottom; one that does not fit its
// half inch pushes the body's edge for the pages begun after it.  Notes are
// footnotes at the foot of the page of their reference, above the footer,
// under a short rule; what does not fit continues on the next page.
// Columns: a paragraph whose break shows columns on (the record's column
// index and count) is laid out in that many equal columns, 0.5 inch apart,
// each filled to the foot of the page before the next; one whose break
// shows another column than the paragraph before begins in the next
// column.  A paragraph is placed whole: a column step inside it takes
// effect for the whole paragraph, known at its end; a paragraph longer
// than kParagraphBound is placed piece by piece, the pieces before its
// last where the paragraph before ended.  Where columns end, the text goes
// on below the longest column.
//
// Line pitch: an exact height as reported; a proportional one the reported
// height or the line's largest font's height (its font box) times the
// spacing, whichever is larger.  Widths are the fonts' own (core14_metrics),
// written into each font's /Widths, so every reader places the characters
// where the layout did.
#ifndef MACWP_WRITERS_PDF_PDF_WRITER_H
#define MACWP_WRITERS_PDF_PDF_WRITER_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/paragraph_model.h"
#include "writers/pdf/line_builder.h"
#include "writers/pdf/pdf_objects.h"

namespace macwp::writers {

struct PdfOptions {
    std::string title;      // the file's name, when it has no MacBinary name
    bool bodyOnly = false;  // leave headers, footers and notes out
    // PDF/A-1b: the fonts of fonts-urw-base35 embedded (and laid out by
    // their own widths), XMP metadata matching the document information,
    // an sRGB output intent from icc-profiles-free.
    bool pdfa = false;
    // The objects deflated and written in the writer's own calls, with no
    // worker thread beside them (the fuzz target); the same bytes.
    bool inPlace = false;
};

// The sRGB profile of PDF/A's output intent (ICC version 2).
inline constexpr const char *kSrgbProfile = "/usr/share/color/icc/sRGB.icc";

class PdfWriter final : public ParagraphWriter {
public:
    explicit PdfWriter(PdfOptions options = {});
    ~PdfWriter() override;
    void Begin(const DocumentFile &file) override;

    // The bytes of a header's or footer's paragraphs that are kept; a
    // region past it prints only what a page can hold anyway.
    static constexpr size_t kRegionBound = 256 * 1024;

private:
    void OnParagraph(const ParagraphPiece &piece) override;
    void OnRegionStart(const RegionStart &region) override;
    void OnRegionEnd() override;
    void End() override;

    struct Region {
        std::vector<ParagraphPiece> pieces;
        size_t bytes = 0;
    };
    // The body's frame: where lines go.
    void PlaceLine(pdf::Line &&line);
    // A header or footer defined since the last page began replaces the
    // page's from now on.
    void TakePendingRegions();
    void StartPage();
    void FinishPage();
    // Whether anything drawn is on the page: a page break on a page of
    // blank lines only starts no page, so that no page is left blank.
    bool PageHasContent() const { return inkLines_ > 0 || !pageNotes_.empty(); }
    int64_t NoteArea(int64_t extra) const;
    void NextFrame();
    int64_t RegionHeight(const Region &region, std::vector<pdf::Line> *lines);
    void ApplyColumns(const ParagraphPiece &piece);
    int64_t FrameWidth() const;
    int64_t FrameLeft() const;

    void WriteArchiveParts(uint32_t &metadata, uint32_t &intent);

    PdfOptions options_;
    const pdf::FontSet *fonts_;
    std::string profile_;   // the output intent's ICC profile, PDF/A only
    std::string dateText_;  // the date field's text
    pdf::PdfObjects objects_;
    uint32_t pagesObject_, resourcesObject_;
    std::vector<uint32_t> pageObjects_;
    std::unique_ptr<pdf::LineBuilder> body_, region_;

    // The page being filled.
    bool pageOpen_ = false;
    uint32_t page_ = 0;           // its number, from 1
    uint32_t fieldPage_ = 1;      // the page the next line goes on, for the page-number field
    int64_t top_ = 0, bottom_ = 0;  // the body's edges, from the page's top
    int64_t y_ = 0;               // the next line's top
    uint32_t bodyLines_ = 0;
    uint32_t frameLines_ = 0;     // lines in the column (or page) being filled
    uint32_t inkLines_ = 0;       // lines of the page that draw something
    pdf::TextBlock content_;      // the body's operators so far
    std::vector<pdf::Line> pageNotes_;
    int64_t pageNoteHeight_ = 0;
    std::deque<pdf::Line> carried_;  // note lines continued from the page before

    // Columns in force for the next paragraph, and the frame's column.
    uint8_t columnCount_ = 0;  // 0: one column
    uint8_t column_ = 0;       // 1-based while in columns
    int64_t columnTop_ = 0, columnBottom_ = 0;

    // Regions.
    enum class Target { kBody, kHeader, kFooter, kNote, kDrop } target_ = Target::kBody;
    Region header_, footer_, pendingHeader_, pendingFooter_;
    bool headerPending_ = false, footerPending_ = false;
    uint32_t note_ = 0;
    bool noteLabelled_ = false;  // the open note's first paragraph came
    uint32_t usedResources_ = 0;  // bit n: font resource n is drawn with
    std::map<uint32_t, std::vector<pdf::Line>> notes_;  // laid out, waiting for their reference
    int32_t marginLeft_ = kDefaultSideMargin, marginRight_ = kDefaultSideMargin;

    std::string macName_;
    bool dated_ = false;
    uint32_t created_ = 0, modified_ = 0;
};

}  // namespace macwp::writers

#endif
