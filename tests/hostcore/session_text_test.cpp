// The host core as the tests and the benchmarks use it: characters handed
// on in runs cut at the session's run limit and always before the next
// call, the EmitChar trampoline called by a host itself, and the trace text
// form with the call equality that the tests compare in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hostcore/call_text.h"
#include "hostcore/document_session.h"
#include "support/doc_builder.h"
#include "support/memory_file.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// Keeps the runs as they come and, between them, the other calls' lines.
class RunLog final : public hostcore::CallReceiver {
public:
    // Keeping the size of each run beside the joined text lets a test check where the session cut,
    // while the text comparison stays the same for every run limit.
    void OnText(std::string_view bytes) override {
        runs.push_back(bytes.size());
        text.append(bytes);
    }
    // The bracketed line lands in the same string as the text, so a call that overtook buffered
    // characters would show up as a wrong order. The answer 0 lets the session read on past a
    // break.
    uint32_t OnCall(const hostcore::FilterCall &call) override {
        text += "[" + FormatCall(call) + "]";
        return 0;
    }
    std::vector<size_t> runs;
    std::string text;
};

// Pairs a requested run limit with the one that takes effect. The two differ outside 1 to 4096: 0
// acts as 1, and 100000 acts as 4096.
struct LimitCase {
    uint32_t asked;
    size_t longest;  // the longest run the session may hand on
};

// Reads one document under five limits and expects the same joined text each time. At limit 7 the
// 10000 letters before the break go out as 1428 runs of 7 and one of 4. The short rest must be
// handed on before EmitBreak and may not be joined with the letters after it.
TEST(SessionText, RunsAreCutAtTheLimitAndHandedOnBeforeTheNextCall) {
    const std::string first(10000, 'a');
    const std::string second(5000, 'b');
    MemoryFile file(Doc().Text(first).Para().Text(second).bytes());
    const LimitCase cases[] = {
        {1, 1}, {7, 7}, {hostcore::DocumentSession::kRunCapacity, 4096}, {0, 1}, {100000, 4096},
    };
    // The read-start calls come before the first character, so they head the expected text.
    // EmitBreak(1, 0) is the paragraph end between the two texts, and EmitBreak(2, 0) closes the
    // data.
    std::string expected;
    for (const FilterCall &c : DefaultReadStart()) expected += "[" + FormatCall(c) + "]";
    expected += first + "[EmitBreak(1, 0)]" + second + "[EmitRegionEnd(0xA00A0000, -1)][EmitBreak(2, 0)]";
    for (const LimitCase &c : cases) {
        RunLog log;
        hostcore::DocumentSession session(LinkedFilter(), file.file(), log);
        session.SetRunLimit(c.asked);
        session.Open();
        EXPECT_EQ(session.Read(), hostcore::ReadEnd::kEnd) << c.asked;
        EXPECT_EQ(log.text, expected) << c.asked;
        // The longest run must equal the limit, not merely stay below it, so a session that cuts
        // too early fails as well. The total shows that no byte is lost or handed on twice at a
        // cut.
        size_t longest = 0, total = 0;
        for (size_t n : log.runs) {
            longest = std::max(longest, n);
            total += n;
        }
        EXPECT_EQ(longest, c.longest) << c.asked;
        EXPECT_EQ(total, first.size() + second.size()) << c.asked;
    }
}

// The session is neither opened nor read here. The trampoline gets only a character and two user
// words, and through those words it finds the session whose buffer it fills. The 5000 characters
// make one full run of 4096, handed on without a flush, and a rest of 904 that waits for
// FlushText.
TEST(SessionText, TheCharTrampolineFeedsTheSessionWhoseWordsItIsGiven) {
    MemoryFile file;
    RunLog log;
    hostcore::DocumentSession session(LinkedFilter(), file.file(), log);
    EmitCharFn trampoline = hostcore::DocumentSession::CharTrampoline();
    const std::string text(5000, 'x');
    for (unsigned char c : text) EXPECT_EQ(trampoline(c, session.user1(), session.user2()), 0u);
    EXPECT_EQ(log.text.size(), 4096u) << "a full run is handed on at once";
    session.FlushText();
    EXPECT_EQ(log.text, text);
    EXPECT_EQ(log.runs, (std::vector<size_t>{4096, 904}));
    // Flushing an empty buffer must not reach the receiver, not even with a run of length zero, so
    // the count stays at 2.
    session.FlushText();
    EXPECT_EQ(log.runs.size(), 2u) << "nothing is left to hand on";
}

