// Character formatting: the on and off codes of the eight attributes, the
// underline mode, font and size, the 0xE1 and 0xEB groups, the replay at
// the start of a read, and the order of state change and report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "support/doc_builder.h"
#include "support/first_read.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// Feeds small hand-built documents to the decoder and compares the calls the host receives,
// written out as text, with expected lists. Plain cases go through Body, whose traces leave out
// the read-start report. Tests that need the state record keep a Session, look at the record
// during or after the read, and skip the seven read-start calls by hand. PutBack plants record
// values that document codes cannot produce, such as an underline mode above 3. A Session is
// opened or given a record before it is read, and its calls pile up across reads until they are
// cleared.
std::string Body(const std::vector<uint8_t> &doc) { return ReadOnce(doc).body; }
std::string Text(const std::vector<FilterCall> &calls) { return FormatTrace(calls); }

// The paragraph part of the read-start report of a new document.
std::vector<FilterCall> LayoutOfANewDocument() {
    // These five calls, then any replayed attributes, then font and size make up the report. With
    // no attribute on, that is 5 + 2 = 7 calls, the 7 that other tests skip.
    return {Alignment(1), Indents(0, 0, 0), LineSpacing(2, 240), TabsBegin(), TabsEnd()};
}

// ---------------------------------------------------------------------
// On and off codes.

struct AttributeCase {
    // As an int the code prints as a number under std::hex; a uint8_t would print as a character.
    int on;
    int off;
    // The number reported to the host, which is not the bit's place in the record: 0x9D sets bit
    // 0x01 but reports 2.
    uint32_t attribute;
};

// Underline is in mode 0 in a new document: attribute 13.
const AttributeCase kAttributes[] = {
    {0x9D, 0x9C, 2},  {0x94, 0x95, 13}, {0xB2, 0xB3, 3},  {0x92, 0x93, 12},
    {0xB4, 0xB5, 8},  {0xB6, 0xB7, 7},  {0xBD, 0xB8, 10}, {0xBC, 0xB9, 11},
};

// The leading off code meets a clear bit and must stay silent. Of the five codes in each document
// only the second and the fourth change the bit, so two attribute calls are expected.
TEST(CharAttributes, EachPairReportsOnlyRealChanges) {
    for (const AttributeCase &c : kAttributes) {
        // on, on again, off, off again: one call each way.
        std::vector<uint8_t> doc =
            Doc().Byte(c.off).Byte(c.on).Text("a").Byte(c.on).Byte(c.off).Byte(c.off).Text("b").bytes();
        EXPECT_EQ(Body(doc), Text(Seq({{Attribute(c.attribute, true), Char('a'),
                                        Attribute(c.attribute, false), Char('b')},
                                       EndOfData()})))
            << std::hex << c.on;
    }
}

TEST(CharAttributes, EachBitIsItsOwn) {
    // All eight on, then off in the reverse order: no code touches
    // another attribute's bit.
    Doc doc;
    std::vector<FilterCall> expected;
    for (const AttributeCase &c : kAttributes) {
        doc.Byte(c.on);
        expected.push_back(Attribute(c.attribute, true));
    }
    // 7 is the index of the last row of kAttributes and has to follow the table if a row is added.
    // The index is signed so that the loop can end below 0.
    for (int i = 7; i >= 0; --i) {
        doc.Byte(kAttributes[i].off);
        expected.push_back(Attribute(kAttributes[i].attribute, false));
    }
    // A code that touched a second bit would show up as a missing call: if the off code of row 7
    // also cleared row 3, the later off code of row 3 would find nothing to change and report
    // nothing.
    EXPECT_EQ(Body(doc.bytes()), Text(Seq({expected, EndOfData()})));
}

TEST(CharAttributes, TheBitsOfTheRecord) {
    // Each on code sets exactly its bit; 0x9D is the bold on code, 0xBD
    // and 0xBC the on codes of bits 0x40 and 0x80.
    const std::pair<int, uint8_t> bits[] = {{0x9D, 0x01}, {0x94, 0x02}, {0xB2, 0x04}, {0x92, 0x08},
                                            {0xB4, 0x10}, {0xB6, 0x20}, {0xBD, 0x40}, {0xBC, 0x80}};
    // A fresh session for each code starts with all flags clear, and nothing turns the attribute
    // off again. Comparing the whole byte after the read therefore also shows that no other bit
    // was set.
    for (auto [code, bit] : bits) {
        Session session(Doc().Byte(code).bytes());
        session.Open();
        session.Read();
        EXPECT_EQ(RecordU8(session.GetData(), KF_RECORD_ATTR_FLAGS), bit) << std::hex << code;
    }
}

