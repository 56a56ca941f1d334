// The corpus makers.  Every corpus is plain paragraphs of words with its
// own codes and groups mixed in, drawn from one fixed-seed generator.
#include "corpus.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/doc_builder.h"

namespace macwp::bench {

namespace {

using test::Doc;

// A small fixed generator: the corpora must not change between runs or
// between standard libraries.
class Draw {
public:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 32);
    }
    // 0 to n - 1.
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

constexpr std::array<std::string_view, 24> kWords{
    "the",     "filter",  "reads",    "a",      "document", "of",
    "words",   "and",     "reports",  "every",  "character", "to",
    "its",     "host",    "through",  "small",  "numbered", "routines",
    "while",   "keeping", "formatting", "state", "between",  "calls",
};

void Words(Doc &doc, Draw &draw, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0) doc.Text(" ");
        doc.Text(kWords[draw.Below(kWords.size())]);
    }
}

Doc WordsDoc(Draw &draw, uint32_t count) {
    Doc doc;
    Words(doc, draw, count);
    return doc;
}

void PlainParagraph(Doc &doc, Draw &draw) {
    uint32_t sentences = 1 + draw.Below(5);
    for (uint32_t s = 0; s < sentences; ++s) {
        if (s != 0) doc.Text(" ");
        Words(doc, draw, 4 + draw.Below(14));
        doc.Text(s % 3 == 2 ? ", then." : ".");
    }
    doc.Para();
}

// An attribute code, a font or a size before nearly every word.  Some
// codes repeat the attribute already in force, which reports nothing.
void AttributeParagraph(Doc &doc, Draw &draw) {
    uint32_t words = 8 + draw.Below(30);
    for (uint32_t i = 0; i < words; ++i) {
        switch (draw.Below(10)) {
        case 0: doc.Bold(); break;
        case 1: doc.BoldOff(); break;
        case 2: doc.Italic(); break;
        case 3: doc.ItalicOff(); break;
        case 4: doc.Underline(); break;
        case 5: doc.UnderlineOff(); break;
        case 6: doc.Font(static_cast<int>(draw.Below(20))); break;
        case 7: doc.Size(static_cast<int>(8 + draw.Below(16))); break;
        case 8: doc.Byte(draw.Below(2) == 0 ? 0xB4 : 0xB5); break;  // another attribute
        default: break;
        }
        doc.Text(kWords[draw.Below(kWords.size())]).Text(" ");
    }
    doc.Para();
}

// Scanned inner bytes: anything but the group's own code, 0x0A included.
Doc::Bytes ScanInner(Draw &draw, int code) {
    Doc::Bytes inner(4 + draw.Below(40));
    for (uint8_t &b : inner) {
        b = static_cast<uint8_t>(draw.Below(256));
        if (b == code) b = 0x41;
    }
    return inner;
}

void Group(Doc &doc, Draw &draw) {
    switch (draw.Below(20)) {
    case 0: doc.Dropped(0xC5, 10); break;
    case 1: doc.Dropped(0xC6, 4); break;
    case 2: doc.Dropped(0xD2, 2); break;
    case 3: doc.Dropped(0xE6, 11); break;
    case 4: doc.Dropped(0xE9, 8); break;
    case 5: doc.Dropped(0xC8, 8); break;     // passed by a seek
    case 6: doc.Dropped(0xDD, 24); break;    // passed by a seek
    case 7: doc.Dropped(0xE3, 150); break;   // passed by a seek
    case 8: doc.Dropped(0xF1, 106); break;   // passed by a seek
    case 9: doc.Dropped(0xE5, 23); break;    // passed by a seek
    case 10: doc.LengthPrefixed(0xDF, draw.Below(64)); break;
    case 11: doc.LengthPrefixed(0xF5, draw.Below(300)); break;
    case 12: doc.LengthPrefixed(0xFA, draw.Below(16)); break;
    case 13: doc.LengthPrefixed(0xFE, draw.Below(2000)); break;
    case 14: {
        int code = std::array{0xEA, 0xEE, 0xEF}[draw.Below(3)];
        doc.Byte(code).Raw(ScanInner(draw, code)).Byte(code);
        break;
    }
    case 15:
        doc.Tabs({{0, 36}, {1, 72}, {2, 144}, {3, 216}, {4, 288}});
        break;
    case 16: doc.LineSpacing(static_cast<int>(2 + draw.Below(3))); break;
    case 17: doc.Indent(static_cast<uint16_t>(36 * (1 + draw.Below(3)))); break;
    case 18: doc.Margins(72, 72); break;
    default: doc.Dropped(0xD7, 2); break;
    }
}

