#include "tools/songbuilder/phonemes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "tools/songbuilder/exact_math.h"
#include "tools/songbuilder/tuning.h"

namespace {

constexpr double Rate = DesignRate;
constexpr int FadeInFrames = 56;  // 2.7 ms at A-3: every phoneme starts from silence
constexpr int NoiseLoop = PhonemePeriod * NoiseLoopPeriods;
// Fresh noise before a noise loop: the burst and the start of the hiss.
constexpr int NoiseAttack = 2048;
// Every level below is relative to a vowel peak of 0.62 and scaled by this
// to sit the voice on top of the band.
constexpr double VoiceGain = 1.7;

struct SynthSample {
    Signal frames;
    int loopStart = 0;
    int loopLength = 0;  // 0: no loop
};

using Chain = std::function<double(double)>;
using ChainFactory = std::function<Chain()>;

// The fourth and fifth formants of a man's singing voice. A trained singer
// lowers the larynx and widens the pharynx, which draws the fourth and fifth
// formants down toward the third (the singer's formant): a cluster near
// 2.8-3.5 kHz that makes a strong peak where the ear is most sensitive and
// a band leaves room, the peak that carries the voice and the place of its
// consonants over the accompaniment. Spoken, these formants lie near 3500
// and 4500 Hz and much weaker.
std::vector<Formant> WithUpperFormants(double f1, double b1, double f2, double b2, double f3, double b3) {
    const double f4 = std::max(f3 + 250.0, 2800.0);
    return {{f1, b1}, {f2, b2}, {f3, b3}, {f4, 130.0}, {f4 + 350.0, 170.0}};
}

// Where a period moves least from one frame to the next: a loop that starts
// there has its seam on the gentlest step of the cycle.
int GentlestStep(const Signal& period) {
    const int n = static_cast<int>(period.size());
    int best = 0;
    double bestStep = 1e300;
    for (int i = 0; i < n; ++i) {
        const double step = std::fabs(period[static_cast<std::size_t>(i)] - period[static_cast<std::size_t>((i + n - 1) % n)]);
        if (step < bestStep) { bestStep = step; best = i; }
    }
    return best;
}

// Turns a period so that it starts at its gentlest step.
Signal StartAtGentlestStep(const Signal& period) {
    const int n = static_cast<int>(period.size());
    const int best = GentlestStep(period);
    Signal out(period.size());
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = period[static_cast<std::size_t>((i + best) % n)];
    return out;
}

Signal VoicedPeriod(const std::vector<Formant>& formants, double closingQuotient = 0.3) {
    return StartAtGentlestStep(PeriodicResponse(GlottalPeriod(PhonemePeriod, 0.55, closingQuotient), formants, Rate, 80));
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

// A voice is never exactly periodic: the folds leak air while they are
// open (breath noise, strongest at high frequencies, where it fills the
// gaps between the harmonics) and no two pulses are quite equally strong.
// A sustained voiced sound is therefore made as a loop of 128 periods: the
// pulse train with a few per cent of pulse-to-pulse variation plus noise
// that is louder in the open phase, run through the resonances (and the
// anti-resonances) until the response repeats exactly over the loop.
struct Breath {
    double level;  // RMS of the noise against the RMS of the pulse
    std::uint64_t seed;
    // Gain of the first difference added to the output: a tilt that lifts
    // the upper formants by up to about 12 dB against the first.
    double emphasis = 0.0;
};

Signal BreathyLoop(const std::vector<Formant>& formants, const std::vector<Formant>& zeros, double closingQuotient,
                   const Breath& breath) {
    const Signal pulse = GlottalPeriod(PhonemePeriod, 0.55, closingQuotient);
    const double pulseRms = std::sqrt([&] {
        double sum = 0.0;
        for (double x : pulse) sum += x * x;
        return sum / PhonemePeriod;
    }());
    const int openEnd = static_cast<int>((0.55 + closingQuotient) * PhonemePeriod);
    NoiseSource noise(breath.seed);
    Signal excitation(static_cast<std::size_t>(NoiseLoop));
    for (int p = 0; p < NoiseLoopPeriods; ++p) {
        const double strength = 1.0 + 0.04 * noise.Uniform();
        for (int k = 0; k < PhonemePeriod; ++k) {
            const double open = k < openEnd ? 1.0 : 0.35;
            excitation[static_cast<std::size_t>(p * PhonemePeriod + k)] =
                pulse[static_cast<std::size_t>(k)] * strength + breath.level * pulseRms * open * noise.Gaussish();
        }
    }
    std::vector<Resonator> cascade;
    for (const Formant& f : formants) cascade.emplace_back(f.frequency, f.bandwidth, Rate);
    std::vector<AntiResonator> antis;
    for (const Formant& z : zeros) antis.emplace_back(z.frequency, z.bandwidth, Rate);
    Signal out(excitation.size());
    double previous = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t n = 0; n < excitation.size(); ++n) {
            double x = excitation[n];
            for (Resonator& r : cascade) x = r.Step(x);
            for (AntiResonator& a : antis) x = a.Step(x);
            out[n] = x + breath.emphasis * (x - previous);
            previous = x;
        }
    }
    return out;
}