// ---------------------------------------------------------------------
// The underline mode.

struct UnderlineCase {
    const char *name;
    Doc doc;
    // Only the calls made by the document itself; the comparison adds the end of the data.
    std::vector<FilterCall> calls;
};

TEST(CharUnderline, ModesAndTheModeGroup) {
    // The group is four bytes: code, skipped byte, mode, last byte. The low two bits of the mode
    // pick the attribute: 0 gives 13, 1 gives 5, 2 gives 4, 3 gives 5. With underline on, a new
    // mode turns the old number off and the new one on: mode byte 5 is 5 & 3 = 1, so 4 goes off
    // and 5 comes on. Mode byte 6 is mode 2 again and reports nothing. Going from 1 to 3 still
    // makes both calls although both modes name 5.
    const UnderlineCase cases[] = {
        {"mode 0 gives 13", Doc().Underline().UnderlineOff(), {Attribute(13, true), Attribute(13, false)}},
        {"mode 1 gives 5", Doc().UnderlineMode(1).Underline(), {Attribute(5, true)}},
        {"mode 2 gives 4", Doc().UnderlineMode(2).Underline(), {Attribute(4, true)}},
        {"mode 3 gives 5", Doc().UnderlineMode(3).Underline(), {Attribute(5, true)}},
        {"only the low two bits", Doc().UnderlineMode(0xFE).Underline(), {Attribute(4, true)}},
        {"2 on, mode byte 5, off",
         Doc().UnderlineMode(2).Underline().UnderlineMode(0x05).UnderlineOff(),
         {Attribute(4, true), Attribute(4, false), Attribute(5, true), Attribute(5, false)}},
        {"the mode in force again", Doc().UnderlineMode(2).Underline().UnderlineMode(6), {Attribute(4, true)}},
        {"a change while off", Doc().UnderlineMode(2).UnderlineMode(1).Underline(), {Attribute(5, true)}},
        {"off then changed then on",
         Doc().Underline().UnderlineOff().UnderlineMode(2).Underline(),
         {Attribute(13, true), Attribute(13, false), Attribute(4, true)}},
        {"1 to 3 compares modes, not numbers",
         Doc().UnderlineMode(1).Underline().UnderlineMode(3),
         {Attribute(5, true), Attribute(5, false), Attribute(5, true)}},
        {"the last byte is not examined", Doc().Raw({0xDA, 0x77, 0x02, 0x00}).Underline(), {Attribute(4, true)}},
        {"the skipped byte is not the mode", Doc().Raw({0xDA, 0x02, 0x00, 0xDA}).Underline(), {Attribute(13, true)}},
    };
    for (const UnderlineCase &c : cases) {
        EXPECT_EQ(Body(c.doc.bytes()), Text(Seq({c.calls, EndOfData()}))) << c.name;
    }
}

TEST(CharUnderline, TheModeGroupStoresItsModeAfterItsCalls) {
    Session session(Doc().UnderlineMode(2).Underline().UnderlineMode(1).Text("a").bytes());
    std::vector<uint8_t> modes;  // underlineMode during each call
    // The hook runs for the read-start calls too, so modes and session.calls stay in step and the
    // same offset of 7 cuts both.
    session.answer = [&](const FilterCall &) {
        modes.push_back(RecordU8(session.GetData(), KF_RECORD_UNDERLINE_MODE));
        return 0u;
    };
    session.Open();
    session.Read();
    std::vector<FilterCall> body(session.calls.begin() + 7, session.calls.end());
    std::vector<uint8_t> bodyModes(modes.begin() + 7, modes.end());
    // The four calls listed and the two that EndOfData stands for make the six entries of
    // bodyModes. The assertion comes first because the modes mean nothing if the calls differ.
    ASSERT_EQ(Text(body), Text(Seq({{Attribute(4, true), Attribute(4, false), Attribute(5, true), Char('a')},
                                    EndOfData()})));
    // 0x94 in mode 2; both calls of the group in the old mode; then 1.
    EXPECT_EQ(bodyModes, (std::vector<uint8_t>{2, 2, 2, 1, 1, 1}));
}

