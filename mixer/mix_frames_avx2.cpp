// Four frames at a time in 256-bit lanes. Every step is exact, or is the
// same IEEE operation on the same operands as in the reference loop:
//
// - Positions. Write a position as P = 2Q + b, b its lowest bit. Clearing
//   b and adding the delta d gives 2Q + d, so Q advances by d >> 1
//   (arithmetic shift) on every frame, with no rounding: frame j has
//   Q_j = Q_0 + j (d >> 1) in 64-bit wrapping arithmetic. Only Q enters a
//   frame: the integer part is bits 31..62 of Q, the 31 weight bits (f >> 1)
//   its lowest 31.
// - Reads. One 32-bit read at the address of frame i fetches frames i and
//   i + 1 (little-endian: frame i in the low half), exactly the two values
//   the reference reads; the caller guarantees they are stored. The reads
//   are plain loads: a gather instruction would do the same but is far
//   slower on many processors.
// - The weight t = (f >> 1) × 2^-31 is made a double by placing the 31 bits
//   in the mantissa of 2^21, whose last mantissa bit is worth 2^-31, and
//   subtracting 2^21: exact. Then x = d[i] + t × (d[i+1] − d[i]) is the same
//   multiplication and addition as in the reference (both exact anyway).
// - Each frame then multiplies x by the gains widened to double, adds the
//   stored float widened to double and rounds back to float: the same three
//   operations, lane for lane. A ramp's gains step in single precision, one
//   addition per frame in order, as in the reference. No fused multiply-add
//   is enabled.
//
// Lanes hold the frames of a quad in the order 0, 2, 1, 3, so that the
// in-lane unpack instructions give (x0 x0 x1 x1) and (x2 x2 x3 x3), the
// layout of the interleaved buffer.
#include "mixer/mix_frames_avx2.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

bool Avx2KernelAvailable() {
    static const bool available = __builtin_cpu_supports("avx2") != 0;
    return available;
}

namespace {

// Frames i and i + 1 as one 32-bit value, i being bits 31..62 of Q, that is
// the upper half of 2Q (not negative: the reads lie within the data).
__attribute__((target("avx2"))) inline __m128i FramePair(const std::int16_t* data, std::uint64_t twiceQ) {
    std::int32_t pair = 0;
    std::memcpy(&pair, data + (twiceQ >> 32), sizeof pair);
    return _mm_cvtsi32_si128(pair);
}

// The positions of a quad's frames in lane order 0, 2, 1, 3.
__attribute__((target("avx2"))) inline __m256i QuadPositions(std::uint64_t q, std::uint64_t half) {
    return _mm256_set_epi64x(static_cast<long long>(q + 3 * half), static_cast<long long>(q + half),
                             static_cast<long long>(q + 2 * half), static_cast<long long>(q));
}

// x of the four frames from Q = q, q + half, q + 2 half, q + 3 half, in lane
// order 0, 2, 1, 3; lanes holds the same four Q (QuadPositions).
__attribute__((target("avx2"))) inline __m256d InterpolateQuad(const std::int16_t* data, std::uint64_t q,
                                                               std::uint64_t half, __m256i lanes) {
    const std::uint64_t twiceQ = q << 1;
    const std::uint64_t twiceHalf = half << 1;
    const __m128i p0 = FramePair(data, twiceQ);
    const __m128i p1 = FramePair(data, twiceQ + twiceHalf);
    const __m128i p2 = FramePair(data, twiceQ + 2 * twiceHalf);
    const __m128i p3 = FramePair(data, twiceQ + 3 * twiceHalf);
    const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p2), _mm_unpacklo_epi32(p1, p3));
    const __m128i here = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i next = _mm_srai_epi32(pairs, 16);
    const __m256i weightBits = _mm256_and_si256(lanes, _mm256_set1_epi64x(0x7FFFFFFF));
    const __m256i exponent21 = _mm256_set1_epi64x(0x4140000000000000);  // the bits of 2^21
    const __m256d weight =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(weightBits, exponent21)), _mm256_set1_pd(0x1p21));
    return _mm256_add_pd(_mm256_cvtepi32_pd(here), _mm256_mul_pd(weight, _mm256_cvtepi32_pd(_mm_sub_epi32(next, here))));
}

