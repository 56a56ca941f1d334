// The buffered input stream: fills, reads past the end, seeks inside and
// outside the buffer, the big-endian readers, skipping, and a host file
// that fails or lies.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "support/memory_file.h"

namespace macwp {
namespace {

using test::FileCall;
using test::MemoryFile;

// Neighbouring bytes differ by 7 modulo 256, so a read that is off by a few bytes shows. The
// values repeat every 256 bytes: offsets 0 and 2048 both hold 3, and there the position or the
// file log tells them apart.
std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

class StreamTest : public ::testing::Test {
protected:
    // The stream works on the host record inside file_, so the file has to outlive it. A test that
    // calls this again must first destroy the old stream, because the assignment frees the old
    // file.
    void Make(std::vector<uint8_t> bytes) {
        file_ = std::make_unique<MemoryFile>(std::move(bytes));
        stream_ = CreateStream(file_->file());
        ASSERT_NE(stream_, nullptr);
    }
    // DestroyStream returns the host file the stream was made with, which every test using the
    // fixture checks here. A test that destroys its stream itself sets stream_ to null to skip
    // this.
    void TearDown() override {
        if (stream_ != nullptr) {
            EXPECT_EQ(DestroyStream(stream_), file_->file());
        }
    }
    std::unique_ptr<MemoryFile> file_;
    Stream *stream_ = nullptr;
};

TEST_F(StreamTest, NewStreamTellsZeroAndTouchesNoFile) {
    Make(Counting(10));
    // Setting the position directly moves the file without leaving a call in its log.
    file_->position = 5;
    EXPECT_EQ(TellStream(stream_), 0u);
    EXPECT_TRUE(file_->calls.empty());
}

TEST_F(StreamTest, FirstReadSeeksTheFileBackToZeroWhenItStandsElsewhere) {
    Make(Counting(10));
    file_->position = 5;
    EXPECT_EQ(ReadStreamByte(stream_), Counting(10)[0]);
    // The number after "read" is the count of bytes stored, not the count asked for, so a file of
    // 10 bytes logs 10.
    EXPECT_EQ(file_->log(), "tell 5\nseek 0\nread 10\n");
    EXPECT_EQ(TellStream(stream_), 1u);
}

TEST_F(StreamTest, FillAsksTheFileBeforeEveryBufferAndSeeksOnlyWhenMoved) {
    Make(Counting(5000));
    // These reads use up the first buffer exactly. The second fill waits for the next read, which
    // leaves room to move the file in between.
    for (int i = 0; i < 2048; ++i) ReadStreamByte(stream_);
    file_->position = 0;  // someone else moved the file
    EXPECT_EQ(ReadStreamByte(stream_), Counting(5000)[2048]);
    // The first tell answers the 0 the stream expects, so no seek follows. The second answers 0
    // where 2048 is expected, and the stream seeks before it reads.
    EXPECT_EQ(file_->log(), "tell 0\nread 2048\ntell 0\nseek 2048\nread 2048\n");
}

TEST_F(StreamTest, ReadsEveryByteOfAFileOfExactlyOneBufferThenTheEnd) {
    std::vector<uint8_t> bytes = Counting(2048);
    Make(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(ReadStreamByte(stream_), bytes[i]) << i;
    EXPECT_EQ(TellStream(stream_), 2048u);
    EXPECT_EQ(ReadStreamByte(stream_), kEndOfData);
    // The position counts reads, not bytes delivered, so it runs on past the file's 2048 bytes.
    EXPECT_EQ(TellStream(stream_), 2049u);
    EXPECT_EQ(ReadStreamByte(stream_), kEndOfData);
    EXPECT_EQ(TellStream(stream_), 2050u);
    // Every read past the end asks the file again; it stands at its end, so
    // there is no seek.
    EXPECT_EQ(file_->log(), "tell 0\nread 2048\ntell 2048\nread 0\ntell 2048\nread 0\n");
}

TEST_F(StreamTest, ReadsFarPastTheEndNeverWrapIntoStaleBytes) {
    Make(Counting(100));
    for (int i = 0; i < 100; ++i) ReadStreamByte(stream_);
    // The count passes 65,536, so a 16-bit counter would go round at least once during the loop.
    for (uint32_t i = 1; i <= 100000; ++i) {
        ASSERT_EQ(ReadStreamByte(stream_), kEndOfData) << i;
        ASSERT_EQ(TellStream(stream_), 100u + i) << i;
    }
    SkipStream(stream_, 40000);
    // 100 bytes, 100,000 reads past the end and 40,000 skipped make 140,100. The file itself still
    // stands at 100, yet the stream does not try to seek it there.
    EXPECT_EQ(TellStream(stream_), 140100u);
    EXPECT_EQ(ReadStreamByte(stream_), kEndOfData);
    EXPECT_EQ(file_->count(FileCall::kSeek), 0);
    // A seek ends the state.
    EXPECT_EQ(SeekStream(stream_, 3, 0), 0);
    EXPECT_EQ(ReadStreamByte(stream_), Counting(100)[3]);
    EXPECT_EQ(TellStream(stream_), 4u);
}

// A file whose every byte, up to 4 GiB, is 0x41, stored nowhere.
struct EndlessFile {
    // This must stay the first member: the callbacks receive a pointer to it and cast that to the
    // whole EndlessFile.
    HostFile host;
    uint32_t position = 0;

    EndlessFile() {
        host.word0 = nullptr;
        host.word2 = nullptr;
        // Every read succeeds in full, so the file never signals an end and any end of data in the
        // test comes from the stream's own limit. The file's position is a 32-bit sum that can
        // wrap: 0xFFFFFF00 + 2048 gives 0x700.
        host.read = [](HostFile *file, void *buffer, uint32_t count, uint32_t *stored) -> uint32_t {
            std::memset(buffer, 0x41, count);
            *stored = count;
            reinterpret_cast<EndlessFile *>(file)->position += count;
            return 0;
        };
        host.seek = [](HostFile *file, uint32_t, uint32_t to) -> uint32_t {
            reinterpret_cast<EndlessFile *>(file)->position = to;
            return 0;
        };
        host.tell = [](HostFile *file, uint32_t *at) -> uint32_t {
            *at = reinterpret_cast<EndlessFile *>(file)->position;
            return 0;
        };
    }
};

// The position stops at 0xFFFFFFFF and never wraps round to 0: no buffer
// holds a byte there, reads and skips past it leave it there, and so does
// a relative seek.
TEST(StreamLastPositionTest, ThePositionStopsAt0xFFFFFFFF) {
    EndlessFile endless;
    Stream *stream = CreateStream(&endless.host);
    ASSERT_NE(stream, nullptr);
    SeekStream(stream, 0xFFFFFF00u, 0);
    // The 255 reads take the bytes at 0xFFFFFF00 to 0xFFFFFFFE, the last offset that can deliver
    // one.
    for (int i = 0; i < 0xFF; ++i) ASSERT_EQ(ReadStreamByte(stream), 0x41) << i;
    EXPECT_EQ(TellStream(stream), 0xFFFFFFFFu);
    for (int i = 0; i < 0x5000; ++i) {  // past the fold of bytesLeft
        ASSERT_EQ(ReadStreamByte(stream), kEndOfData) << i;
        ASSERT_EQ(TellStream(stream), 0xFFFFFFFFu) << i;
    }
    SkipStream(stream, 40000);
    EXPECT_EQ(TellStream(stream), 0xFFFFFFFFu);
    // The relative seek reports success although the position cannot move.
    EXPECT_EQ(SeekStream(stream, 10, 1), 0);
    EXPECT_EQ(TellStream(stream), 0xFFFFFFFFu);
    EXPECT_EQ(ReadStreamByte(stream), kEndOfData);
    // A seek back ends the state.
    EXPECT_EQ(SeekStream(stream, 0xFFFFFFFEu, 0), 0);
    EXPECT_EQ(ReadStreamByte(stream), 0x41);
    EXPECT_EQ(ReadStreamByte(stream), kEndOfData);
    DestroyStream(stream);
}

TEST_F(StreamTest, AFailedReadDeliversNoneOfTheBytesItStored) {
    Make(Counting(300));
    // MemoryFile copies the bytes and reports their count even when it fails the read, so the
    // stream has to go by the result. The failed read then counts as one read past the end.
    file_->failReadNumber = 1;
    EXPECT_EQ(ReadStreamByte(stream_), kEndOfData);
    EXPECT_EQ(TellStream(stream_), 1u);
}

TEST_F(StreamTest, ShortReadsAreBuffersOfTheirOwnSize) {
    std::vector<uint8_t> bytes = Counting(700);
    Make(bytes);
    // The 700 bytes arrive as 300, 300 and 100, and a fourth read that stores nothing gives the
    // end. A short read alone must not be taken for the end.
    file_->maxChunk = 300;
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(ReadStreamByte(stream_), bytes[i]) << i;
    EXPECT_EQ(ReadStreamByte(stream_), kEndOfData);
    EXPECT_EQ(file_->count(FileCall::kRead), 4);
}

TEST_F(StreamTest, FailedOrLyingTellLeadsToASeekAndTheReadGoesOn) {
    for (bool fail : {true, false}) {
        Make(Counting(10));
        file_->failTell = fail;
        // In the failing case the tell still stores the right position, 0, so the seek shows that
        // a failed answer is not used. In the other case it succeeds but says 3.
        file_->tellLie = fail ? 0 : 3;
        EXPECT_EQ(ReadStreamByte(stream_), Counting(10)[0]);
        EXPECT_EQ(file_->count(FileCall::kSeek), 1) << fail;
        // The next Make replaces the file, so the stream has to go first; the null keeps TearDown
        // from destroying it a second time.
        DestroyStream(stream_);
        stream_ = nullptr;
    }
}

// Seeks inside the buffer move the cursor only; one past it empties the
// buffer and asks the file.
struct SeekCase {
    const char *name;
    uint32_t offset;
    uint32_t origin;
    uint32_t target;
    bool callsFile;
};

class StreamSeekTest : public StreamTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(StreamSeekTest, LandsOnTheTargetByte) {
    const SeekCase &c = GetParam();
    std::vector<uint8_t> bytes = Counting(5000);
    Make(bytes);
    SeekStream(stream_, 2048, 0);  // the buffer now holds 2048 to 4095
    ReadStreamByte(stream_);
    ReadStreamByte(stream_);       // stream position 2050
    // Drops the calls made while setting up, so that only the seek under test is counted.
    file_->clearLog();
    EXPECT_EQ(SeekStream(stream_, c.offset, c.origin), 0);
    EXPECT_EQ(TellStream(stream_), c.target);
    // This is counted before the next read, because filling a buffer may seek the file as well.
    EXPECT_EQ(file_->count(FileCall::kSeek), c.callsFile ? 1 : 0);
    EXPECT_EQ(ReadStreamByte(stream_), c.target < bytes.size() ? bytes[c.target] : kEndOfData);
}

// From 2050, an offset of 2046 lands on 4096, the first byte outside the buffer. An offset of
// 0xFFFFFFFF would wrap to 2049 in 32 bits; the position stops at 0xFFFFFFFF instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamSeekTest,
    ::testing::Values(SeekCase{"FirstByteOfBuffer", 2048, 0, 2048, false},
                      SeekCase{"LastByteOfBuffer", 4095, 0, 4095, false},
                      SeekCase{"OnePastTheBuffer", 4096, 0, 4096, true},
                      SeekCase{"BeforeTheBuffer", 2047, 0, 2047, true},
                      SeekCase{"RelativeStopsAtTheLastPosition", 0xFFFFFFFFu, 1, 0xFFFFFFFFu, true},
                      SeekCase{"ForwardRelative", 100, 1, 2150, false},
                      SeekCase{"RelativePastTheBuffer", 2046, 1, 4096, true},
                      SeekCase{"PastTheEndOfTheFile", 9000, 0, 9000, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The loop's relative seek in place: for every distance, from inside a
// buffer and from past the end of the data, the same position, the same
// next byte and the same file calls as SeekStream(offset, 1).
TEST(StreamSeekForwardTest, DoesWhatARelativeSeekDoes) {
    const std::vector<uint8_t> bytes = Counting(5000);
    struct Start {
        uint32_t seekTo;
        int reads;
    };
    // 2050 inside the buffer 2048 to 4095; 5003, three bytes past the end.
    for (const Start start : {Start{2048, 2}, Start{4096, 907}}) {
        // From 2050 the offsets 2044 to 2046 land on 4094, 4095 and 4096, on both sides of the
        // buffer's end. The largest offset would pass the last position from either start.
        for (uint32_t offset : {0u, 1u, 100u, 2044u, 2045u, 2046u, 9000u, 0xFFFFFFFFu}) {
            std::string logs[2];
            uint32_t positions[2];
            uint16_t next[2];
            for (int way = 0; way < 2; ++way) {
                // Each way gets its own file and stream, so neither finds a buffer or file
                // position left by the other.
                MemoryFile file(bytes);
                Stream *stream = CreateStream(file.file());
                ASSERT_NE(stream, nullptr);
                SeekStream(stream, start.seekTo, 0);
                for (int i = 0; i < start.reads; ++i) ReadStreamByte(stream);
                file.clearLog();
                if (way == 0) {
                    SeekStream(stream, offset, 1);
                } else {
                    SeekStreamForward(stream, offset);
                }
                positions[way] = TellStream(stream);
                next[way] = ReadStreamByte(stream);
                // The log is taken after the read, so file calls put off until the next fill are
                // compared too.
                logs[way] = file.log();
                DestroyStream(stream);
            }
            SCOPED_TRACE(testing::Message() << "from " << start.seekTo << " + " << start.reads
                                            << ", offset " << offset);
            EXPECT_EQ(positions[1], positions[0]);
            EXPECT_EQ(next[1], next[0]);
            EXPECT_EQ(logs[1], logs[0]);
        }
    }
}

TEST_F(StreamTest, FailedSeekEmptiesTheBufferAtTheTargetAndTheNextReadSeeksAgain) {
    Make(Counting(5000));
    file_->failAllSeeks = true;
    // A failed seek returns 0xFFFF but still moves the stream's position to the target.
    EXPECT_EQ(SeekStream(stream_, 3000, 0), 0xFFFF);
    EXPECT_EQ(TellStream(stream_), 3000u);
    file_->failAllSeeks = false;
    file_->clearLog();
    EXPECT_EQ(ReadStreamByte(stream_), Counting(5000)[3000]);
    // The failed seek left the file at 0, so the fill finds it in the wrong place and seeks again.
    // Only 2000 bytes remain after offset 3000.
    EXPECT_EQ(file_->log(), "tell 0\nseek 3000\nread 2000\n");
}

TEST_F(StreamTest, SkipCrossesBuffersLikeReadsDo) {
    std::vector<uint8_t> bytes = Counting(5000);
    Make(bytes);
    SkipStream(stream_, 0);
    EXPECT_TRUE(file_->calls.empty());
    SkipStream(stream_, 1);
    // The skip from 1 to 4001 crosses the buffer edge at 2048.
    SkipStream(stream_, 4000);
    EXPECT_EQ(TellStream(stream_), 4001u);
    EXPECT_EQ(ReadStreamByte(stream_), bytes[4001]);
    SkipStream(stream_, 2000);
    // The read moved the position to 4002, so the skip ends at 6002, which is 1002 past the data.
    EXPECT_EQ(TellStream(stream_), 6002u);
    EXPECT_EQ(ReadStreamByte(stream_), kEndOfData);
}

// The big-endian readers, with the end of the data entering as 0xFFFF.
struct FieldCase {
    std::vector<uint8_t> bytes;
    uint32_t be32;
    uint16_t twips;
};

TEST_F(StreamTest, BigEndianFieldsUse16BitArithmeticForTwips) {
    // Twips are the 16-bit field times 20, cut to 16 bits: 0x0048 is 72 and gives 1440. With no
    // data both bytes enter as 0xFFFF, and 0xFFFF x 256 + 0xFFFF leaves 0xFEFF in the low 16 bits
    // before the multiplication.
    const std::vector<FieldCase> cases = {
        {{0x00, 0x48}, 0xFFFFFFFFu, 1440},
        {{0x0C, 0xCD}, 0xFFFFFFFFu, 4},       // the low 16 bits of 65 600
        {{0xFF, 0xFF}, 0xFFFFFFFFu, 0xFFEC},
        {{0x00}, 0xFFFFFFFFu, 0xFFEC},        // (0 x 256 + 0xFFFF) x 20
        {{}, 0xFFFFFFFFu, static_cast<uint16_t>(0xFEFF * 20)},
        {{0x00, 0x00, 0x01, 0x00}, 256, 0},
        {{0x12, 0x34, 0x56}, 0xFFFFFFFFu, static_cast<uint16_t>(0x1234 * 20)},
    };
    for (const FieldCase &c : cases) {
        Make(c.bytes);
        EXPECT_EQ(ReadBE16Twips(stream_), c.twips) << c.bytes.size();
        // Both readers get the same bytes; the seek also ends the state past the end that short
        // data leaves behind.
        SeekStream(stream_, 0, 0);
        EXPECT_EQ(ReadBE32(stream_), c.be32) << c.bytes.size();
        DestroyStream(stream_);
        stream_ = nullptr;
    }
}

TEST_F(StreamTest, ReadBE32GivesAllOnesWhenTheDataEndsBeforeItsLastByte) {
    // Adding 0xFFFF as the last byte would give 0x100FF; the reader returns all ones instead,
    // whatever the bytes before it held.
    Make({0x00, 0x00, 0x01});
    EXPECT_EQ(ReadBE32(stream_), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace macwp