TEST(CharUnderline, AModeAbove3FromAPutBackRecordIsSilent) {
    // The bit is still set and cleared; no call names an attribute.
    Session session(Doc().Underline().Text("a").UnderlineOff().Text("b").Underline().bytes());
    // The record's mode is not cut to two bits as a mode byte in the document is: 7 & 3 would be
    // 3, and underline would then report 5.
    PutBack(session, [](StateRecord &r) { r[KF_RECORD_UNDERLINE_MODE] = 7; });
    std::vector<uint8_t> flags;
    session.answer = [&](const FilterCall &c) {
        // With no attribute call to mark the changes, the flags are sampled at the characters: 'a'
        // stands after the on code, 'b' after the off code.
        if (c.routine == KF_RTN_CHAR) flags.push_back(RecordU8(session.GetData(), KF_RECORD_ATTR_FLAGS));
        return 0u;
    };
    session.Read();
    EXPECT_EQ(session.trace(),
              Text(Seq({LayoutOfANewDocument(), {FontId(0), FontSize(24), Char('a'), Char('b')}, EndOfData()})));
    EXPECT_EQ(flags, (std::vector<uint8_t>{0x02, 0x00}));
    // The last on code comes after 'b', so no character samples it and only the record after the
    // read shows its bit.
    EXPECT_EQ(RecordU8(session.GetData(), KF_RECORD_ATTR_FLAGS), 0x02);
}

TEST(CharUnderline, LeavingASilentModeReportsOnlyTheNewAttribute) {
    // Underline on in mode 200: the replay leaves it out, the mode group
    // has no old number to turn off and turns 4 on; the mode is stored.
    Session session(Doc().UnderlineMode(2).Text("a").UnderlineMode(2).bytes());
    // Setting the flag as well makes the read start with underline already on. If 200 were cut to
    // two bits it would be mode 0, and the replay would report 13.
    PutBack(session, [](StateRecord &r) {
        r[KF_RECORD_UNDERLINE_MODE] = 200;
        r[KF_RECORD_ATTR_FLAGS] = 0x02;
    });
    session.Read();
    // One call for two mode groups: the first leaves mode 200 and turns 4 on, while the second
    // finds mode 2 already in force and is silent, which it could not be if the first had not
    // stored its mode.
    EXPECT_EQ(session.trace(), Text(Seq({LayoutOfANewDocument(),
                                         {FontId(0), FontSize(24), Attribute(4, true), Char('a')},
                                         EndOfData()})));
    EXPECT_EQ(RecordU8(session.GetData(), KF_RECORD_UNDERLINE_MODE), 2);
}

// ---------------------------------------------------------------------
// Font, size and the character groups.

struct GroupCase {
    const char *name;
    Doc doc;
    std::vector<FilterCall> calls;
};

TEST(CharGroups, FontSizeAndCharacter) {
    // Font and size report on every group, changed or not, unlike the attributes. The size byte is
    // in points and the reported size is doubled: 12 gives 24, and 255 gives 510, so the result
    // needs more than a byte. A character given by code goes out as it stands, without the meaning
    // the same byte has in the text; only 0 is dropped.
    const GroupCase cases[] = {
        {"font: only the offset-4 byte", Doc().Raw({0xCB, 0x07, 0x08, 0x09, 0x05, 0x41}).Text("z"),
         {FontId(5), Char('z')}},
        {"font: reported when unchanged", Doc().Font(0).Font(0), {FontId(0), FontId(0)}},
        {"font 255", Doc().Font(255), {FontId(255)}},
        {"size 12 points", Doc().Size(12), {FontSize(24)}},
        {"size 0", Doc().Size(0), {FontSize(0)}},
        {"size 255 points", Doc().Size(255), {FontSize(510)}},
        {"size reported when unchanged", Doc().Size(12).Size(12), {FontSize(24), FontSize(24)}},
        {"size: offsets 1 and 3 are not the size", Doc().Raw({0xF4, 0x30, 0x05, 0x40}).Text("z"),
         {FontSize(10), Char('z')}},
        {"character 0 gives nothing", Doc().Raw({0xE1, 0x00, 0x41}).Text("z"), {Char('z')}},
        {"character 0xFF", Doc().Raw({0xE1, 0xFF, 0x00}), {Char(0xFF)}},
        {"character 0x41", Doc().Character(0x41), {Char(0x41)}},
        {"0x2D by code is a character", Doc().Character(0x2D), {Char(0x2D)}},
        {"0x0A by code is no break", Doc().Character(0x0A), {Char(0x0A)}},
        {"a character code 0x9D turns nothing on", Doc().Character(0x9D).Text("z"), {Char(0x9D), Char('z')}},
    };
    for (const GroupCase &c : cases) {
        EXPECT_EQ(Body(c.doc.bytes()), Text(Seq({c.calls, EndOfData()}))) << c.name;
    }
}

