// Filter information items, the state record copied out and back, the
// stream position kept in it, and the section announcement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "interface/proc.h"
#include "support/doc_builder.h"
#include "support/recording_host.h"

namespace macwp::test {
namespace {

// Fills buffers before a call, so that a byte still holding this value counts as not written.
constexpr uint8_t kPoison = 0xA5;

struct InfoCase {
    uint32_t item;
    std::vector<uint8_t> bytes;  // exactly what the buffer receives
};

// Low byte first, as the items lie in the buffer: 400 is 0x0190 and becomes 90 01.
std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
std::vector<uint8_t> U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

class KfGetInfoItemTest : public ::testing::TestWithParam<InfoCase> {};

// The buffer is far longer than any item, so a write past the item's end hits poison and is
// reported, not left to damage the stack.
TEST_P(KfGetInfoItemTest, WritesExactlyItsBytesAndNothingElse) {
    const InfoCase &c = GetParam();
    std::array<uint8_t, 64> buffer;
    buffer.fill(kPoison);
    EXPECT_EQ(KfGetInfo(buffer.data(), c.item), 1u);
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(buffer[i], c.bytes[i]) << "byte " << i;
    for (size_t i = c.bytes.size(); i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kPoison) << "byte " << i << " written past the item";
    }
}

// The width is part of what is checked: the U16 items write two bytes and the U32 items four, even
// where the value is 0. Item 7, for instance, is 1035 or 0x040B, so the bytes are 0B 04.
INSTANTIATE_TEST_SUITE_P(
    Items, KfGetInfoItemTest,
    ::testing::Values(InfoCase{1, U16(200)}, InfoCase{2, U16(400)}, InfoCase{3, U16(0)},
                      InfoCase{4, U16(400)}, InfoCase{5, U16(440)}, InfoCase{6, U16(1)},
                      InfoCase{7, U16(1035)}, InfoCase{10, U16(0)}, InfoCase{11, U16(0)},
                      InfoCase{12, U32(KF_FILTER_MARKER)}, InfoCase{13, U32(0)},
                      // Only the low half of the item word counts.
                      InfoCase{0x00010001u, U16(200)}, InfoCase{0xFFFF000Cu, U32(KF_FILTER_MARKER)}));

// Two of these have high bits set and are unknown by their low half alone: 0x00010000 counts as
// item 0 and 0x8000000E as item 14.
TEST(KfGetInfoTest, UnknownItemsWriteNothingAndReturnZero) {
    for (uint32_t item : {0u, 14u, 15u, 0xFFFFu, 0x00010000u, 0x8000000Eu}) {
        std::array<uint8_t, 32> buffer;
        buffer.fill(kPoison);
        EXPECT_EQ(KfGetInfo(buffer.data(), item), 0u) << item;
        for (uint8_t b : buffer) EXPECT_EQ(b, kPoison) << item;
    }
}

TEST(KfGetInfoTest, MarkerIsTheValueOfThePublicHeader) {
    uint32_t marker = 0;
    ASSERT_EQ(KfGetInfo(&marker, KF_INFO_MARKER), 1u);
    EXPECT_EQ(marker, KF_FILTER_MARKER);
}

bool IsDigitOrSpace(char c) { return c == ' ' || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The form is that of the standard __DATE__ macro, "Mmm dd yyyy", in which a day below 10 is
// padded with a space. The value changes with each build, so only its shape can be tested.
TEST(KfGetInfoTest, BuildDateIsElevenCharactersAndItsZero) {
    std::array<char, 32> buffer;
    buffer.fill(static_cast<char>(kPoison));
    ASSERT_EQ(KfGetInfo(buffer.data(), KF_INFO_BUILD_DATE), 1u);
    std::string date(buffer.data());
    ASSERT_EQ(date.size(), 11u) << date;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // A month name must start at a multiple of three; "anF" would be found at 1 and fail. A name
    // that is not found gives npos, which is itself divisible by three, so the separate check
    // against npos is needed.
    EXPECT_EQ(months.find(date.substr(0, 3)) % 3, 0u) << date;
    EXPECT_NE(months.find(date.substr(0, 3)), std::string::npos) << date;
    EXPECT_EQ(date[3], ' ');
    EXPECT_TRUE(IsDigitOrSpace(date[4]) && IsDigit(date[5])) << date;
    EXPECT_EQ(date[6], ' ');
    for (int i = 7; i < 11; ++i) EXPECT_TRUE(IsDigit(date[i])) << date;
    // Eleven characters and the zero take indexes 0 to 11, so index 12 is the first that must be
    // untouched.
    EXPECT_EQ(buffer[12], static_cast<char>(kPoison));
}

// The form is hh:mm:ss, with digits in every place but the two colons. The zero is at index 8, so
// index 9 must still hold poison.
TEST(KfGetInfoTest, BuildTimeIsEightCharactersAndItsZero) {
    std::array<char, 32> buffer;
    buffer.fill(static_cast<char>(kPoison));
    ASSERT_EQ(KfGetInfo(buffer.data(), KF_INFO_BUILD_TIME), 1u);
    std::string time(buffer.data());
    ASSERT_EQ(time.size(), 8u) << time;
    for (int i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(IsDigit(time[i])) << time;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(buffer[9], static_cast<char>(kPoison));
}

// ---------------------------------------------------------------------
// KfGetData and KfSetData.

StateRecord Pattern() {
    StateRecord record;
    // Since 13 is odd, the values do not repeat within 256 bytes: index 0 gives 7, index 1 gives
    // 20, index 20 gives 11. A record copied with an offset therefore cannot match by chance.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 13 + 7);
    return record;
}

// The pattern is no sensible state, so any clamping or correction on the way in or out would show
// as a difference.
TEST(KfGetSetDataTest, SetThenGetGivesBackTheSameTwoHundredBytes) {
    Session s(Doc().Text("A").bytes());
    s.Open();
    s.SetData(Pattern());
    EXPECT_EQ(s.GetData(), Pattern());
}

// Checks both directions for stray writes: KfGetData may change only the first KF_STATE_SIZE bytes
// of the host's buffer, and KfSetData only the state within the instance.
TEST(KfGetSetDataTest, CopiesTouchOnlyTheRecord) {
    Session s(Doc().Text("A").bytes());
    s.Open();
    // Gives the saved state a content of its own, so that a copy taken from it instead of the live
    // state would be noticed.
    std::memset(&s.proc->savedState, 0x5A, sizeof s.proc->savedState);
    // The instance as bytes, padding included.
    auto bytes = [&s] {
        std::vector<uint8_t> out(sizeof(Proc));
        std::memcpy(out.data(), s.proc, sizeof(Proc));
        return out;
    };
    // Taken after savedState was filled, so this snapshot is the reference for both copies below.
    const std::vector<uint8_t> before = bytes();

    std::array<uint8_t, 240> buffer;
    buffer.fill(kPoison);
    KfGetData(buffer.data(), s.proc);
    EXPECT_EQ(std::memcmp(buffer.data(), &s.proc->state, KF_STATE_SIZE), 0);
    for (size_t i = KF_STATE_SIZE; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kPoison) << i;
    EXPECT_EQ(bytes(), before) << "KfGetData changed the instance";

    StateRecord record = Pattern();
    KfSetData(record.data(), s.proc);
    EXPECT_EQ(record, Pattern()) << "KfSetData changed the host's buffer";
    std::vector<uint8_t> after = bytes();
    // The state lies at the very start of the instance. The first KF_STATE_SIZE bytes must match
    // the record, and everything behind them must match the snapshot.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + KF_STATE_SIZE, Pattern().begin()));
    EXPECT_TRUE(std::equal(after.begin() + KF_STATE_SIZE, after.end(), before.begin() + KF_STATE_SIZE))
        << "KfSetData wrote past the record: savedState, routine slots, user words or handle";
}

// A record is used as it stands: the read-start report tells exactly what
// it holds, without any test of its values.
TEST(KfGetSetDataTest, PutBackRecordIsUsedUnchecked) {
    Session s(Doc().Text("Z").bytes());
    s.Open();
    StateRecord record = s.GetData();
    PutRecordU32(record, KF_RECORD_LEFT_INDENT, static_cast<uint32_t>(-40));
    PutRecordU32(record, KF_RECORD_RIGHT_INDENT, 100);
    PutRecordU32(record, KF_RECORD_FIRST_LINE_INDENT, 0x7FFFFFFF);
    record[KF_RECORD_SPACING_KIND] = 3;
    // The reported height is the stored height times the number of halves: 300 with 3 halves gives
    // the 450 expected in LineSpacing.
    PutRecordU32(record, KF_RECORD_LINE_HEIGHT, 300);
    record[KF_RECORD_SPACING_HALVES] = 3;
    // Positions take two bytes each and kinds one, which is why the second stop is at + 2 in one
    // array and + 1 in the other. The stored kind is not the reported one: kind 3 comes out as
    // alignment 4 with the decimal character, kind 6 as alignment 2 with the leader 0x2E.
    PutRecordU16(record, KF_RECORD_TAB_COUNT, 2);
    PutRecordU16(record, KF_RECORD_TAB_POS, 1440);
    PutRecordU16(record, KF_RECORD_TAB_POS + 2, 65535);
    record[KF_RECORD_TAB_KIND] = 3;
    record[KF_RECORD_TAB_KIND + 1] = 6;
    record[KF_RECORD_DECIMAL_CHAR] = ',';
    record[KF_RECORD_ALIGNMENT] = 9;
    PutRecordU16(record, KF_RECORD_FONT_ID, 0xBEEF);
    PutRecordU16(record, KF_RECORD_FONT_SIZE, 7);
    record[KF_RECORD_ATTR_FLAGS] = 0x01;  // the attribute reported as 2
    s.SetData(record);
    s.Read();
    // The order is fixed: alignment, indents, line spacing, tabs, attributes, font, size, and only
    // then the first character.
    EXPECT_EQ(s.trace(), FormatTrace(Seq({{Alignment(9), Indents(-40, 100, 0x7FFFFFFF),
                                           LineSpacing(3, 450), TabsBegin(),
                                           TabStop(4, ',', 0x20, 1440), TabStop(2, 0, 0x2E, 65535),
                                           TabsEnd(), Attribute(2, true), FontId(0xBEEF), FontSize(7)},
                                          {Char('Z')},
                                          EndOfData()})));
}

// ---------------------------------------------------------------------
// KfStreamTell and KfStreamSeek.

uint32_t ResumePos(Session &s) { return RecordU32(s.GetData(), KF_RECORD_RESUME_POS); }

// The stream is not opened, so it still stands at 0. The pattern makes the stored position nonzero
// beforehand, which proves that KfStreamTell writes it, and the bytes behind those four must keep
// their values.
TEST(KfStreamTellSeekTest, TellRecordsThePositionAndOnlyThat) {
    Session s(Doc().Text("AB").Para().Text("C").bytes());
    s.SetData(Pattern());
    EXPECT_EQ(s.Tell(), 0u);
    StateRecord after = s.GetData();
    EXPECT_EQ(RecordU32(after, KF_RECORD_RESUME_POS), 0u) << "a new stream stands at 0";
    for (size_t i = KF_RECORD_RESUME_POS + 4; i < after.size(); ++i) EXPECT_EQ(after[i], Pattern()[i]) << i;
}

// Opening a file with a MacBinary header leaves the stream behind its 128 bytes. Positions count
// from the start of the file, not of the document, so the result is 128 and not 0.
TEST(KfStreamTellSeekTest, TellAfterOpenGivesTheFirstDocumentByte) {
    const Doc doc = Doc().Text("Text");
    {
        Session plain(doc.bytes());
        plain.Open();
        plain.Tell();
        EXPECT_EQ(ResumePos(plain), 0u);
    }
    Session behind(doc.MacBinary());
    behind.Open();
    behind.Tell();
    EXPECT_EQ(ResumePos(behind), 128u);
}

TEST(KfStreamTellSeekTest, TellAfterAStopGivesTheByteAfterTheBreak) {
    const Doc doc = Doc().Text("AB").Para().Text("CD").Para().Text("E");
    // With "AB" and the paragraph end in bytes 0 to 2, the first stop is at 3, and "CD" with its
    // end makes the second 6. The header shifts both, to 131 and 134.
    for (uint32_t header : {0u, 128u}) {
        Session s(header ? doc.MacBinary() : doc.bytes());
        s.Open();
        s.StopAtBreaks();
        EXPECT_EQ(s.Read(), KF_READ_STOPPED);
        s.Tell();
        EXPECT_EQ(ResumePos(s), header + 3);
        EXPECT_EQ(s.Read(), KF_READ_STOPPED);
        s.Tell();
        EXPECT_EQ(ResumePos(s), header + 6);
    }
}

// Opening moves the stream but does not store a position in the record. Until KfStreamTell is
// called the stored position is 0, and a seek takes it literally, as the start of the header.
TEST(KfStreamTellSeekTest, SeekWithoutAnyTellGoesToTheStartOfTheFile) {
    Session s(Doc().Text("Q").MacBinary());
    s.Open();
    EXPECT_EQ(s.Seek(), KF_SEEK_OK);
    s.Tell();
    EXPECT_EQ(ResumePos(s), 0u) << "not to the first document byte at 128";
}

TEST(KfStreamTellSeekTest, TellThenSeekInsideTheBufferCallsNoFile) {
    Session s(Doc().Text("AB").Para().Text("CD").bytes());
    s.Open();
    s.StopAtBreaks();
    s.Read();
    s.Tell();
    // Drops the file calls made by Open and Read, so that the log below holds only what the seek
    // does.
    s.file.clearLog();
    EXPECT_EQ(s.Seek(), KF_SEEK_OK);
    EXPECT_EQ(s.file.log(), "");
    s.Tell();
    EXPECT_EQ(ResumePos(s), 3u);
}

// A new stream holds no data: the seek to where it stands goes to the file.
TEST(KfStreamTellSeekTest, TellThenSeekOnAnEmptyBufferSeeksTheFile) {
    Session s(Doc().Text("AB").bytes());
    s.Tell();
    EXPECT_EQ(s.Seek(), KF_SEEK_OK);
    EXPECT_EQ(s.file.log(), "seek 0\n");
    s.Tell();
    EXPECT_EQ(ResumePos(s), 0u);
}

// Going back to an earlier place in the buffer decodes that part again.
TEST(KfStreamTellSeekTest, SeekBackInsideTheBufferDecodesAgainFromThere) {
    Session s(Doc().Text("AB").Para().Text("CD").bytes());
    s.Open();
    s.StopAtBreaks();
    s.Read();
    StateRecord record = s.GetData();
    // Position 1 is the letter B. The host chooses the place simply by editing the record;
    // KfStreamTell is not needed.
    PutRecordU32(record, KF_RECORD_RESUME_POS, 1);
    s.SetData(record);
    s.file.clearLog();
    EXPECT_EQ(s.Seek(), KF_SEEK_OK);
    EXPECT_EQ(s.file.log(), "");
    s.calls.clear();
    // Each read starts with the read-start report, so it comes again before B although the same
    // part was decoded earlier.
    s.Read();
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("B"), {Break(1)}})));
}

