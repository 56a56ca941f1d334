// The host's meaning of the numbers the filter passes without one.
//
// The filter reports special characters, character attributes, alignments
// and tab kinds as bare host codes.  This file is the one place where the
// macwp host gives them a meaning; the writers read these tables and no
// other code knows a code's meaning.  Every entry is this host's choice.
//
//   special  meaning                 text      HTML                               in a word count
//   -------  ----------------------  --------  ---------------------------------  ---------------
//      1     tab                     "\t"      the next tab stop                  a separator
//      3     soft hyphen             ""        &shy;                              nothing
//                                    (U+00AD in DOCX, ODT, Markdown)
//      4     page break              "\f"      a page-break marker                ends a word
//      6     hard (no-break) space   U+00A0    &nbsp;                             a separator
//      7     hyphen                  "-"       "-"                                a character
//      8     non-breaking hyphen     U+2011    U+2011                             a character
//      9     date field              "[date]"  <span class="field">[date]</span>  nothing
//     10     page number field       "[page]"  <span class="field">[page]</span>  nothing
//   other    unknown                 ""        ""
//
//   attribute  meaning            HTML
//   ---------  -----------------  ----------------------------------
//       2      bold               <strong>
//       3      italic             <em>
//       4      double underline   <u class="double-underline">
//       5      word underline     <u class="word-underline">, spaces not underlined
//       7      shadow             <span class="shadow">, a light offset copy
//       8      outline            <span class="outline">, hollow letters
//      10      superscript        <sup>
//      11      subscript          <sub>
//      12      strikeout          <s>
//      13      underline          <u>
//
//   alignment  1 left, 2 right, 3 centre, 4 justify; anything else: left
//   tab kind   1 left, 2 right, 3 centre, 4 decimal; anything else: left
//   leader     0x2E a row of dots up to the stop; anything else: blank
//   alignChar  a decimal stop's decimal character (Mac Roman); 0: "."
//
// Characters 0x20 to 0x7E are ASCII and 0x80 to 0xFF Mac Roman (see
// hostcore/mac_roman.h); the control codes 0x01 to 0x1F, 0x7F and the end-of-data
// value 0xFFFF carry no text and are dropped.  Font numbers are the classic
// Macintosh font numbers; font 0, the document's default, takes the page's
// default family.
#ifndef MACWP_MODEL_CODES_H
#define MACWP_MODEL_CODES_H

#include <cstdint>
#include <string_view>

