#include "tools/songbuilder/exact_math.h"

namespace {

// Brings x into [-pi, pi]; the reduction uses the same double constant
// everywhere, so its own error is reproducible too.
double ReduceAngle(double x) {
    const double turns = static_cast<double>(RoundToInt(x / TwoPi));
    return x - turns * TwoPi;
}

// Taylor series of sin around 0; 30 terms are far more than needed for
// |x| <= pi, and the terms die out long before the loop ends.
double SinSeries(double x) {
    double term = x;
    double sum = x;
    const double x2 = x * x;
    for (int n = 1; n < 30; ++n) {
        term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// exp(r) for |r| <= ln2/2.
double ExpSeries(double r) {
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 30; ++n) {
        term = term * r / static_cast<double>(n);
        sum += term;
    }
    return sum;
}

double ScaleByPow2(double value, std::int64_t exponent) {
    for (; exponent > 0; --exponent) value *= 2.0;
    for (; exponent < 0; ++exponent) value *= 0.5;
    return value;
}

}  // namespace

std::int64_t RoundToInt(double x) {
    return x >= 0.0 ? static_cast<std::int64_t>(x + 0.5) : -static_cast<std::int64_t>(-x + 0.5);
}

double ExactSin(double x) { return SinSeries(ReduceAngle(x)); }

double ExactCos(double x) { return SinSeries(ReduceAngle(x + Pi / 2.0)); }

double ExactExp(double x) {
    constexpr double Ln2 = 0.69314718055994530942;
    const std::int64_t k = RoundToInt(x / Ln2);
    return ScaleByPow2(ExpSeries(x - static_cast<double>(k) * Ln2), k);
}

double ExactPow2(double x) {
    constexpr double Ln2 = 0.69314718055994530942;
    return ExactExp(x * Ln2);
}

// log2(m * 2^e) = e + ln(m) / ln 2, with ln(m) from the atanh series, which
// converges quickly for m in [1, 2).
double ExactLog2(double x) {
    constexpr double InvLn2 = 1.44269504088896340736;
    int exponent = 0;
    while (x >= 2.0) { x *= 0.5; ++exponent; }
    while (x < 1.0) { x *= 2.0; --exponent; }
    const double u = (x - 1.0) / (x + 1.0);
    const double u2 = u * u;
    double power = u;
    double sum = 0.0;
    for (int n = 0; n < 40; ++n) {
        sum += power / static_cast<double>(2 * n + 1);
        power *= u2;
    }
    return static_cast<double>(exponent) + 2.0 * sum * InvLn2;
}
