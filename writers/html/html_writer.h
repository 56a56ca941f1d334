// One standalone HTML5 page.
//
// Paragraphs are <p> with their alignment, indents and line spacing;
// character formatting is HTML's own elements where HTML has them
// (<strong>, <em>, <u>, <s>, <sup>, <sub>), a class for the rest (codes.h),
// and a <span> for the font family and size.
//
// Tabs are laid out as a word processor does.  Stops are measured from the
// left margin, where the indents are measured from; the text after a tab
// goes to the first stop past the end of the text before it, or past the
// last stop to the next default stop.  A tabbed paragraph is written as a
// row of boxes, one from each stop used to the next, with the text before
// a stop at the end of its box and the text after it at the start; a box
// grows with its text, so that without script nothing overlaps and no cell
// wraps, and when the text fits every stop is where it should be.  A small
// script in the page then measures the text and places each cell exactly:
// on the stop that the text before it leaves free, decimal cells on their
// decimal character, leaders drawn up to the stop.  Each tab is a tab
// character in the markup, so that text taken from the page keeps it.
//
// Headers go just before the paragraph they are defined in (the usual
// header, defined at the start, before the body); footers all after the
// body and its notes, in the order defined; notes are endnotes with the
// DPUB-ARIA roles, a numbered reference in the text and the note in the
// list after the body.  Everything the document holds is escaped.
//
// What every call means (formatting, paragraphs, regions and notes) is the
// document model's (model/document_model.h), which this writer reads.
//
// A paragraph is held until its end (its opening tag carries its layout),
// past kParagraphBound in a temporary file, and so are the notes and the
// footers until the end of the page; memory stays flat whatever the input.
#ifndef MACWP_WRITERS_HTML_HTML_WRITER_H
#define MACWP_WRITERS_HTML_HTML_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/spill_buffer.h"
#include "model/codes.h"
#include "model/document_model.h"
#include "writers/document_writer.h"

namespace macwp::writers {

struct HtmlOptions {
    std::string title;      // the page title, escaped here
    bool bodyOnly = false;  // leave headers, footers, notes out
};

class HtmlWriter final : public DocumentWriter {
public:
    explicit HtmlWriter(HtmlOptions options = {});
    void Text(std::string_view bytes) override;
    void Call(const FilterCall &call) override;
    void Finish() override;
    const ModelState *Model() const override { return &model_; }

private:
    // Where a value is not in the content.
    static constexpr uint64_t kNowhere = UINT64_MAX;
    // Tabs past this many in one paragraph are tab characters of its last
    // cell, on the page's default stops.
    static constexpr size_t kCellBound = 256;
    struct AttributesPiece;
    struct Paragraph {
        SpillBuffer content;                  // the cells' markup, one after another
        std::vector<uint64_t> cellStarts{0};  // where each cell begins in it
        std::vector<uint64_t> decimalAt{kNowhere};  // each cell's first decimal character
        bool any = false;                     // anything at all came
        bool runOpen = false;
        bool runInSpan = false;  // the open run is in a font-and-size <span>
        CharFormat run;  // the open run's format, whose pieces hold its end tags
        // The open run's attribute set's piece, while its slot holds the set.
        const AttributesPiece *runAttrs = nullptr;
    };
    struct HtmlFrame {
        RegionKind kind = RegionKind::kOther;  // the main text's frame: kOther, never read
        uint32_t note = 0;
        SpillBuffer body;  // a region's finished markup (the main text's goes out)
        Paragraph para;
        bool pendingClose = false;  // a note's last paragraph waits for its "</p>"
    };
    HtmlFrame &Top() { return frames_[open_ - 1]; }
    HtmlFrame &Main() { return frames_.front(); }
    // Makes the frame above the open ones the top, as a new frame would be
    // (the one kept from an earlier region keeps its memory).
    HtmlFrame &PushFrame();
    static void ResetParagraph(Paragraph &p);
    void Markup(std::string_view html);
    void AppendText(Paragraph &p, std::string_view bytes);
    void OpenRun(Paragraph &p);
    void RunTags(Paragraph &p, HeldBytes &markup);
    // Markup made once and copied into paragraphs many times: its bytes
    // are followed by kTagsPad more, so that a copy moves whole blocks of
    // sixteen bytes without a test of the length but for the longest
    // (AppendTags in html_writer.cpp).  Only a piece that has been made
    // (Set) is copied.
    static constexpr size_t kTagsPad = 64;
    struct Tags {
        std::string bytes;  // the markup, then kTagsPad zero bytes
        size_t size = 0;
        void Set(std::string_view markup);
        bool empty() const { return size == 0; }
    };
    // A piece of a run's tags, kept in a slot by its key: the font alone,
    // the size alone, its declaration, escaped.
    struct Piece {
        uint32_t key = 0;
        bool valid = false;
        std::string open;
    };
    // The font and size together: their <span>.
    struct SpanPiece {
        uint32_t key = 0;
        bool valid = false;
        Tags open;
    };
    // An attribute set's piece.
    struct AttributesPiece {
        uint32_t key = 0;
        bool valid = false;
        Tags open;         // the opening tags
        Tags close;        // the end tags
        Tags closeInSpan;  // the end tags and the font-and-size <span>'s
    };
    template <typename Slot, typename Make>
    static Slot &PieceFor(std::vector<Slot> &slots, uint32_t bits, uint32_t key, Make make);
    static void AppendTags(HeldBytes &out, const Tags &tags);
    static void MakeAttributesPiece(uint32_t attrs, AttributesPiece &piece);
    static void MakeFontPiece(uint32_t font, Piece &piece);
    static void MakeSizePiece(uint32_t size, Piece &piece);
    const AttributesPiece &AttributesPieceFor(uint32_t attrs);
    const SpanPiece &StylePiece(uint32_t fontAndSize);
    void AppendRunEnd(const Paragraph &p, HeldBytes &markup);
    void CloseRun(Paragraph &p);
    // The paragraph's style attribute's value, in `style`: from the format
    // in force, with `align` for its alignment and `x0` its first line's
    // indent from its margin.
    void ParagraphStyle(std::string &style, Align align, int64_t x0) const;
    // Writes the paragraph to the frame's body (the main text's to the page).
    void WriteParagraph(HtmlFrame &f);
    void WriteTabbedParagraph(HtmlFrame &f, const std::string &style, int64_t x0);
    void EndParagraph(HtmlFrame &f, bool write);
    // The closed region's markup where it goes: the notes' list, the
    // footers, the page or the sections deferred to the paragraph's end.
    void WriteRegion(HtmlFrame &f);
    // What a closed region's frame keeps of the memory its buffers took.
    static constexpr size_t kKeptFrameBytes = 64 * 1024;
    void Put(HtmlFrame &f, std::string_view html);
    void Put(HtmlFrame &f, SpillBuffer &html);

