// The stream layer and the memory stream.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "module/memory_stream.h"
#include "module/stream.h"

namespace {

constexpr std::int32_t StreamSize = 100;

class MemoryStreamTest : public ::testing::Test {
protected:
    // Fills 100 bytes with 1 to 100, so position p holds p + 1. It then points the memory stream
    // at them and installs its callbacks as the file layer's.
    void SetUp() override {
        bytes.resize(StreamSize);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
        MemoryStreamSetData(bytes.data(), StreamSize);
        InstallMemoryStream();
    }
    // Clears the data and reinstalls the memory callbacks, so tests that install fakes or null
    // callbacks leave no state for the next one.
    void TearDown() override {
        MemoryStreamSetData(nullptr, 0);
        InstallMemoryStream();
    }
    std::vector<std::uint8_t> bytes;
};

TEST_F(MemoryStreamTest, ReadFromAFreshPositionAdvancesByTheCount) {
    std::array<std::uint8_t, 17> out{};
    // The 17 bytes from position 0 are the values 1 to 17.
    EXPECT_EQ(MemoryRead(out.data(), 17, MemoryStreamHandle), 17);
    EXPECT_EQ(MemoryTell(MemoryStreamHandle), 17);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[16], 17);
}

TEST_F(MemoryStreamTest, ReadPastTheEndDeliversTheRestThenNothing) {
    // From position 60, a 100-byte request gets the 40 remaining bytes, 61 to 100. A second read
    // gets 0, and the position stays at 100.
    MemorySeek(MemoryStreamHandle, StreamSize - 40, SeekFromStart);
    std::vector<std::uint8_t> out(100, 0xEE);
    EXPECT_EQ(MemoryRead(out.data(), 100, MemoryStreamHandle), 40);
    EXPECT_EQ(out[0], StreamSize - 40 + 1);
    EXPECT_EQ(out[39], StreamSize);
    EXPECT_EQ(out[40], 0xEE) << "nothing is written past what was delivered";
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(MemoryRead(out.data(), 100, MemoryStreamHandle), 0);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(MemoryTell(MemoryStreamHandle), StreamSize);
}

TEST_F(MemoryStreamTest, ReadEndingOnTheLastByteDeliversTheFullCount) {
    MemorySeek(MemoryStreamHandle, StreamSize - 10, SeekFromStart);
    std::array<std::uint8_t, 10> out{};
    EXPECT_EQ(MemoryRead(out.data(), 10, MemoryStreamHandle), 10);
    EXPECT_EQ(out[9], StreamSize);
}

TEST_F(MemoryStreamTest, CountOfZeroOrLessCopiesNothing) {
    MemorySeek(MemoryStreamHandle, 5, SeekFromStart);
    // Zero and negative counts, INT32_MIN included, return 0 and neither copy bytes nor move from
    // position 5.
    for (std::int32_t count : {0, -1, INT32_MIN}) {
        std::array<std::uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(MemoryRead(out.data(), count, MemoryStreamHandle), 0) << count;
        EXPECT_EQ(out[0], 0xEE) << count;
        EXPECT_EQ(MemoryTell(MemoryStreamHandle), 5) << count;
    }
}

TEST_F(MemoryStreamTest, HugeCountNearTheEndDoesNotOverflow) {
    MemorySeek(MemoryStreamHandle, 90, SeekFromStart);
    std::array<std::uint8_t, 10> out{};
    // From position 90, position plus INT32_MAX exceeds the int32 range, yet the read still
    // returns the 10 bytes left.
    EXPECT_EQ(MemoryRead(out.data(), INT32_MAX, MemoryStreamHandle), 10);
}

// One seek scenario: the start position, the offset and mode for the second seek, and the position
// expected after it.
struct SeekCase {
    const char* what;
    std::int32_t from;
    std::int32_t offset;
    std::int32_t mode;
    std::int32_t expected;
};

class MemorySeekTest : public MemoryStreamTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(MemorySeekTest, LandsWhereExpected) {
    const SeekCase& c = GetParam();
    // The first seek places the stream at from, and the second is the one under check.
    // MemoryStreamPosition must agree with MemoryTell.
    MemorySeek(MemoryStreamHandle, c.from, SeekFromStart);
    MemorySeek(MemoryStreamHandle, c.offset, c.mode);
    EXPECT_EQ(MemoryTell(MemoryStreamHandle), c.expected);
    EXPECT_EQ(MemoryStreamPosition(), c.expected);
}

