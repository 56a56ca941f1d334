// The token loop: KfStreamRead, the token table, paragraph breaks, and the
// groups that are only passed over.
//
// A byte from 0x20 to 0x7F other than 0x2D goes to EmitChar by a range
// test.  Every other value goes through kTokenTable, whose row says what
// the loop does with it; only the codes and groups with a meaning of their
// own have a handler.  Each token's count is then added to an open
// region's count; a token that ends the call (a stop, a format error, the
// end of the data) is not counted.
#include <type_traits>

#include "decoder/attributes.h"
#include "decoder/token_table.h"
#include "interface/export.h"

namespace macwp {

namespace {

// Columns are on while columnIndex is not 0.
bool ColumnsOn(const Proc *proc) { return proc->state.columnIndex != 0; }

// A one-byte code that passes a character or a special character, with
// the column step its row asks for.  EmitChar and EmitSpecial have one
// signature, so the row's routine number picks the slot.
static_assert(std::is_same_v<EmitCharFn, EmitSpecialFn>);
inline void PassOutput(Proc *proc, const TokenRule &rule) {
    const bool step = rule.step != ColumnStep::kNone && ColumnsOn(proc);
    if (step && rule.step == ColumnStep::kBefore) AdvanceColumn(proc);
    CallRoutine<EmitCharFn>(proc, rule.routine, rule.value);
    if (step && rule.step == ColumnStep::kAfter) AdvanceColumn(proc);
}

// Row builders.

constexpr TokenRule Text() { return {Form::kText, 1, false, ColumnStep::kNone, 0, 0, 0, 0, nullptr}; }
constexpr TokenRule Ignored() { return {Form::kIgnored, 1, false, ColumnStep::kNone, 0, 0, 0, 0, nullptr}; }
constexpr TokenRule PassChar(uint8_t c, ColumnStep step = ColumnStep::kNone) {
    return {Form::kOutput, 1, false, step, KF_RTN_CHAR, c, 0, 0, nullptr};
}
constexpr TokenRule PassSpecial(Special s, ColumnStep step = ColumnStep::kNone) {
    return {Form::kOutput, 1, false, step, KF_RTN_SPECIAL, static_cast<uint8_t>(s), 0, 0, nullptr};
}
constexpr TokenRule Handled(uint8_t length, TokenHandler handler) {
    return {Form::kHandled, length, false, ColumnStep::kNone, 0, 0, 0, 0, handler};
}
constexpr TokenRule Closed(uint8_t length, TokenHandler handler) {
    return {Form::kHandled, length, true, ColumnStep::kNone, 0, 0, 0, 0, handler};
}
constexpr TokenRule Dropped(uint8_t length) {
    return {Form::kDropped, length, false, ColumnStep::kNone, 0, 0, 0, 0, nullptr};
}
constexpr TokenRule SeekedOver(uint8_t length) {
    return {Form::kSeekedOver, length, false, ColumnStep::kNone, 0, 0, 0, 0, nullptr};
}

struct GroupLength {
    uint8_t code;
    uint8_t length;
};

// The groups without a meaning, read and dropped byte by byte.
constexpr GroupLength kDroppedGroups[] = {
    {0xC5, 10}, {0xC6, 4}, {0xC7, 6},  {0xCA, 4}, {0xCE, 6}, {0xCF, 3}, {0xD0, 6},
    {0xD2, 2},  {0xD3, 4}, {0xD6, 6},  {0xD7, 2}, {0xD9, 4}, {0xDB, 4}, {0xDC, 2},
    {0xDE, 6},  {0xE4, 7}, {0xE6, 11}, {0xE7, 3}, {0xE8, 3}, {0xE9, 8}, {0xEC, 5},
    {0xED, 2},  {0xF0, 6}, {0xF2, 2},  {0xF6, 2}, {0xF7, 4}, {0xF8, 4}, {0xF9, 8},
    {0xFC, 2},  {0xFD, 2},
};

// The long groups without a meaning, passed over by one relative seek.
constexpr GroupLength kSeekedGroups[] = {
    {0xC8, 8}, {0xDD, 24}, {0xE3, 150}, {0xE5, 23}, {0xF1, 106},
};

constexpr std::array<TokenRule, 257> MakeTokenTable() {
    std::array<TokenRule, 257> t{};
    auto row = [&t](unsigned code) -> TokenRule & { return t[code + 1]; };
    t[0] = {Form::kEnd, 0, false, ColumnStep::kNone, 0, 0, 0, 0, nullptr};
    for (unsigned b = 0; b <= 0xFF; ++b) row(b) = IsPlainText(static_cast<uint16_t>(b)) ? Text() : Ignored();

    // One-byte codes.
    row(kCodeTab) = PassSpecial(Special::kTab);
    row(kCodeTab2) = PassSpecial(Special::kTab);
    row(kCodeSoftReturn) = PassChar(0x20, ColumnStep::kBefore);
    row(kCodePage) = PassSpecial(Special::kPageBreak, ColumnStep::kAfter);
    row(kCodeReturnSpace) = PassChar(0x20);  // a space, not a break
    row(kCodeHyphen) = PassSpecial(Special::kHyphen);  // the document's own hyphen is no character
    row(kCodeSpecial8) = PassSpecial(Special::kSpecial8);
    row(kCodeHardSpace) = PassSpecial(Special::kHardSpace);
    row(kCodeHyphenChar1) = PassChar(0x2D);
    row(kCodeHyphenChar2) = PassChar(0x2D);
    row(kCodeHyphenColumn) = PassChar(0x2D, ColumnStep::kAfter);
    row(kCodeSoftHyphen1) = PassSpecial(Special::kSoftHyphen);
    row(kCodeSoftHyphen2) = PassSpecial(Special::kSoftHyphen);
    row(kCodeSoftHyphenColumn) = PassSpecial(Special::kSoftHyphen, ColumnStep::kAfter);
    for (uint8_t code : {kCodeParagraph, kCodeColumnParagraph, kCodeColumnsOffBreak}) {
        row(code) = {Form::kBreak, 1, false, ColumnStep::kNone, 0, 0, 0, 0, nullptr};
    }
    row(kCodeColumnStart) = Handled(1, &HandleColumnStart);
    row(kCodeColumnEnd) = Handled(1, &HandleColumnEnd);
    row(kCodeColumnEnd2) = Handled(1, &HandleColumnEnd);
    for (const AttributeCode &a : kAttributeCodes) {
        row(a.code) = {Form::kAttribute, 1, false, ColumnStep::kNone, 0, a.bit, a.attribute,
                       static_cast<uint8_t>(a.on ? a.bit : 0), nullptr};
    }

    // Fixed groups with a meaning: their whole length.
    row(kCodeMargins) = Closed(10, &HandleMargins);
    row(kCodeLineSpacing) = Handled(4, &HandleLineSpacing);
    row(kCodeFirstLineIndent) = Closed(4, &HandleFirstLineIndent);
    row(kCodeCenterLine) = Handled(7, &HandleOneLineAlignment);
    row(kCodeFlushRight) = Handled(7, &HandleOneLineAlignment);
    row(kCodeFont) = Handled(6, &HandleFont);
    row(kCodeIndent) = Closed(6, &HandleIndent);
    row(kCodeLineHeight) = Handled(4, &HandleLineHeight);
    row(kCodeDecimalChar) = Closed(4, &HandleDecimalChar);
    row(kCodeUnderlineMode) = Handled(4, &HandleUnderlineMode);
    row(kCodeIndentBoth) = Closed(4, &HandleIndentBoth);
    row(kCodeCharacter) = Handled(3, &HandleCharacter);
    row(kCodeColumnDefinition) = Handled(196, &HandleColumnDefinition);
    row(kCodeFontSize) = Handled(4, &HandleFontSize);
    row(kCodeAlignment) = Closed(4, &HandleAlignment);
    for (const GroupLength &g : kDroppedGroups) row(g.code) = Dropped(g.length);
    for (const GroupLength &g : kSeekedGroups) row(g.code) = SeekedOver(g.length);

    // Groups of variable length: the fixed part; the handler adds the rest.
    for (uint8_t code : {kCodeLengthPrefixed1, kCodeLengthPrefixed2, kCodeLengthPrefixed3,
                         kCodeLengthPrefixed4}) {
        row(code) = Closed(10, &PassLengthPrefixed);  // code, N, N + 4, code
    }
    for (uint8_t code : {kCodeScanned1, kCodeScanned2, kCodeScanned3}) {
        row(code) = Handled(2, &PassScanned);         // code, k bytes, code
    }
    row(kCodeSpecialScan) = Handled(2, &HandleSpecialScan);
    row(kCodeTabSet) = {Form::kTabSet, 10, true, ColumnStep::kNone, 0, 0, 0, 0, &HandleTabSet};  // N + 10
    // The region groups: 0xD1 puts its preamble into regionUsed itself,
    // 0xE2's handler gives its preamble as the group's count.
    row(kCodeHeaderFooter) = Handled(0, &HandleHeaderFooter);
    row(kCodeNote) = Handled(0, &HandleNote);
    return t;
}

}  // namespace

constexpr std::array<TokenRule, 257> kTokenTable = MakeTokenTable();

namespace {

// The table agrees with the range test, with the attribute table, and with
// itself: groups passed over have a length, only handled rows test a
// closing code.  Whether each row has its handler is a test of the unit
// suite instead: g++'s null-pointer sanitizer gives up the assumption that
// a function's address is not null, so comparing one with nullptr is no
// constant expression there.
constexpr bool TableIsConsistent() {
    for (unsigned b = 0; b <= 0xFF; ++b) {
        const TokenRule &r = kTokenTable[b + 1];
        if ((r.form == Form::kText) != IsPlainText(static_cast<uint16_t>(b))) return false;
        bool handled = r.form == Form::kHandled || r.form == Form::kTabSet;
        if ((r.form == Form::kDropped || r.form == Form::kSeekedOver) && r.length < 2) return false;
        if (r.closing && !handled) return false;
    }
    // Every attribute row is an entry of kAttributeCodes, and every entry
    // has its row.
    unsigned attributeRows = 0;
    for (const TokenRule &r : kTokenTable) attributeRows += r.form == Form::kAttribute ? 1 : 0;
    if (attributeRows != kAttributeCodes.size()) return false;
    for (const AttributeCode &a : kAttributeCodes) {
        const TokenRule &r = kTokenTable[a.code + 1u];
        if (r.form != Form::kAttribute || r.value != a.bit || r.set != (a.on ? a.bit : 0) ||
            r.attribute != a.attribute) {
            return false;
        }
    }
    return kTokenTable[0].form == Form::kEnd;
}
static_assert(TableIsConsistent());

}  // namespace

// Paragraph break at 0x0A, 0x8C and 0xB0.  The break is counted into
// regionUsed for the duration of the call, so a record copied out while
// EmitBreak runs already counts it; a stop leaves it counted.
TokenResult ParagraphBreak(Proc *proc, uint8_t code) {
    DocState &st = proc->state;
    if (code == kCodeColumnsOffBreak) st.columnIndex = 0;  // before the call
    st.regionUsed = AddWrap(st.regionUsed, 1);
    uint32_t answer = EmitBreak(proc, 1);
    if (static_cast<uint16_t>(answer) == 1 && st.regionCode == 0) return kStopCall;
    st.regionUsed = AddWrap(st.regionUsed, -1);
    if (code == kCodeColumnParagraph && ColumnsOn(proc)) AdvanceColumn(proc);
    ResetParagraph(proc);
    return 0;
}

// Code, N, N + 4 bytes, code.  The closing code's place is a 32-bit
// position; a group whose closing code would lie past 0xFFFFFFFF cannot be
// in any file, and is malformed at once, right behind its length field.
// One whose closing code lies exactly at 0xFFFFFFFF is tested there like any
// other: no data is ever there, so the test fails, and the stream, whose
// position stops at 0xFFFFFFFF, stays at the end of the data.
TokenResult PassLengthPrefixed(Proc *proc, Stream *stream, uint8_t /*code*/) {
    uint32_t n = ReadBE32(stream);
    uint64_t end = static_cast<uint64_t>(TellStream(stream)) + n + 4u;
    if (end > kLastPosition) return FormatError(proc);
    SeekStreamForward(stream, n + 4u);
    return n;
}

// Code, any bytes but the code, the code again; the inner bytes are dropped.
TokenResult PassScanned(Proc *proc, Stream *stream, uint8_t code) {
    return ScanToClosingCode(proc, stream, code, [](uint8_t) {});
}

namespace {

// Any row: the token's whole count, or kStopCall or kEndCall when it ends
// the read call.  The loop takes its most frequent rows in place and sends
// the others here, out of line, so that its own path keeps what it needs in
// registers.
constexpr TokenResult kEndCall = -2;

#if defined(__GNUC__)
__attribute__((noinline))
#endif
TokenResult TakeToken(Proc *proc, Stream *stream, const TokenRule &rule, uint8_t code) {
    if (rule.handler != nullptr) {
        TokenResult extra = rule.handler(proc, stream, code);
        if (extra < 0) return extra;
        if (rule.closing) {
            if (!ClosingCodeMatches(stream, code)) return FormatError(proc);
            // The new tab list is reported once its group has closed.
            if (rule.form == Form::kTabSet) ReplayTabStops(proc);
        }
        return static_cast<uint32_t>(rule.length + static_cast<uint32_t>(extra));
    }
    switch (rule.form) {
    case Form::kEnd:
        EmitRegionEnd(proc);  // whether or not a region is open
        EmitBreak(proc, 2);   // its answer is not read
        return kEndCall;
    case Form::kText:
        EmitChar(proc, code);
        break;
    case Form::kOutput:
        PassOutput(proc, rule);
        break;
    case Form::kAttribute:
        ApplyAttribute(proc, rule.value, rule.set, rule.attribute);
        break;
    case Form::kBreak:
        if (ParagraphBreak(proc, code) < 0) return kStopCall;
        break;
    case Form::kDropped:
        SkipStream(stream, rule.length - 1u);
        break;
    case Form::kSeekedOver:
        SeekStream(stream, rule.length - 1u, 1);
        break;
    case Form::kIgnored:
    case Form::kHandled:  // with a handler, taken above
    case Form::kTabSet:
        break;
    }
    return rule.length;
}

}  // namespace

}  // namespace macwp

