// KfStreamOpen: the file description, the defaults, and the MacBinary test.
#include <gtest/gtest.h>

#include <cstring>

#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// The call goes to KfStreamOpen directly with a 40-byte buffer, longer than the description, so
// that a write past its end shows. The 28 bytes are 4 for the type, 4 for the flags, and 19
// characters with a closing zero.
TEST(StreamOpen, FillsTheFirst28BytesOfTheDescriptionOnly) {
    Session session(Doc().Text("x").bytes());
    unsigned char raw[40];
    // The fill is not zero, so the name's closing zero must come from the open, and bytes 28 to 39
    // show whether they were left alone.
    std::memset(raw, 0xAB, sizeof raw);
    EXPECT_EQ(KfStreamOpen(session.stream, 0, 0, reinterpret_cast<FileDescription *>(raw),
                           session.proc),
              0u);
    uint32_t type, flags;
    std::memcpy(&type, raw, 4);
    std::memcpy(&flags, raw + 4, 4);
    EXPECT_EQ(type, 120u);
    EXPECT_EQ(flags, 0x00020100u);
    EXPECT_EQ(std::memcmp(raw + 8, "Mac WordPerfect 1.0", 20), 0);  // and its zero
    for (size_t i = 28; i < sizeof raw; ++i) EXPECT_EQ(raw[i], 0xAB) << i;
    // Opening reports nothing to the host: the defaults go out as the read-start report of the
    // first KfStreamRead.
    EXPECT_TRUE(session.calls.empty());
}

// One file and what opening it must do: `start` is the stream position after the open, `reads74`
// whether the open went to look at byte 74.
struct HeaderCase {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t start;
    bool reads74;
};

// The fill is not zero, so a byte is zero only where `set` makes it so. Each offset in `set` must
// be below `size`, as the writes are not bounds-checked.
std::vector<uint8_t> Bytes(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> set,
                           uint8_t fill = 0x41) {
    std::vector<uint8_t> b(size, fill);
    for (auto [at, v] : set) b[at] = v;
    return b;
}

// Byte 74 is looked at only when byte 0 exists and is zero. A file of 74 bytes ends at offset 73,
// so byte 74 is sought but not found and the start stays 0; a 100-byte file with both zeros starts
// at 128, past its own end.
TEST(StreamOpen, FindsAMacBinaryHeaderByBytes0And74) {
    const HeaderCase cases[] = {
        {"both zero", Bytes(200, {{0, 0}, {74, 0}}), 128, true},
        {"both zero, file shorter than the header", Bytes(100, {{0, 0}, {74, 0}}), 128, true},
        {"byte 74 not zero", Bytes(200, {{0, 0}}), 0, true},
        {"byte 0 not zero", Bytes(200, {{74, 0}}), 0, false},
        {"byte 74 missing", Bytes(74, {{0, 0}}), 0, true},
        {"empty file", {}, 0, false},
    };
    for (const HeaderCase &c : cases) {
        Session session(c.bytes);
        session.file.maxChunk = 10;  // byte 74 lies outside the first buffer
        EXPECT_EQ(session.Open(), 0u) << c.name;
        // KfStreamOpen does not write the resume position. Without this call the record would
        // still hold the 0 of a new instance, and the cases that expect 128 would fail.
        session.Tell();
        EXPECT_EQ(RecordU32(session.GetData(), KF_RECORD_RESUME_POS), c.start) << c.name;
        bool sought74 = session.file.log().find("seek 74\n") != std::string::npos;
        EXPECT_EQ(sought74, c.reads74) << c.name;
        EXPECT_TRUE(session.calls.empty()) << c.name;
    }
}

// Had decoding begun at byte 0, the name in the header would come out as text before "Hi", as
// ReadWithoutOpen shows.
TEST(StreamOpen, DecodingStartsBehindTheHeader) {
    Session session(Doc().Text("Hi").MacBinary());
    session.Open();
    EXPECT_EQ(session.Read(), KF_READ_END);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("Hi"), EndOfData()})));
}

// The start, 128, lies 28 bytes past the end of the data, so none of the 0x41 fill bytes may come
// out as text.
TEST(StreamOpen, AHeaderOverAShortFileMeetsTheEndAtOnce) {
    Session session(Bytes(100, {{0, 0}, {74, 0}}));
    session.Open();
    EXPECT_EQ(session.Read(), KF_READ_END);
    EXPECT_EQ(session.trace(), FormatTrace(Seq({DefaultReadStart(), EndOfData()})));
}