TEST(CharGroups, TheSpecialScan) {
    // Each class is reported at its first byte within a group and then stays quiet, so the order
    // of the calls is the order of first appearance. In E0 E9 E6 E7 E2, 10 is reported at E0 and 9
    // at E6, and the other three add nothing. A byte of neither class is passed over and is not
    // decoded as text.
    const GroupCase cases[] = {
        {"9 then 10, once each", Doc().Scanned(0xEB, {0xE1, 0xE3, 0xE8, 0xE0}), {Special(9), Special(10)}},
        {"10 then 9", Doc().Scanned(0xEB, {0xE0, 0xE9, 0xE6, 0xE7, 0xE2}), {Special(10), Special(9)}},
        {"every byte of the 10 class", Doc().Scanned(0xEB, {0xE7}).Scanned(0xEB, {0xE8}).Scanned(0xEB, {0xE9}),
         {Special(10), Special(10), Special(10)}},
        {"the ends of the 9 class", Doc().Scanned(0xEB, {0xE1}).Scanned(0xEB, {0xE6}), {Special(9), Special(9)}},
        {"empty", Doc().Raw({0xEB, 0xEB}).Text("z"), {Char('z')}},
        {"no byte of either class", Doc().Scanned(0xEB, {0x41, 0xDF, 0xEA, 0x0A, 0xFF, 0xEC}).Text("z"),
         {Char('z')}},
        {"each group has its own flags", Doc().Scanned(0xEB, {0xE1}).Scanned(0xEB, {0xE1, 0xE0}),
         {Special(9), Special(9), Special(10)}},
    };
    for (const GroupCase &c : cases) {
        EXPECT_EQ(Body(c.doc.bytes()), Text(Seq({c.calls, EndOfData()}))) << c.name;
    }
}

TEST(CharGroups, TheSpecialScanCounts2PlusItsInnerBytes) {
    // In a header whose length takes the six bytes and a 'z': the header
    // ends right after the 'z'.
    Doc text;
    // Six bytes of group, two codes and four inner bytes, plus the 'z' give a header text of seven
    // bytes.
    text.Scanned(0xEB, {0xE1, 0xE3, 0xE8, 0xE0}).Text("z");
    // A wrong count would move RegionEnd: too high and the header would end before the 'z', too
    // low and it would run on into the 'M'.
    EXPECT_EQ(Body(Doc().HeaderFooter(text).Text("M").bytes()),
              Text(Seq({{RegionStart(24), Special(9), Special(10), Char('z'), RegionEnd(), Char('M')},
                        EndOfData()})));
}

TEST(CharGroups, TheDataEndingInsideTheSpecialScanIsAFormatError) {
    // The calls already made stay made.
    Read r = ReadOnce(Doc().Text("a").Raw({0xEB, 0xE0, 0xE3, 0xE7}).bytes());
    // An error returns 0, as a stop at a break does, so the result alone does not tell the two
    // apart; the FormatError call does.
    EXPECT_EQ(r.result, 0u);
    // E0 reports 10, E3 reports 9, and E7 is silent because 10 was already given. Then the closing
    // 0xEB is missing, and no end-of-data calls follow the error.
    EXPECT_EQ(r.body, Text({Char('a'), Special(10), Special(9), FormatError()}));
}