void GroupParagraph(Doc &doc, Draw &draw) {
    uint32_t pieces = 4 + draw.Below(12);
    for (uint32_t i = 0; i < pieces; ++i) {
        Words(doc, draw, 1 + draw.Below(3));
        doc.Text(" ");
        Group(doc, draw);
    }
    doc.Para();
}

void RegionParagraph(Doc &doc, Draw &draw) {
    Words(doc, draw, 3 + draw.Below(8));
    switch (draw.Below(3)) {
    case 0: {
        Doc text = WordsDoc(draw, 4 + draw.Below(12));
        text.Para();
        Words(text, draw, 2 + draw.Below(6));
        doc.HeaderFooter(text, static_cast<int>(draw.Below(6)));
        break;
    }
    case 1: doc.Note(WordsDoc(draw, 6 + draw.Below(30))); break;
    default:
        doc.Note(WordsDoc(draw, 6 + draw.Below(30)), static_cast<uint16_t>(1 + draw.Below(3)),
                 static_cast<uint16_t>(draw.Below(3)));
        break;
    }
    Words(doc, draw, 3 + draw.Below(8));
    doc.Text(".").Para();
}

// A column block: the definition, columns on, text broken by every code
// that steps to the next column, columns off.
void ColumnBlock(Doc &doc, Draw &draw) {
    doc.Columns(static_cast<int>(2 + draw.Below(3)));
    doc.Byte(0x87);
    uint32_t steps = 6 + draw.Below(10);
    for (uint32_t i = 0; i < steps; ++i) {
        Words(doc, draw, 3 + draw.Below(10));
        doc.Byte(std::array{0x0B, 0x0C, 0x8C, 0xAB, 0xAE, 0x8C}[draw.Below(6)]);
    }
    doc.Byte(draw.Below(2) == 0 ? 0x88 : 0xAF);
    Words(doc, draw, 3 + draw.Below(10));
    doc.Byte(draw.Below(4) == 0 ? 0xB0 : 0x0A);
}

// Paragraphs that differ only in their number, each with an indent and an
// attribute, so that the state a resume puts back is not the default one
// and the paragraph read after a resume is the same work wherever it is.
void ResumeParagraph(Doc &doc, uint32_t number) {
    char digits[8];
    for (int i = 6; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    digits[7] = 0;
    doc.Indent(36).Bold().Text("Paragraph").BoldOff().Text(" ").Text(digits);
    doc.Text(": the filter reads a document of words.").Para();
}

// A piece of one long paragraph: its first half one word of "a." over and
// over (what a line-start test that rescans the line would make
// quadratic), its second half words with attribute changes and tabs.
void ParagraphPiece(Doc &doc, Draw &draw, bool firstHalf) {
    if (firstHalf) {
        doc.Text("a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.");
        return;
    }
    switch (draw.Below(4)) {
    case 0: doc.Bold(); break;
    case 1: doc.BoldOff(); break;
    case 2: doc.Tab(); break;
    default: break;
    }
    doc.Text(" ");
    Words(doc, draw, 1 + draw.Below(4));
}

}  // namespace

std::vector<uint8_t> MakeCorpus(Corpus corpus, size_t bytes) {
    Draw draw;
    Doc doc;
    if (corpus == Corpus::kGroups) doc.Tabs({{0, 72}, {0, 144}});
    if (corpus == Corpus::kParagraph) {
        while (doc.size() < bytes) ParagraphPiece(doc, draw, doc.size() < bytes / 2);
        doc.Para();
        return doc.bytes();
    }
    for (uint32_t paragraph = 1; doc.size() < bytes; ++paragraph) {
        switch (corpus) {
        case Corpus::kPlain: PlainParagraph(doc, draw); break;
        case Corpus::kAttributes: AttributeParagraph(doc, draw); break;
        case Corpus::kGroups: GroupParagraph(doc, draw); break;
        case Corpus::kRegions: RegionParagraph(doc, draw); break;
        case Corpus::kColumns: ColumnBlock(doc, draw); break;
        case Corpus::kResume: ResumeParagraph(doc, paragraph); break;
        case Corpus::kParagraph: break;
        }
    }
    return doc.bytes();
}

bool FindCorpus(std::string_view name, Corpus *out) {
    for (const CorpusName &entry : kCorpusNames) {
        if (entry.name == name) {
            *out = entry.corpus;
            return true;
        }
    }
    return false;
}

bool TakeCorpusSizeFlag(int &argc, char **argv, size_t &bytes, const char *program) {
    const char *flag = "--corpus_mb=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            double mb = std::atof(argv[i] + std::strlen(flag));
            if (mb <= 0) {
                std::fprintf(stderr, "%s: --corpus_mb wants a positive size\n", program);
                return false;
            }
            bytes = static_cast<size_t>(mb * (1u << 20));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

}  // namespace macwp::bench
