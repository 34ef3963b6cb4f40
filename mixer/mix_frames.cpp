// The frame loop. Per frame, with i the integer part of the position and f
// its fraction:
//
//   t = (f >> 1) × 2^-31
//   x = d[i] + t × (d[i+1] − d[i])                      (double)
//   out = (float)((double)out + x × (double)gain)       (left and right)
//
// and the position advances with its lowest fraction bit cleared first.
//
// Why the fast version gives the same bits. x is never rounded: t × (d[i+1]
// − d[i]) is a 31-bit by 17-bit product, at most 48 significant bits, and
// adding d[i] keeps the result a multiple of 2^-31 below 2^16 in size, so 47
// bits; a double holds 53. So x × 2^31 is an integer below 2^47 that 64-bit
// integer arithmetic gives exactly:
//
//   X = d[i] × 2^31 + (f >> 1) × (d[i+1] − d[i])
//
// and x × gain = X × (gain × 2^-31), where gain × 2^-31 is exact too (the
// gain is a float, far from the smallest doubles). The product is rounded
// once, as before, from the same real value, and everything after it is the
// same operations in the same order. The gains of a ramp still step in
// single precision exactly as in the reference. Integer work replaces three
// int-to-double conversions, two multiplications and an addition per frame,
// and left and right go through one pair of double lanes.
#include "mixer/mix_frames.h"

#include <cstring>

#include "mixer/mix_frames_avx2.h"
#include "mixer/mix_frames_avx512.h"

// The SSE2 loop leans on 64-bit integer products and conversions, which on
// 32-bit x86 take several instructions each: there the plain loop is faster
// and is the one used.
#if defined(__SSE2__) && defined(__x86_64__)
#define GUNTAVEL_SSE2_FRAMES 1
#include <emmintrin.h>
#endif

namespace {

// A frame of the sample, or 0 outside the stored frames (before frame 0, or
// past the 8 zero frames that a step of 256 frames or more can reach).
inline std::int32_t FetchGuarded(const Cursor& c, std::int64_t index) {
    return static_cast<std::uint64_t>(index) < static_cast<std::uint64_t>(c.readable) ? c.data[index] : 0;
}

// The two stored frames around the position.
template <bool Guarded>
inline void FetchPair(const Cursor& c, std::uint64_t position, std::int32_t* here, std::int32_t* next) {
    const auto i = static_cast<std::int32_t>(position >> 32);
    if constexpr (Guarded) {
        *here = FetchGuarded(c, i);
        *next = FetchGuarded(c, static_cast<std::int64_t>(i) + 1);
    } else {
        *here = c.data[i];
        *next = c.data[i + 1];
    }
}

// The lowest fraction bit is dropped before every advance.
inline std::uint64_t Advance(std::uint64_t position, std::uint64_t delta) {
    return (position & ~std::uint64_t{1}) + delta;
}

// ---------------------------------------------------------------------------
// The reference: every frame as the rules state it.

// Linear interpolation at the position: the upper 31 bits of the fraction
// weigh the next frame. Evaluated in double precision.
inline double Interpolate(std::int32_t here, std::int32_t next, std::uint32_t fraction) {
    const double weight = static_cast<double>(fraction >> 1) * 0x1p-31;
    return static_cast<double>(here) + weight * static_cast<double>(next - here);
}

inline void AddFrame(float* out, double x, float left, float right) {
    out[0] = static_cast<float>(static_cast<double>(out[0]) + x * static_cast<double>(left));
    out[1] = static_cast<float>(static_cast<double>(out[1]) + x * static_cast<double>(right));
}

template <bool Ramp, bool Guarded>
void ReferenceFrames(Cursor& c, float* out, std::int32_t frames, StretchGains& g) {
    std::uint64_t position = c.position;
    float left = g.left;
    float right = g.right;
    for (std::int32_t j = 0; j < frames; ++j) {
        std::int32_t here = 0;
        std::int32_t next = 0;
        FetchPair<Guarded>(c, position, &here, &next);
        AddFrame(out + 2 * j, Interpolate(here, next, static_cast<std::uint32_t>(position)), left, right);
        if constexpr (Ramp) {
            left += g.leftStep;
            right += g.rightStep;
        }
        position = Advance(position, c.delta);
    }
    c.position = position;
    g.left = left;
    g.right = right;
}

template <bool Ramp>
void ReferenceDispatch(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded) {
    if (guarded) ReferenceFrames<Ramp, true>(c, out, frames, g);
    else ReferenceFrames<Ramp, false>(c, out, frames, g);
}

void ReferenceKernel(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded) {
    if (g.ramping) ReferenceDispatch<true>(c, out, frames, g, guarded);
    else ReferenceDispatch<false>(c, out, frames, g, guarded);
}

}  // namespace

#if defined(GUNTAVEL_SSE2_FRAMES)

namespace {

// The interpolated value times 2^31, exact (see the top of the file).
inline std::int64_t ScaledInterpolation(std::int32_t here, std::int32_t next, std::uint32_t fraction) {
    constexpr std::int64_t One = std::int64_t{1} << 31;
    return here * One + static_cast<std::int64_t>(fraction >> 1) * (next - here);
}

// out[0..1] = (float)((double)out[0..1] + x × gains), both lanes at once.
// The two floats are moved as one 64-bit value.
inline void AddFramePair(float* out, __m128d x, __m128d gains) {
    double stored = 0.0;
    std::memcpy(&stored, out, sizeof stored);
    const __m128d sum = _mm_add_pd(_mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(stored))), _mm_mul_pd(x, gains));
    _mm_storel_pd(&stored, _mm_castps_pd(_mm_cvtpd_ps(sum)));
    std::memcpy(out, &stored, sizeof stored);
}

