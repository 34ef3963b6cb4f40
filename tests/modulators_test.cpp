/*
 * Exercises the per-tick pitch and volume modulators on a Channel: waveform lookup, phase
 * stepping, vibrato, tremolo, tremor, tone portamento, instrument auto-vibrato and envelope
 * stepping. Each test starts from QuietChannel, sets only the fields a modulator reads, calls it
 * once per simulated tick, and checks the delta, phase, period and flags it writes. Vibrato
 * overwrites periodDelta and leaves its phase alone, while AutoVibrato adds to periodDelta and
 * moves its own phase. Envelope tests drive EnvelopeStep through Step, which clears flags first,
 * so each check sees only the flag raised by that call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "player/channel.h"
#include "player/modulators.h"

namespace {

// Value-initialises the channel and sets volume to 64, the ceiling that tremolo limits to, so
// every test starts from the same fields.
Channel QuietChannel() {
    Channel c{};
    c.volume = 64;
    return c;
}

TEST(Waveforms, SineRisesToTwoFiftyFiveAndRepeatsEveryThirtyTwoPhases) {
    // The sine rises from 0 at phase 0 to 255 at phase 16; the sign of a swing comes from the
    // callers, not from this table.
    const std::int32_t firstHalf[] = {0, 25, 49, 74, 97, 120, 142, 162, 181, 197, 212, 225, 236, 244, 251, 254, 255};
    for (std::int32_t p = 0; p <= 16; ++p) EXPECT_EQ(WaveformValue(p, WaveformSine), firstHalf[p]) << p;
    // Negative phases give the same value as phase + 32; for example, phase -16 matches phase 16
    // (255), so the table covers -32..31 as two copies of one half-wave.
    for (std::int32_t p = -32; p < 0; ++p) {
        EXPECT_EQ(WaveformValue(p, WaveformSine), WaveformValue(p + 32, WaveformSine)) << p;
        EXPECT_LE(WaveformValue(p, WaveformSine), 255);
    }
    // The half-wave mirrors around phase 16: p = 1 compares phases 15 and 17, which must both be
    // 254.
    for (std::int32_t p = 1; p < 16; ++p) EXPECT_EQ(WaveformValue(16 - p, WaveformSine), WaveformValue(16 + p, WaveformSine)) << p;
}

TEST(Waveforms, RampClimbsOverPositivePhasesAndFallsOverNegativeOnes) {
    // Ramp gives 8 x phase for 0..31 and -8 x phase - 1 for negative phases, so -32 gives 255 and
    // -1 gives 7.
    const struct { std::int32_t phase, value; } cases[] = {
        {0, 0}, {1, 8}, {16, 128}, {31, 248}, {-32, 255}, {-31, 247}, {-16, 127}, {-2, 15}, {-1, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(WaveformValue(c.phase, WaveformRamp), c.value) << c.phase;
    // The square is 255 at every phase, so only the caller's sign makes it swing.
    for (std::int32_t p = -32; p < 32; ++p) EXPECT_EQ(WaveformValue(p, WaveformSquare), 255) << p;
}

TEST(Waveforms, PhaseAdvanceWrapsPastThirtyOne) {
    const struct { std::int8_t phase; std::uint8_t speed; std::int8_t next; } cases[] = {
        {31, 15, -18}, {0, 1, 1}, {30, 2, -32}, {-32, 8, -24}, {-1, 15, 14}, {20, 11, 31}, {20, 12, -32},
    };
    // The phase stays in -32..31 because a sum of 32 or more has 64 subtracted: 31 + 15 = 46
    // becomes -18, and 20 + 12 = 32 becomes -32, while 20 + 11 = 31 stays.
    for (const auto& c : cases) EXPECT_EQ(AdvancePhase(c.phase, c.speed), c.next) << int(c.phase) << "+" << int(c.speed);
}

TEST(Vibrato, DepthScalesTheWaveInQuarterStepsAndTheSignFollowsThePhase) {
    // Vibrato writes -(wave x depth >> 5) with the two low bits cleared; the result is negative
    // for phases 0..31 and positive below 0. The low two bits of waveControl pick sine (0), ramp
    // (1) or square (2 and 3). For sine at phase 8 with depth 8: 181 x 8 = 1448, >> 5 gives 45,
    // and clearing the low bits gives 44.
    const struct { std::int8_t pos; std::uint8_t depth; std::uint8_t waveControl; std::int32_t delta; } cases[] = {
        {16, 15, 0x00, -116},  // 255 x 15 >> 5 = 119, low bits cleared
        {-16, 15, 0x00, 116},
        {8, 8, 0x00, -44},
        {0, 15, 0x00, 0},
        {5, 15, 0x03, -116},   // waveform 3 is a square
        {5, 15, 0x02, -116},
        {-5, 15, 0x32, 116},   // the tremolo nibble does not matter
        {4, 15, 0x01, -12},    // ramp 32 x 15 >> 5 = 15, cleared to 12
        {-1, 15, 0x01, 0},     // ramp 7 x 15 >> 5 = 3, cleared to 0
    };
    for (const auto& c : cases) {
        Channel ch = QuietChannel();
        ch.vibratoPos = c.pos;
        ch.vibratoDepth = c.depth;
        ch.waveControl = c.waveControl;
        ch.periodDelta = 1000;  // replaced, not added to
        Vibrato(ch);
        EXPECT_EQ(ch.periodDelta, c.delta) << int(c.pos) << " depth " << int(c.depth);
        EXPECT_EQ(ch.vibratoPos, c.pos);  // the callers move the phase
        // Flags start at zero, so Vibrato sets exactly PitchChanged and nothing else.
        EXPECT_EQ(ch.flags, PitchChanged);
    }
}

TEST(Tremolo, SwingsAreCappedAtFullVolumeAndSilenceAndThePhaseMoves) {
    // Tremolo takes wave x depth >> 6, adds it for phases 0..31 and subtracts it below 0, then
    // limits it so volume + delta stays within 0..64. Its waveform comes from the high nibble of
    // waveControl, where 3 means sine, unlike vibrato.
    const struct { std::int8_t pos; std::uint8_t depth; std::uint8_t waveControl; std::int32_t volume, delta; } cases[] = {
        {16, 15, 0x00, 40, 24},    // a = 59, capped at 64 - 40
        {-16, 15, 0x00, 40, -40},  // a = 59, limited to the volume
        {16, 15, 0x00, 0, 59},
        {-16, 15, 0x00, 64, -59},
        {8, 15, 0x30, 0, 42},      // waveform 3 is the sine: 181 x 15 >> 6
        {8, 15, 0x20, 0, 59},      // square
        {8, 15, 0x10, 0, 15},      // ramp: 64 x 15 >> 6
        {8, 15, 0x03, 0, 42},      // the vibrato nibble does not matter
        {16, 15, 0x00, 70, -6},    // a volume above 64 is pulled down to it
    };
    for (const auto& c : cases) {
        Channel ch = QuietChannel();
        ch.tremoloPos = c.pos;
        ch.tremoloDepth = c.depth;
        ch.tremoloSpeed = 4;
        ch.waveControl = c.waveControl;
        ch.volume = c.volume;
        Tremolo(ch);
        EXPECT_EQ(ch.volumeDelta, c.delta) << int(c.pos) << " wave " << int(c.waveControl);
        // Tremolo advances its own phase by tremoloSpeed, here 4, unlike Vibrato.
        EXPECT_EQ(ch.tremoloPos, AdvancePhase(c.pos, 4));
        EXPECT_EQ(ch.flags, VolumeChanged);
    }
}

TEST(Tremor, SoundsForTheOnTimeThenIsSilentForTheOffTime) {
    Channel ch = QuietChannel();
    ch.volume = 50;
    ch.tremorOn = 3;  // T21
    ch.tremorOff = 2;
    // The channel sounds for 3 ticks and is silent for 2, repeating every 5 ticks; silence is
    // written as -volume, here -50.
    const std::int32_t expected[] = {0, 0, 0, -50, -50, 0, 0, 0, -50, -50, 0};
    for (std::int32_t tick = 0; tick < 11; ++tick) {
        // volumeDelta and flags are cleared before each call, yet the on/off pattern carries on,
        // so Tremor keeps its count in other Channel fields.
        ch.volumeDelta = 0;
        ch.flags = 0;
        Tremor(ch);
        EXPECT_EQ(ch.volumeDelta, expected[tick]) << tick;
        EXPECT_EQ(ch.flags, VolumeChanged);
    }
}

TEST(Tremor, AnOnTimeNeverSetSilencesTheChannel) {
    Channel ch = QuietChannel();
    // tremorOn is never set, and every call writes -64, the whole volume QuietChannel starts with.
    for (int tick = 0; tick < 4; ++tick) {
        ch.volumeDelta = 0;
        Tremor(ch);
        EXPECT_EQ(ch.volumeDelta, -64) << tick;
    }
}

TEST(TonePortamento, SlidesByFourUnitsPerSpeedStepAndStopsAtTheTarget) {
    // Each call moves period by 4 x portaSpeed toward portaTarget and stops at it: from 1000
    // toward 1100 at speed 10 it goes 1040, 1080, then 1100 instead of 1120. Speed 0 never moves
    // the period.
    const struct { std::int32_t from, target; std::uint8_t speed; std::vector<std::int32_t> periods; } cases[] = {
        {1000, 1100, 10, {1040, 1080, 1100, 1100}},
        {1100, 1000, 10, {1060, 1020, 1000, 1000}},
        {500, 500, 3, {500}},
        {500, 600, 0, {500, 500}},
    };
    for (const auto& c : cases) {
        Channel ch = QuietChannel();
        ch.period = c.from;
        ch.portaTarget = c.target;
        ch.portaSpeed = c.speed;
        for (std::int32_t expected : c.periods) {
            ch.flags = 0;
            TonePortamento(ch);
            EXPECT_EQ(ch.period, expected) << c.from << " -> " << c.target;
            EXPECT_EQ(ch.flags, PitchChanged);  // also once the target is reached
        }
    }
}

TEST(AutoVibrato, WaveformValuesByType) {
    // Auto-vibrato positions run 0..255. Type 0 is a sine peaking at 63. Type 1 is +64 for the
    // first half and -64 for the second. Type 2 falls from 0 to -64 by position 127, jumps to +64
    // and falls back to 0. Type 3 climbs to 64 at 128, jumps to -64 and climbs to -1. Types 4 and
    // 255 give 0.
    const struct { std::int32_t type, position, value; } cases[] = {
        {0, 0, 0},    {0, 64, 63},   {0, 128, 0},   {0, 192, -63},  {0, 255, -1},
        {1, 0, 64},   {1, 127, 64},  {1, 128, -64}, {1, 255, -64},
        {2, 0, 0},    {2, 64, -32},  {2, 127, -64}, {2, 128, 64},   {2, 192, 32},  {2, 255, 0},
        {3, 0, 0},    {3, 64, 32},   {3, 127, 63},  {3, 128, 64},   {3, 129, -64}, {3, 192, -32}, {3, 255, -1},
        {4, 64, 0},   {255, 192, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AutoVibratoValue(c.type, c.position), c.value) << c.type << "@" << c.position;
    // Over positions 1..127 the sine is never negative, and it mirrors with the opposite sign at
    // 256 - q.
    for (std::int32_t q = 1; q < 128; ++q) {
        EXPECT_GT(AutoVibratoValue(0, q), -1) << q;
        EXPECT_EQ(AutoVibratoValue(0, q), -AutoVibratoValue(0, 256 - q)) << q;
    }
}

// The melody instrument of the shipped song: sine, sweep 18, depth 16, rate 25.
Instrument MelodyVibrato() {
    Instrument inst{};
    inst.vibratoType = 0;
    inst.vibratoSweep = 18;
    inst.vibratoDepth = 16;
    inst.vibratoRate = 25;
    return inst;
}

TEST(AutoVibrato, FadesInOverTheSweepThenSwingsFullDepth) {
    const Instrument inst = MelodyVibrato();
    Channel ch = QuietChannel();
    std::int32_t position = 0;
    std::int32_t lowest = 0, highest = 0;
    for (std::int32_t call = 0; call < 400; ++call) {
        ch.periodDelta = 7;  // the auto-vibrato adds to the tick's delta
        ch.flags = 0;
        AutoVibrato(ch, inst);
        const std::int32_t sweep = call < 18 ? call : 18;
        // The delta is ((sweep x (wave x depth)) / vibratoSweep) >> 6, where sweep counts calls up
        // to 18. At full sweep, 63 x 16 = 1008 gives 15 and -1008 gives -16, because >> on a
        // negative value rounds down.
        const std::int32_t expected = ((sweep * (AutoVibratoValue(0, position) * 16)) / 18) >> 6;
        ASSERT_EQ(ch.periodDelta - 7, expected) << "call " << call;
        if (call == 0) {
            EXPECT_EQ(expected, 0);
        }
        EXPECT_EQ(ch.flags, PitchChanged);
        // autoVibratoSweep counts the calls made and stops at the instrument's sweep of 18.
        EXPECT_EQ(ch.autoVibratoSweep, sweep + 1 > 18 ? 18 : sweep + 1);
        // The delta uses the position from before the call; the call then advances it by the rate
        // of 25, wrapping at 256.
        position = (position + 25) % 256;
        EXPECT_EQ(ch.autoVibratoPos, position);
        if (call >= 18) {
            lowest = std::min(lowest, expected);
            highest = std::max(highest, expected);
        }
    }
    // From call 18 on, the swing must stay within -16..15 and reach beyond ±12, so the full depth
    // is really reached.
    EXPECT_GE(lowest, -16);
    EXPECT_LE(highest, 15);
    EXPECT_LT(lowest, -12);
    EXPECT_GT(highest, 12);
}

TEST(AutoVibrato, WithoutSweepFullDepthAtOnceAndDepthZeroStillAsksForPitch) {
    Instrument inst = MelodyVibrato();
    // With sweep 0 there is no fade-in: position 64 gives 63 x 16 >> 6 = 15 at once, and
    // autoVibratoSweep stays 0.
    inst.vibratoSweep = 0;
    Channel ch = QuietChannel();
    ch.autoVibratoPos = 64;
    AutoVibrato(ch, inst);
    EXPECT_EQ(ch.periodDelta, (63 * 16) >> 6);
    EXPECT_EQ(ch.autoVibratoSweep, 0);

    inst.vibratoDepth = 0;
    ch = QuietChannel();
    AutoVibrato(ch, inst);
    // Depth 0 gives no delta but still raises PitchChanged.
    EXPECT_EQ(ch.periodDelta, 0);
    EXPECT_EQ(ch.flags, PitchChanged);

    // A negative product shifts arithmetically: -63 x 1 >> 6 is -1.
    inst.vibratoDepth = 1;
    ch = QuietChannel();
    ch.autoVibratoPos = 192;
    AutoVibrato(ch, inst);
    EXPECT_EQ(ch.periodDelta, -1);
    EXPECT_EQ(ch.autoVibratoPos, 217);

    ch.autoVibratoPos = 250;  // the phase wraps above 255
    AutoVibrato(ch, inst);
    EXPECT_EQ(ch.autoVibratoPos, 19);
}

// Runs the volume envelope of `inst` once and returns the value.
std::int32_t Step(Channel& ch, const Instrument& inst) {
    ch.flags = 0;
    // EnvelopeStep takes the instrument's envelope, the channel's cursor for that envelope and the
    // flag to raise, so the same code serves volume and panning.
    EnvelopeStep(ch, VolumeEnvelopeOf(inst), VolumeEnvelopeCursor(ch), VolumeChanged);
    EXPECT_EQ(ch.flags, VolumeChanged);
    return ch.volumeEnvelopeValue;
}

// Copies the points in order and sets volumePointCount to how many were given; the list must fit
// in volumeEnvelope.
Instrument EnvelopeInstrument(std::initializer_list<EnvelopePoint> points, std::uint8_t type) {
    Instrument inst{};
    std::int32_t n = 0;
    for (const EnvelopePoint& p : points) inst.volumeEnvelope[n++] = p;
    inst.volumePointCount = static_cast<std::uint8_t>(n);
    inst.volumeType = type;
    return inst;
}

// Starts volumeEnvelopeValue at 64; the flat-segment test shows that the first step replaces it
// with point 0's value.
Channel ResetChannel() {
    Channel ch = QuietChannel();
    ch.volumeEnvelopeValue = 64;
    return ch;
}

TEST(Envelope, SustainHoldsUntilKeyOffThenFallsToTheLastPoint) {
    // Points sit at ticks 0, 12 and 21, with sustain on point 1. The value falls from 64 to 57
    // over 12 ticks and holds there while the key is down. After key-off it falls to 0 over the
    // last 21 - 12 = 9 ticks.
    Instrument inst = EnvelopeInstrument({{0, 64}, {12, 57}, {21, 0}}, EnvelopeOn | EnvelopeSustain);
    inst.volumeSustainPoint = 1;
    Channel ch = ResetChannel();

    EXPECT_EQ(Step(ch, inst), 64);  // the note's row tick
    std::int32_t previous = 64;
    for (int tick = 1; tick < 12; ++tick) {
        const std::int32_t v = Step(ch, inst);
        EXPECT_LE(v, previous) << tick;
        EXPECT_GE(v, 57) << tick;
        previous = v;
    }
    EXPECT_EQ(previous, 57);  // 64 - 11 x 7/12, truncated
    for (int tick = 12; tick < 40; ++tick) EXPECT_EQ(Step(ch, inst), 57) << tick;
    EXPECT_EQ(ch.volumeEnvelopeTick, 12);  // held: the tick does not move

    ch.keyOff = 1;
    EXPECT_EQ(Step(ch, inst), 57);  // the release tick starts the last segment
    previous = 57;
    for (int tick = 1; tick < 9; ++tick) {
        const std::int32_t v = Step(ch, inst);
        EXPECT_LT(v, previous) << tick;
        EXPECT_GT(v, 0) << tick;
        EXPECT_EQ(ch.volumeEnvelopeDone, 0);
        previous = v;
    }
    EXPECT_EQ(Step(ch, inst), 0);  // nine ticks after the release
    EXPECT_EQ(ch.volumeEnvelopeDone, 1);
}

TEST(Envelope, SlopeTruncatesTowardZero) {
    // (57 - 64) x 65536 / 12 = -38229.33: -38229 per tick.
    Instrument inst = EnvelopeInstrument({{0, 64}, {12, 57}}, EnvelopeOn);
    Channel ch = ResetChannel();
    Step(ch, inst);
    EXPECT_EQ(ch.volumeEnvelopeSlope, -38229);
    // The first step loads point 0's value into the fixed-point accumulator as 64 << 16.
    EXPECT_EQ(ch.volumeEnvelopeFixed, 64 * 65536);
    Step(ch, inst);
    // Each later step adds the slope: 4194304 - 38229 = 4156075, which shifts down to 63.
    EXPECT_EQ(ch.volumeEnvelopeFixed, 64 * 65536 - 38229);
    EXPECT_EQ(ch.volumeEnvelopeValue, 63);
}

TEST(Envelope, LoopJumpGivesTheLoopStartsValueOnTheSameTick) {
    // Values 64, 32 and 0 at ticks 0, 4 and 8 give a slope of -8 per tick. Reaching the loop end
    // at tick 8 jumps to the loop start's value of 32 on that same tick, so 0 never appears and
    // the envelope never finishes.
    Instrument inst = EnvelopeInstrument({{0, 64}, {4, 32}, {8, 0}}, EnvelopeOn | EnvelopeLoop);
    inst.volumeLoopStart = 1;
    inst.volumeLoopEnd = 2;
    Channel ch = ResetChannel();
    const std::int32_t expected[] = {64, 56, 48, 40, 32, 24, 16, 8, 32, 24, 16, 8, 32, 24};
    for (std::size_t tick = 0; tick < std::size(expected); ++tick) {
        EXPECT_EQ(Step(ch, inst), expected[tick]) << tick;
        EXPECT_EQ(ch.volumeEnvelopeDone, 0);
    }
}

TEST(Envelope, EqualTicksGiveAFlatSegment) {
    // Points 0 and 1 share tick 0, so the first segment has no length and its slope is 0.
    Instrument inst = EnvelopeInstrument({{0, 10}, {0, 50}, {3, 20}}, EnvelopeOn);
    Channel ch = ResetChannel();
    EXPECT_EQ(Step(ch, inst), 10);
    EXPECT_EQ(ch.volumeEnvelopeSlope, 0);
    // Point 1 lies at tick 0, which has passed: the flat segment runs on.
    for (int tick = 1; tick < 10; ++tick) EXPECT_EQ(Step(ch, inst), 10) << tick;
}

TEST(Envelope, DamagedShapesNeverReadPastTheStoredPoints) {
    // Every point count and loop point a byte can hold, over points with
    // extreme values and ticks that run backwards.
    Instrument inst{};
    for (int p = 0; p < EnvelopeRoom; ++p) {
        // Every third point sits at tick 0 and the others at their own index, so the ticks keep
        // running backwards; the values alternate between 32768 and 65535.
        inst.volumeEnvelope[p] = {static_cast<std::uint16_t>(p % 3 == 0 ? 0 : p), static_cast<std::uint16_t>(p % 2 ? 32768 : 65535)};
    }
    for (int count : {0, 1, 12, 19, 20, 21, 255}) {
        for (int loop : {0, 5, 19, 20, 200}) {
            inst.volumePointCount = static_cast<std::uint8_t>(count);
            inst.volumeLoopStart = static_cast<std::uint8_t>(loop);
            // The loop end is 1 for loop 0 and 255 - loop otherwise, so for loop 200 it lies
            // before the start, at 55.
            inst.volumeLoopEnd = static_cast<std::uint8_t>(loop == 0 ? 1 : 255 - loop);
            inst.volumeSustainPoint = static_cast<std::uint8_t>(loop);
            inst.volumeType = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
            Channel ch = ResetChannel();
            // Each shape runs until the envelope reports done or for 3000 ticks; the key-off at
            // tick 100 makes the release path run as well.
            for (int tick = 0; tick < 3000 && ch.volumeEnvelopeDone == 0; ++tick) {
                Step(ch, inst);
                ASSERT_GE(ch.volumeEnvelopePoint, 0);
                // The cursor's point index must stay within 0..EnvelopeRoom on every step.
                ASSERT_LE(ch.volumeEnvelopePoint, EnvelopeRoom);
                if (tick == 100) ch.keyOff = 1;
            }
        }
    }
}

TEST(Envelope, PanningStateIsSeparateFromVolumeState) {
    Instrument inst{};
    inst.panningEnvelope[0] = {0, 0};
    inst.panningEnvelope[1] = {2, 64};
    inst.panningPointCount = 2;
    inst.panningType = EnvelopeOn;
    Channel ch = ResetChannel();
    ch.panningEnvelopeValue = 32;
    // With values 0 and 64 at ticks 0 and 2, three steps give 0, 32 and 64, and the third marks
    // the panning envelope done.
    EnvelopeStep(ch, PanningEnvelopeOf(inst), PanningEnvelopeCursor(ch), PanningChanged);
    EnvelopeStep(ch, PanningEnvelopeOf(inst), PanningEnvelopeCursor(ch), PanningChanged);
    EXPECT_EQ(ch.panningEnvelopeValue, 32);
    EXPECT_EQ(ch.flags, PanningChanged);
    EnvelopeStep(ch, PanningEnvelopeOf(inst), PanningEnvelopeCursor(ch), PanningChanged);
    EXPECT_EQ(ch.panningEnvelopeValue, 64);
    EXPECT_EQ(ch.panningEnvelopeDone, 1);
    // The panning steps leave the volume envelope's value and tick untouched.
    EXPECT_EQ(ch.volumeEnvelopeValue, 64);
    EXPECT_EQ(ch.volumeEnvelopeTick, 0);
}

}  // namespace
