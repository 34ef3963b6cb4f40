// The voice mixer on hand-made voices and samples. Each sample buffer holds
// exactly length + 8 frames, so any read past the guard frames is caught by
// the address sanitizer build.
#include "mixer/mix_voices.h"

#include <gtest/gtest.h>

#include <bit>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "common/numeric.h"
#include "mixer/loop_boundary.h"
#include "mixer/mix_frames.h"
#include "mixer/render.h"
#include "mixer/settings.h"
#include "mixer/voice.h"

namespace {

constexpr std::uint32_t Half = 0x80000000u;  // 0.5 frame

struct OwnedSample {
    std::vector<std::int16_t> data;
    Sample sample{};
};

// A sample laid out as loaded: the frames, 8 zero frames, and for a loop the
// guard frame at the loop end (the loop's first frame for a forward loop,
// its last for a ping-pong loop).
std::unique_ptr<OwnedSample> MakeSample(const std::vector<std::int16_t>& frames, std::uint8_t loopType = LoopNone,
                                        std::uint32_t loopStart = 0, std::uint32_t loopLength = 0) {
    auto owned = std::make_unique<OwnedSample>();
    const auto length = static_cast<std::uint32_t>(frames.size());
    owned->data = frames;
    owned->data.resize(length + 8, 0);
    Sample& s = owned->sample;
    s.length = length;
    s.loopType = loopType;
    s.loopStart = loopType == LoopNone ? 0 : loopStart;
    s.loopLength = loopType == LoopNone ? length : loopLength;
    const std::uint32_t loopEnd = s.loopStart + s.loopLength;
    if (loopType == LoopForward) owned->data[loopEnd] = owned->data[loopStart];
    if (loopType == LoopPingPong) owned->data[loopEnd] = owned->data[loopEnd - 1];
    s.data = length > 0 ? owned->data.data() : nullptr;
    return owned;
}

void ResetVoiceTable() {
    std::memset(voiceTable, 0, sizeof voiceTable);
    for (int i = 0; i < VoiceSlots; ++i) {
        voiceTable[i].index = i;
        voiceTable[i].stepInt = 1;
    }
}

// A voice whose gains already stand at its targets: no ramp will run.
Voice& SteadyVoice(int slot, Sample* sample, std::int32_t positionInt, std::uint32_t positionFrac,
                   std::int32_t stepInt, std::uint32_t stepFrac, std::int32_t target = 255) {
    Voice& v = voiceTable[slot];
    v.sample = sample;
    v.positionInt = positionInt;
    v.positionFrac = positionFrac;
    v.stepInt = stepInt;
    v.stepFrac = stepFrac;
    v.direction = DirectionForward;
    v.leftTarget = v.rightTarget = v.seenLeftTarget = v.seenRightTarget = target;
    v.leftVolume = v.rightVolume = target * 256;
    return v;
}

// A voice as a note start leaves it: silent gains, heading for the targets.
Voice& NewNote(int slot, Sample* sample, std::int32_t leftTarget, std::int32_t rightTarget) {
    Voice& v = voiceTable[slot];
    v.sample = sample;
    v.positionInt = 0;
    v.positionFrac = 0;
    v.stepInt = 1;
    v.stepFrac = 0;
    v.direction = DirectionForward;
    v.leftTarget = leftTarget;
    v.rightTarget = rightTarget;
    v.leftVolume = v.rightVolume = 0;
    v.rampFrames = 0;
    return v;
}

class MixVoicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeriveOutputSettings();
        ResetVoiceTable();
    }
    void TearDown() override { ResetVoiceTable(); }
};

TEST_F(MixVoicesTest, NoFramesChangeNothing) {
    auto s = MakeSample({100, 200, 300, 400}, LoopForward, 0, 4);
    NewNote(0, &s->sample, 255, 255);
    const Voice before = voiceTable[0];
    std::vector<float> buffer(8, 1.5f);
    for (std::int32_t count : {0, -1, -884}) {
        MixVoices(buffer.data(), count);
        EXPECT_EQ(std::memcmp(&before, &voiceTable[0], sizeof(Voice)), 0) << count;
        for (float value : buffer) EXPECT_EQ(value, 1.5f);
    }
}

// A sample with no data (null pointer) would crash on any read.
TEST_F(MixVoicesTest, SampleWithoutDataIsReleasedWithoutReading) {
    auto empty = MakeSample({});
    Sample* samples[] = {&empty->sample, &emptySample};
    for (Sample* sample : samples) {
        NewNote(3, sample, 255, 255);
        std::vector<float> buffer(2 * 16, 0.0f);
        MixVoices(buffer.data(), 16);
        EXPECT_EQ(voiceTable[3].sample, nullptr);
        EXPECT_EQ(PositionOf(voiceTable[3]), 0);
        for (float value : buffer) EXPECT_EQ(value, 0.0f);
    }
}

