// Lines of a paragraph for the PDF writer: characters measured by the
// fonts' widths, filled greedily at spaces and soft hyphens (a hard space
// and a non-breaking hyphen never break; a word longer than the line is
// broken where it reaches the edge), tabs of every kind placed at their
// stops (NextTabStop: past the last stop the next default stop; text that
// reaches past a stop moves on), aligned left, centred, right or justified
// (the last line of a justified paragraph, and a line with tabs, left).
//
// A finished line is handed on as the operators that draw it, relative to
// its frame's left edge and its baseline, with its pitch, the part of it
// below the baseline and the notes whose reference it holds.  Its text
// operators go inside the text object of a TextBlock, which moves to the
// line's first run and sets the first run's font; the rest of the line
// moves relatively from there.
#ifndef MACWP_WRITERS_PDF_LINE_BUILDER_H
#define MACWP_WRITERS_PDF_LINE_BUILDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/paragraph_model.h"
#include "writers/pdf/pdf_fonts.h"

namespace macwp::writers::pdf {

// Lengths are in units of 1/2000 point: a width of w/1000 em at h
// half-points is w * h units, a twip 100 units.
inline constexpr int64_t kUnitsPerPoint = 2000;
inline constexpr int64_t kUnitsPerTwip = 100;

struct Line {
    int64_t pitch = 0;    // the line's height, units
    int64_t descent = 0;  // the part of the pitch below the baseline
    // The text: `ops` shows it once the line matrix stands at (startX,
    // startY) from the origin (the frame's left, on the baseline) with the
    // font `font` at `size` half-points; it leaves the line matrix at (endX,
    // endY) and the font `endFont` at `endSize`.  Empty: no text.
    std::string ops;
    int64_t startX = 0, startY = 0, endX = 0, endY = 0;
    uint8_t font = 0, endFont = 0;
    uint32_t size = 0, endSize = 0;
    std::string paths;  // rules and dots, filled, relative to the origin
    std::vector<uint32_t> notes;  // the notes referred to in it
    bool pageBreakAfter = false;  // a page break follows the line
    bool marker = false;          // no line: only the page break
    uint32_t resources = 0;       // bit n: font resource n is used
};

// Appends units as points: "72", "12.5", "0.0005".
void AppendPoints(std::string &out, int64_t units);

// One text object of a page's content: lines placed at their origins, each
// reached from the one before by the shortest move (T* where the step is
// the leading already set), the font set only where it changes; the lines'
// rules and dots after the text object.
class TextBlock {
public:
    // The line with its origin at (x, y), in units from the page's bottom left.
    void Place(const Line &line, int64_t x, int64_t y);
    // A filled rectangle, in units from the page's bottom left.
    void Rect(int64_t x, int64_t y, int64_t w, int64_t h);
    // Appends the block to `out` and empties it.
    void Finish(std::string &out);
    bool Empty() const { return text_.empty() && paths_.empty(); }

private:
    std::string text_, paths_;
    int64_t x_ = 0, y_ = 0;  // the line matrix
    int64_t leading_ = 0;    // 0: none set
    int font_ = -1;          // none set in this block
    uint32_t size_ = 0;
};

class LineBuilder {
public:
    using Emit = std::function<void(Line &&)>;
    // `page` and `date` are read when a field is laid out.
    LineBuilder(const FontSet &fonts, Emit emit, const uint32_t *page, const std::string *date, bool noteReferences);

    // A piece of a paragraph, laid out in a frame `width` units wide.  A
    // note's first paragraph begins with its number, `label`.
    void Piece(const ParagraphPiece &piece, int64_t width, uint32_t label = 0);

private:
    enum GlyphKind : uint8_t { kChar, kSpace, kTab, kSoftHyphen };
    struct Glyph {
        int32_t width;   // units
        uint16_t style;  // index into styles_
        uint8_t resource, code;
        uint8_t mac;     // the Mac Roman byte, for the decimal character
        GlyphKind kind;
        uint32_t tab;    // kTab: index into tabs_; kChar: the note whose reference it ends, 0 none
    };
    struct Style {
        CharFormat format;
        uint32_t size;  // half-points as drawn (smaller for super- and subscript)
        int64_t rise;   // units
        const DrawnChar *draw;  // how each byte is drawn (DrawTable)
        uint8_t latin;          // the Latin face of its hyphens
    };
    uint16_t StyleOf(const CharFormat &format);
    void ClearStyles() {
        styles_.clear();
        ++stylesEpoch_;
    }
    void AddText(const CharFormat &format, std::string_view utf8, uint32_t note = 0);
    void AddMac(uint16_t style, int mac, uint32_t note);
    void AddDrawn(uint16_t style, uint8_t mac, uint32_t note);  // a byte of the style's table
    void AddSoftHyphen(const CharFormat &format);
    void Add(Glyph g);  // by value: built in registers, stored once
    void AddTab(uint16_t style);
    void NewCell();
    int64_t CellEnd() const;
    void Overflow();
    void EmitLine(size_t count, bool last, bool pageBreak);
    void StartLine();
    void EndParagraph();

    const FontSet &fonts_;
    Emit emit_;
    const uint32_t *page_;
    const std::string *date_;
    bool noteReferences_;

    ParagraphFormat format_;
    std::vector<TabStop> sorted_;
    int64_t width_ = 0;
    bool firstLine_ = true;    // no line of the paragraph was handed on yet
    CharFormat last_;          // the format of the last text, for an empty line
    std::vector<Style> styles_;
    uint64_t stylesEpoch_ = 0;  // counts the times styles_ was emptied
    std::vector<Glyph> glyphs_;
    // EmitLine's working memory, kept between lines.
    Line line_;
    std::vector<int64_t> xs_;
    std::string run_;
    struct Tab {
        TabStop stop;
        int64_t prevEnd;  // where the text before it ended
    };
    std::vector<Tab> tabs_;
    size_t firstTab_ = SIZE_MAX;  // the glyph of the line's first tab
    // The line being filled.
    int64_t x0_ = 0, xEnd_ = 0;
    size_t breakAt_ = 0;       // glyphs before the last break opportunity; 0 none
    bool breakHyphen_ = false; // that opportunity is a soft hyphen
    // The current cell: the text after the last tab (or the line's start).
    bool cellTab_ = false;
    TabStop cellStop_;
    int64_t cellPrevEnd_ = 0, cellWidth_ = 0, cellAfter_ = 0;
    bool cellDecimalSeen_ = false;
};

}  // namespace macwp::writers::pdf

#endif
