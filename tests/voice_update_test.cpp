/*
 * Tests how UpdateVoice turns a channel's period, volume, panning and note flags into the state of
 * the voice the mixer plays, and how SetVoiceStep forms the 32.32 step. The fixture resets the
 * shared voiceTable and points a channel at slot 3. Each test sets channel or song fields and then
 * calls Run, whose flags choose the work. A note start can move the channel to another slot, so
 * every check reads the voice through channel.voice or a slot reference taken beforehand. Expected
 * frequencies are given in hertz and turned into steps at 44100 Hz.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "mixer/voice.h"
#include "player/channel.h"
#include "player/voice_update.h"

namespace {

// Expected 32.32 step for a frequency at 44100 Hz.
std::uint32_t FracFor(std::uint32_t hz) {
    // Gives only the fractional half of hz / 44100, scaled by 2^32; for 8363 Hz that is 8363 *
    // 2^32 / 44100 = 814485521.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(hz % 44100) << 32) / 44100);
}

// The sample loops from 200 to 800, which sets where start offsets are cut off; other is a second
// sample for telling voices apart.
class VoiceUpdate : public ::testing::Test {
protected:
    Song song{};
    Sample sample{};
    Sample other{};
    Channel channel{};

    void SetUp() override {
        // voiceTable is shared by all tests, so every slot is cleared and given its own index
        // before each one.
        for (int slot = 0; slot < VoiceSlots; ++slot) {
            voiceTable[slot] = Voice{};
            voiceTable[slot].index = slot;
        }
        song.flags = SongLinearTable;
        song.globalVolume = 64;
        sample.length = 1000;
        sample.loopStart = 200;
        sample.loopLength = 600;
        other.length = 50;
        other.loopLength = 50;
        // Every volume factor starts at its full value: volume 64, envelope 64, fadeout 65536 and
        // global 64. With centred panning 128 and a neutral panning envelope of 32, each test
        // changes only the factor it checks.
        channel.voice = &voiceTable[3];
        channel.volume = 64;
        channel.volumeEnvelopeValue = 64;
        channel.fadeout = 65536;
        channel.panning = 128;
        channel.panningEnvelopeValue = 32;
    }

    // Replaces the channel's flags, so earlier requests never carry over; the result is whichever
    // voice the channel holds afterwards.
    Voice& Run(std::uint8_t flags) {
        channel.flags = flags;
        UpdateVoice(channel, sample, &song);
        return *channel.voice;
    }
};

TEST_F(VoiceUpdate, LinearPeriodsGiveFrequenciesRoundedDown) {
    // On the linear table, 768 period units make one octave, so 7680 lies four octaves under 4608:
    // 8363 / 16 = 522.7, rounded down to 522. The delta is subtracted, so 4672 - 64 plays as 4608.
    const struct { std::int32_t period, delta; std::uint32_t hz; } cases[] = {
        {4608, 0, 8363}, {3840, 0, 16726}, {7680, 0, 522},
        {4672, 64, 8363},  // a positive delta raises the pitch on this table
        {4608, 768, 16726},
    };
    for (const auto& c : cases) {
        channel.period = c.period;
        channel.periodDelta = c.delta;
        const Voice& v = Run(PitchChanged);
        EXPECT_EQ(v.stepInt, static_cast<std::int32_t>(c.hz / 44100)) << c.period;
        EXPECT_EQ(v.stepFrac, FracFor(c.hz)) << c.period;
    }
    channel.period = 4608;
    channel.periodDelta = 0;
    // Pins the raw step word, so a formula that matches FracFor but rounds differently still
    // fails.
    EXPECT_EQ(Run(PitchChanged).stepFrac, 814485521u);
}

TEST_F(VoiceUpdate, AmigaPeriodsDivideTheClock) {
    song.flags = 0;
    // On the Amiga table the delta is added, so 400 + 28 plays as 428. A huge, negative or zero
    // sum lands on the 100 Hz floor.
    const struct { std::int32_t period, delta; std::uint32_t hz; } cases[] = {
        {1712, 0, 8362}, {428, 0, 33451}, {400, 28, 33451}, {200000, 0, 100}, {-5, 0, 100}, {0, -428, 100},
    };
    for (const auto& c : cases) {
        channel.period = c.period;
        channel.periodDelta = c.delta;
        const Voice& v = Run(PitchChanged);
        EXPECT_EQ(v.stepInt, static_cast<std::int32_t>(c.hz / 44100)) << c.period;
        EXPECT_EQ(v.stepFrac, FracFor(c.hz)) << c.period;
    }
}

TEST_F(VoiceUpdate, StepsInThirtyTwoDotThirtyTwoWithAHundredHertzFloor) {
    // A rate of 44100 Hz steps exactly one frame. Anything under 100 Hz, INT32_MIN included, is
    // raised to 100 Hz. INT32_MAX gives 2147483647 / 44100 = 48695 whole frames with no overflow.
    const struct { std::int32_t hz, stepInt; std::uint32_t stepFrac; } cases[] = {
        {8363, 0, 814485521u}, {100000, 2, 1149220274u}, {44100, 1, 0u}, {99, 0, FracFor(100)},
        {-7, 0, FracFor(100)}, {INT32_MIN, 0, FracFor(100)}, {INT32_MAX, 48695, FracFor(2147483647u)},
    };
    for (const auto& c : cases) {
        Voice v{};
        SetVoiceStep(v, c.hz);
        EXPECT_EQ(v.stepInt, c.stepInt) << c.hz;
        EXPECT_EQ(v.stepFrac, c.stepFrac) << c.hz;
    }
}

// Period 100 plus delta -100 sums to zero on both tables. The old step must survive, and only the
// PitchChanged bit is cleared from the flags.
TEST_F(VoiceUpdate, ZeroPeriodSumKeepsTheStepAndDropsThePitchRequest) {
    for (std::uint16_t flags : {std::uint16_t{0}, SongLinearTable}) {
        song.flags = flags;
        channel.voice->stepInt = 3;
        channel.voice->stepFrac = 77;
        channel.period = 100;
        channel.periodDelta = -100;
        const Voice& v = Run(PitchChanged | VolumeChanged);
        EXPECT_EQ(v.stepInt, 3);
        EXPECT_EQ(v.stepFrac, 77u);
        EXPECT_EQ(channel.flags, VolumeChanged);
    }
}

TEST_F(VoiceUpdate, AbsurdLinearPeriodPlaysAtTheLowestStep) {
    // These periods are far beyond any real note, yet the step still ends at the 100 Hz floor,
    // never at a wrapped or undefined value.
    channel.period = -2000000000;  // 2^(2.6 million): far beyond the int range
    const Voice& v = Run(PitchChanged);
    EXPECT_EQ(v.stepInt, 0);
    EXPECT_EQ(v.stepFrac, FracFor(100));
    channel.period = 2000000000;  // practically 0 Hz
    EXPECT_EQ(Run(PitchChanged).stepFrac, FracFor(100));
}

TEST_F(VoiceUpdate, VolumeScalesAllFactorsToAHalfScaleVoice) {
    // The product of the factors maps full scale to 127. Halving any single factor gives 63, and
    // the tremolo delta is added to the volume first. A volume of 80 gives 159, because nothing is
    // clamped.
    const struct { std::int32_t volume, delta, envelope, fadeout, global, expected; } cases[] = {
        {64, 0, 64, 65536, 64, 127},
        {32, 0, 64, 65536, 64, 63},
        {40, 24, 64, 65536, 64, 127},  // tremolo delta counts
        {64, -64, 64, 65536, 64, 0},
        {64, 0, 32, 65536, 64, 63},
        {64, 0, 64, 32768, 64, 63},
        {64, 0, 64, 65536, 0, 0},
        {80, 0, 64, 65536, 64, 159},  // set volume above 64 is not limited
        {64, 0, 64, 1, 64, 0},
    };
    for (const auto& c : cases) {
        channel.volume = c.volume;
        channel.volumeDelta = c.delta;
        channel.volumeEnvelopeValue = c.envelope;
        channel.fadeout = c.fadeout;
        song.globalVolume = c.global;
        EXPECT_EQ(Run(VolumeChanged).volume, c.expected) << c.volume << "+" << c.delta;
    }
}

TEST_F(VoiceUpdate, TargetsSplitTheVolumeByTheVoicesPanning) {
    // Left is volume * panning / 255 and right is volume * (255 - panning) / 255. For panning 64
    // that gives 127 * 64 / 255 = 31 and 127 * 191 / 255 = 95.
    const struct { std::int32_t panning, left, right; } cases[] = {
        {255, 127, 0}, {0, 0, 127}, {128, 63, 63}, {64, 31, 95},
    };
    for (const auto& c : cases) {
        channel.voice->panning = c.panning;
        const Voice& v = Run(VolumeChanged);
        EXPECT_EQ(v.leftTarget, c.left) << c.panning;
        EXPECT_EQ(v.rightTarget, c.right) << c.panning;
    }
}

TEST_F(VoiceUpdate, PanningEnvelopeSwingsLessNearTheSidesAndIsClamped) {
    // An envelope of 32 leaves the panning as it is, and 0 or 64 swing it fully only from the
    // centre. Results are held to 0..255 even when the channel's own panning lies outside that
    // range.
    const struct { std::int32_t panning, envelope, expected; } cases[] = {
        {128, 32, 128}, {0, 64, 0},   {64, 64, 128},  {128, 0, 0},   {128, 64, 255},
        {255, 0, 255},  {200, 0, 168}, {-3, 32, 0},   {300, 32, 255}, {300, 0, 255},
    };
    for (const auto& c : cases) {
        channel.panning = c.panning;
        channel.panningEnvelopeValue = c.envelope;
        channel.voice->volume = 127;
        const Voice& v = Run(PanningChanged);
        EXPECT_EQ(v.panning, c.expected) << c.panning << " env " << c.envelope;
        EXPECT_EQ(v.leftTarget, 127 * c.expected / 255);
        EXPECT_EQ(v.rightTarget, (255 - c.expected) * 127 / 255);
    }
    EXPECT_EQ(channel.panning, 300);  // the channel's own panning is untouched
}

// Both changes in one call must use the new volume of 127 when forming the targets, not the stale
// 10.
TEST_F(VoiceUpdate, VolumeAndPanningTogetherUseBothNewValues) {
    channel.voice->panning = 0;
    channel.voice->volume = 10;
    channel.panning = 255;
    const Voice& v = Run(VolumeChanged | PanningChanged);
    EXPECT_EQ(v.volume, 127);
    EXPECT_EQ(v.leftTarget, 127);
    EXPECT_EQ(v.rightTarget, 0);
}

// Fields are seeded with stale values so the test shows which ones a start resets and which it
// keeps.
TEST_F(VoiceUpdate, NoteStartOnASilentVoiceKeepsTheSlotAndStartsAtTheOffset) {
    Voice& voice = voiceTable[3];
    voice.startOffset = 300;
    voice.positionFrac = 99;
    voice.direction = DirectionBackward;
    voice.leftVolume = 5000;
    voice.rightVolume = 6000;
    voice.rampFrames = 17;
    voice.stepInt = 2;
    voice.volume = 90;
    Run(NoteStart);
    EXPECT_EQ(channel.voice, &voice);
    EXPECT_EQ(voice.sample, &sample);
    EXPECT_EQ(voice.positionInt, 300);
    EXPECT_EQ(voice.positionFrac, 0u);
    EXPECT_EQ(voice.direction, DirectionForward);
    EXPECT_EQ(voice.startOffset, 0);
    EXPECT_EQ(voice.leftVolume, 0);
    EXPECT_EQ(voice.rightVolume, 0);
    EXPECT_EQ(voice.rampFrames, 0);
    EXPECT_EQ(voice.stepInt, 2);  // no pitch request: the step stays
    EXPECT_EQ(voice.volume, 90);
}

TEST_F(VoiceUpdate, StartOffsetAtOrPastTheLoopEndStartsFromFrameZero) {
    // Offsets are checked against the loop end, 200 + 600 = 800. Because the comparison is
    // unsigned, -1 counts as past that end and restarts at frame 0.
    const struct { std::int32_t offset, position; } cases[] = {
        {799, 799}, {800, 0}, {5000, 0}, {-1, 0},  // compared unsigned
    };
    for (const auto& c : cases) {
        voiceTable[3] = Voice{};
        voiceTable[3].index = 3;
        channel.voice = &voiceTable[3];
        channel.voice->startOffset = c.offset;
        EXPECT_EQ(Run(NoteStart).positionInt, c.position) << c.offset;
    }
}

TEST_F(VoiceUpdate, NoteStartOnASoundingVoiceMovesToTheTwinAndBack) {
    Voice& first = voiceTable[3];
    first.sample = &other;
    first.positionInt = 40;
    first.stepInt = 1;
    first.stepFrac = 12345;
    first.volume = 100;
    first.panning = 200;
    first.leftTarget = 78;
    first.rightTarget = 21;
    first.leftVolume = 20000;
    first.rightVolume = 5000;

    // Slot 3 is sounding, so the new note goes to slot 35. It inherits the step and panning but
    // starts its ramp from zero volume.
    Run(NoteStart);
    Voice& twin = voiceTable[35];
    ASSERT_EQ(channel.voice, &twin);
    EXPECT_EQ(twin.index, 35);
    EXPECT_EQ(twin.sample, &sample);
    EXPECT_EQ(twin.positionInt, 0);
    EXPECT_EQ(twin.stepFrac, 12345u);  // copied from the old voice
    EXPECT_EQ(twin.panning, 200);
    EXPECT_EQ(twin.leftTarget, 78);
    EXPECT_EQ(twin.leftVolume, 0);
    // The old voice plays on at zero targets so the mixer ramps it out.
    EXPECT_EQ(first.index, 3);
    EXPECT_EQ(first.sample, &other);
    EXPECT_EQ(first.positionInt, 40);
    EXPECT_EQ(first.leftVolume, 20000);
    EXPECT_EQ(first.volume, 0);
    EXPECT_EQ(first.leftTarget, 0);
    EXPECT_EQ(first.rightTarget, 0);

    // A second start finds slot 35 sounding and returns to slot 3. That slot now silences the twin
    // the same way it was silenced itself.
    Run(NoteStart | VolumeChanged);
    ASSERT_EQ(channel.voice, &first);
    EXPECT_EQ(first.index, 3);
    EXPECT_EQ(first.sample, &sample);
    EXPECT_EQ(first.volume, 127);
    EXPECT_EQ(twin.volume, 0);
    EXPECT_EQ(twin.leftTarget, 0);
}

// Rewind differs from a note start: it keeps the current sample and slot and ignores any pending
// offset.
TEST_F(VoiceUpdate, RewindKeepsTheSampleAndReturnsToTheFirstFrame) {
    Voice& voice = *channel.voice;
    voice.sample = &other;
    voice.positionInt = 33;
    voice.positionFrac = 5;
    voice.startOffset = 20;
    Run(RewindVoice);
    EXPECT_EQ(voice.sample, &other);
    EXPECT_EQ(voice.positionInt, 0);
    EXPECT_EQ(voice.positionFrac, 0u);
    EXPECT_EQ(voice.startOffset, 0);
    EXPECT_EQ(channel.voice, &voice);
}

}  // namespace