TEST_F(MixVoicesTest, SampleEndingOnTheLastFrameIsReleasedInThatCall) {
    auto s = MakeSample({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    SteadyVoice(0, &s->sample, 0, 0, 1, 0);
    std::vector<float> buffer(2 * 10, 0.0f);
    MixVoices(buffer.data(), 9);
    EXPECT_EQ(voiceTable[0].sample, &s->sample) << "one frame is still to play";
    MixVoices(buffer.data() + 18, 1);
    EXPECT_EQ(voiceTable[0].sample, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[2 * i], 10.0f * (i + 1)) << i;

    SteadyVoice(0, &s->sample, 0, 0, 1, 0);
    std::vector<float> whole(2 * 10, 0.0f);
    MixVoices(whole.data(), 10);
    EXPECT_EQ(voiceTable[0].sample, nullptr);
    EXPECT_EQ(whole, buffer);
}

// Halfway between the last frame before the boundary and the frame after it:
// the zero frame after an unlooped sample, the guard copy after a loop.
TEST_F(MixVoicesTest, LastFrameInterpolatesTowardTheFrameAfterTheBoundary) {
    const std::vector<std::int16_t> frames = {1000, 2000, 3000, 4000, 5000, 6000};
    struct Case {
        std::uint8_t loopType;
        std::uint32_t loopStart, loopLength;
        float expected;
    };
    const Case cases[] = {
        {LoopNone, 0, 6, (6000 + 0) / 2.0f},
        {LoopForward, 2, 4, (6000 + 3000) / 2.0f},
        {LoopPingPong, 2, 4, (6000 + 6000) / 2.0f},
        {LoopForward, 1, 3, (4000 + 2000) / 2.0f},  // loop ends mid-sample
    };
    for (const Case& c : cases) {
        auto s = MakeSample(frames, c.loopType, c.loopStart, c.loopLength);
        const std::int32_t last = static_cast<std::int32_t>(s->sample.loopStart + s->sample.loopLength) - 1;
        SteadyVoice(0, &s->sample, last, Half, 1, 0);
        float buffer[2] = {0.0f, 0.0f};
        MixVoices(buffer, 1);
        EXPECT_EQ(buffer[0], c.expected) << int(c.loopType);
        EXPECT_EQ(buffer[1], c.expected);
    }
}

// A position past a mid-sample loop end plays on to the sample's end; there
// the loop brings it back inside.
TEST_F(MixVoicesTest, PositionBeyondMidSampleLoopEndPlaysToTheSampleEnd) {
    std::vector<std::int16_t> frames(20);
    for (int i = 0; i < 20; ++i) frames[i] = static_cast<std::int16_t>(100 * i);
    struct Case {
        std::uint8_t loopType;
        std::int32_t expectedInt;
        std::uint32_t expectedFrac;
        std::int32_t expectedDirection;
    };
    // Forward: 20 - 4 - 4 - 4 - 4 = 4. Ping-pong, loop 4..8: 20 mirrors to
    // -4 - 2^-32, 12, 4 - 2^-32 and finally 4, playing forward.
    const Case cases[] = {
        {LoopForward, 4, 0, DirectionForward},
        {LoopPingPong, 4, 0, DirectionForward},
    };
    for (const Case& c : cases) {
        auto s = MakeSample(frames, c.loopType, 4, 4);
        s->data[8] = 800;  // the frame the guard replaced, so frames 8.. read as before
        Voice& v = SteadyVoice(0, &s->sample, 12, 0, 1, 0);
        std::vector<float> buffer(2 * 8, 0.0f);
        MixVoices(buffer.data(), 8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[2 * i], 100.0f * (12 + i)) << i;
        EXPECT_EQ(v.sample, &s->sample);
        EXPECT_EQ(v.positionInt, c.expectedInt) << int(c.loopType);
        EXPECT_EQ(v.positionFrac, c.expectedFrac);
        EXPECT_EQ(v.direction, c.expectedDirection);
    }
}

TEST_F(MixVoicesTest, PingPongMirrorsAnOvershootJustInsideTheLoop) {
    struct Case {
        std::uint32_t loopStart, loopLength;
        std::int32_t positionInt;
        std::int32_t stepInt;
        std::uint32_t stepFrac;
        std::int32_t direction;
        std::int64_t expected;  // 32.32
        std::int32_t expectedDirection;
    };
    const std::int64_t one = std::int64_t{1} << 32;
    const Case cases[] = {
        // 15 + 1.25 = 16.25 is 0.25 past the end 16: back to 15.75 less 2^-32.
        {0, 16, 15, 1, 0x40000000u, DirectionForward, 15 * one + 3 * one / 4 - 1, DirectionBackward},
        // 13 + 9.5 = 22.5 past the loop 10..14: mirrors 5.5-, 14.5, 13.5-.
        {10, 4, 13, 9, Half, DirectionForward, 13 * one + one / 2 - 1, DirectionBackward},
        // Backward from 11 by 1.25 to 9.75, 0.25 before the start 10: 10.25 less 2^-32.
        {10, 4, 11, 1, 0x40000000u, DirectionBackward, 10 * one + one / 4 - 1, DirectionForward},
        // Backward from 11 by 7 to 4: mirrors 16-, 12, playing backward.
        {10, 4, 11, 7, 0, DirectionBackward, 12 * one, DirectionBackward},
    };
    std::vector<std::int16_t> frames(40, 500);
    for (const Case& c : cases) {
        auto s = MakeSample(frames, LoopPingPong, c.loopStart, c.loopLength);
        Voice& v = SteadyVoice(0, &s->sample, c.positionInt, 0, c.stepInt, c.stepFrac);
        v.direction = c.direction;
        float buffer[2] = {0.0f, 0.0f};
        MixVoices(buffer, 1);
        EXPECT_EQ(PositionOf(v), c.expected) << c.positionInt << " step " << c.stepInt;
        EXPECT_EQ(v.direction, c.expectedDirection);
        EXPECT_EQ(buffer[0], 500.0f);
    }
}

// The reflection rule taken literally, one mirror at a time, against the
// mixer's own boundary handling, over overshoots of up to many loop lengths.
TEST_F(MixVoicesTest, PingPongBoundaryMatchesMirroringOneAtATime) {
    std::mt19937_64 random(7);
    auto s = MakeSample(std::vector<std::int16_t>(64, 1), LoopPingPong, 0, 1);
    for (int trial = 0; trial < 20000; ++trial) {
        const std::uint32_t start = random() % 40;
        const std::uint32_t length = 1 + random() % 20;
        s->sample.loopStart = start;
        s->sample.loopLength = length;
        const std::int64_t S = std::int64_t{start} << 32;
        const std::int64_t E = std::int64_t{start + length} << 32;
        const bool forward = random() % 2 == 0;
        const std::int64_t reach = std::int64_t{1 + static_cast<std::int64_t>(random() % 200)} << 32;
        const std::int64_t jitter = static_cast<std::int64_t>(random() % reach);
        std::int64_t p = forward ? E - (std::int64_t{1} << 31) + jitter : S + (std::int64_t{1} << 31) - jitter;
        Voice& v = voiceTable[0];
        v.sample = &s->sample;
        v.direction = forward ? DirectionForward : DirectionBackward;
        v.positionInt = Fixed3232Int(p);
        v.positionFrac = Fixed3232Frac(p);
        ASSERT_TRUE(CrossBoundary(v));

        std::int32_t direction = forward ? DirectionForward : DirectionBackward;
        for (bool atEnd = forward;; atEnd = !atEnd) {
            if (atEnd) {
                p = 2 * E - p - 1;
                direction = DirectionBackward;
                if (Fixed3232Int(p) >= static_cast<std::int32_t>(start)) break;
            } else {
                p = 2 * S - p - 1;
                direction = DirectionForward;
                if (Fixed3232Int(p) < static_cast<std::int32_t>(start + length)) break;
            }
        }
        ASSERT_EQ(PositionOf(v), p) << "trial " << trial;
        ASSERT_EQ(v.direction, direction) << "trial " << trial;
    }
}

// The reflection rule, one mirror at a time: the position and direction a
// ping-pong loop start..start+length leaves p at, met going forward or not.
static std::pair<std::int64_t, std::int32_t> MirrorOneAtATime(std::int64_t p, bool forward, std::int64_t start,
                                                              std::int64_t length) {
    const std::int64_t S = start << 32;
    const std::int64_t E = (start + length) << 32;
    for (bool atEnd = forward;; atEnd = !atEnd) {
        if (atEnd) {
            p = 2 * E - p - 1;
            if (Fixed3232Int(p) >= start) return {p, DirectionBackward};
        } else {
            p = 2 * S - p - 1;
            if (Fixed3232Int(p) < start + length) return {p, DirectionForward};
        }
    }
}

// Overshoots right at one and two loop lengths, where a single mirror stops
// being enough, to the last 2^-32 frame either side.
TEST_F(MixVoicesTest, PingPongOvershootsAroundWholeLoopLengthsMirrorAsOneAtATime) {
    auto s = MakeSample(std::vector<std::int16_t>(64, 1), LoopPingPong, 0, 1);
    const std::int64_t one = std::int64_t{1} << 32;
    const std::int64_t start = 20;
    const std::int64_t lengths[] = {1, 3, 8};
    const std::int64_t nudges[] = {-1, 0, 1};
    for (const std::int64_t length : lengths) {
        s->sample.loopStart = static_cast<std::uint32_t>(start);
        s->sample.loopLength = static_cast<std::uint32_t>(length);
        for (const bool forward : {true, false}) {
            for (const std::int64_t lengthsOver : {0, 1, 2}) {
                for (const std::int64_t nudge : nudges) {
                    const std::int64_t overshoot = lengthsOver * length * one + nudge;
                    if (overshoot < 0) continue;
                    // Forward, the end itself is already past; backward, a hair before the start is.
                    const std::int64_t p = forward ? ((start + length) << 32) + overshoot : (start << 32) - 1 - overshoot;
                    Voice& v = voiceTable[0];
                    v.sample = &s->sample;
                    v.direction = forward ? DirectionForward : DirectionBackward;
                    v.positionInt = Fixed3232Int(p);
                    v.positionFrac = Fixed3232Frac(p);
                    ASSERT_TRUE(CrossBoundary(v));
                    const auto [expected, direction] = MirrorOneAtATime(p, forward, start, length);
                    EXPECT_EQ(PositionOf(v), expected) << length << (forward ? " fwd " : " back ") << overshoot;
                    EXPECT_EQ(v.direction, direction) << length << (forward ? " fwd " : " back ") << overshoot;
                }
            }
        }
    }
}

// The same overshoots reached by mixing: a settled voice half a frame short
// of the loop point, whose one frame carries it exactly that far past it, so
// the mixer's own turn (not CrossBoundary called directly) is checked.
TEST_F(MixVoicesTest, MixedStretchOvershootingAroundWholeLoopLengthsMirrorsAsOneAtATime) {
    auto s = MakeSample(std::vector<std::int16_t>(64, 1), LoopPingPong, 20, 1);
    const std::int64_t one = std::int64_t{1} << 32;
    const std::int64_t start = 20;
    for (const std::int64_t length : {1, 3, 8}) {
        s->sample.loopStart = static_cast<std::uint32_t>(start);
        s->sample.loopLength = static_cast<std::uint32_t>(length);
        for (const bool forward : {true, false}) {
            for (const std::int64_t lengthsOver : {0, 1, 2}) {
                for (const std::int64_t nudge : {-1, 0, 1}) {
                    const std::int64_t overshoot = lengthsOver * length * one + nudge;
                    if (overshoot < 0) continue;
                    const std::int64_t from = forward ? ((start + length) << 32) - one / 2 : (start << 32) + one / 2;
                    const std::int64_t to = forward ? ((start + length) << 32) + overshoot : (start << 32) - 1 - overshoot;
                    const std::int64_t step = forward ? to - from : from - to;
                    Voice& v = SteadyVoice(0, &s->sample, Fixed3232Int(from), Fixed3232Frac(from), Fixed3232Int(step),
                                           Fixed3232Frac(step));
                    v.direction = forward ? DirectionForward : DirectionBackward;
                    float buffer[2] = {0.0f, 0.0f};
                    MixVoices(buffer, 1);
                    const auto [expected, direction] = MirrorOneAtATime(to, forward, start, length);
                    EXPECT_EQ(PositionOf(v), expected) << length << (forward ? " fwd " : " back ") << overshoot;
                    EXPECT_EQ(v.direction, direction) << length << (forward ? " fwd " : " back ") << overshoot;
                }
            }
        }
    }
}

TEST_F(MixVoicesTest, NewNoteRampsFromSilenceToTheTargetsInExactly128Frames) {
    auto s = MakeSample(std::vector<std::int16_t>(1000, 1000), LoopForward, 0, 1000);
    Voice& v = NewNote(5, &s->sample, 200, 51);
    std::vector<float> buffer(2 * 200, 0.0f);
    MixVoices(buffer.data(), 127);
    EXPECT_EQ(v.rampFrames, 1);
    EXPECT_NE(v.leftVolume, 200 * 256);
    MixVoices(buffer.data() + 2 * 127, 73);
    EXPECT_EQ(v.rampFrames, 0);
    EXPECT_EQ(v.leftVolume, 200 * 256);
    EXPECT_EQ(v.rightVolume, 51 * 256);
    EXPECT_EQ(v.leftRampStep, 0.0f);
    EXPECT_EQ(v.rightRampStep, 0.0f);
    EXPECT_EQ(buffer[0], 0.0f) << "the first frame is mixed at gain 0";
    EXPECT_EQ(buffer[1], 0.0f);
    for (int i = 1; i < 128; ++i) {
        EXPECT_GT(buffer[2 * i], buffer[2 * i - 2]) << i;
        EXPECT_LT(buffer[2 * i], 1000.0f * 200 / 255) << i;
    }
    // From frame 128 on the gains are the targets' own.
    const float left = static_cast<float>(1000.0 * static_cast<float>(200 * static_cast<double>(1.0f / 255.0f)));
    const float right = static_cast<float>(1000.0 * static_cast<float>(51 * static_cast<double>(1.0f / 255.0f)));
    for (int i = 128; i < 200; ++i) {
        EXPECT_EQ(buffer[2 * i], left) << i;
        EXPECT_EQ(buffer[2 * i + 1], right) << i;
    }
}

TEST_F(MixVoicesTest, RampSplitAcrossCallsMatchesOneCall) {
    auto s = MakeSample(std::vector<std::int16_t>(600, 20000), LoopForward, 0, 600);
    Voice& v = NewNote(0, &s->sample, 255, 90);
    std::vector<float> once(2 * 300, 0.0f);
    MixVoices(once.data(), 300);
    const Voice afterOnce = v;

    NewNote(0, &s->sample, 255, 90);
    std::vector<float> split(2 * 300, 0.0f);
    MixVoices(split.data(), 50);
    EXPECT_EQ(v.rampFrames, 78);
    MixVoices(split.data() + 100, 250);
    EXPECT_EQ(std::memcmp(&afterOnce, &v, sizeof(Voice)), 0);
    for (int i = 0; i < 600; ++i) {
        if (i < 100 || i >= 256) {
            EXPECT_EQ(split[i], once[i]) << i;
        } else {
            // Only the rounding of the gains stored between the calls differs.
            EXPECT_NEAR(split[i], once[i], 0.05f) << i;
        }
    }
}

// The ramp ends well before the sample's end: it finishes, then the voice
// mixes on at constant gains up to the end and is released there.
TEST_F(MixVoicesTest, RampEndingBeforeTheBoundaryLeavesTheBoundaryAhead) {
    auto s = MakeSample(std::vector<std::int16_t>(300, 1000));
    Voice& v = NewNote(0, &s->sample, 255, 255);
    std::vector<float> buffer(2 * 400, 0.0f);
    MixVoices(buffer.data(), 400);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_LT(buffer[2 * 127], 1000.0f);
    for (int i = 128; i < 299; ++i) EXPECT_EQ(buffer[2 * i], 1000.0f) << i;
    EXPECT_EQ(buffer[2 * 299], 1000.0f) << "the last frame reads frame 299 exactly";
    for (int i = 300; i < 400; ++i) EXPECT_EQ(buffer[2 * i], 0.0f) << i;
}

// A step of 256 frames or more has no usable 8.24 form, so a stretch can
// carry the position far outside the sample; such reads give 0. Backward,
// positions below frame 0 read 0 too. The sanitizer build checks the reads.
TEST_F(MixVoicesTest, LargeStepsNeverReadOutsideTheSample) {
    struct Case {
        std::uint8_t loopType;
        std::int32_t direction;
        std::int32_t positionInt;
        std::int32_t stepInt;
    };
    const Case cases[] = {
        {LoopForward, DirectionForward, 0, 256},  {LoopForward, DirectionForward, 3, 512},
        {LoopPingPong, DirectionForward, 0, 256}, {LoopPingPong, DirectionBackward, 15, 256},
        {LoopNone, DirectionForward, 0, 256},     {LoopPingPong, DirectionBackward, 15, 300},
    };
    std::vector<std::int16_t> frames(16);
    for (int i = 0; i < 16; ++i) frames[i] = static_cast<std::int16_t>(1000 + i);
    for (const Case& c : cases) {
        auto s = MakeSample(frames, c.loopType, 0, 16);
        Voice& v = SteadyVoice(0, &s->sample, c.positionInt, 0, c.stepInt, 0);
        v.direction = c.direction;
        std::vector<float> buffer(2 * 884, 0.0f);
        MixVoices(buffer.data(), 884);
        EXPECT_EQ(buffer[0], 1000.0f + c.positionInt) << int(c.loopType) << " " << c.stepInt;
        for (int call = 0; call < 4; ++call) MixVoices(buffer.data(), 884);
    }
}

// A distance that rounding left negative is handled as the boundary at once.
TEST_F(MixVoicesTest, PositionAHairPastTheEndIsReleasedAtOnce) {
    auto s = MakeSample({5, 5, 5, 5});
    SteadyVoice(0, &s->sample, 4, 1, 1, 0);
    float buffer[8] = {};
    MixVoices(buffer, 4);
    EXPECT_EQ(voiceTable[0].sample, nullptr);
    for (float value : buffer) EXPECT_EQ(value, 0.0f);
}

// Voices add into the buffer in slot order; slots 64 and above never sound.
TEST_F(MixVoicesTest, OnlySlotsBelow64Sound) {
    auto s = MakeSample(std::vector<std::int16_t>(8, 100), LoopForward, 0, 8);
    SteadyVoice(0, &s->sample, 0, 0, 1, 0);
    SteadyVoice(63, &s->sample, 0, 0, 1, 0, 255);
    SteadyVoice(64, &s->sample, 0, 0, 1, 0);
    float buffer[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    MixVoices(buffer, 2);
    for (float value : buffer) EXPECT_EQ(value, 201.0f);
    EXPECT_EQ(voiceTable[64].positionInt, 0);
}

// ---------------------------------------------------------------------------
// A frame-by-frame mixer written straight from the rules (every read guarded,
// every loop round and mirror one at a time), against which the stretch
// mixer must agree bit for bit on random voices.

std::int32_t ReferenceFetch(const Sample& s, std::int64_t i) {
    if (s.data == nullptr || i < 0 || i > static_cast<std::int64_t>(s.length) + 7) return 0;
    return s.data[i];
}

bool ReferenceBoundary(Voice& v) {
    const Sample& s = *v.sample;
    const auto start = static_cast<std::int32_t>(s.loopStart);
    const auto end = static_cast<std::int32_t>(s.loopStart + s.loopLength);
    if (s.loopType == LoopForward && v.direction == DirectionForward) {
        do {
            v.positionInt -= static_cast<std::int32_t>(s.loopLength);
        } while (v.positionInt >= end);
        return true;
    }
    if (s.loopType == LoopPingPong) {
        std::int64_t p = PositionOf(v);
        for (bool atEnd = v.direction == DirectionForward;; atEnd = !atEnd) {
            if (atEnd) {
                p = (std::int64_t{end} << 32) * 2 - p - 1;
                v.direction = DirectionBackward;
                if (Fixed3232Int(p) >= start) break;
            } else {
                p = (std::int64_t{start} << 32) * 2 - p - 1;
                v.direction = DirectionForward;
                if (Fixed3232Int(p) < end) break;
            }
        }
        v.positionInt = Fixed3232Int(p);
        v.positionFrac = Fixed3232Frac(p);
        return true;
    }
    v.sample = nullptr;
    v.positionInt = 0;
    v.positionFrac = 0;
    return false;
}

void ReferenceMixVoice(Voice& v, float* out, std::int32_t left) {
    const float unit = 1.0f / 255.0f;
    for (;;) {
        const Sample& s = *v.sample;
        const std::int64_t pos = PositionOf(v);
        std::int64_t distance;
        if (v.direction == DirectionForward) {
            std::int32_t e = static_cast<std::int32_t>(s.loopStart + s.loopLength);
            if (v.positionInt > e) e = static_cast<std::int32_t>(s.length);
            distance = (std::int64_t{e} << 32) - pos;
        } else {
            distance = pos - (std::int64_t{s.loopStart} << 32);
        }
        std::int32_t frames = left;
        bool boundary = false;
        if (distance < 0) {
            frames = 0;
            boundary = true;
        } else if ((static_cast<std::uint64_t>(distance) >> 32) < 0x1000000u) {
            const std::uint64_t n = static_cast<std::uint64_t>(distance) >> 8;
            const std::uint32_t frac = v.stepInt == 0 && v.stepFrac == 0 ? 0x017C6F8Cu : v.stepFrac;
            std::uint32_t k = (static_cast<std::uint32_t>(v.stepInt & 0xFF) << 24) | (frac >> 8);
            if (k == 0) k = 0x017C6F8Cu >> 8;
            const std::uint64_t q = n / k + (n % k != 0);
            if (q <= static_cast<std::uint64_t>(left)) {
                frames = static_cast<std::int32_t>(q);
                boundary = true;
            }
        }
        const std::int32_t planned = frames;
        bool ramp = false;
        if (v.rampFrames != 0 && v.leftTarget == v.seenLeftTarget && v.rightTarget == v.seenRightTarget) {
            ramp = true;
        } else {
            v.seenLeftTarget = v.leftTarget;
            v.seenRightTarget = v.rightTarget;
            const std::int32_t dl = v.leftTarget - (v.leftVolume >> 8);
            const std::int32_t dr = v.rightTarget - (v.rightVolume >> 8);
            const double r = outputSettings.rampReciprocal;
            v.leftRampStep = dl != 0 ? static_cast<float>(dl * static_cast<double>(unit) * r) : 0.0f;
            v.rightRampStep = dr != 0 ? static_cast<float>(dr * static_cast<double>(unit) * r) : 0.0f;
            if (dl != 0 || dr != 0) {
                ramp = true;
                v.rampFrames = outputSettings.rampLength;
            } else {
                v.rampFrames = 0;
                v.leftVolume = v.leftTarget * 256;
                v.rightVolume = v.rightTarget * 256;
            }
        }
        if (ramp && frames > v.rampFrames) frames = v.rampFrames;
        float gl = static_cast<float>(v.leftTarget * static_cast<double>(unit));
        float gr = static_cast<float>(v.rightTarget * static_cast<double>(unit));
        if (ramp) {
            gl = static_cast<float>(v.leftVolume * (1.0 / 256.0) * static_cast<double>(unit));
            gr = static_cast<float>(v.rightVolume * (1.0 / 256.0) * static_cast<double>(unit));
        }
        std::uint64_t p = static_cast<std::uint64_t>(pos);
        const auto step = static_cast<std::uint64_t>(ToFixed3232(v.stepInt, v.stepFrac));
        for (std::int32_t j = 0; j < frames; ++j) {
            const auto i = static_cast<std::int32_t>(p >> 32);
            const std::int32_t a = ReferenceFetch(s, i);
            const std::int32_t b = ReferenceFetch(s, std::int64_t{i} + 1);
            const double t = static_cast<double>(static_cast<std::uint32_t>(p) >> 1) * 0x1p-31;
            const double x = a + t * (b - a);
            out[2 * j] = static_cast<float>(out[2 * j] + x * gl);
            out[2 * j + 1] = static_cast<float>(out[2 * j + 1] + x * gr);
            if (ramp) {
                gl += v.leftRampStep;
                gr += v.rightRampStep;
            }
            p &= ~std::uint64_t{1};
            p = v.direction == DirectionForward ? p + step : p - step;
        }
        v.positionInt = Fixed3232Int(static_cast<std::int64_t>(p));
        v.positionFrac = Fixed3232Frac(static_cast<std::int64_t>(p));
        if (ramp) {
            v.leftVolume = RoundHalfEvenToInt32(gl * 255.0 * 256.0);
            v.rightVolume = RoundHalfEvenToInt32(gr * 255.0 * 256.0);
            v.rampFrames -= frames;
            if (v.rampFrames == 0) {
                v.leftRampStep = v.rightRampStep = 0.0f;
                v.leftVolume = v.leftTarget * 256;
                v.rightVolume = v.rightTarget * 256;
            }
        }
        out += 2 * frames;
        left -= frames;
        if (boundary && frames == planned && !ReferenceBoundary(v)) return;
        if (left == 0) return;
    }
}

void RandomVoice(std::mt19937_64& random, Voice& v, std::vector<std::unique_ptr<OwnedSample>>& samples) {
    const std::uint32_t length = random() % 12 == 0 ? 0 : 1 + random() % 300;
    std::vector<std::int16_t> frames(length);
    for (auto& f : frames) f = static_cast<std::int16_t>(random());
    const std::uint8_t types[] = {LoopNone, LoopForward, LoopPingPong};
    std::uint8_t type = length == 0 ? LoopNone : types[random() % 3];
    const std::uint32_t start = length > 0 ? random() % length : 0;
    const std::uint32_t loopLength = length > 0 ? 1 + random() % (length - start) : 0;
    samples.push_back(MakeSample(frames, type, start, loopLength));
    v.sample = &samples.back()->sample;
    v.positionInt = length > 0 ? static_cast<std::int32_t>(random() % (length + 2)) : 0;
    v.positionFrac = static_cast<std::uint32_t>(random());
    v.direction = type == LoopPingPong && random() % 2 ? DirectionBackward : DirectionForward;
    switch (random() % 5) {
        case 0: v.stepInt = 0; v.stepFrac = static_cast<std::uint32_t>(random()); break;
        case 1: v.stepInt = 1; v.stepFrac = static_cast<std::uint32_t>(random()) >> 2; break;
        case 2: v.stepInt = static_cast<std::int32_t>(random() % 8); v.stepFrac = static_cast<std::uint32_t>(random()); break;
        case 3: v.stepInt = static_cast<std::int32_t>(250 + random() % 300); v.stepFrac = static_cast<std::uint32_t>(random()); break;
        default: v.stepInt = 0; v.stepFrac = static_cast<std::uint32_t>(random() % 0x100); break;
    }
    v.leftTarget = static_cast<std::int32_t>(random() % 256);
    v.rightTarget = static_cast<std::int32_t>(random() % 256);
    if (random() % 2) {  // steady
        v.seenLeftTarget = v.leftTarget;
        v.seenRightTarget = v.rightTarget;
        v.leftVolume = v.leftTarget * 256;
        v.rightVolume = v.rightTarget * 256;
        v.rampFrames = 0;
    } else {  // a note start
        v.leftVolume = v.rightVolume = 0;
        v.rampFrames = 0;
    }
}

// One call of MixVoices over a random buffer, against the frame-by-frame
// reference mixing its own copy of the voices: the buffers and every voice
// must agree bit for bit.
void MixCallMatchesReference(std::mt19937_64& random, Voice (&reference)[SoundingVoices], int trial, int call) {
    const std::int32_t frames = 1 + static_cast<std::int32_t>(random() % 900);
    std::vector<float> expected(2 * frames);
    for (auto& value : expected) value = static_cast<float>(static_cast<std::int32_t>(random() % 2001) - 1000);
    std::vector<float> actual = expected;
    MixVoices(actual.data(), frames);
    for (auto& v : reference) {
        if (v.sample != nullptr) ReferenceMixVoice(v, expected.data(), frames);
    }
    ASSERT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0)
        << "trial " << trial << " call " << call;
    ASSERT_EQ(std::memcmp(reference, voiceTable, sizeof reference), 0) << "trial " << trial << " call " << call;
}

TEST_F(MixVoicesTest, AgreesBitForBitWithFrameByFrameMixing) {
    std::mt19937_64 random(12345);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::unique_ptr<OwnedSample>> samples;
        ResetVoiceTable();
        const int voices = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < voices; ++k) RandomVoice(random, voiceTable[random() % 64], samples);
        Voice reference[SoundingVoices];
        std::memcpy(reference, voiceTable, sizeof reference);
        for (int call = 0; call < 4; ++call) {
            ASSERT_NO_FATAL_FAILURE(MixCallMatchesReference(random, reference, trial, call));
            // The targets change at a tick: a new ramp from the current gains.
            if (random() % 2) {
                Voice& v = voiceTable[random() % 64];
                v.leftTarget = reference[v.index].leftTarget = static_cast<std::int32_t>(random() % 256);
            }
        }
    }
}