// Modes 0, 1 and 2 count from start, current and end, and results clamp to 0 to 100. So 90 +
// INT32_MAX gives 100, and INT32_MIN from the end gives 0. Only the low byte of the mode counts:
// 0x101 acts as mode 1 (10 + 5 = 15), and 0x7F00 as mode 0 (5). Mode 3 leaves the position at 33.
INSTANTIATE_TEST_SUITE_P(
    Modes, MemorySeekTest,
    ::testing::Values(SeekCase{"from start", 50, 7, 0, 7},
                      SeekCase{"from start beyond the size", 0, 1000, 0, StreamSize},
                      SeekCase{"from current forward", 10, 5, 1, 15},
                      SeekCase{"from current backward", 30, -12, 1, 18},
                      SeekCase{"from end, offset 0", 10, 0, 2, StreamSize},
                      SeekCase{"from end, backward", 10, -10, 2, StreamSize - 10},
                      SeekCase{"from end, forward stops at the end", 10, 5, 2, StreamSize},
                      SeekCase{"unknown mode", 33, 5, 3, 33},
                      SeekCase{"only the low 8 bits of the mode count", 10, 5, 0x101, 15},
                      SeekCase{"high bits alone are mode 0", 10, 5, 0x7F00, 5},
                      SeekCase{"below the start from start", 10, -5, 0, 0},
                      SeekCase{"below the start from current", 10, -50, 1, 0},
                      SeekCase{"below the start from end", 10, -500, 2, 0},
                      SeekCase{"no wrap from current", 90, INT32_MAX, 1, StreamSize},
                      SeekCase{"no wrap from end", 0, INT32_MIN, 2, 0}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(MemoryStreamTest, OpeningTwiceKeepsThePosition) {
    MemorySeek(MemoryStreamHandle, 42, SeekFromStart);
    // MemoryOpen returns 666 for any name, null included, and leaves the position at 42.
    EXPECT_EQ(MemoryOpen("ignored"), 666);
    EXPECT_EQ(MemoryOpen(nullptr), 666);
    EXPECT_EQ(MemoryTell(MemoryStreamHandle), 42);
}

TEST_F(MemoryStreamTest, SetDataRewindsAndServesTheNewBytes) {
    MemorySeek(MemoryStreamHandle, 42, SeekFromStart);
    const std::uint8_t other[3] = {9, 8, 7};
    // New data resets the position to 0, so an 8-byte read then gets only the 3 new bytes.
    MemoryStreamSetData(other, 3);
    EXPECT_EQ(MemoryTell(MemoryStreamHandle), 0);
    std::array<std::uint8_t, 8> out{};
    EXPECT_EQ(MemoryRead(out.data(), 8, MemoryStreamHandle), 3);
    EXPECT_EQ(out[2], 7);
}

TEST_F(MemoryStreamTest, WrappersGoThroughTheInstalledCallbacks) {
    // FileOpen wraps the memory stream's open result. Seeking to 20 and reading two bytes gives 21
    // and 22 and leaves tell at 22.
    FileHandle* handle = FileOpen("any name");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->userHandle, MemoryStreamHandle);
    FileSeek(handle, 20, SeekFromStart);
    std::array<std::uint8_t, 2> out{};
    EXPECT_EQ(FileRead(out.data(), 2, handle), 2);
    EXPECT_EQ(out[0], 21);
    EXPECT_EQ(FileTell(handle), 22);
    FileClose(handle);
}

TEST_F(MemoryStreamTest, WrappersDoNothingForANullHandle) {
    MemorySeek(MemoryStreamHandle, 5, SeekFromStart);
    std::array<std::uint8_t, 2> out{0xEE, 0xEE};
    // With a null handle, read returns 0 and copies nothing, tell returns 0, and seek and close do
    // nothing. The memory position stays at 5.
    EXPECT_EQ(FileRead(out.data(), 2, nullptr), 0);
    EXPECT_EQ(out[0], 0xEE);
    FileSeek(nullptr, 50, SeekFromStart);
    EXPECT_EQ(FileTell(nullptr), 0);
    EXPECT_EQ(MemoryTell(MemoryStreamHandle), 5);
    FileClose(nullptr);
}

// A fake stream that records what the wrappers pass on.
struct Recorded {
    // Each test sets this before FileOpen, and the fake open hands it back as the stream's handle.
    std::int32_t openResult = 0;
    const char* openedName = nullptr;
    std::int32_t closedHandle = 0;
    std::int32_t seekHandle = 0, seekOffset = 0, seekMode = 0;
};
// Global because the callbacks are plain functions with no context. Each test that uses it resets
// it first.
Recorded recorded;

std::int32_t FakeOpen(const char* name) {
    recorded.openedName = name;
    return recorded.openResult;
}
void FakeClose(std::int32_t handle) { recorded.closedHandle = handle; }
// Reports every requested byte as read without touching the buffer.
std::int32_t FakeRead(void*, std::int32_t count, std::int32_t) { return count; }
void FakeSeek(std::int32_t handle, std::int32_t offset, std::int32_t mode) {
    recorded.seekHandle = handle;
    recorded.seekOffset = offset;
    recorded.seekMode = mode;
}
// Returning handle + 1 lets a test see which handle FileTell passed on.
std::int32_t FakeTell(std::int32_t handle) { return handle + 1; }

TEST_F(MemoryStreamTest, HandleWrapsTheOpenResultAndPassesItOn) {
    recorded = Recorded{};
    recorded.openResult = 1234;
    SetFileCallbacks(FakeOpen, FakeClose, FakeRead, FakeSeek, FakeTell);
    const char* name = "song.xm";
    FileHandle* handle = FileOpen(name);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(recorded.openedName, name);
    // Mode 0x1234 and a negative offset reach the callback unchanged, with the open result 1234 as
    // the handle.
    FileSeek(handle, -3, 0x1234);
    EXPECT_EQ(recorded.seekHandle, 1234);
    EXPECT_EQ(recorded.seekOffset, -3);
    EXPECT_EQ(recorded.seekMode, 0x1234) << "the mode goes on whole; the stream picks its bits";
    EXPECT_EQ(FileTell(handle), 1235);
    FileClose(handle);
    EXPECT_EQ(recorded.closedHandle, 1234);
}

TEST_F(MemoryStreamTest, OpenResultOfZeroIsAFailedOpen) {
    recorded = Recorded{};
    recorded.openResult = 0;
    SetFileCallbacks(FakeOpen, FakeClose, FakeRead, FakeSeek, FakeTell);
    // An open result of 0 makes FileOpen return nullptr instead of a handle.
    EXPECT_EQ(FileOpen("missing"), nullptr);
}

TEST_F(MemoryStreamTest, OpenWithNoCallbacksInstalledFails) {
    // With all five callbacks null, FileCallbacksInstalled reports false and FileOpen returns
    // nullptr for any name.
    SetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(FileCallbacksInstalled());
    EXPECT_EQ(FileOpen(nullptr), nullptr);
    EXPECT_EQ(FileOpen("song.xm"), nullptr);
}

TEST_F(MemoryStreamTest, AnyNullCallbackClearsACompleteSet) {
    for (int missing = 0; missing < 5; ++missing) {
        InstallMemoryStream();
        ASSERT_TRUE(FileCallbacksInstalled());
        // Leaving out any one of the five clears all five, so FileOpen fails just as with none
        // installed.
        SetFileCallbacks(missing == 0 ? nullptr : MemoryOpen, missing == 1 ? nullptr : MemoryClose,
                         missing == 2 ? nullptr : MemoryRead, missing == 3 ? nullptr : MemorySeek,
                         missing == 4 ? nullptr : MemoryTell);
        EXPECT_FALSE(FileCallbacksInstalled()) << missing;
        EXPECT_EQ(fileCallbacks.open, nullptr) << missing;
        EXPECT_EQ(fileCallbacks.close, nullptr) << missing;
        EXPECT_EQ(fileCallbacks.read, nullptr) << missing;
        EXPECT_EQ(fileCallbacks.seek, nullptr) << missing;
        EXPECT_EQ(fileCallbacks.tell, nullptr) << missing;
        EXPECT_EQ(FileOpen(nullptr), nullptr) << missing;
    }
}

TEST_F(MemoryStreamTest, InstallPutsTheFiveCallbacksInOrder) {
    SetFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    // Clearing first shows that InstallMemoryStream itself sets each slot to the matching memory
    // function.
    InstallMemoryStream();
    EXPECT_EQ(fileCallbacks.open, &MemoryOpen);
    EXPECT_EQ(fileCallbacks.close, &MemoryClose);
    EXPECT_EQ(fileCallbacks.read, &MemoryRead);
    EXPECT_EQ(fileCallbacks.seek, &MemorySeek);
    EXPECT_EQ(fileCallbacks.tell, &MemoryTell);
}

}  // namespace