// The loop, preceded by its own last period (faded in), so the sound starts
// from silence and runs into the loop without a step.
SynthSample BreathySample(Signal loop, double peak) {
    ScaleToPeak(loop, peak * VoiceGain);
    SynthSample s;
    s.frames.assign(loop.end() - PhonemePeriod, loop.end());
    s.frames.insert(s.frames.end(), loop.begin(), loop.end());
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = PhonemePeriod;
    s.loopLength = static_cast<int>(loop.size());
    return s;
}

constexpr double VowelClosingQuotient = 0.18;
constexpr double VowelBreath = 0.3;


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
                        const std::function<double(int)>& attackEnvelope, double loopLevel,
                        int attack = NoiseAttack) {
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
// The closure is long enough to be heard as a stop: a gap of 30 ms before
// the burst, then the aspiration fills the rest of the consonant's time, as
// the long voice-onset time of a stressed English p, t or k does.
SynthSample VoicelessStop(const ChainFactory& burstChain, double burstPeak, double closureSeconds,
                          bool doubleBurst, std::uint64_t seed) {
    const int closure = static_cast<int>(closureSeconds * Rate);
    const int burstStart = closure;
    auto envelope = [=](int n) { return AspirationDecay(n, burstStart + 60, 1.0, 0.45); };
    SynthSample s = NoiseSample(HChain(), 0.085, seed, envelope, 0.45, closure + NoiseAttack);
    Signal burst = Burst(burstChain, 400, 0.004, seed + 5);
    ScaleToPeak(burst, burstPeak * VoiceGain);
    for (int n = 0; n < 400; ++n) s.frames[burstStart + n] += burst[n];
    if (doubleBurst)
        for (int n = 0; n < 400 && burstStart + 260 + n < s.loopStart; ++n)
            s.frames[burstStart + 260 + n] += 0.6 * burst[n];
    return s;
}

// Formants that move: `from` until frame `glideStart`, then a raised-cosine
// glide to `to` over `glideFrames`.
std::vector<Formant> FormantsAt(const std::vector<Formant>& from, const std::vector<Formant>& to, int n,
                                int glideStart, int glideFrames) {
    const double x = n < glideStart ? 0.0 : (n >= glideStart + glideFrames ? 1.0 : static_cast<double>(n - glideStart) / glideFrames);
    const double w = 0.5 - 0.5 * ExactCos(Pi * x);
    std::vector<Formant> out(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        out[i] = {from[i].frequency + w * (to[i].frequency - from[i].frequency),
                  from[i].bandwidth + w * (to[i].bandwidth - from[i].bandwidth)};
    return out;
}

// The glottal pulse train through a cascade whose resonances follow
// FormantsAt: a voiced sound whose formants glide.
Signal GlideResponse(const Signal& pulse, const std::vector<Formant>& from, const std::vector<Formant>& to,
                     int glideStart, int glideFrames, int length) {
    std::vector<Resonator> cascade;
    for (const Formant& f : from) cascade.emplace_back(f.frequency, f.bandwidth, Rate);
    Signal out(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) {
        if (n >= glideStart && n <= glideStart + glideFrames && n % 8 == 0) {
            const std::vector<Formant> now = FormantsAt(from, to, n, glideStart, glideFrames);
            for (std::size_t i = 0; i < cascade.size(); ++i) {
                const Resonator fresh(now[i].frequency, now[i].bandwidth, Rate);
                cascade[i].b0 = fresh.b0;
                cascade[i].a1 = fresh.a1;
                cascade[i].a2 = fresh.a2;
            }
        }
        double x = pulse[static_cast<std::size_t>(n % PhonemePeriod)];
        for (Resonator& r : cascade) x = r.Step(x);
        out[static_cast<std::size_t>(n)] = x;
    }
    return out;
}

// Crossfades the last two periods of `sound` into the last two periods of
// `loop` (both whole numbers of periods, in one phase), so the sound runs on
// into the loop's start without a step.
void BlendIntoLoop(Signal& sound, const Signal& loop) {
    const int blend = 2 * PhonemePeriod;
    const int length = static_cast<int>(sound.size());
    const int loopLength = static_cast<int>(loop.size());
    for (int j = 0; j < blend; ++j) {
        const double w = 0.5 - 0.5 * ExactCos(Pi * (j + 1) / blend);
        double& x = sound[static_cast<std::size_t>(length - blend + j)];
        x = (1.0 - w) * x + w * loop[static_cast<std::size_t>((loopLength - blend + j + 2 * loopLength) % loopLength)];
    }
}

// A voiced sound whose formants glide (a consonant's release into the vowel
// after it), `length` frames (whole periods) that run into the steady
// period of `to`, returned in `loop`.
Signal GlidingVoice(const std::vector<Formant>& from, const std::vector<Formant>& to, int glideStart,
                    int glideFrames, int length, Signal& loop) {
    const Signal pulse = GlottalPeriod(PhonemePeriod, 0.55, 0.3);
    loop = PeriodicResponse(pulse, to, Rate, 80);
    Signal out = GlideResponse(pulse, from, to, glideStart, glideFrames, length);
    BlendIntoLoop(out, loop);
    return out;
}

// Where the second and third formants of a vowel start after a consonant
// made with the tongue tip (t, d, n, l, s, r: most of the consonants a
// vowel follows in English), the alveolar locus.
constexpr double AlveolarLocusF2 = 1650.0;
constexpr double AlveolarLocusF3 = 2600.0;

// A vowel opens from the consonant before it: over its first 60 ms the
// first formant rises from low (every consonant narrows the mouth) and the
// second and third move in from halfway toward the alveolar locus. The
// letter switch itself is a cut, so this movement is the only place the
// vowel can carry where the consonant was made; halfway keeps it right for
// the other places too, and for the end of a diphthong (a to i passes
// through the same region).
SynthSample Vowel(const VowelTarget& t) {
    const std::vector<Formant> formants = VowelFormants(t);
    const Signal loop = BreathyLoop(formants, {}, VowelClosingQuotient,
                                    {VowelBreath, 3000u + static_cast<std::uint64_t>(t.instrumentIndex)});
    std::vector<Formant> from = formants;
    from[0].frequency = std::max(300.0, 0.65 * formants[0].frequency);
    from[1].frequency = 0.5 * (formants[1].frequency + AlveolarLocusF2);
    from[2].frequency = 0.5 * (formants[2].frequency + AlveolarLocusF3);
    const int glide = static_cast<int>(0.060 * Rate);
    const int length = (glide / PhonemePeriod + 2) * PhonemePeriod;
    Signal onset = GlideResponse(VowelSource(), from, formants, 0, glide, length);
    BlendIntoLoop(onset, loop);
    const double gain = 0.62 * VoiceGain / Peak(loop);
    SynthSample s;
    s.frames = onset;
    s.frames.insert(s.frames.end(), loop.begin(), loop.end());
    Scale(s.frames, gain);
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = length;
    s.loopLength = static_cast<int>(loop.size());
    return s;
}

// b, d, g: a murmur of voicing under a closure as long as a voiceless
// stop's, a weak burst, then the voice opening: the first formant rises and
// the second and third move from the place of the consonant (low for b, high
// for d, F2 and F3 close together for g) toward the middle of the vowel
// space, as they do in the first tens of milliseconds of the vowel after a
// stop.
SynthSample VoicedStop(const ChainFactory& burstChain, double burstPeak, double f2, double f3,
                       std::uint64_t seed) {
    const int closure = static_cast<int>(0.042 * Rate) / PhonemePeriod * PhonemePeriod;
    const int glide = static_cast<int>(0.035 * Rate);
    const int length = (closure + glide) / PhonemePeriod * PhonemePeriod + 6 * PhonemePeriod;
    Signal bar = VoicedPeriod({{200.0, 70.0}, {500.0, 300.0}}, 0.35);
    ScaleToPeak(bar, 0.14 * VoiceGain);
    const std::vector<Formant> from = WithUpperFormants(280.0, 80.0, f2, 130.0, f3, 180.0);
    const std::vector<Formant> to =
        WithUpperFormants(560.0, 100.0, 0.5 * (f2 + 1500.0), 120.0, 0.5 * (f3 + 2800.0), 170.0);
    Signal loop;
    Signal open = GlidingVoice(from, to, closure, glide, length, loop);
    const double gain = 0.5 * VoiceGain / Peak(loop);
    SynthSample s;
    s.frames.assign(static_cast<std::size_t>(length + PhonemePeriod), 0.0);
    for (int n = 0; n < length; ++n) {
        const double barLevel = n < closure - 96 ? 1.0 : (n < closure ? (closure - n) / 96.0 : 0.0);
        const double openLevel = n < closure ? 0.0 : (n < closure + 300 ? (n - closure) / 300.0 : 1.0);
        s.frames[static_cast<std::size_t>(n)] = bar[static_cast<std::size_t>(n % PhonemePeriod)] * barLevel +
                                                open[static_cast<std::size_t>(n)] * openLevel * gain;
    }
    // The steady sound goes on past the glide up to its gentlest step, where
    // the loop starts.
    const int turn = GentlestStep(loop);
    s.frames.resize(static_cast<std::size_t>(length + turn + PhonemePeriod));
    for (int n = 0; n < turn + PhonemePeriod; ++n)
        s.frames[static_cast<std::size_t>(length + n)] = loop[static_cast<std::size_t>(n % PhonemePeriod)] * gain;
    Signal burst = Burst(burstChain, 300, 0.003, seed);
    ScaleToPeak(burst, burstPeak * VoiceGain);
    for (int n = 0; n < 300; ++n) s.frames[static_cast<std::size_t>(closure + n)] += burst[static_cast<std::size_t>(n)];
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = length + turn;
    s.loopLength = PhonemePeriod;
    return s;
}

ChainFactory LabialBurst() { return HighPassed(150.0, {{900.0, 900.0}}, 2500.0); }
ChainFactory AlveolarBurst() { return HighPassed(2500.0, {{4200.0, 2500.0}}, 11000.0); }
ChainFactory VelarBurst() { return HighPassed(700.0, {{2100.0, 500.0}}, 6000.0); }

// m, n: the murmur of a closed mouth: a strong low resonance, weaker higher
// ones and the anti-resonance of the closed oral cavity. For m the
// anti-resonance lies below its second resonance (about 800 Hz, with a peak
// near 1200 Hz above it); for n it lies lower than the second resonance
// too, but both sit higher (1100 Hz, with the peak near 1800 Hz), so the
// two murmurs differ in the band between 1 and 2 kHz.
SynthSample Nasal(double f2, double zero, double f3) {
    return BreathySample(BreathyLoop({{280.0, 70.0}, {f2, 180.0}, {f3, 220.0}, {3600.0, 260.0}}, {{zero, 120.0}}, 0.35,
                                     {0.25, 3100u + static_cast<std::uint64_t>(zero)}),
                         0.36);
}

// l: the tongue tip closes the middle of the mouth and the air flows round
// it on both sides: a low first formant (but above a nasal's murmur), a
// second formant near 1000 Hz (the dark l of English, the tongue's back
// raised), and the pocket of air above the tongue beside the flow makes an
// anti-resonance near 2 kHz, with strong third and fourth formants above it
// (2800 and 3300 Hz, lifted by the emphasis). That
// energy above 2.5 kHz, which a nasal's murmur lacks, is what tells the two
// apart: without it the lateral is heard as "ng".
SynthSample Lateral() {
    return BreathySample(BreathyLoop({{360.0, 100.0}, {1000.0, 90.0}, {2800.0, 120.0}, {3300.0, 150.0}, {4300.0, 250.0}},
                                     {{2000.0, 300.0}}, VowelClosingQuotient, {0.3, 3201, 3.0}),
                         0.48);
}

// r as English has it: an approximant whose mark is the low third formant
// (close above the second), with lips slightly rounded.
SynthSample Approximant() {
    return BreathySample(
        BreathyLoop(WithUpperFormants(460.0, 100.0, 1200.0, 120.0, 1750.0, 140.0), {}, 0.35, {0.3, 3301}), 0.45);
}

// The buzz of a voiced fricative: a low voicing tone plus hiss that pulses
// with the glottal cycle.
SynthSample VoicedFricative() {
    Signal voice = VoicedPeriod({{240.0, 80.0}, {1400.0, 200.0}, {2500.0, 250.0}}, 0.35);
    ScaleToPeak(voice, 0.22 * VoiceGain);
    ChainFactory hiss = HighPassed(3000.0, {{5200.0, 2500.0}}, 10000.0);
    Signal loopHiss = PeriodicNoise(NoiseLoop, hiss, 1901);
    Signal attackHiss = FreshNoise(NoiseAttack, hiss, 1902);
    ScaleToRms(loopHiss, 0.06 * VoiceGain);
    ScaleToRms(attackHiss, 0.06 * VoiceGain);
    const Signal pulse = GlottalPeriod(PhonemePeriod, 0.55, 0.3);
    SynthSample s;
    const int attack = NoiseAttack / PhonemePeriod * PhonemePeriod;
    s.frames.resize(static_cast<std::size_t>(attack + NoiseLoop));
    for (int n = 0; n < attack + NoiseLoop; ++n) {
        const int k = n % PhonemePeriod;
        const double modulation = 0.55 + 0.45 * (pulse[k] > 0.0 ? 1.0 : 0.3);
        const int blendStart = attack - 384;
        const double mix = n < blendStart ? 0.0 : (n >= attack ? 1.0 : 0.5 * (1.0 - ExactCos(Pi * (n - blendStart) / 384.0)));
        const double h = (1.0 - mix) * attackHiss[n % attack] + mix * loopHiss[(n - attack + NoiseLoop) % NoiseLoop];
        s.frames[n] = voice[k] + h * modulation;
    }
    FadeIn(s.frames, FadeInFrames);
    s.loopStart = attack;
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

SynthSample Kcqx() { return VoicelessStop(VelarBurst(), 0.45, 0.030, true, 1101); }

}  // namespace

// The vowels of American English as a man's voice makes them (the averages
// measured for men's speech): a the open central vowel that starts "my" and
// "how" and sings "one", "numbers" and "la" (the back vowel of "father"
// would make "my" sound like "saw"), e "bet", i between "beet" and "bit"
// (most i's of the lyrics are the short vowel of "sing", "little" and
// "till", and the long one of "me" and "tiny" is sung open too), o "go",
// u "boot", y a rounded front vowel, and 1 2 3 as in "cat", "the" (the
// unstressed vowel of "a", "of", "letters", "little": the neutral tube, the
// middle of the vowel space) and "saw".
std::vector<VowelTarget> VowelTargets() {
    return {{0, "a", 720.0, 1250.0, 2500.0},   {3, "e", 530.0, 1840.0, 2480.0},  {7, "i", 380.0, 2100.0, 2650.0},
            {12, "o", 500.0, 900.0, 2450.0},   {17, "u", 330.0, 900.0, 2250.0},  {19, "y", 310.0, 1700.0, 2200.0},
            {20, "ae", 660.0, 1720.0, 2410.0}, {21, "oe", 500.0, 1500.0, 2500.0}, {22, "aa", 600.0, 920.0, 2450.0}};
}

std::vector<Formant> VowelFormants(const VowelTarget& t) {
    return WithUpperFormants(t.f1, 90.0, t.f2, 110.0, t.f3, 160.0);
}

Signal VowelSource() { return GlottalPeriod(PhonemePeriod, 0.55, VowelClosingQuotient); }

std::vector<XmInstrument> BuildPhonemeInstruments() {
    std::vector<XmInstrument> out;
    auto vowel = [](int index) {
        for (const VowelTarget& t : VowelTargets())
            if (t.instrumentIndex == index) return t;
        return VowelTarget{};
    };
    auto v = [&](int index) {
        const VowelTarget t = vowel(index);
        return Vowel(t);
    };
    out.push_back(PhonemeInstrument("a", v(0)));
    out.push_back(PhonemeInstrument("b", VoicedStop(LabialBurst(), 0.16, 1000.0, 2300.0, 201)));
    out.push_back(PhonemeInstrument("d", VoicedStop(AlveolarBurst(), 0.22, 1900.0, 2900.0, 301)));
    out.push_back(PhonemeInstrument("e", v(3)));
    out.push_back(PhonemeInstrument("f", Fricative(FChain(), 0.045, 501)));
    out.push_back(PhonemeInstrument("g", VoicedStop(VelarBurst(), 0.25, 2200.0, 2500.0, 601)));
    out.push_back(PhonemeInstrument("h", Aspirate()));
    out.push_back(PhonemeInstrument("ij", v(7)));
    out.push_back(PhonemeInstrument("kcqx", Kcqx()));
    out.push_back(PhonemeInstrument("l", Lateral()));
    out.push_back(PhonemeInstrument("m", Nasal(1200.0, 800.0, 2300.0)));
    out.push_back(PhonemeInstrument("n", Nasal(1800.0, 1100.0, 2700.0)));
    out.push_back(PhonemeInstrument("ow", v(12)));
    out.push_back(PhonemeInstrument("p", VoicelessStop(LabialBurst(), 0.35, 0.030, false, 1401)));
    out.push_back(PhonemeInstrument("r", Approximant()));
    out.push_back(PhonemeInstrument("s", Fricative(SChain(), 0.11, 1601)));
    out.push_back(PhonemeInstrument("t", VoicelessStop(AlveolarBurst(), 0.42, 0.030, false, 1701)));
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
