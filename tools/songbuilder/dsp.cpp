/*
 * Builds and shapes audio signals in double precision: a seeded xorshift noise source, two-pole
 * resonators and anti-resonators, one-pole filters and a glottal pulse period, then level, fade
 * and quantising helpers. Each filter struct keeps its own past samples, so one instance must step
 * through one signal in order. PeriodicResponse runs resonators in series over repeated passes and
 * keeps only the last pass.
 */
#include "tools/songbuilder/dsp.h"

#include "tools/songbuilder/exact_math.h"

double NoiseSource::Uniform() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The top 53 bits run from 0 to 2^53 - 1. After the division they span 0 to just under 2, and
    // the shift gives -1 up to just under 1.
    const std::uint64_t bits = (state * 0x2545F4914F6CDD1Dull) >> 11;  // 53 bits
    return static_cast<double>(bits) / 4503599627370496.0 - 1.0;         // / 2^52
}

// Each uniform has variance 1/3, so the sum has 4/3. Scaling by sqrt(3)/2 multiplies that by 3/4,
// which gives unit variance.
double NoiseSource::Gaussish() {
    // The sum of four uniforms on -1..1 has variance 4/3.
    return (Uniform() + Uniform() + Uniform() + Uniform()) * 0.8660254037844386;
}

Resonator::Resonator(double frequency, double bandwidth, double rate) {
    const double r = ExactExp(-Pi * bandwidth / rate);
    a1 = 2.0 * r * ExactCos(TwoPi * frequency / rate);
    a2 = -r * r;
    // A constant input x settles where y = b0 x + (a1 + a2) y. So the output equals x at 0 Hz
    // exactly when b0 = 1 - a1 - a2.
    b0 = 1.0 - a1 - a2;
}

double Resonator::Step(double x) {
    const double y = b0 * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
}

AntiResonator::AntiResonator(double frequency, double bandwidth, double rate) {
    const double r = ExactExp(-Pi * bandwidth / rate);
    const double b = -2.0 * r * ExactCos(TwoPi * frequency / rate);
    const double c = r * r;
    const double gain = 1.0 + b + c;
    // Dividing all three coefficients by 1 + b + c makes them sum to 1, so a constant input passes
    // unchanged.
    c0 = 1.0 / gain;
    c1 = b / gain;
    c2 = c / gain;
}

double AntiResonator::Step(double x) {
    const double y = c0 * x + c1 * x1 + c2 * x2;
    x2 = x1;
    x1 = x;
    return y;
}

OnePole::OnePole(double cutoff, double rate, bool isHighPass) : highPass(isHighPass) {
    a = ExactExp(-TwoPi * cutoff / rate);
}

double OnePole::Step(double x) {
    y = (1.0 - a) * x + a * y;
    if (!highPass) return y;
    return x - y;
}

Signal GlottalPeriod(int length, double openQuotient, double closingQuotient) {
    // Example: length 100 with quotients 0.55 and 0.3 rises over frames 0-54, falls over 55-84 and
    // stays 0 on 85-99. The flow starts and ends at 0, so it has no step.
    const double open = openQuotient * length;
    const double closing = closingQuotient * length;
    Signal flow(length, 0.0);
    for (int n = 0; n < length; ++n) {
        const double t = n;
        if (t < open) flow[n] = 0.5 * (1.0 - ExactCos(Pi * t / open));
        else if (t < open + closing) flow[n] = ExactCos(0.5 * Pi * (t - open) / closing);
    }
    // The radiated sound follows the derivative of the flow, taken
    // circularly so the period joins itself.
    Signal derivative(length);
    for (int n = 0; n < length; ++n) derivative[n] = flow[n] - flow[(n + length - 1) % length];
    return derivative;
}

Signal PeriodicResponse(const Signal& period, const std::vector<Formant>& formants, double rate,
                        int warmUpPeriods) {
    std::vector<Resonator> cascade;
    for (const Formant& f : formants) cascade.emplace_back(f.frequency, f.bandwidth, rate);
    Signal out(period.size());
    // Filter state carries over between passes while out is overwritten. So warmUpPeriods + 1
    // passes run, and only the last, with the start-up transient decayed, is returned.
    for (int p = 0; p <= warmUpPeriods; ++p) {
        for (std::size_t n = 0; n < period.size(); ++n) {
            double x = period[n];
            for (Resonator& r : cascade) x = r.Step(x);
            out[n] = x;
        }
    }
    return out;
}

Signal Repeat(const Signal& period, int times) {
    Signal out;
    out.reserve(period.size() * times);
    for (int i = 0; i < times; ++i) out.insert(out.end(), period.begin(), period.end());
    return out;
}

void Scale(Signal& signal, double factor) {
    for (double& x : signal) x *= factor;
}

double Peak(const Signal& signal) {
    double peak = 0.0;
    for (double x : signal) peak = x > peak ? x : (-x > peak ? -x : peak);
    return peak;
}

void ScaleToPeak(Signal& signal, double peak) {
    const double current = Peak(signal);
    // An empty or all-zero signal is left unchanged rather than divided by zero.
    if (current > 0.0) Scale(signal, peak / current);
}

void FadeIn(Signal& signal, int frames) {
    // The gain runs from 0 at frame 0 to just under 1 at frame frames - 1. A fade longer than the
    // signal stops at its end.
    for (int n = 0; n < frames && n < static_cast<int>(signal.size()); ++n)
        signal[n] *= 0.5 * (1.0 - ExactCos(Pi * n / frames));
}

void FadeOut(Signal& signal, int frames) {
    const int size = static_cast<int>(signal.size());
    // The last frame is multiplied by 0.
    for (int n = 0; n < frames && n < size; ++n)
        signal[size - 1 - n] *= 0.5 * (1.0 - ExactCos(Pi * n / frames));
}

namespace {
std::int64_t Clip(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value < low ? low : (value > high ? high : value);
}
}  // namespace

std::vector<std::int16_t> To16Bit(const Signal& signal) {
    // Example: 0.5 gives RoundToInt(16383.5) = 16384, and 1.2 gives 39320, clipped to 32767.
    // Full-scale -1.0 gives -32767.
    std::vector<std::int16_t> out(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n)
        out[n] = static_cast<std::int16_t>(Clip(RoundToInt(signal[n] * 32767.0), -32768, 32767));
    return out;
}

std::vector<std::int8_t> To8Bit(const Signal& signal) {
    std::vector<std::int8_t> out(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n)
        out[n] = static_cast<std::int8_t>(Clip(RoundToInt(signal[n] * 127.0), -128, 127));
    return out;
}