TEST(CharGroups, GroupsCutOffByTheEndOfTheDataUseTheEndOfDataValue) {
    struct Cut {
        const char *name;
        Doc doc;
        std::vector<FilterCall> calls;
        size_t offset;  // of the field to check, or 0
        uint16_t value;
    };
    // A byte read past the end comes back as 0xFFFF and is used like any other value. Font and
    // character pass it on in 16 bits; the size doubles it to 0x1FFFE, of which 16 bits keep
    // 0xFFFE. A group that lacks only its last byte works as if it were whole, since that byte is
    // not examined.
    const Cut cases[] = {
        {"character after its code", Doc().Byte(0xE1), {Char(0xFFFF)}, 0, 0},
        {"character without its last byte", Doc().Raw({0xE1, 0x41}), {Char(0x41)}, 0, 0},
        {"font after its code", Doc().Byte(0xCB), {FontId(0xFFFF)}, KF_RECORD_FONT_ID, 0xFFFF},
        {"font without its last byte", Doc().Raw({0xCB, 0, 0, 0, 9}), {FontId(9)}, KF_RECORD_FONT_ID, 9},
        {"size after its code", Doc().Byte(0xF4), {FontSize(0xFFFE)}, KF_RECORD_FONT_SIZE, 0xFFFE},
        // The mode byte reads as 0xFFFF, mode 3: underline leaves 13 for 5.
        {"mode after its code", Doc().Underline().Byte(0xDA),
         {Attribute(13, true), Attribute(13, false), Attribute(5, true)}, KF_RECORD_UNDERLINE_MODE, 3},
    };
    for (const Cut &c : cases) {
        Session session(c.doc.bytes());
        session.Open();
        // Unlike the special scan, a fixed-length group cut short is no format error: the read
        // ends normally with 0xFFFF.
        EXPECT_EQ(session.Read(), 0xFFFFu) << c.name;
        std::vector<FilterCall> body(session.calls.begin() + 7, session.calls.end());
        EXPECT_EQ(Text(body), Text(Seq({c.calls, EndOfData()}))) << c.name;
        // The mode is a one-byte field; a 16-bit read would take in the byte beside it.
        if (c.offset == KF_RECORD_UNDERLINE_MODE) {
            EXPECT_EQ(RecordU8(session.GetData(), c.offset), c.value) << c.name;
        } else if (c.offset != 0) {
            EXPECT_EQ(RecordU16(session.GetData(), c.offset), c.value) << c.name;
        }
    }
}

// ---------------------------------------------------------------------
// The replay at the start of a read.

struct ReplayCase {
    const char *name;
    uint8_t flags;
    uint8_t mode;
    uint16_t font;
    // In the unit of the report, already doubled: a record value of 20 is replayed as 20, where a
    // size byte of 10 in the document would be needed to get it.
    uint16_t size;
    std::vector<FilterCall> calls;  // after the tab list
};

TEST(CharReplay, TheFormatInForceAtTheStartOfARead) {
    // The replay order is neither the bit order nor the number order: 2, 3, 8, 7, underline, 10,
    // 11, then font and size. Underline has bit 0x02 but comes fifth, and its number follows the
    // mode in the record. Flags 0x83 are 0x01, 0x02 and 0x80, which in mode 2 give 2, 4 and 11.
    const ReplayCase cases[] = {
        {"bits 01, 02, 80 in mode 2", 0x83, 2, 5, 20,
         {Attribute(2, true), Attribute(4, true), Attribute(11, true), FontId(5), FontSize(20)}},
        {"every bit, in the replay order, without 12", 0xFF, 0, 0, 24,
         {Attribute(2, true), Attribute(3, true), Attribute(8, true), Attribute(7, true), Attribute(13, true),
          Attribute(10, true), Attribute(11, true), FontId(0), FontSize(24)}},
        {"underline in mode 1", 0x02, 1, 300, 0, {Attribute(5, true), FontId(300), FontSize(0)}},
        {"underline in mode 3", 0x02, 3, 0, 24, {Attribute(5, true), FontId(0), FontSize(24)}},
        {"underline in a silent mode", 0x02, 4, 0, 24, {FontId(0), FontSize(24)}},
        {"only bit 08", 0x08, 0, 0, 24, {FontId(0), FontSize(24)}},
        {"16-bit font and size as they stand", 0x00, 0, 0xFFFF, 0xFFFE, {FontId(0xFFFF), FontSize(0xFFFE)}},
    };
    for (const ReplayCase &c : cases) {
        // With an empty document, what is traced is just the read-start report and the end of the
        // data.
        Session session({});
        PutBack(session, [&](StateRecord &r) {
            r[KF_RECORD_ATTR_FLAGS] = c.flags;
            r[KF_RECORD_UNDERLINE_MODE] = c.mode;
            PutRecordU16(r, KF_RECORD_FONT_ID, c.font);
            PutRecordU16(r, KF_RECORD_FONT_SIZE, c.size);
        });
        session.Read();
        EXPECT_EQ(session.trace(), Text(Seq({LayoutOfANewDocument(), c.calls, EndOfData()}))) << c.name;
    }
}

