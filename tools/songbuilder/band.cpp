#include "tools/songbuilder/band.h"

#include <string>

#include "tools/songbuilder/dsp.h"
#include "tools/songbuilder/exact_math.h"
#include "tools/songbuilder/tuning.h"

namespace {

constexpr double DrumRate = 22050.0;

// One cycle of `length` frames from harmonic amplitudes (sine phase).
double HarmonicValue(const std::vector<double>& amplitudes, double phase) {
    double sum = 0.0;
    for (std::size_t h = 0; h < amplitudes.size(); ++h)
        sum += amplitudes[h] * ExactSin(TwoPi * static_cast<double>(h + 1) * phase);
    return sum;
}

std::vector<double> SawLike(int harmonics, double tilt, double oddBoost, double brightness) {
    std::vector<double> a(static_cast<std::size_t>(harmonics));
    for (int h = 1; h <= harmonics; ++h) {
        double v = 1.0 / ExactExp(tilt * ExactLog2(h) * 0.6931471805599453);  // 1 / h^tilt
        if (h % 2 == 1) v *= oddBoost;
        v *= ExactExp(-static_cast<double>(h - 1) / brightness);
        a[static_cast<std::size_t>(h - 1)] = v;
    }
    return a;
}

XmSample MakeSample(const std::string& name, const Signal& frames, bool sixteenBit, Tuning tuning) {
    XmSample s;
    s.name = name;
    s.sixteenBit = sixteenBit;
    if (sixteenBit) s.frames16 = To16Bit(frames);
    else s.frames8 = To8Bit(frames);
    s.relativeNote = tuning.relativeNote;
    s.finetune = tuning.finetune;
    return s;
}

void Loop(XmSample& s, int start, int length) {
    s.loop = XmLoop::Forward;
    s.loopStart = static_cast<std::uint32_t>(start);
    s.loopLength = static_cast<std::uint32_t>(length);
}

XmInstrument Named(const std::string& name, XmSample sample) {
    XmInstrument instrument;
    instrument.name = name;
    instrument.sample = std::move(sample);
    return instrument;
}

}  // namespace

// A round bass: a slightly brighter first few cycles that settle into a
// loop of one cycle with little above its third harmonic (the second 15 dB
// and the third 24 dB below the fundamental). A bass's upper harmonics fall
// where a voice on A-3 has its first formant and its nasal murmur, 300 to
// 900 Hz, and hide them; a bass that gives its weight from the fundamental
// leaves that band to the voice, as a low-passed bass under a singer does.
XmInstrument BuildBass() {
    constexpr int period = 128;
    constexpr int attackCycles = 6;
    const std::vector<double> bright = SawLike(24, 1.0, 1.3, 2.0);
    const std::vector<double> mellow = SawLike(24, 1.0, 1.3, 1.2);
    Signal frames(static_cast<std::size_t>((attackCycles + 1) * period));
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const double cycle = static_cast<double>(n) / period;
        const double mix = cycle >= attackCycles ? 1.0 : cycle / attackCycles;
        const double phase = static_cast<double>(n % period) / period;
        frames[n] = (1.0 - mix) * HarmonicValue(bright, phase + 0.25) + mix * HarmonicValue(mellow, phase + 0.25);
    }
    ScaleToPeak(frames, 0.92);
    XmSample s = MakeSample("bass", frames, false, TuningForPeriod(period));
    Loop(s, attackCycles * period, period);
    XmInstrument instrument = Named("bass", s);
    instrument.volumeEnvelope.points = {{0, 64}, {8, 50}, {30, 40}, {40, 0}};
    instrument.volumeEnvelope.sustainPoint = 2;
    instrument.volumeEnvelope.type = 0x03;
    instrument.fadeout = 2048;
    return instrument;
}

// A sine that falls from about 150 Hz to 48 Hz, with a soft click on top.
XmInstrument BuildKick() {
    const int length = static_cast<int>(0.30 * DrumRate);
    Signal frames(static_cast<std::size_t>(length));
    NoiseSource noise(7001);
    OnePole lowPass(3000.0, DrumRate, false);
    double phase = 0.0;
    for (int n = 0; n < length; ++n) {
        const double t = n / DrumRate;
        const double frequency = 48.0 + 105.0 * ExactExp(-t / 0.035);
        phase += frequency / DrumRate;
        const double body = ExactSin(TwoPi * phase) * ExactExp(-t / 0.16);
        const double click = lowPass.Step(noise.Uniform()) * ExactExp(-t / 0.003);
        frames[n] = body + 0.8 * click;
    }
    FadeOut(frames, 400);
    ScaleToPeak(frames, 0.97);
    return Named("kick", MakeSample("kick", frames, false, TuningForRate(DrumRate)));
}

