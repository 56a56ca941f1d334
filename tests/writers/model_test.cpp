// The document model over hand-made calls: what it hands on, in order,
// with the formatting in force; one region at a time; notes numbered in
// order of appearance; the paragraph count; the main text's state put back
// after a region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/document_model.h"

namespace macwp::writers {
namespace {

using hostcore::MakeCall;

// What the model hands on, written down: runs in braces when bold, "|" a
// tab, "^" a page break, "<p ...>" a paragraph's end with its properties,
// "(kind n=N at=P" a region's start, ")" its end.
class Log final : public ModelSink {
public:
    // The model receives its sink while that sink is still being constructed, and log comes after
    // it in declaration order. The model's constructor must therefore hand nothing on, or a
    // callback would append to a string that does not exist yet.
    DocumentModel<Log> model{*this};
    std::string log;

    // A run arrives without its format, so the braces are decided by asking the model at that
    // moment. The model must have applied a Bold call before it hands on the run that follows.
    void OnRun(std::string_view run) override {
        log += model.chars().Has(kAttrBold) ? "{" + std::string(run) + "}" : std::string(run);
    }
    void OnTab() override { log += "|"; }
    void OnPageBreak() override { log += "^"; }
    void OnSpecial(const SpecialMeaning &s) override { log += "<" + std::string(s.name) + ">"; }
    void OnParagraphEnd(const ParagraphEnd &end) override {
        // The properties are read back from the model inside the callback, so they must still be
        // in force when the paragraph's end is reported. Zero indents leave no trace in the log,
        // and neither do a right indent or an alignment other than centre.
        const ParagraphFormat &p = model.paragraph();
        log += std::string("<p") + (end.inRegion ? " region" : "") + (end.last ? " last" : "") +
               (p.left != 0 ? " left=" + std::to_string(p.left) : "") +
               (p.firstLine != 0 ? " first=" + std::to_string(p.firstLine) : "") +
               (p.align == Align::kCentre ? " centre" : "") + ">";
    }
    void OnRegionStart(const RegionStart &r) override {
        // The kind is logged as its number: 0 for a header, 1 for a footer and 2 for a note in the
        // expected logs. A note number of 0 is left out, while the placement is written even when
        // it is 0.
        log += "(" + std::to_string(static_cast<int>(r.kind)) + (r.note ? " n=" + std::to_string(r.note) : "") +
               " at=" + std::to_string(r.placement) + (r.midParagraph ? " mid" : "") + " ";
    }
    void OnRegionEnd() override { log += ")"; }
};

// The flag separates a break of the main text, which also closes a region still open, from a
// region's own break, which ends a paragraph inside it.
FilterCall Break(bool mainText = true) {
    FilterCall c = MakeCall(KF_RTN_BREAK, {1, 0});
    c.mainText = mainText;
    return c;
}
FilterCall Region(uint8_t kind, uint16_t placement = 0) {
    FilterCall c = MakeCall(KF_RTN_REGION_START, {KF_REGION_TAG, 0, 0});
    c.regionKind = kind;
    c.regionPlacement = placement;
    return c;
}
// A region start as the core reports it, with the record's indents.
FilterCall RegionFromRecord(uint8_t kind, int32_t left, int32_t right, int32_t first) {
    FilterCall c = Region(kind);
    // The case that uses this passes 1440, the main text's own first-line indent, and expects the
    // note's first paragraph to end without any first-line indent in the log.
    c.fromRecord = true;
    c.indents = {left, right, first};
    return c;
}
FilterCall RegionEnd() { return MakeCall(KF_RTN_REGION_END, {KF_REGION_TAG, 0xFFFFFFFF}); }
FilterCall Bold(bool on) { return MakeCall(KF_RTN_PROPERTY, {KF_PROP_ATTRIBUTE, kAttrBold, on, 0}); }
// The arguments of a call are unsigned, so the casts carry a negative indent as its two's
// complement pattern: -720 would travel as 0xFFFFFD30.
FilterCall Indents(int32_t left, int32_t right, int32_t first) {
    return MakeCall(KF_RTN_PROPERTY, {KF_PROP_INDENTS, static_cast<uint32_t>(left), static_cast<uint32_t>(right),
                                      static_cast<uint32_t>(first)});
}
// In the cases below code 1 comes out as a tab, 3 as a soft hyphen, 4 as a page break, 6 as a hard
// space, and 99 as nothing.
FilterCall Special(uint32_t code) { return MakeCall(KF_RTN_SPECIAL, {code}); }

// Empty text marks the step as a call, so an empty run cannot be expressed: it would send a
// default-constructed call instead.
struct Step {
    std::string text;  // a run, or else the call
    FilterCall call;
};
Step T(std::string s) { return Step{std::move(s), {}}; }
Step C(FilterCall c) { return Step{"", c}; }

TEST(DocumentModel, HandsOnWhatEachCallMeans) {
    // The count covers the main text alone. The case with a header and a note logs four paragraph
    // ends, two of them inside regions, and expects 2.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        const char *log;
        uint32_t paragraphs;
    } cases[] = {
        {"runs in their format, specials by the table, unknown ones dropped",
         {T("a"), C(Bold(true)), T("b"), C(Bold(false)), C(Special(1)), C(Special(4)), C(Special(6)), C(Special(99)),
          T("c"), C(Break())},
         "a{b}|^<hard space>c<p>", 1},
        {"a final break ends the last paragraph and opens none",
         {T("one"), C(Break()), T("two"), C(Break()), C(Break())}, "one<p>two<p><p>", 3},
        {"a last paragraph without its break is one when it has content",
         {T("one"), C(Break()), T("two")}, "one<p>two<p last>", 2},
        {"formatting, control codes and the end of the data make no last paragraph",
         {T("one"), C(Break()), C(Bold(true)), T("\x01\x1f"), C(MakeCall(KF_RTN_CHAR, {0xFFFF})),
          C(Indents(720, 0, 720))},
         "one<p>{\x01\x1f}", 1},
        {"a special character is content, a soft hyphen too",
         {T("one"), C(Break()), C(Special(3))}, "one<p><soft hyphen><p last>", 2},
        {"a note's reference is content; a header is not",
         {T("one"), C(Break()), C(Region(KF_REGION_KIND_HEADER, 3)), T("h"), C(RegionEnd()),
          C(Region(KF_REGION_KIND_NOTE, 7)), T("n"), C(RegionEnd())},
         "one<p>(0 at=3 h<p region last>)(2 n=1 at=7 n<p region last>)<p last>", 2},
        {"a region start while one is open ends it first; a stray end changes nothing",
         {T("x"), C(Region(KF_REGION_KIND_FOOTER)), T("f"), C(Region(KF_REGION_KIND_NOTE, 9)), T("n"),
          C(Region(KF_REGION_KIND_NOTE, 4)), T("m"), C(RegionEnd()), C(RegionEnd()), T("y"), C(Break())},
         "x(1 at=0 mid f<p region last>)(2 n=1 at=9 mid n<p region last>)(2 n=2 at=4 mid m<p region last>)y<p>", 1},
        {"a main-text break ends an open region; a region's own breaks are its paragraphs",
         {C(Region(KF_REGION_KIND_HEADER)), T("a"), C(Break(false)), T("b"), C(Break()), T("z"), C(Break())},
         "(0 at=0 a<p region>b<p region last>)<p>z<p>", 2},
        {"a region starts at its own margin and gives the main text's formatting back",
         {C(Indents(720, 0, 1440)), C(Bold(true)), T("a"), C(RegionFromRecord(KF_REGION_KIND_NOTE, 0, 0, 1440)),
          C(Bold(false)), T("n"), C(MakeCall(KF_RTN_PROPERTY, {KF_PROP_ALIGNMENT, 3, 0, 0})), C(Break(false)),
          C(Indents(360, 0, 0)), T("m"), C(RegionEnd()), T("b"), C(Break())},
         "{a}(2 n=1 at=0 mid n<p region centre>m<p region last left=360 centre>){b}<p left=720 first=1440>", 1},
    };
    for (const Case &c : cases) {
        // Each case gets a new model, so note numbers start again at 1 and no formatting carries
        // over from the case before.
        Log l;
        for (const Step &s : c.steps) {
            if (!s.text.empty())
                l.model.Text(s.text);
            else
                l.model.Call(s.call);
        }
        // Finish has to come before the checks, because it reports the paragraph that has content
        // but no break: "one", a break and "two" give a count of 2 only after it.
        l.model.Finish();
        EXPECT_EQ(l.log, c.log) << c.name;
        EXPECT_EQ(l.model.paragraphs(), c.paragraphs) << c.name;
        EXPECT_FALSE(l.model.inRegion()) << c.name;
    }
}

// The counts go on from those before a resumed decode's first call.
TEST(DocumentModel, CountsStartAfterTheParagraphsAndNotesBefore) {
    struct Null final : ModelSink {
        void OnRun(std::string_view) override {}
        void OnTab() override {}
        void OnPageBreak() override {}
        void OnSpecial(const SpecialMeaning &) override {}
        void OnParagraphEnd(const ParagraphEnd &) override {}
        void OnRegionStart(const RegionStart &r) override { notes.push_back(r.note); }
        void OnRegionEnd() override {}
        std::vector<uint32_t> notes;
    } sink;
    // Ten paragraphs and four notes came before. The note below therefore gets number 5, the break
    // makes paragraph 11, and the unbroken "t" makes paragraph 12 at Finish.
    DocumentModel<> model(sink, false, 10, 4);
    // With the second argument false the model declines property calls but still needs region
    // starts, since notes are numbered from them.
    EXPECT_FALSE(model.Wants(KF_RTN_PROPERTY));
    EXPECT_TRUE(model.Wants(KF_RTN_REGION_START));
    model.Call(Region(KF_REGION_KIND_NOTE));
    model.Call(RegionEnd());
    model.Call(Break());
    model.Text("t");
    model.Finish();
    EXPECT_EQ(sink.notes, std::vector<uint32_t>{5});
    EXPECT_EQ(model.paragraphs(), 12u);
    EXPECT_EQ(model.notes(), 5u);
    EXPECT_TRUE(model.lastWithoutBreak());
}

}  // namespace
}  // namespace macwp::writers