// ---------------------------------------------------------------------------
// The fast paths against the plain rules: every frame loop this machine can
// run against the reference loop, silent voices against frame-by-frame
// mixing, and the block conversion against the scalar rule.

const FrameKernel fastKernels[] = {FrameKernel::Sse2, FrameKernel::Avx2, FrameKernel::Avx512};

// Whether every read of `frames` frames from the cursor lies within the
// stored frames, found by stepping the position as the loop does.
bool ReadsStayInside(const Cursor& c, std::int32_t frames) {
    std::uint64_t p = c.position;
    for (std::int32_t j = 0; j < frames; ++j) {
        const auto i = static_cast<std::int32_t>(p >> 32);
        if (i < 0 || std::int64_t{i} + 1 >= c.readable) return false;
        p = (p & ~std::uint64_t{1}) + c.delta;
    }
    return true;
}

TEST(FrameKernels, AgreeBitForBitWithTheReferenceLoop) {
    std::mt19937_64 random(777);
    std::vector<std::int16_t> data(4000 + 8);
    for (auto& d : data) d = static_cast<std::int16_t>(random());
    int checked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        Cursor start{data.data(), static_cast<std::int64_t>(data.size()), 0, 0};
        start.position = (random() % 4000) << 32 | (random() & 0xFFFFFFFFu);
        const std::uint64_t step = (random() % 5 == 0 ? random() % 600 : random() % 4) << 32 | (random() & 0xFFFFFFFFu);
        start.delta = random() % 2 ? step : ~step + 1;
        const std::int32_t frames = static_cast<std::int32_t>(random() % 3 == 0 ? random() % 12 : random() % 900);
        StretchGains gains{static_cast<float>(random() % 256) / 255.0f, static_cast<float>(random() % 256) / 255.0f,
                           0.0f, 0.0f, false};
        switch (random() % 4) {
            case 0:  // a ramp
                gains.leftStep = static_cast<float>(static_cast<int>(random() % 511) - 255) / 32640.0f;
                gains.rightStep = static_cast<float>(static_cast<int>(random() % 511) - 255) / 32640.0f;
                gains.ramping = true;
                break;
            case 1:  // silent
                gains.left = gains.right = 0.0f;
                break;
            default:
                break;
        }
        const bool guarded = !ReadsStayInside(start, frames) || random() % 4 == 0;
        // Eight spare frames after the stretch: a loop that works in groups
        // must leave everything past the stretch's end as it was.
        std::vector<float> initial(2 * static_cast<std::size_t>(frames) + 16);
        for (auto& v : initial) v = static_cast<float>(static_cast<std::int32_t>(random() % 60001) - 30000) * 0.75f;
        std::vector<float> expected = initial;
        Cursor reference = start;
        StretchGains referenceGains = gains;
        MixFramesWith(FrameKernel::Reference, reference, expected.data(), frames, referenceGains, guarded);
        for (FrameKernel kernel : fastKernels) {
            if (!FrameKernelAvailable(kernel)) continue;
            std::vector<float> actual = initial;
            Cursor c = start;
            StretchGains g = gains;
            MixFramesWith(kernel, c, actual.data(), frames, g, guarded);
            ASSERT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0)
                << "trial " << trial << " kernel " << static_cast<int>(kernel);
            ASSERT_EQ(c.position, reference.position) << "trial " << trial;
            // Field by field: the record's padding bytes are not part of it.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(g.left), std::bit_cast<std::uint32_t>(referenceGains.left))
                << "trial " << trial;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(g.right), std::bit_cast<std::uint32_t>(referenceGains.right))
                << "trial " << trial;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(g.leftStep), std::bit_cast<std::uint32_t>(referenceGains.leftStep));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(g.rightStep),
                      std::bit_cast<std::uint32_t>(referenceGains.rightStep));
            ASSERT_EQ(g.ramping, referenceGains.ramping);
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no fast frame loop in this build";
}