// A stop at the buffer's last byte: the position lies just past the
// buffer, so the seek goes to the file.
TEST(KfStreamTellSeekTest, TellThenSeekAtTheBufferEndSeeksTheFile) {
    Doc doc;
    // The 2047 zeros put the paragraph end at offset 2047, the last byte of a 2048-byte buffer.
    // The position after it, 2048, is the first one the buffer does not hold.
    doc.Zeros(2047).Para().Text("XY");
    Session s(doc.bytes());
    s.Open();
    s.StopAtBreaks();
    ASSERT_EQ(s.Read(), KF_READ_STOPPED);
    s.Tell();
    ASSERT_EQ(ResumePos(s), 2048u);
    s.file.clearLog();
    EXPECT_EQ(s.Seek(), KF_SEEK_OK);
    EXPECT_EQ(s.file.log(), "seek 2048\n");
    s.calls.clear();
    s.Read();
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("XY"), EndOfData()})));
}

TEST(KfStreamTellSeekTest, FailedSeekGivesFFFFAndTheNextReadRecovers) {
    Doc doc;
    doc.Text("AB").Para();
    doc.Zeros(3000).Text("Far");
    Session s(doc.bytes());
    s.Open();
    StateRecord record = s.GetData();
    // Three bytes for "AB" and its paragraph end plus 3000 zeros put "Far" at 3003, beyond the
    // first 2048 bytes, so the seek has to use the file.
    PutRecordU32(record, KF_RECORD_RESUME_POS, 3003);
    s.SetData(record);
    s.file.failAllSeeks = true;
    EXPECT_EQ(s.Seek(), KF_SEEK_FAILED);
    s.file.failAllSeeks = false;
    s.file.clearLog();
    s.calls.clear();
    // The failed seek leaves the target remembered and the buffer empty, so this read repeats the
    // seek by itself. Opening had left the file at 2048. The three letters end at 3006, and the
    // next read gives 0 bytes, which ends the data.
    s.Read();
    // The empty buffer asks the file where it stands and goes to the
    // target before reading.
    EXPECT_EQ(s.file.log(), "tell 2048\nseek 3003\nread 3\ntell 3006\nread 0\n");
    EXPECT_EQ(s.trace(), FormatTrace(Seq({DefaultReadStart(), Chars("Far"), EndOfData()})));
}