// Constant gains, scaled by 2^-31 once, so each frame multiplies the exact
// X by them. With AVX2 the frames that fill whole quads go first.
template <bool Guarded>
void SteadyFrames(Cursor& c, float* out, std::int32_t frames, const StretchGains& g, bool avx2) {
    std::int32_t j = 0;
    if (!Guarded && avx2) j = SteadyQuadsAvx2(c, out, frames, g);
    const Cursor at = c;  // a local copy: the stores into out may alias c
    const __m128d gains = _mm_mul_pd(_mm_set_pd(static_cast<double>(g.right), static_cast<double>(g.left)),
                                     _mm_set1_pd(0x1p-31));
    std::uint64_t position = at.position;
    for (; j < frames; ++j) {
        std::int32_t here = 0;
        std::int32_t next = 0;
        FetchPair<Guarded>(at, position, &here, &next);
        const std::int64_t x = ScaledInterpolation(here, next, static_cast<std::uint32_t>(position));
        AddFramePair(out + 2 * j, _mm_set1_pd(static_cast<double>(x)), gains);
        position = Advance(position, at.delta);
    }
    c.position = position;
}

// Ramped gains step in single precision after every frame, as in the
// reference; x itself is X × 2^-31, exact. With AVX2 the frames that fill
// whole quads go first.
template <bool Guarded>
void RampedFrames(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool avx2) {
    std::int32_t j = 0;
    if (!Guarded && avx2) j = RampedQuadsAvx2(c, out, frames, g);
    const Cursor at = c;  // local copies: the stores into out may alias c and g
    const float leftStep = g.leftStep;
    const float rightStep = g.rightStep;
    std::uint64_t position = at.position;
    float left = g.left;
    float right = g.right;
    for (; j < frames; ++j) {
        std::int32_t here = 0;
        std::int32_t next = 0;
        FetchPair<Guarded>(at, position, &here, &next);
        const std::int64_t x = ScaledInterpolation(here, next, static_cast<std::uint32_t>(position));
        const __m128d gains = _mm_set_pd(static_cast<double>(right), static_cast<double>(left));
        AddFramePair(out + 2 * j, _mm_set1_pd(static_cast<double>(x) * 0x1p-31), gains);
        left += leftStep;
        right += rightStep;
        position = Advance(position, at.delta);
    }
    c.position = position;
    g.left = left;
    g.right = right;
}

void Sse2Kernel(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded, bool avx2) {
    if (g.ramping) {
        if (guarded) RampedFrames<true>(c, out, frames, g, avx2);
        else RampedFrames<false>(c, out, frames, g, avx2);
    } else {
        if (guarded) SteadyFrames<true>(c, out, frames, g, avx2);
        else SteadyFrames<false>(c, out, frames, g, avx2);
    }
}

}  // namespace

constexpr bool HasSse2 = true;

#else

static void Sse2Kernel(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded, bool) {
    ReferenceKernel(c, out, frames, g, guarded);
}

constexpr bool HasSse2 = false;

#endif

bool FrameKernelAvailable(FrameKernel kernel) {
    switch (kernel) {
        case FrameKernel::Reference:
            return true;
        case FrameKernel::Sse2:
            return HasSse2;
        case FrameKernel::Avx2:
            return HasSse2 && Avx2KernelAvailable();
        case FrameKernel::Avx512:
            return HasSse2 && Avx2KernelAvailable() && Avx512KernelAvailable();
    }
    return false;
}

// A voice at zero gain changes no buffer value: x × ±0 is ±0, and adding a
// zero to a value v gives v back exactly, for every v but −0. The buffer
// never holds −0: it starts at +0, a sum is −0 only when both addends are or
// when a tiny result underflows, and nothing here is that small (x is a
// multiple of 2^-31, every gain a multiple of 2^-40, so every product and
// sum a multiple of 2^-71). So a silent stretch only moves the position.
// After the first advance the lowest bit of the position is that of the
// delta, so n ≥ 1 advances add n × (delta with its lowest bit cleared) to the
// position with its lowest bit cleared, and then that bit (AdvanceBy).
// Shared by both entry points and inlined into each, so the mixer's call per
// stretch goes straight to the frame loop.
static inline void MixFramesOn(FrameKernel kernel, Cursor& c, float* out, std::int32_t frames, StretchGains& g,
                               bool guarded) {
    if (frames <= 0) return;
    if (IsSilent(g)) {
        c.position = AdvanceBy(c.position, c.delta, frames);
        return;
    }
    if (kernel == FrameKernel::Avx512 && !guarded) {
        if (g.ramping) RampedFramesAvx512(c, out, frames, g);
        else SteadyFramesAvx512(c, out, frames, g);
        return;
    }
    if (kernel == FrameKernel::Reference) ReferenceKernel(c, out, frames, g, guarded);
    else Sse2Kernel(c, out, frames, g, guarded, kernel != FrameKernel::Sse2);
}

void MixFramesWith(FrameKernel kernel, Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded) {
    MixFramesOn(kernel, c, out, frames, g, guarded);
}

void MixFrames(Cursor& c, float* out, std::int32_t frames, StretchGains& g, bool guarded) {
    static const FrameKernel best = FrameKernelAvailable(FrameKernel::Avx512) ? FrameKernel::Avx512
                                    : FrameKernelAvailable(FrameKernel::Avx2) ? FrameKernel::Avx2
                                    : FrameKernelAvailable(FrameKernel::Sse2) ? FrameKernel::Sse2
                                                                              : FrameKernel::Reference;
    MixFramesOn(best, c, out, frames, g, guarded);
}
