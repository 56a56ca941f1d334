// macwp_make_identify_corpus DIR SEED COUNT: writes the documents on which
// `macwp identify` is measured (scripts/identify-rates.py adds the files
// that are not documents).  COUNT documents of each kind, the same for the
// same SEED:
//
//   DIR/document/   documents made with the test builder: text, one-byte
//                   codes, formatting groups, groups without a meaning,
//                   tab groups, headers, footers, notes, columns; some behind
//                   a MacBinary header of version I, II or III
//   DIR/damaged/    such documents damaged on purpose: bytes changed,
//                   a stretch overwritten with random bytes, cut short, or
//                   random bytes put in
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/doc_builder.h"

namespace {

using macwp::test::Doc;
using macwp::test::WriteFileBytes;
using Bytes = Doc::Bytes;

// An xorshift32 generator. One instance is passed by reference through the whole run, so a draw
// added, removed or moved anywhere changes everything generated after it for the same seed.
class Random {
public:
    // The multiplication spreads neighbouring seeds far apart, and the added 1 gives seed 0 the
    // state 1; xorshift never leaves a state of 0.
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without a division and without using up a draw.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
    // Chance(30) holds for the draws 0 to 29; 0 never holds and 100 always does.
    bool Chance(uint32_t percent) { return Below(100) < percent; }

private:
    uint32_t state_;
};

const char *const kWords[] = {"the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was",
                              "for", "on", "are", "as", "with", "his", "they", "at", "be", "this", "have",
                              "from", "or", "one", "had", "by", "word", "but", "not", "what", "all",
                              "were", "we", "when", "your", "can", "said", "there", "use", "an", "each",
                              "which", "she", "do", "how", "their", "if", "will", "up", "other", "about",
                              "out", "many", "then", "them", "these", "so", "some", "her", "would",
                              "make", "like", "letter", "invoice", "March", "1987", "Dear", "Sir",
                              "typewriter", "ribbon", "office", "report", "quarterly", "meeting"};

// Makes 3 to 16 words, then a full stop in about 80% of cases and a comma or semicolon in about
// 10% each. The second chance is drawn only when the first fails.
std::string Sentence(Random &r) {
    std::string s;
    const uint32_t n = 3 + r.Below(14);
    for (uint32_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += kWords[r.Below(sizeof kWords / sizeof kWords[0])];
    }
    // Lower and upper case lie 32 apart in ASCII, so 'l' (108) becomes 'L' (76); words that
    // already start with a capital stay as they are.
    s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
    s += r.Chance(80) ? ". " : (r.Chance(50) ? ", " : "; ");
    return s;
}

// Runs of text with a few one-byte codes, as region text or body text.
Doc Inline(Random &r, int sentences) {
    Doc d;
    for (int i = 0; i < sentences; ++i) {
        // Five of the ten draws give plain text; each special form comes up once in ten.
        switch (r.Below(10)) {
            case 0: d.Bold().Text(Sentence(r)).BoldOff(); break;
            case 1: d.Italic().Text(Sentence(r)).ItalicOff(); break;
            case 2: d.Underline().Text(Sentence(r)).UnderlineOff(); break;
            case 3: d.Tab().Text(Sentence(r)); break;
            case 4: d.Text("caf").Character(0x80 + static_cast<int>(r.Below(128))).Text(" "); break;
            default: d.Text(Sentence(r)); break;
        }
    }
    return d;
}

// Each pair is a code and the length that Piece hands to Dropped with it.
const int kMeaningless[][2] = {{0xC5, 10}, {0xC6, 4}, {0xC7, 6}, {0xC8, 8}, {0xCA, 4}, {0xCE, 6},
                               {0xCF, 3}, {0xD0, 6}, {0xD2, 2}, {0xD3, 4}, {0xD6, 6}, {0xD7, 2},
                               {0xD9, 4}, {0xDB, 4}, {0xDC, 2}, {0xDD, 24}, {0xDE, 6}, {0xE3, 150},
                               {0xE4, 7}, {0xE5, 23}, {0xE6, 11}, {0xE7, 3}, {0xE8, 3}, {0xE9, 8},
                               {0xEC, 5}, {0xED, 2}, {0xF0, 6}, {0xF1, 106}, {0xF2, 2}, {0xF6, 2},
                               {0xF7, 4}, {0xF8, 4}, {0xF9, 8}, {0xFC, 2}, {0xFD, 2}};
// Piece draws from this table with a literal 9, so a change in the number of entries must be made
// there too.
const int kFonts[] = {0, 2, 3, 4, 20, 21, 22, 16, 14};

// One piece of a document: a paragraph of text, or a formatting group.
void Piece(Random &r, Doc &d) {
    // Cases 0 to 16 each have one chance in 24; the remaining seven values fall to the default, so
    // about 29% of the pieces are plain paragraphs.
    switch (r.Below(24)) {
        case 0: d.Font(kFonts[r.Below(9)]); break;
        case 1: d.Size(8 + static_cast<int>(r.Below(20))); break;
        case 2: d.Margins(static_cast<uint16_t>(36 + r.Below(72)), static_cast<uint16_t>(36 + r.Below(72))); break;
        case 3: d.LineSpacing(2 + static_cast<int>(r.Below(3))); break;
        case 4: d.FirstLineIndent(static_cast<uint16_t>(r.Below(72))); break;
        case 5: d.Center(); break;
        case 6: d.Indent(static_cast<uint16_t>(r.Below(144))); break;
        case 7: d.Align(1 + static_cast<int>(r.Below(4))); break;
        case 8: {
            std::vector<std::pair<int, uint16_t>> stops;
            const uint32_t n = 1 + r.Below(6);
            // Positions always rise, because the random part (at most 29) is less than the step of
            // 36: the first stop lies at 36 to 65, the second at 72 to 101.
            for (uint32_t i = 0; i < n; ++i) stops.push_back({1 + static_cast<int>(r.Below(4)),
                                                              static_cast<uint16_t>(36 * (i + 1) + r.Below(30))});
            d.Tabs(stops);
            break;
        }
        case 9: {
            const auto &g = kMeaningless[r.Below(sizeof kMeaningless / sizeof kMeaningless[0])];
            d.Dropped(g[0], g[1]);
            break;
        }
        case 10: {
            const int codes[] = {0xDF, 0xF5, 0xFA, 0xFE};
            // The length runs from 0 to 39, so groups with an empty body occur as well.
            d.LengthPrefixed(codes[r.Below(4)], r.Below(40));
            break;
        }
        case 11: {
            const int codes[] = {0xEA, 0xEE, 0xEF};
            d.Scanned(codes[r.Below(3)], {0x41, 0x42, 0x43});
            break;
        }
        case 12: d.HeaderFooter(Inline(r, 1 + static_cast<int>(r.Below(2))), r.Chance(50) ? 0x02 : 0); break;
        case 13: d.Note(Inline(r, 1 + static_cast<int>(r.Below(3))), static_cast<uint16_t>(r.Below(3)),
                        static_cast<uint16_t>(r.Below(3)));
            break;
        case 14:
            d.Columns(2 + static_cast<int>(r.Below(3))).Byte(0x87).Raw(Inline(r, 3)).Para().Raw(Inline(r, 2)).Para();
            d.Byte(0x88);
            break;
        case 15: d.UnderlineMode(static_cast<int>(r.Below(4))); break;
        case 16: d.IndentBoth(static_cast<uint16_t>(r.Below(72))); break;
        default: d.Raw(Inline(r, 1 + static_cast<int>(r.Below(6)))).Para(); break;
    }
}

// About 30% of the documents get 2 to 9 pieces. Of the others, one in five draws from 10 to 1509
// pieces and the rest from 10 to 159.
Doc Document(Random &r) {
    Doc d;
    // Short notes to long reports.
    const uint32_t pieces = r.Chance(30) ? 2 + r.Below(8) : 10 + r.Below(r.Chance(20) ? 1500 : 150);
    for (uint32_t i = 0; i < pieces; ++i) Piece(r, d);
    return d;
}

// CRC-16 with polynomial 0x1021, start value 0 and the highest bit first. The single byte 0x01
// enters as 0x0100, reaches 0x8000 after seven shifts, and the eighth shifts that bit out and
// leaves 0x1021.
uint16_t Crc(const uint8_t *p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Stores the highest byte first, as MacBinary does: 0x12345678 becomes 12 34 56 78. The four bytes
// from `at` must already exist in `b`.
void Put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A MacBinary header of version 1, 2 or 3 in front of `data`.
Bytes WithMacBinary(Random &r, const Bytes &data, int version) {
    Bytes h(128, 0);
    const std::string name = "Report " + std::to_string(r.Below(1000));
    // A length byte followed by the characters. The name has 8 to 10 of them, so it ends well
    // before the type at byte 65.
    h[1] = static_cast<uint8_t>(name.size());
    std::memcpy(&h[2], name.data(), name.size());
    std::memcpy(&h[65], "TYPE", 4);
    std::memcpy(&h[69], "CRTR", 4);
    // Only the data fork has a length; the resource fork's length, in the next four bytes, stays
    // 0.
    Put32(h, 83, static_cast<uint32_t>(data.size()));
    Put32(h, 91, 2500000000u + r.Below(100000000));
    // The modification date starts where the range of the creation date at 91 ends, so it is never
    // the earlier one.
    Put32(h, 95, 2600000000u + r.Below(100000000));
    if (version >= 2) {
        h[122] = version == 3 ? 130 : 129;
        h[123] = 129;
        if (version == 3) std::memcpy(&h[102], "mBIN", 4);
        // Covers bytes 0 to 123, so every field, the version III signature included, has to be in
        // place before this line.
        const uint16_t crc = Crc(h.data(), 124);
        h[124] = static_cast<uint8_t>(crc >> 8);
        h[125] = static_cast<uint8_t>(crc);
    }
    // The file is filled up with zeros to a multiple of 128: 300 data bytes make 428 with the
    // header and 512 after padding. The length at byte 83 still says 300.
    h.insert(h.end(), data.begin(), data.end());
    while (h.size() % 128 != 0) h.push_back(0);
    return h;
}

// Works on its own copy, so the caller's document stays whole. Fewer than 8 bytes come back
// unchanged.
Bytes Damage(Random &r, Bytes b) {
    if (b.size() < 8) return b;
    // A longer file whose first byte is 0 is taken to have a MacBinary header, and the damage then
    // falls behind those 128 bytes.
    const size_t start = b.size() > 128 && b[0] == 0 ? 128 : 0;
    const size_t span = b.size() - start;
    switch (r.Below(4)) {
        case 0: {  // a few bytes changed
            const uint32_t n = 1 + r.Below(4);
            // Places may repeat and a new value may equal the old one, so n is the most bytes that
            // can change.
            for (uint32_t i = 0; i < n; ++i) b[start + r.Below(static_cast<uint32_t>(span))] = static_cast<uint8_t>(r.Next());
            break;
        }
        case 1: {  // a stretch overwritten
            const size_t at = start + r.Below(static_cast<uint32_t>(span));
            // Draws 16 to 255 bytes but stops at the end of the file, so the size stays the same.
            const size_t n = std::min<size_t>(16 + r.Below(240), b.size() - at);
            for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(r.Next());
            break;
        }
        case 2:  // cut short
            // Keeps at least the first quarter and always drops at least one byte: a span of 1000
            // is cut to between 250 and 999, with any header kept in full.
            b.resize(start + span / 4 + r.Below(static_cast<uint32_t>(span - span / 4)));
            break;
        default: {  // random bytes put in
            // `at` is the place of an existing byte, so the 1 to 64 new bytes go in front of it
            // and never after the last one.
            const size_t at = start + r.Below(static_cast<uint32_t>(span));
            Bytes junk(1 + r.Below(64));
            for (uint8_t &j : junk) j = static_cast<uint8_t>(r.Next());
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), junk.begin(), junk.end());
            break;
        }
    }
    return b;
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 as soon as a file cannot be written, and 0
// otherwise.
int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: macwp_make_identify_corpus DIR SEED COUNT\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    Random r(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    // Text that is not a number gives 0, and then only the directories are made.
    const int count = std::atoi(argv[3]);
    std::filesystem::create_directories(dir / "document");
    std::filesystem::create_directories(dir / "damaged");
    for (int i = 0; i < count; ++i) {
        Bytes doc = Document(r).bytes();
        // About one document in five gets a header, with the three versions equally likely.
        if (r.Chance(20)) doc = WithMacBinary(r, doc, 1 + static_cast<int>(r.Below(3)));
        char name[32];
        std::snprintf(name, sizeof name, "%04d.wp", i);
        if (!WriteFileBytes((dir / "document" / name).string(), doc)) return 1;
        // The damaged file is made from the same bytes, header included, and has the same name, so
        // the two can be compared as a pair.
        if (!WriteFileBytes((dir / "damaged" / name).string(), Damage(r, doc))) return 1;
    }
    return 0;
}
