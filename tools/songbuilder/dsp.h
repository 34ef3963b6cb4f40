// Small signal-processing pieces for the sample synthesis: a fixed-seed
// noise source, two-pole resonators and anti-resonators, the glottal pulse,
// envelopes and quantisation. Everything runs in double precision with the
// exact elementary functions, so the output is the same on every machine.
#pragma once

#include <cstdint>
#include <vector>

using Signal = std::vector<double>;

// xorshift64*: a tiny PRNG with a fixed seed per sound.
struct NoiseSource {
    std::uint64_t state;
    explicit NoiseSource(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Uniform();   // -1 .. 1
    double Gaussish();  // sum of four uniforms, about unit variance
};

// Two-pole resonance at `frequency` Hz with `bandwidth` Hz at `rate`,
// normalised to unity gain at 0 Hz (so cascades keep natural formant levels).
struct Resonator {
    double b0 = 1, a1 = 0, a2 = 0, y1 = 0, y2 = 0;
    Resonator(double frequency, double bandwidth, double rate);
    double Step(double x);
};

// The matching pair of zeros (a nasal anti-resonance), unity gain at 0 Hz.
struct AntiResonator {
    double c0 = 1, c1 = 0, c2 = 0, x1 = 0, x2 = 0;
    AntiResonator(double frequency, double bandwidth, double rate);
    double Step(double x);
};

// One-pole low-pass and high-pass by cutoff in Hz.
struct OnePole {
    double a = 0, y = 0, xPrevious = 0;
    bool highPass = false;
    OnePole(double cutoff, double rate, bool isHighPass);
    double Step(double x);
};

struct Formant {
    double frequency;
    double bandwidth;
};

// One period (length frames) of the derivative of a smooth glottal flow
// pulse: open phase rising, shorter closing phase, then closed.
Signal GlottalPeriod(int length, double openQuotient, double closingQuotient);

// Runs a periodic excitation (one period given) through a cascade of
// resonators until the response is periodic, and returns one period of it.
Signal PeriodicResponse(const Signal& period, const std::vector<Formant>& formants, double rate,
                        int warmUpPeriods);

Signal Repeat(const Signal& period, int times);
void Scale(Signal& signal, double factor);
void ScaleToPeak(Signal& signal, double peak);
double Peak(const Signal& signal);
// Raised-cosine fade-in over the first `frames` frames.
void FadeIn(Signal& signal, int frames);
// Raised-cosine fade-out over the last `frames` frames.
void FadeOut(Signal& signal, int frames);

// Full-scale quantisation with explicit rounding and clipping.
std::vector<std::int16_t> To16Bit(const Signal& signal);  // 1.0 -> 32767
std::vector<std::int8_t> To8Bit(const Signal& signal);    // 1.0 -> 127
