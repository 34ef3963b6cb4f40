#include "tools/songbuilder/phonemes.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "tools/songbuilder/exact_math.h"
#include "tools/songbuilder/tuning.h"

namespace {

constexpr double Rate = DesignRate;
constexpr int FadeInFrames = 56;  // 1.5 ms: every phoneme starts from silence
constexpr int NoiseLoop = PhonemePeriod * NoiseLoopPeriods;
// Every level below is relative to a vowel peak of 0.62 and scaled by this
// to sit the voice on top of the band.
constexpr double VoiceGain = 1.35;

struct SynthSample {
    Signal frames;
    int loopStart = 0;
    int loopLength = 0;  // 0: no loop
};

using Chain = std::function<double(double)>;
using ChainFactory = std::function<Chain()>;

std::vector<Formant> WithUpperFormants(double f1, double b1, double f2, double b2, double f3, double b3) {
    return {{f1, b1}, {f2, b2}, {f3, b3}, {3500.0, 220.0}, {4500.0, 280.0}};
}

// Turns a period so that it starts where the waveform moves least: the loop
// seam then falls on the gentlest step of the cycle.
Signal StartAtGentlestStep(const Signal& period) {
    const int n = static_cast<int>(period.size());
    int best = 0;
    double bestStep = 1e300;
    for (int i = 0; i < n; ++i) {
        const double step = std::fabs(period[static_cast<std::size_t>(i)] - period[static_cast<std::size_t>((i + n - 1) % n)]);
        if (step < bestStep) { bestStep = step; best = i; }
    }
    Signal out(period.size());
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = period[static_cast<std::size_t>((i + best) % n)];
    return out;
}

Signal VoicedPeriod(const std::vector<Formant>& formants, double closingQuotient = 0.3) {
    return StartAtGentlestStep(PeriodicResponse(GlottalPeriod(PhonemePeriod, 0.55, closingQuotient), formants, Rate, 80));
}

// Runs a periodic signal through zeros (nasal anti-resonances); the pair of
// zeros is FIR, so two periods of warm-up leave the output exactly periodic.
Signal ApplyZeros(const Signal& period, const std::vector<Formant>& zeros) {
    Signal out = period;
    for (const Formant& z : zeros) {
        AntiResonator anti(z.frequency, z.bandwidth, Rate);
        Signal next(out.size());
        for (int pass = 0; pass < 3; ++pass)
            for (std::size_t n = 0; n < out.size(); ++n) next[n] = anti.Step(out[n]);
        out = next;
    }
    return out;
}

// A voiced sound: `attackPeriods` periods shaped by `envelope` (which must
// reach 1 at the end), then one period looped.
SynthSample VoicedSample(Signal period, double peak, int attackPeriods,
                         const std::function<double(int)>& envelope) {
    ScaleToPeak(period, peak * VoiceGain);
    SynthSample s;
    s.frames = Repeat(period, attackPeriods + 1);
    for (int n = 0; n < attackPeriods * PhonemePeriod; ++n) s.frames[n] *= envelope(n);
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = attackPeriods * PhonemePeriod;
    s.loopLength = PhonemePeriod;
    return s;
}

double Flat(int) { return 1.0; }

SynthSample Vowel(double f1, double f2, double f3) {
    const Signal period = VoicedPeriod(WithUpperFormants(f1, 80.0, f2, 100.0, f3, 150.0), 0.18);
    return VoicedSample(period, 0.62, 1, Flat);
}

// Filtered noise that repeats exactly every `length` frames: the chain runs
// over the same white noise several times and the last pass is kept.
Signal PeriodicNoise(int length, const ChainFactory& factory, std::uint64_t seed) {
    NoiseSource noise(seed);
    Signal white(length);
    for (double& x : white) x = noise.Gaussish();
    Chain chain = factory();
    Signal out(length);
    for (int pass = 0; pass < 4; ++pass)
        for (int n = 0; n < length; ++n) out[n] = chain(white[n]);
    return out;
}

Signal FreshNoise(int length, const ChainFactory& factory, std::uint64_t seed) {
    NoiseSource noise(seed);
    Chain chain = factory();
    for (int n = 0; n < 2000; ++n) chain(noise.Gaussish());  // settle the filters
    Signal out(length);
    for (double& x : out) x = chain(noise.Gaussish());
    return out;
}

double Rms(const Signal& s) {
    double sum = 0.0;
    for (double x : s) sum += x * x;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

void ScaleToRms(Signal& s, double rms) {
    const double current = Rms(s);
    if (current > 0.0) Scale(s, rms / current);
}

// Attack of `attack` frames of fresh noise that blends over its last 384
// frames into the periodic loop, so the loop start joins without a seam.
SynthSample NoiseSample(const ChainFactory& factory, double rms, std::uint64_t seed,
                        const std::function<double(int)>& attackEnvelope, double loopLevel) {
    const int attack = NoiseLoop;
    Signal loop = PeriodicNoise(NoiseLoop, factory, seed);
    Signal fresh = FreshNoise(attack, factory, seed + 77);
    ScaleToRms(loop, rms * loopLevel * VoiceGain);
    ScaleToRms(fresh, rms * VoiceGain);
    SynthSample s;
    s.frames.resize(static_cast<std::size_t>(attack + NoiseLoop));
    const int blend = 384;
    for (int n = 0; n < attack; ++n) {
        const double mix = n < attack - blend ? 0.0 : 0.5 * (1.0 - ExactCos(Pi * (n - (attack - blend)) / blend));
        const double a = fresh[n] * attackEnvelope(n);
        s.frames[n] = (1.0 - mix) * a + mix * loop[(n - attack + NoiseLoop) % NoiseLoop];
    }
    for (int n = 0; n < NoiseLoop; ++n) s.frames[attack + n] = loop[n];
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = attack;
    s.loopLength = NoiseLoop;
    return s;
}

ChainFactory HighPassed(double cutoff, std::vector<Formant> resonances, double lowPass) {
    return [=]() -> Chain {
        auto h1 = std::make_shared<OnePole>(cutoff, Rate, true);
        auto h2 = std::make_shared<OnePole>(cutoff, Rate, true);
        auto lp = std::make_shared<OnePole>(lowPass, Rate, false);
        auto rs = std::make_shared<std::vector<Resonator>>();
        for (const Formant& f : resonances) rs->emplace_back(f.frequency, f.bandwidth, Rate);
        return [=](double x) {
            double y = h2->Step(h1->Step(x));
            for (Resonator& r : *rs) y = r.Step(y);
            return lp->Step(y);
        };
    };
}

ChainFactory SChain() { return HighPassed(3800.0, {{6200.0, 2600.0}, {8200.0, 3500.0}}, 12000.0); }
ChainFactory FChain() { return HighPassed(1400.0, {}, 9000.0); }
ChainFactory HChain() { return HighPassed(300.0, {{600.0, 350.0}, {1550.0, 400.0}, {2600.0, 500.0}}, 6000.0); }

double AspirationDecay(int n, int start, double from, double to) {
    if (n < start) return 0.0;
    const double t = static_cast<double>(n - start) / Rate;
    return to + (from - to) * ExactExp(-t / 0.018);
}

// A release burst: a few milliseconds of filtered noise with a sharp decay.
Signal Burst(const ChainFactory& factory, int length, double decaySeconds, std::uint64_t seed) {
    Signal b = FreshNoise(length, factory, seed);
    for (int n = 0; n < length; ++n) b[n] *= ExactExp(-(n / Rate) / decaySeconds);
    return b;
}

// p, t, k: closure (silence), burst, aspiration that settles into the loop.
SynthSample VoicelessStop(const ChainFactory& burstChain, double burstPeak, double closureSeconds,
                          bool doubleBurst, std::uint64_t seed) {
    const int closure = static_cast<int>(closureSeconds * Rate);
    const int burstStart = closure;
    auto envelope = [=](int n) { return AspirationDecay(n, burstStart + 60, 1.0, 0.45); };
    SynthSample s = NoiseSample(HChain(), 0.085, seed, envelope, 0.45);
    Signal burst = Burst(burstChain, 400, 0.004, seed + 5);
    ScaleToPeak(burst, burstPeak * VoiceGain);
    for (int n = 0; n < 400; ++n) s.frames[burstStart + n] += burst[n];
    if (doubleBurst)
        for (int n = 0; n < 400 && burstStart + 260 + n < s.loopStart; ++n)
            s.frames[burstStart + 260 + n] += 0.6 * burst[n];
    return s;
}

// b, d, g: a murmur of voicing under the closure, a weak burst, then the
// voice opening into formants that point at the place of articulation.
SynthSample VoicedStop(const ChainFactory& burstChain, double burstPeak, double f2, double f3,
                       std::uint64_t seed) {
    const int attackPeriods = 18;
    const int closure = 1100;  // about 29 ms of voice bar
    Signal bar = VoicedPeriod({{190.0, 70.0}, {400.0, 300.0}}, 0.35);
    ScaleToPeak(bar, 0.16 * VoiceGain);
    Signal open = VoicedPeriod(WithUpperFormants(380.0, 90.0, f2, 130.0, f3, 180.0));
    ScaleToPeak(open, 0.42 * VoiceGain);
    SynthSample s;
    const int length = (attackPeriods + 1) * PhonemePeriod;
    s.frames.assign(static_cast<std::size_t>(length), 0.0);
    for (int n = 0; n < length; ++n) {
        const double barLevel = n < closure - 96 ? 1.0 : (n < closure ? (closure - n) / 96.0 : 0.0);
        const double openLevel = n < closure ? 0.0 : (n < closure + 500 ? (n - closure) / 500.0 : 1.0);
        s.frames[n] = bar[n % PhonemePeriod] * barLevel + open[n % PhonemePeriod] * openLevel;
    }
    Signal burst = Burst(burstChain, 300, 0.003, seed);
    ScaleToPeak(burst, burstPeak * VoiceGain);
    for (int n = 0; n < 300; ++n) s.frames[closure + n] += burst[n];
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = attackPeriods * PhonemePeriod;
    s.loopLength = PhonemePeriod;
    return s;
}

ChainFactory LabialBurst() { return HighPassed(150.0, {{900.0, 900.0}}, 2500.0); }
ChainFactory AlveolarBurst() { return HighPassed(2500.0, {{4200.0, 2500.0}}, 11000.0); }
ChainFactory VelarBurst() { return HighPassed(700.0, {{2100.0, 500.0}}, 6000.0); }

SynthSample Nasal(double f2, double zero, double f3) {
    Signal period = VoicedPeriod({{260.0, 70.0}, {f2, 180.0}, {f3, 220.0}, {3300.0, 260.0}}, 0.35);
    period = ApplyZeros(period, {{zero, 120.0}});
    return VoicedSample(period, 0.36, 3, Flat);
}

SynthSample Lateral() {
    const Signal period = VoicedPeriod(WithUpperFormants(360.0, 90.0, 1100.0, 140.0, 2700.0, 200.0), 0.35);
    return VoicedSample(period, 0.42, 3, Flat);
}

// An alveolar trill: two brief closures in the attack, then the steady
// approximant.
SynthSample Trill() {
    const Signal period = VoicedPeriod(WithUpperFormants(430.0, 100.0, 1250.0, 130.0, 1650.0, 160.0), 0.35);
    auto taps = [](int n) {
        const double t = n / Rate;
        auto dip = [t](double centre) {
            const double d = (t - centre) / 0.0045;
            return d * d < 1.0 ? 0.85 * (0.5 + 0.5 * ExactCos(Pi * d)) : 0.0;
        };
        return 1.0 - dip(0.014) - dip(0.036);
    };
    return VoicedSample(period, 0.42, 18, taps);
}

// The buzz of a voiced fricative: a low voicing tone plus hiss that pulses
// with the glottal cycle.
SynthSample VoicedFricative() {
    Signal voice = VoicedPeriod({{240.0, 80.0}, {1400.0, 200.0}, {2500.0, 250.0}}, 0.35);
    ScaleToPeak(voice, 0.22 * VoiceGain);
    ChainFactory hiss = HighPassed(3000.0, {{5200.0, 2500.0}}, 10000.0);
    Signal loopHiss = PeriodicNoise(NoiseLoop, hiss, 1901);
    Signal attackHiss = FreshNoise(NoiseLoop, hiss, 1902);
    ScaleToRms(loopHiss, 0.06 * VoiceGain);
    ScaleToRms(attackHiss, 0.06 * VoiceGain);
    const Signal pulse = GlottalPeriod(PhonemePeriod, 0.55, 0.3);
    SynthSample s;
    s.frames.resize(static_cast<std::size_t>(2 * NoiseLoop));
    for (int n = 0; n < 2 * NoiseLoop; ++n) {
        const int k = n % PhonemePeriod;
        const double modulation = 0.55 + 0.45 * (pulse[k] > 0.0 ? 1.0 : 0.3);
        const int blendStart = NoiseLoop - 384;
        const double mix = n < blendStart ? 0.0 : (n >= NoiseLoop ? 1.0 : 0.5 * (1.0 - ExactCos(Pi * (n - blendStart) / 384.0)));
        const double h = (1.0 - mix) * attackHiss[n % NoiseLoop] + mix * loopHiss[n % NoiseLoop];
        s.frames[n] = voice[k] + h * modulation;
    }
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = NoiseLoop;
    s.loopLength = NoiseLoop;
    return s;
}

SynthSample Fricative(const ChainFactory& chain, double rms, std::uint64_t seed) {
    return NoiseSample(chain, rms, seed, Flat, 0.9);
}

SynthSample Aspirate() {
    return NoiseSample(HChain(), 0.07, 2301, [](int n) { return 1.0 + 0.3 * ExactExp(-(n / Rate) / 0.02); }, 0.9);
}

XmInstrument PhonemeInstrument(const std::string& name, const SynthSample& s, bool looped = true) {
    XmInstrument instrument;
    instrument.name = name;
    XmSample& sample = instrument.sample;
    sample.name = "voice " + name;
    sample.sixteenBit = true;
    sample.frames16 = To16Bit(s.frames);
    const Tuning tuning = TuningForPeriod(PhonemePeriod);
    sample.relativeNote = tuning.relativeNote;
    sample.finetune = tuning.finetune;
    sample.volume = 64;
    sample.panning = 128;
    if (looped && s.loopLength > 0) {
        sample.loop = XmLoop::Forward;
        sample.loopStart = static_cast<std::uint32_t>(s.loopStart);
        sample.loopLength = static_cast<std::uint32_t>(s.loopLength);
    }
    return instrument;
}

SynthSample Kcqx() { return VoicelessStop(VelarBurst(), 0.45, 0.008, true, 1101); }

}  // namespace

std::vector<VowelTarget> VowelTargets() {
    return {{0, "a", 800.0, 1250.0},  {3, "e", 480.0, 2050.0},  {7, "i", 400.0, 2350.0},
            {12, "o", 500.0, 880.0},  {17, "u", 400.0, 780.0},  {19, "y", 400.0, 1800.0},
            {20, "ae", 700.0, 1750.0}, {21, "oe", 460.0, 1450.0}, {22, "aa", 620.0, 980.0}};
}

std::vector<XmInstrument> BuildPhonemeInstruments() {
    std::vector<XmInstrument> out;
    auto vowel = [](int index) {
        for (const VowelTarget& t : VowelTargets())
            if (t.instrumentIndex == index) return t;
        return VowelTarget{};
    };
    auto third = [](int index) {
        switch (index) {
            case 0: return 2600.0;  case 3: return 2750.0;  case 7: return 3050.0;
            case 12: return 2500.0; case 17: return 2300.0; case 19: return 2250.0;
            case 20: return 2600.0; case 21: return 2400.0; default: return 2500.0;
        }
    };
    auto v = [&](int index) {
        const VowelTarget t = vowel(index);
        return Vowel(t.f1, t.f2, third(index));
    };
    out.push_back(PhonemeInstrument("a", v(0)));
    out.push_back(PhonemeInstrument("b", VoicedStop(LabialBurst(), 0.16, 900.0, 2300.0, 201)));
    out.push_back(PhonemeInstrument("d", VoicedStop(AlveolarBurst(), 0.22, 1700.0, 2700.0, 301)));
    out.push_back(PhonemeInstrument("e", v(3)));
    out.push_back(PhonemeInstrument("f", Fricative(FChain(), 0.045, 501)));
    out.push_back(PhonemeInstrument("g", VoicedStop(VelarBurst(), 0.25, 1900.0, 2200.0, 601)));
    out.push_back(PhonemeInstrument("h", Aspirate()));
    out.push_back(PhonemeInstrument("ij", v(7)));
    out.push_back(PhonemeInstrument("kcqx", Kcqx()));
    out.push_back(PhonemeInstrument("l", Lateral()));
    out.push_back(PhonemeInstrument("m", Nasal(1100.0, 900.0, 2200.0)));
    out.push_back(PhonemeInstrument("n", Nasal(1600.0, 1750.0, 2600.0)));
    out.push_back(PhonemeInstrument("ow", v(12)));
    out.push_back(PhonemeInstrument("p", VoicelessStop(LabialBurst(), 0.35, 0.009, false, 1401)));
    out.push_back(PhonemeInstrument("r", Trill()));
    out.push_back(PhonemeInstrument("s", Fricative(SChain(), 0.11, 1601)));
    out.push_back(PhonemeInstrument("t", VoicelessStop(AlveolarBurst(), 0.42, 0.007, false, 1701)));
    out.push_back(PhonemeInstrument("u", v(17)));
    out.push_back(PhonemeInstrument("vz", VoicedFricative()));
    out.push_back(PhonemeInstrument("y", v(19)));
    out.push_back(PhonemeInstrument(std::string("\xE6") + "1", v(20)));
    out.push_back(PhonemeInstrument(std::string("\xF8") + "2", v(21)));
    out.push_back(PhonemeInstrument(std::string("\xE5") + "3", v(22)));
    out[20].sample.name = "voice ae";
    out[21].sample.name = "voice oe";
    out[22].sample.name = "voice aa";
    return out;
}

XmInstrument BuildMelodyInstrument() {
    const Signal period = VoicedPeriod(WithUpperFormants(650.0, 90.0, 1000.0, 100.0, 2550.0, 140.0));
    XmInstrument instrument = PhonemeInstrument("melodi", VoicedSample(period, 0.62, 1, Flat));
    instrument.sample.name = "voice melody";
    instrument.volumeEnvelope.points = {{0, 64}, {10, 60}, {40, 0}};
    instrument.volumeEnvelope.sustainPoint = 1;
    instrument.volumeEnvelope.type = 0x03;  // on, sustain
    instrument.vibratoType = 0;             // sine
    instrument.vibratoSweep = 18;
    instrument.vibratoDepth = 16;
    instrument.vibratoRate = 25;
    instrument.fadeout = 512;
    return instrument;
}

XmInstrument BuildUnloopedKcqx() {
    XmInstrument instrument = PhonemeInstrument("kcqx once", Kcqx(), false);
    instrument.sample.name = "voice kcqx once";
    return instrument;
}