TEST(CharReplay, Bit08IsNotReplayedButStillGovernsItsCodes) {
    // Starting with the bit set, the first 0x92 changes nothing and is silent. The first 0x93
    // reports 12 off, the second is silent, and the last 0x92 reports 12 on.
    Session session(Doc().Byte(0x92).Text("a").Byte(0x93).Byte(0x93).Byte(0x92).bytes());
    PutBack(session, [](StateRecord &r) { r[KF_RECORD_ATTR_FLAGS] = 0x08; });
    session.Read();
    EXPECT_EQ(session.trace(), Text(Seq({LayoutOfANewDocument(),
                                         {FontId(0), FontSize(24), Char('a'), Attribute(12, false),
                                          Attribute(12, true)},
                                         EndOfData()})));
}

TEST(CharReplay, AReadAfterAStopReplaysWhatTheDocumentSet) {
    std::vector<uint8_t> doc = Doc()
                                   .Font(3)
                                   .Size(10)
                                   .UnderlineMode(2)
                                   .Bold()
                                   .Underline()
                                   .Byte(0xBC)
                                   .Byte(0x92)
                                   .Text("a")
                                   .Para()
                                   .BoldOff()
                                   .Text("b")
                                   .bytes();
    Session session(doc);
    // Makes the first read return 0 at the paragraph break, before the bold off code is decoded,
    // so bold is still in force when the second read starts.
    session.StopAtBreaks();
    session.Open();
    EXPECT_EQ(session.Read(), 0u);
    // Leaves only the calls of the second read in the trace.
    session.calls.clear();
    EXPECT_EQ(session.Read(), 0xFFFFu);
    // Attribute 12 was also on at the stop but is missing from the replay. The bold off code then
    // reports a change, which shows that the replay left the flags as they were.
    EXPECT_EQ(session.trace(),
              Text(Seq({LayoutOfANewDocument(),
                        {Attribute(2, true), Attribute(4, true), Attribute(11, true), FontId(3), FontSize(20),
                         Attribute(2, false), Char('b')},
                        EndOfData()})));
}

// ---------------------------------------------------------------------
// The record as a host sees it while a report is made.

TEST(CharFormatOrder, FieldsHoldTheirNewValuesDuringTheirReport) {
    std::vector<uint8_t> doc =
        Doc().Bold().Underline().Font(9).Size(7).BoldOff().UnderlineOff().Byte(0x92).bytes();
    Session session(doc);
    struct Seen {
        uint8_t flags;
        uint16_t font;
        uint16_t size;
    };
    std::vector<Seen> seen;
    // The record is fetched inside the call, so each entry shows the state the host could see at
    // that moment. These fields change before their report, whereas the mode group stores its mode
    // after its calls.
    session.answer = [&](const FilterCall &) {
        StateRecord r = session.GetData();
        seen.push_back({RecordU8(r, KF_RECORD_ATTR_FLAGS), RecordU16(r, KF_RECORD_FONT_ID),
                        RecordU16(r, KF_RECORD_FONT_SIZE)});
        return 0u;
    };
    session.Open();
    session.Read();
    std::vector<FilterCall> body(session.calls.begin() + 7, session.calls.end());
    ASSERT_EQ(Text(body), Text(Seq({{Attribute(2, true), Attribute(13, true), FontId(9), FontSize(14),
                                     Attribute(2, false), Attribute(13, false), Attribute(12, true)},
                                    EndOfData()})));
    // One row for each call of the body. The size goes from 24 to 14 in the row of its own report,
    // since 7 points are doubled, and 0x03 drops to 0x02 in the row of bold off.
    const std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> expected = {
        {0x01, 0, 24}, {0x03, 0, 24}, {0x03, 9, 24}, {0x03, 9, 14},
        {0x02, 9, 14}, {0x00, 9, 14}, {0x08, 9, 14},
    };
    // Covers the seven formatting calls and leaves out the end of the data. The assertion on the
    // trace has to come first, because it guarantees that these entries exist.
    for (size_t i = 0; i < expected.size(); ++i) {
        const Seen &s = seen[7 + i];
        EXPECT_EQ(std::make_tuple(s.flags, s.font, s.size), expected[i]) << FormatCall(body[i]);
    }
}

}  // namespace
}  // namespace macwp::test