// Band-passed noise with a short tonal body.
XmInstrument BuildSnare() {
    const int length = static_cast<int>(0.22 * DrumRate);
    Signal frames(static_cast<std::size_t>(length));
    NoiseSource noise(7101);
    Resonator band(3200.0, 4000.0, DrumRate);
    OnePole highPass(900.0, DrumRate, true);
    for (int n = 0; n < length; ++n) {
        const double t = n / DrumRate;
        const double hiss = highPass.Step(band.Step(noise.Gaussish())) * ExactExp(-t / 0.055);
        const double body = (ExactSin(TwoPi * 185.0 * t) + 0.5 * ExactSin(TwoPi * 330.0 * t)) * ExactExp(-t / 0.03);
        frames[n] = hiss * 0.5 + body * 0.45;
    }
    FadeOut(frames, 300);
    ScaleToPeak(frames, 0.95);
    return Named("snare", MakeSample("snare", frames, false, TuningForRate(DrumRate)));
}

// A closed hi-hat: high-passed noise, very short.
XmInstrument BuildHat() {
    const int length = static_cast<int>(0.07 * DrumRate);
    Signal frames(static_cast<std::size_t>(length));
    NoiseSource noise(7201);
    OnePole h1(6000.0, DrumRate, true);
    OnePole h2(6000.0, DrumRate, true);
    for (int n = 0; n < length; ++n) {
        const double t = n / DrumRate;
        frames[n] = h2.Step(h1.Step(noise.Uniform())) * ExactExp(-t / 0.018);
    }
    FadeOut(frames, 200);
    ScaleToPeak(frames, 0.9);
    return Named("hat", MakeSample("hat", frames, false, TuningForRate(DrumRate)));
}

// A soft square-ish lead: one looped cycle with a gentle vibrato.
XmInstrument BuildLead() {
    constexpr int period = 64;
    const std::vector<double> harmonics = SawLike(14, 1.0, 2.2, 5.0);
    Signal frames(static_cast<std::size_t>(2 * period));
    for (std::size_t n = 0; n < frames.size(); ++n)
        frames[n] = HarmonicValue(harmonics, static_cast<double>(n % period) / period + 0.25);
    ScaleToPeak(frames, 0.8);
    FadeIn(frames, 24);
    XmSample s = MakeSample("lead", frames, true, TuningForPeriod(period));
    Loop(s, period, period);
    XmInstrument instrument = Named("lead", s);
    instrument.volumeEnvelope.points = {{0, 40}, {3, 64}, {14, 48}, {40, 40}, {60, 0}};
    instrument.volumeEnvelope.sustainPoint = 3;
    instrument.volumeEnvelope.type = 0x03;
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 40;
    instrument.vibratoDepth = 6;
    instrument.vibratoRate = 20;
    instrument.fadeout = 1024;
    return instrument;
}

// Three slightly detuned soft saws in one loop: 127, 128 and 129 cycles in
// 8192 frames, so the loop closes exactly and the beating gives a chorus.
XmInstrument BuildPad() {
    constexpr int length = 8192;
    const std::vector<double> harmonics = SawLike(10, 1.2, 1.0, 3.0);
    Signal frames(static_cast<std::size_t>(length));
    const double cycles[3] = {127.0, 128.0, 129.0};
    const double weight[3] = {0.8, 1.0, 0.8};
    for (int n = 0; n < length; ++n) {
        double sum = 0.0;
        for (int v = 0; v < 3; ++v)
            sum += weight[v] * HarmonicValue(harmonics, cycles[v] * n / length + 0.31 * v);
        frames[n] = sum;
    }
    ScaleToPeak(frames, 0.95);
    XmSample s = MakeSample("pad", frames, false, TuningForPeriod(static_cast<double>(length) / 128.0));
    Loop(s, 0, length);
    XmInstrument instrument = Named("pad", s);
    instrument.volumeEnvelope.points = {{0, 0}, {14, 64}, {40, 52}, {60, 0}};
    instrument.volumeEnvelope.sustainPoint = 2;
    instrument.volumeEnvelope.type = 0x03;
    instrument.fadeout = 768;
    return instrument;
}
