// Elementary functions built from +, -, * and / only, so the song builder
// writes the same bytes on every machine and with every maths library:
// IEEE arithmetic on doubles is exactly reproducible, library sin/exp/log are
// not guaranteed to be.
#pragma once

#include <cstdint>

inline constexpr double Pi = 3.14159265358979323846;
inline constexpr double TwoPi = 6.28318530717958647692;

double ExactSin(double x);
double ExactCos(double x);
double ExactExp(double x);
double ExactLog2(double x);  // x > 0
double ExactPow2(double x);

// Rounds to the nearest integer, halves away from zero, without a library
// call.
std::int64_t RoundToInt(double x);