TEST(StreamOpen, AReusedInstanceKeepsBit08TheTabArraysAndResumePosOnly) {
    // The first document leaves strike-out (0x92), bold and a tab stop on.
    Session session(Doc().Raw({0x92}).Bold().Tabs({{1, 36}}).Text("a").bytes());
    session.Open();
    session.Read();
    // Stores a position other than 0 in the record, so that the comparison after the second open
    // can tell a kept value from a cleared one.
    session.Tell();
    StateRecord first = session.GetData();
    ASSERT_EQ(RecordU8(first, KF_RECORD_ATTR_FLAGS), 0x09);
    ASSERT_EQ(RecordU16(first, KF_RECORD_TAB_COUNT), 1);

    // The same instance gets a new document that holds only the strike-out off code.
    session.file.data = Doc().Raw({0x93}).bytes();
    session.calls.clear();
    session.Open();
    StateRecord second = session.GetData();
    // Of 0x09, bold (0x01) is cleared and strike-out (0x08) stays.
    EXPECT_EQ(RecordU8(second, KF_RECORD_ATTR_FLAGS), 0x08);
    // Only the count is reset. The old stop's position and kind remain in the arrays, but with a
    // count of 0 the read-start report lists no stops.
    EXPECT_EQ(RecordU16(second, KF_RECORD_TAB_COUNT), 0);
    EXPECT_EQ(RecordU16(second, KF_RECORD_TAB_POS), RecordU16(first, KF_RECORD_TAB_POS));
    EXPECT_EQ(RecordU8(second, KF_RECORD_TAB_KIND), 1);
    EXPECT_EQ(RecordU32(second, KF_RECORD_RESUME_POS), RecordU32(first, KF_RECORD_RESUME_POS));

    // Attribute 12 is not replayed, but its off code still reports.
    session.Read();
    EXPECT_EQ(session.trace(),
              FormatTrace(Seq({DefaultReadStart(), {Attribute(12, false)}, EndOfData()})));
}

// A document whose data ends inside a note leaves the note's kind and
// placement in the record; the next open on the instance sets both to 0.
TEST(StreamOpen, ClearsTheRegionKindAndPlacementADocumentLeft) {
    // L is 0x28 = 40. The preamble counts 23 and the last 'x', at offset 28, makes 24, so the note
    // is still open when the data ends. The earlier 0x78 bytes lie inside the group and are not
    // decoded.
    Session session(Doc().Hex("e2 00000028 00 1234 78*8 00000000 78*4 00000000 78").bytes());
    // The first pass starts from a new instance's zeros; only the second finds a kind and
    // placement left behind, so it is the one that tests the clearing.
    for (int decode = 1; decode <= 2; ++decode) {
        StateRecord atOpen{}, atStart{};
        session.answer = [&](const FilterCall &c) {
            if (c == RegionStart(28)) atStart = session.GetData();
            return 0u;
        };
        session.calls.clear();
        session.Open();
        // Copied before the read, because the note sets both fields again as soon as it starts.
        atOpen = session.GetData();
        EXPECT_EQ(RecordU8(atOpen, KF_RECORD_REGION_KIND), 0) << "decode " << decode;
        EXPECT_EQ(RecordU16(atOpen, KF_RECORD_REGION_PLACEMENT), 0) << "decode " << decode;
        EXPECT_EQ(session.Read(), KF_READ_END);
        EXPECT_EQ(session.trace(),
                  FormatTrace(Seq({DefaultReadStart(), {RegionStart(28), Char('x')}, EndOfData()})))
            << "decode " << decode;
        EXPECT_EQ(RecordU8(atStart, KF_RECORD_REGION_KIND), KF_REGION_KIND_NOTE) << "decode " << decode;
        EXPECT_EQ(RecordU16(atStart, KF_RECORD_REGION_PLACEMENT), 0x1234) << "decode " << decode;
        // The data ends inside the note: the record keeps the region.
        StateRecord atEnd = session.GetData();
        EXPECT_EQ(RecordU8(atEnd, KF_RECORD_REGION_CODE), 0xE2) << "decode " << decode;
        EXPECT_EQ(RecordU8(atEnd, KF_RECORD_REGION_KIND), KF_REGION_KIND_NOTE) << "decode " << decode;
        EXPECT_EQ(RecordU16(atEnd, KF_RECORD_REGION_PLACEMENT), 0x1234) << "decode " << decode;
    }
}