// out[0..7] = (float)((double)out + x × gains) for the quad; gains01 holds
// the gains of frames 0 and 1 (left, right, left, right), gains23 those of 2
// and 3.
__attribute__((target("avx2"))) inline void AddQuad(float* out, __m256d x, __m256d gains01, __m256d gains23) {
    const __m256d x01 = _mm256_unpacklo_pd(x, x);
    const __m256d x23 = _mm256_unpackhi_pd(x, x);
    const __m256d sum01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(x01, gains01));
    const __m256d sum23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)), _mm256_mul_pd(x23, gains23));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(sum01));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(sum23));
}

// After n >= 1 advances: P_n = 2 Q_n + (lowest bit of d).
std::uint64_t PositionAfter(std::uint64_t q0, std::uint64_t half, std::uint64_t delta, std::int32_t frames) {
    return ((q0 + static_cast<std::uint64_t>(frames) * half) << 1) + (delta & 1);
}

}  // namespace

__attribute__((target("avx2"))) std::int32_t SteadyQuadsAvx2(Cursor& c, float* out, std::int32_t frames,
                                                              const StretchGains& g) {
    const std::int32_t quads = frames / 4;
    if (quads <= 0) return 0;
    const Cursor at = c;  // a local copy: the stores into out may alias c
    const auto half = static_cast<std::uint64_t>(static_cast<std::int64_t>(at.delta) >> 1);
    const std::uint64_t q0 = at.position >> 1;
    const __m256d gains = _mm256_set_pd(g.right, g.left, g.right, g.left);
    const __m256i stride = _mm256_set1_epi64x(static_cast<long long>(4 * half));
    __m256i lanes = QuadPositions(q0, half);
    std::uint64_t q = q0;
    for (std::int32_t k = 0; k < quads; ++k, q += 4 * half, lanes = _mm256_add_epi64(lanes, stride)) {
        AddQuad(out + 8 * static_cast<std::int64_t>(k), InterpolateQuad(at.data, q, half, lanes), gains, gains);
    }
    c.position = PositionAfter(q0, half, at.delta, 4 * quads);
    return 4 * quads;
}

__attribute__((target("avx2"))) std::int32_t RampedQuadsAvx2(Cursor& c, float* out, std::int32_t frames,
                                                              StretchGains& g) {
    const std::int32_t quads = frames / 4;
    if (quads <= 0) return 0;
    const Cursor at = c;  // local copies: the stores into out may alias c and g
    const auto half = static_cast<std::uint64_t>(static_cast<std::int64_t>(at.delta) >> 1);
    const std::uint64_t q0 = at.position >> 1;
    const __m128 step = _mm_set_ps(0.0f, 0.0f, g.rightStep, g.leftStep);
    __m128 gains = _mm_set_ps(0.0f, 0.0f, g.right, g.left);  // left, right of the next frame
    const __m256i stride = _mm256_set1_epi64x(static_cast<long long>(4 * half));
    __m256i lanes = QuadPositions(q0, half);
    std::uint64_t q = q0;
    for (std::int32_t k = 0; k < quads; ++k, q += 4 * half, lanes = _mm256_add_epi64(lanes, stride)) {
        const __m128 gains1 = _mm_add_ps(gains, step);
        const __m128 gains2 = _mm_add_ps(gains1, step);
        const __m128 gains3 = _mm_add_ps(gains2, step);
        AddQuad(out + 8 * static_cast<std::int64_t>(k), InterpolateQuad(at.data, q, half, lanes),
                _mm256_cvtps_pd(_mm_movelh_ps(gains, gains1)), _mm256_cvtps_pd(_mm_movelh_ps(gains2, gains3)));
        gains = _mm_add_ps(gains3, step);
    }
    c.position = PositionAfter(q0, half, at.delta, 4 * quads);
    g.left = _mm_cvtss_f32(gains);
    g.right = _mm_cvtss_f32(_mm_shuffle_ps(gains, gains, 1));
    return 4 * quads;
}

#else

bool Avx2KernelAvailable() { return false; }

std::int32_t SteadyQuadsAvx2(Cursor&, float*, std::int32_t, const StretchGains&) { return 0; }

std::int32_t RampedQuadsAvx2(Cursor&, float*, std::int32_t, StretchGains&) { return 0; }

#endif