// A voice at zero gain is skipped, not mixed: it must still end each call
// exactly where frame-by-frame mixing leaves it (odd and even steps, both
// directions, loops of every kind, after a ramp down or from the start) and
// leave the buffer as it was.
TEST_F(MixVoicesTest, SilentVoicesMoveExactlyAsWhenMixed) {
    std::mt19937_64 random(4242);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::unique_ptr<OwnedSample>> samples;
        ResetVoiceTable();
        const int voices = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < voices; ++k) {
            Voice& v = voiceTable[random() % 64];
            RandomVoice(random, v, samples);
            v.leftTarget = v.rightTarget = v.seenLeftTarget = v.seenRightTarget = 0;
            // Half of them ramp down to silence first, as a voice left in
            // its twin slot does.
            v.leftVolume = random() % 2 ? static_cast<std::int32_t>(random() % 256) * 256 : 0;
            v.rightVolume = random() % 2 ? static_cast<std::int32_t>(random() % 256) * 256 : 0;
            v.rampFrames = 0;
            v.stepFrac |= static_cast<std::uint32_t>(random() % 2);  // odd steps too
        }
        Voice reference[SoundingVoices];
        std::memcpy(reference, voiceTable, sizeof reference);
        for (int call = 0; call < 3; ++call) {
            ASSERT_NO_FATAL_FAILURE(MixCallMatchesReference(random, reference, trial, call));
        }
    }
}