// Keeps text and calls in order, each call's line in brackets, and says it
// wants a routine only while `wanted` holds it.
class ChoosyLog final : public hostcore::CallReceiver {
public:
    // Takes a plain function pointer, so only lambdas without captures fit. It must not be null,
    // because Wants calls it unchecked.
    explicit ChoosyLog(bool (*wanted)(uint32_t)) : wanted_(wanted) {}
    void OnText(std::string_view bytes) override {
        ++runs;
        text.append(bytes);
    }
    // The call is kept twice: as a value, so that a test can filter by routine, and as a line
    // within the text, so that its place among the characters can be checked.
    uint32_t OnCall(const hostcore::FilterCall &call) override {
        calls.push_back(call);
        text += "[" + FormatCall(call) + "]";
        return 0;
    }
    bool Wants(uint32_t routine) const override { return wanted_(routine); }
    size_t runs = 0;
    std::vector<FilterCall> calls;
    std::string text;

private:
    bool (*wanted_)(uint32_t);
};

// Reads the same document with three receivers. The trace of the one that wants everything, with
// the optional calls filtered out, is the expected trace of the others. This shows that leaving
// calls out changes neither the order nor the content of the rest.
TEST(SessionText, ARoutineLeftOutNeitherComesNorCutsTheRun) {
    Doc note;
    note.Text("n").Bold().Text("o");
    Doc doc;
    // Each pair of letters is parted from the next by codes that make optional calls, so the pairs
    // can join into one run only if those calls are really left out.
    doc.Text("ab").Bold().Size(12).Font(3).Text("cd").LineSpacing(3).Center().Text("ef");
    doc.Tabs({{0, 72}}).Byte(0x09).Text("gh").Para().Note(note).Text("ij");
    MemoryFile file(doc.bytes());
    // Every receiver gets a fresh session over the same file. Section is called so that the
    // section kind, one of the optional routines, is in the trace too. The loop goes on until kEnd
    // in case a read returns earlier.
    auto read = [&](ChoosyLog &log) {
        hostcore::DocumentSession session(LinkedFilter(), file.file(), log);
        session.Open();
        session.Section();
        while (session.Read() != hostcore::ReadEnd::kEnd) {
        }
    };
    ChoosyLog all([](uint32_t) { return true; });
    read(all);
    // Wanting nothing leaves out what can be left out; the rest comes all the same.
    ChoosyLog none([](uint32_t) { return false; });
    read(none);
    std::vector<FilterCall> kept;
    size_t leftOut = 0;
    for (const FilterCall &c : all.calls) {
        if (hostcore::DocumentSession::CanLeaveOut(c.routine)) {
            ++leftOut;
            continue;
        }
        kept.push_back(c);
    }
    EXPECT_EQ(FormatTrace(none.calls), FormatTrace(kept));
    // Without this lower bound the comparison above could pass on a document that has nothing to
    // leave out.
    EXPECT_GE(leftOut, 8u) << "the document makes calls of every routine that can be left out";
    for (uint32_t routine : {KF_RTN_SPECIAL, KF_RTN_FONT_SIZE, KF_RTN_TAB_STOP, KF_RTN_SECTION_KIND, KF_RTN_FONT_ID,
                             KF_RTN_LINE_SPACING, KF_RTN_PROPERTY}) {
        EXPECT_TRUE(hostcore::DocumentSession::CanLeaveOut(routine)) << routine;
        EXPECT_TRUE(std::any_of(all.calls.begin(), all.calls.end(),
                                [&](const FilterCall &c) { return c.routine == routine; }))
            << hostcore::RoutineName(routine) << " is made";
    }
    // These carry the text, its structure and errors, so they reach a receiver even when its Wants
    // answers false.
    for (uint32_t routine : {KF_RTN_CHAR, KF_RTN_BREAK, KF_RTN_FORMAT_ERROR, KF_RTN_REGION_START, KF_RTN_REGION_END})
        EXPECT_FALSE(hostcore::DocumentSession::CanLeaveOut(routine)) << routine;
    // The runs the left-out calls cut are whole: "abcdefgh" before the
    // break, "no" in the note.
    EXPECT_NE(none.text.find("abcdefgh[EmitBreak(1, 0)]"), std::string::npos) << none.text;
    // The bold code between "n" and "o" makes an optional call, which would otherwise split the
    // note's text into two runs.
    EXPECT_NE(none.text.find("no[EmitRegionEnd"), std::string::npos) << none.text;
    EXPECT_LT(none.runs, all.runs);
    // Wanting one routine brings back that one alone.
    ChoosyLog sizes([](uint32_t routine) { return routine == KF_RTN_FONT_SIZE; });
    read(sizes);
    kept.clear();
    // The expected trace is again filtered from the full one, now keeping font sizes as well, so
    // their position among the other calls is checked too.
    for (const FilterCall &c : all.calls)
        if (!hostcore::DocumentSession::CanLeaveOut(c.routine) || c.routine == KF_RTN_FONT_SIZE) kept.push_back(c);
    EXPECT_EQ(FormatTrace(sizes.calls), FormatTrace(kept));
}

