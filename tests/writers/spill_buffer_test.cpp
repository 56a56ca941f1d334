// The spill buffer's file: every write and read of it checked, a failure
// thrown with the system's reason, and the bytes never kept in memory
// instead.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/spill_buffer.h"
#include "hostcore/errors.h"

namespace macwp::writers {
namespace {

int gFailWrites = 0, gFailReads = 0;  // the error number the next write or read fails with

int Fault(bool write) { return write ? gFailWrites : gFailReads; }

class SpillFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        gFailWrites = gFailReads = 0;
        SetSpillFaultForTesting(&Fault);
    }
    void TearDown() override { SetSpillFaultForTesting(nullptr); }
};

std::string Thrown(auto &&action) {
    try {
        action();
    } catch (const hostcore::EnvironmentError &e) {
        return e.what();
    }
    return "";
}

TEST_F(SpillFileFaults, AFailedWriteThrowsAndKeepsMemoryBounded) {
    SpillBuffer b;
    const std::string piece(64 * 1024, 'a');
    gFailWrites = ENOSPC;
    const std::string what = Thrown([&] {
        for (int i = 0; i < 64; ++i) b.Append(piece);  // 4 MiB: past the bound at once
    });
    EXPECT_NE(what.find(std::strerror(ENOSPC)), std::string::npos) << what;
    EXPECT_NE(what.find("cannot write a temporary file in " + SpillFolder()), std::string::npos) << what;
    // Thrown at the first spill: no more than the bound and one piece held.
    EXPECT_LE(b.memoryCapacity(), 2 * (kParagraphBound + piece.size()));
}

TEST_F(SpillFileFaults, AFailedReadThrows) {
    SpillBuffer b;
    std::string all;
    for (int i = 0; all.size() <= 2 * kParagraphBound; ++i) {
        const std::string piece(1000, static_cast<char>('a' + i % 26));
        b.Append(piece);
        all += piece;
    }
    std::string back;
    b.ForEach([&](std::string_view p) { back.append(p); });
    EXPECT_EQ(back, all);  // read back whole while the file works
    gFailReads = EIO;
    const std::string what = Thrown([&] { b.ForEach([](std::string_view) {}); });
    EXPECT_NE(what.find("cannot read a temporary file"), std::string::npos) << what;
    EXPECT_NE(what.find(std::strerror(EIO)), std::string::npos) << what;
}

}  // namespace
}  // namespace macwp::writers