namespace macwp::writers {

// What a special character is in a count of characters and words.
enum class WordRole : uint8_t {
    kNone,       // not counted
    kCharacter,  // a character of a word
    kSeparator,  // a character between words
    kEndsWord,   // no character, but a word ends here
};

struct SpecialMeaning {
    uint32_t code;
    std::string_view name;
    std::string_view text;  // UTF-8 in the text output
    std::string_view html;  // markup in the HTML output ("" for a tab: the
                            // writer lays tabs out itself)
    WordRole role = WordRole::kNone;
    // UTF-8 in the paragraphs of the editable documents (DOCX, ODT,
    // Markdown), where it differs from `text`: they keep a soft hyphen.
    std::string_view editable = {};
    std::string_view EditableText() const { return editable.empty() ? text : editable; }
};

inline constexpr SpecialMeaning kSpecials[] = {
    {1, "tab", "\t", "", WordRole::kSeparator},
    {3, "soft hyphen", "", "&shy;", WordRole::kNone, "\u00AD"},
    {4, "page break", "\f", "<span class=\"page-break\"></span>", WordRole::kEndsWord},
    {6, "hard space", "\u00A0", "&nbsp;", WordRole::kSeparator},
    {7, "hyphen", "-", "-", WordRole::kCharacter},
    {8, "non-breaking hyphen", "\u2011", "\u2011", WordRole::kCharacter},
    // The fields of a 0xEB group: the document holds no value for them, so
    // both outputs show where they stand.
    {9, "date field", "[date]", "<span class=\"field\">[date]</span>", WordRole::kNone},
    {10, "page number field", "[page]", "<span class=\"field\">[page]</span>", WordRole::kNone},
};
inline constexpr uint32_t kSpecialTab = 1;
inline constexpr uint32_t kSpecialPageBreak = 4;
inline constexpr uint32_t kSpecialDateField = 9;
inline constexpr uint32_t kSpecialPageNumberField = 10;

struct AttributeMeaning {
    uint32_t number;
    std::string_view name;     // what it is; the CSS class where it has one
    std::string_view element;  // the HTML element it is written as
    std::string_view cls;      // the element's class, "" for none
    std::string_view css;      // the class's declarations, "" for none
};

// In the order the elements nest, outermost first.
inline constexpr AttributeMeaning kAttributes[] = {
    {2, "bold", "strong", "", ""},
    {3, "italic", "em", "", ""},
    {13, "underline", "u", "", ""},
    {4, "double-underline", "u", "double-underline", "text-decoration:underline double"},
    {5, "word-underline", "u", "word-underline", "text-decoration:underline"},
    {12, "strikeout", "s", "", ""},
    {7, "shadow", "span", "shadow", "text-shadow:0.09em 0.09em 0 #b4b4b4"},
    {8, "outline", "span", "outline",
     "-webkit-text-fill-color:transparent;-webkit-text-stroke:max(1px,0.05em) currentColor"},
    {10, "superscript", "sup", "", ""},
    {11, "subscript", "sub", "", ""},
};
// Underlines words but not the spaces between them.
inline constexpr uint32_t kWordUnderline = 5;
// The other attributes by name, for the writers that map each to a
// property of their own (the editable documents).
inline constexpr uint32_t kAttrBold = 2, kAttrItalic = 3, kAttrDoubleUnderline = 4, kAttrShadow = 7,
                          kAttrOutline = 8, kAttrSuperscript = 10, kAttrSubscript = 11, kAttrStrikeout = 12,
                          kAttrUnderline = 13;
// Attribute numbers run below this bound; a writer keeps one bit each.
inline constexpr uint32_t kAttributeBound = 32;

// An EmitProperty(KF_PROP_ATTRIBUTE, attribute, on) applied to a set of
// attribute bits; a number past the bound changes nothing.
inline void ApplyAttribute(uint32_t &attrs, uint32_t attribute, uint32_t on) {
    if (attribute >= kAttributeBound) return;
    if (on != 0)
        attrs |= 1u << attribute;
    else
        attrs &= ~(1u << attribute);
}

enum class Align : uint8_t { kLeft, kRight, kCentre, kJustify };
enum class TabKind : uint8_t { kLeft, kRight, kCentre, kDecimal };

struct FontFamily {
    uint32_t number;
    std::string_view name;
    std::string_view css;  // a CSS font-family list
};

// Classic Macintosh font numbers.
inline constexpr FontFamily kFonts[] = {
    {2, "New York", "\"New York\", \"Times New Roman\", serif"},
    {3, "Geneva", "Geneva, Verdana, sans-serif"},
    {4, "Monaco", "Monaco, Menlo, \"Courier New\", monospace"},
    {5, "Venice", "Venice, cursive"},
    {6, "London", "London, fantasy"},
    {7, "Athens", "Athens, serif"},
    {8, "San Francisco", "\"San Francisco\", fantasy"},
    {9, "Toronto", "Toronto, serif"},
    {11, "Cairo", "Cairo, fantasy"},
    {12, "Los Angeles", "\"Los Angeles\", cursive"},
    {13, "Zapf Dingbats", "\"Zapf Dingbats\", fantasy"},
    {14, "Bookman", "Bookman, \"URW Bookman\", serif"},
    {15, "Helvetica Narrow", "\"Helvetica Narrow\", \"Arial Narrow\", sans-serif"},
    {16, "Palatino", "Palatino, \"Palatino Linotype\", \"URW Palladio L\", serif"},
    {18, "Zapf Chancery", "\"Zapf Chancery\", cursive"},
    {20, "Times", "Times, \"Times New Roman\", serif"},
    {21, "Helvetica", "Helvetica, Arial, sans-serif"},
    {22, "Courier", "Courier, \"Courier New\", monospace"},
    {23, "Symbol", "Symbol"},
    {33, "Avant Garde", "\"Avant Garde\", \"URW Gothic\", sans-serif"},
    {34, "New Century Schoolbook", "\"New Century Schoolbook\", \"C059\", serif"},
};

// Lookups; nullptr for a code without a meaning.
const SpecialMeaning *FindSpecial(uint32_t code);
const AttributeMeaning *FindAttribute(uint32_t number);
const FontFamily *FindFont(uint32_t number);
Align AlignmentOf(uint32_t code);
TabKind TabKindOf(uint32_t stopKind);
std::string_view AlignmentCss(Align align);  // "left", "right", ...

// The page's default font size in half-points (12 points).
inline constexpr uint32_t kDefaultFontSize = 24;
// Default tab stops, where a paragraph has none or runs past its last:
// every half inch.
inline constexpr uint32_t kDefaultTabInterval = 720;
// A stop's leader character that draws dots.
inline constexpr uint32_t kDotLeader = 0x2E;
// The page's left and right margins at open, twips (1 inch).
inline constexpr int32_t kDefaultSideMargin = 1440;
// The page every paged format lays out: US Letter, 8.5 x 11 inches, twips.
inline constexpr int32_t kPageWidthTwips = 12240, kPageHeightTwips = 15840;

}  // namespace macwp::writers

#endif