struct TextCase {
    FilterCall call;
    const char *line;
};

// The cases cover how words are printed. An indent of -20 keeps its sign, while the alignment word
// 0xFFFFFFFF prints as 4294967295. Region words come out in hexadecimal, and characters as
// numbers, so ',' is 44. Routine 7 has no name of its own and falls back to its number, and a call
// without arguments keeps its empty brackets.
TEST(CallText, EachCallHasOneLine) {
    const TextCase cases[] = {
        {Char('A'), "EmitChar(65)"},
        {Char(0xFFFF), "EmitChar(65535)"},
        {Indents(-20, 0, 0x7FFFFFFF), "EmitProperty(13, -20, 0, 2147483647)"},
        {Alignment(0xFFFFFFFFu), "EmitProperty(12, 4294967295, 0, 0)"},
        {RegionStart(25), "EmitRegionStart(0xA00A0000, 25, 0)"},
        {RegionEnd(), "EmitRegionEnd(0xA00A0000, -1)"},
        {LineSpacing(3, 0xFFFFFFFFu), "EmitLineSpacing(3, 4294967295, 0, 0)"},
        {TabStop(4, ',', 0x2E, 65535), "EmitTabStop(4, 44, 46, 65535)"},
        {hostcore::MakeCall(7, {1, 2}), "Routine7(1, 2)"},
        {hostcore::MakeCall(KF_RTN_SECTION_KIND, {}), "EmitSectionKind()"},
    };
    std::vector<FilterCall> calls;
    std::string trace;
    for (const TextCase &c : cases) {
        EXPECT_EQ(FormatCall(c.call), c.line);
        calls.push_back(c.call);
        trace += std::string(c.line) + "\n";
    }
    // A trace ends every line with a newline, the last one included, and a trace of no calls is
    // the empty string.
    EXPECT_EQ(FormatTrace(calls), trace);
    EXPECT_EQ(FormatTrace({}), "");
}

// User words, the main-text mark and the indents differ between a and b, and the two still compare
// equal. Tests can therefore compare calls from different sessions, but must check the user words
// separately where they matter.
TEST(CallText, CallsAreEqualByRoutineAndArgumentWordsOnly) {
    FilterCall a = Break(1), b = Break(1);
    a.user1 = 1;
    b.user1 = 2;
    a.mainText = true;
    b.indents = {720, 0, 720};
    EXPECT_EQ(a, b);
    EXPECT_NE(Break(1), Break(2));
    EXPECT_NE(Char(1), Special(1));
    // Break(1) carries two words, 1 and 0. The number of words counts, so a missing word is not
    // taken as zero.
    EXPECT_NE(hostcore::MakeCall(KF_RTN_BREAK, {1}), Break(1)) << "one argument word against two";
}

}  // namespace
}  // namespace macwp::test