// ---------------------------------------------------------------------
// KfStreamSection.

TEST(KfStreamSectionTest, AnnouncesTheSectionKindOnce) {
    // With another session's user words, so that the call is seen to end
    // with the words the instance holds.
    Session s(Doc().Text("A").bytes());
    // This session is never opened. It serves only as the receiver that the user words lead to.
    Session words(Doc().bytes());
    KfSetUser(words.user1(), words.user2(), s.proc);
    s.Open();
    EXPECT_EQ(s.Section(), 0u);
    EXPECT_TRUE(s.calls.empty()) << s.trace();
    ASSERT_EQ(words.calls.size(), 1u);
    EXPECT_EQ(words.calls[0], SectionKind()) << words.trace();
    EXPECT_EQ(words.calls[0].user1, words.user1());
    EXPECT_EQ(words.calls[0].user2, words.user2());
}

// Registering null puts in the do-nothing routine, so the section call has nowhere to go. The
// result is 0, and the state record stays as it was.
TEST(KfStreamSectionTest, WithoutItsRoutineDoesNothingVisible) {
    Session s(Doc().Text("A").bytes());
    s.Open();
    KfSetSoRtn(KF_RTN_SECTION_KIND, nullptr, s.proc);
    const StateRecord before = s.GetData();
    // If the call did reach the session, it would be answered with 1, which would also show should
    // KfStreamSection pass a routine's answer on.
    s.answer = [](const FilterCall &) { return 1u; };  // a result, were anything called
    EXPECT_EQ(s.Section(), 0u);
    EXPECT_TRUE(s.calls.empty()) << s.trace();
    EXPECT_EQ(s.GetData(), before);
}

}  // namespace
}  // namespace macwp::test