// The token loop starts on a 64-byte boundary, where its common path fits
// two cache lines whatever the code before it: placed at the end of one
// line it took three, and plain text ran a tenth slower.
#if defined(__GNUC__) && !defined(__clang__)
#define MACWP_ALIGNED_LOOP __attribute__((optimize("align-loops=64")))
#else
#define MACWP_ALIGNED_LOOP
#endif

KF_EXPORT MACWP_ALIGNED_LOOP uint32_t KF_CALL KfStreamRead(Stream *stream,
                                                            Proc *proc) {
    using namespace macwp;
    AdoptPutBackRegion(proc);
    ReportReadStart(proc);
    // In the main text there is nothing to count: CountRegionBytes is called
    // only while a region is open.
    for (;;) {
        uint16_t value = ReadStreamByte(stream);
        if (IsPlainText(value)) {
            EmitChar(proc, value);
            if (proc->state.regionCode != 0) CountRegionBytes(proc, stream, 1);
            continue;
        }
        uint32_t count = 1;
        const TokenRule *rule = FindTokenRule(value);
        // The most frequent rows after text are taken in place, the
        // attribute codes first; the others by TakeToken.
        if (rule->form == Form::kAttribute) {
            ApplyAttribute(proc, rule->value, rule->set, rule->attribute);
        } else if (rule->form == Form::kBreak) {
            if (ParagraphBreak(proc, static_cast<uint8_t>(value)) < 0) return KF_READ_STOPPED;
        } else if (rule->form == Form::kOutput) {
            PassOutput(proc, *rule);
        } else if (rule->form == Form::kHandled && !rule->closing) {
            const uint32_t length = rule->length;
            TokenResult extra = rule->handler(proc, stream, static_cast<uint8_t>(value));
            if (extra < 0) return KF_READ_STOPPED;
            count = length + static_cast<uint32_t>(extra);
        } else if (rule->form == Form::kDropped) {
            count = rule->length;
            SkipStream(stream, rule->length - 1u);
        } else if (rule->form == Form::kSeekedOver) {
            count = rule->length;
            SeekStreamForward(stream, rule->length - 1u);
        } else {
            TokenResult taken = TakeToken(proc, stream, *rule, static_cast<uint8_t>(value));
            if (taken < 0) return taken == kEndCall ? KF_READ_END : KF_READ_STOPPED;
            count = static_cast<uint32_t>(taken);
        }
        if (proc->state.regionCode != 0) CountRegionBytes(proc, stream, count);
    }
}