    // What the model hands on (document_model.h).
    void OnRun(std::string_view macRoman);
    void OnTab();
    void OnPageBreak();
    void OnSpecial(const SpecialMeaning &special) { Markup(special.html); }
    void OnParagraphEnd(const ParagraphEnd &end);
    void OnRegionStart(const RegionStart &region);
    void OnRegionEnd();
    void OnTabStops() {}
    const CharFormat &Chars() const { return model_.chars(); }
    const ParagraphFormat &Para() const { return model_.paragraph(); }

    HtmlOptions options_;
    friend class DocumentModel<HtmlWriter>;
    DocumentModel<HtmlWriter> model_{*this};
    // [0] is the main text, [1] the open region while one is open; the
    // frames past them are kept from closed regions for the next ones.
    std::vector<HtmlFrame> frames_;
    size_t open_ = 1;
    SpillBuffer deferred_;       // sections waiting for the main paragraph to end
    SpillBuffer notes_;          // the notes' list items, for the end of the page
    SpillBuffer footers_;        // the footers, for the very end
    // The pieces of runs' tags, made once for each attribute set, each
    // font and size together, each font and each size (a slot keeps the
    // last key that hashed to it).
    static constexpr uint32_t kPieceSlotBits = 8;
    static constexpr uint32_t kStyleSlotBits = 10;
    std::vector<AttributesPiece> attributePieces_ = std::vector<AttributesPiece>(size_t{1} << kPieceSlotBits);
    std::vector<SpanPiece> stylePieces_ = std::vector<SpanPiece>(size_t{1} << kStyleSlotBits);
    std::vector<Piece> fontPieces_ = std::vector<Piece>(size_t{1} << kPieceSlotBits);
    std::vector<Piece> sizePieces_ = std::vector<Piece>(size_t{1} << kPieceSlotBits);
    // The slots the last run's tags came from: a run mostly changes the
    // font and size or the attributes, not both, and the one that stays
    // is taken from here without a look at the tables.
    const SpanPiece *lastStyle_ = &stylePieces_.front();
    const AttributesPiece *lastAttrs_ = &attributePieces_.front();
    // The opening tag of the last untabbed paragraph and what it was made
    // from: paragraphs mostly repeat the one before.
    struct ParagraphTag {
        bool valid = false;
        Align align = Align::kLeft;
        int32_t left = 0, right = 0;
        bool exactHeight = false;
        uint32_t height = 0;
        int64_t x0 = 0;
        std::string open;
    };
    ParagraphTag paragraphTag_;
    std::string style_;
};

// "&amp;" and friends for text and attribute values from outside (UTF-8):
// a byte that is not well-formed UTF-8 becomes U+FFFD, control characters
// but tab and newline are dropped.
std::string EscapeHtml(std::string_view text);

// Mac Roman text as escaped UTF-8, appended to `out`.
void AppendEscapedMacRoman(std::string &out, std::string_view bytes);

}  // namespace macwp::writers

#endif