TEST(StreamOpen, SetsEveryDefaultOfANewDocument) {
    Session session(Doc().bytes());
    StateRecord dirty;
    dirty.fill(0x5A);
    // On a new instance the zero defaults would hold even if the open set nothing. With every byte
    // at 0x5A, a field it leaves out shows.
    session.SetData(dirty);
    session.Open();
    StateRecord r = session.GetData();
    EXPECT_EQ(RecordU32(r, KF_RECORD_LEFT_INDENT), 0u);
    EXPECT_EQ(RecordU32(r, KF_RECORD_RIGHT_INDENT), 0u);
    EXPECT_EQ(RecordU32(r, KF_RECORD_FIRST_LINE_INDENT), 0u);
    EXPECT_EQ(RecordU8(r, KF_RECORD_SPACING_KIND), 2);
    EXPECT_EQ(RecordU32(r, KF_RECORD_LINE_HEIGHT), 240u);
    EXPECT_EQ(RecordU8(r, KF_RECORD_SPACING_HALVES), 2);
    EXPECT_EQ(RecordU16(r, KF_RECORD_TAB_COUNT), 0);
    EXPECT_EQ(RecordU32(r, KF_RECORD_REGION_LENGTH), 0u);
    EXPECT_EQ(RecordU32(r, KF_RECORD_REGION_USED), 0u);
    EXPECT_EQ(RecordU8(r, KF_RECORD_COLUMN_INDEX), 0);
    EXPECT_EQ(RecordU8(r, KF_RECORD_REGION_CODE), 0);
    EXPECT_EQ(RecordU8(r, KF_RECORD_DECIMAL_CHAR), 0x2E);
    EXPECT_EQ(RecordU8(r, KF_RECORD_ALIGNMENT), 1);
    EXPECT_EQ(RecordU8(r, KF_RECORD_UNDERLINE_MODE), 0);
    EXPECT_EQ(RecordU8(r, KF_RECORD_ALIGNMENT_PENDING), 0);
    EXPECT_EQ(RecordU16(r, KF_RECORD_FONT_ID), 0);
    EXPECT_EQ(RecordU16(r, KF_RECORD_FONT_SIZE), 24);
    // 0x5A has the bits 0x40, 0x10, 0x08 and 0x02 set; the open keeps 0x08 and clears the rest.
    EXPECT_EQ(RecordU8(r, KF_RECORD_ATTR_FLAGS), 0x08);
    EXPECT_EQ(RecordU8(r, KF_RECORD_COLUMN_COUNT), 0);
    EXPECT_EQ(RecordU8(r, KF_RECORD_REGION_KIND), 0);
    EXPECT_EQ(RecordU16(r, KF_RECORD_REGION_PLACEMENT), 0);
    EXPECT_EQ(RecordU16(r, KF_RECORD_LEFT_MARGIN), 1440);
    EXPECT_EQ(RecordU16(r, KF_RECORD_RIGHT_MARGIN), 1440);
    EXPECT_EQ(RecordU16(r, KF_RECORD_COLUMN_LEFT_MARGIN), 1440);
    EXPECT_EQ(RecordU16(r, KF_RECORD_COLUMN_RIGHT_MARGIN), 1440);
    // This field and the tab position below still hold the fill: the open leaves them as they
    // were.
    EXPECT_EQ(RecordU32(r, KF_RECORD_RESUME_POS), 0x5A5A5A5Au);
    EXPECT_EQ(RecordU16(r, KF_RECORD_TAB_POS + 2 * 39), 0x5A5A);
}

// KfStreamRead without KfStreamOpen: the record of a new instance is all
// zeros, and the read-start report says so (alignment 0, spacing kind 0,
// size 0); decoding starts at position 0, so a MacBinary header is decoded
// as document bytes, not stepped over.
TEST(ReadWithoutOpen, ReportsTheZeroRecordAndDecodesFromTheFirstByte) {
    // With every attribute bit at 0, no attribute call appears between the tabs and the font.
    const std::vector<FilterCall> zeroStart = {Alignment(0), Indents(0, 0, 0), LineSpacing(0, 0),
                                         TabsBegin(), TabsEnd(), FontId(0), FontSize(0)};
    Doc doc = Doc().Text("Hi");
    Session plain(doc.bytes());
    EXPECT_EQ(plain.Read(), KF_READ_END);
    EXPECT_EQ(plain.trace(), FormatTrace(Seq({zeroStart, Chars("Hi"), EndOfData()})));

    // The header's name, "Document", is decoded as text.
    Session behind(doc.MacBinary());
    EXPECT_EQ(behind.Read(), KF_READ_END);
    EXPECT_EQ(behind.trace(), FormatTrace(Seq({zeroStart, Chars("DocumentHi"), EndOfData()})));
}

}  // namespace
}  // namespace macwp::test