// The rule ConvertBlock must follow, value by value, written plainly.
std::int16_t PlainSixteenBit(float value) {
    if (value <= -32768.0f) return -32768;
    if (value >= 32767.0f) return 32767;
    return static_cast<std::int16_t>(std::nearbyint(value));
}

// Every half-integer from beyond the low clip to beyond the high one, with
// its two float neighbours, and random values of every size, converted in
// blocks of odd lengths so both the eight-at-a-time loop and its tail run.
TEST(ConvertBlockFastPath, MatchesTheScalarRuleOnEveryHalfAndItsNeighbours) {
    std::vector<float> source;
    for (std::int32_t k = -2 * 33000; k <= 2 * 33000; ++k) {
        const float half = static_cast<float>(k) * 0.5f;
        source.push_back(std::nextafter(half, -1e30f));
        source.push_back(half);
        source.push_back(std::nextafter(half, 1e30f));
    }
    std::mt19937 random(99);
    for (int k = 0; k < 20000; ++k) {
        const float magnitude = std::ldexp(1.0f, static_cast<int>(random() % 40) - 10);
        source.push_back(magnitude * (static_cast<float>(random() % 2000001) / 1000000.0f - 1.0f));
    }
    source.push_back(std::numeric_limits<float>::infinity());
    source.push_back(-std::numeric_limits<float>::infinity());
    source.push_back(3.4e38f);
    source.push_back(-3.4e38f);
    for (const std::int32_t frames : {1, 3, 4, 5, 7, 8, 9, 1001}) {
        for (std::size_t first = 0; first + 2 * static_cast<std::size_t>(frames) <= source.size();
             first += 2 * static_cast<std::size_t>(frames)) {
            std::int16_t converted[2002];
            ConvertBlock(converted, source.data() + first, frames);
            for (std::int32_t k = 0; k < 2 * frames; ++k) {
                ASSERT_EQ(converted[k], PlainSixteenBit(source[first + k])) << source[first + k];
                ASSERT_EQ(RoundHalfEvenClip16(source[first + k]), converted[k]) << source[first + k];
            }
        }
    }
}

}  // namespace
