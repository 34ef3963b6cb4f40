// Eight frames at a time in 512-bit lanes, the last group of a stretch
// masked to the frames it has left. Every step is exact, or is the same IEEE
// operation on the same operands as in the reference loop:
//
// - Positions. Each advance clears the lowest bit of the position P and adds
//   the delta d, so after the first advance every position is
//   P_j = E_0 + j E (+ the lowest bit of d), E_0 being P with its lowest bit
//   cleared and E the delta with its lowest bit cleared, in 64-bit wrapping
//   arithmetic. Only E_j = E_0 + j E enters a frame: its upper 32 bits are
//   the integer part, its bits 1..31 the 31 weight bits (f >> 1).
// - Reads. One 32-bit read at the address of frame i fetches frames i and
//   i + 1 (little-endian: frame i in the low half), exactly the two values
//   the reference reads; the caller guarantees they are stored. The reads
//   are plain loads (a gather instruction does the same but is slower on
//   many processors), and the last group reads only the stretch's frames.
// - The weight t = (f >> 1) × 2^-31: bits 1..31 of E_j hold f >> 1, bit 1
//   worth 2^-31. Kept in place in the mantissa of 2^20, whose last mantissa
//   bit is worth 2^-32, they make the double 2^20 + t; subtracting 2^20
//   leaves t, exact. Then x = d[i] + t × (d[i+1] − d[i]) is the same
//   multiplication and addition as in the reference (both exact).
// - Each frame then multiplies x by the gains widened to double, adds the
//   stored float widened to double and rounds back to float: the same three
//   operations, lane for lane. A ramp's gains step in single precision, one
//   addition per frame in order, as in the reference. No fused multiply-add
//   is used.
//
// Lanes hold the frames of a group in the order 0, 4, 1, 5, 2, 6, 3, 7, so
// that the in-lane unpack instructions give (x0 x0 x1 x1 x2 x2 x3 x3) and
// (x4 x4 x5 x5 x6 x6 x7 x7), the layout of the interleaved buffer.
#include "mixer/mix_frames_avx512.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

// GCC 12's 512-bit intrinsics pass a deliberately undefined vector as the
// unused source of their unmasked forms, which its own flow analysis then
// reports as maybe uninitialized; nothing here reads such a value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define GUNTAVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

bool Avx512KernelAvailable() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return available;
}

namespace {

constexpr int GroupFrames = 8;

// The frame each lane holds, in lane order.
GUNTAVEL_AVX512 inline __m512i LaneFrames() { return _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0); }

// What a group works on: E_j of its frames in lane order, and what they
// advance by per group.
struct Lanes {
    __m512i even;    // E_j of the group's frames
    __m512i stride;  // 8 E
};

GUNTAVEL_AVX512 inline Lanes StartLanes(const Cursor& c) {
    const auto evenDelta = static_cast<long long>(c.delta & ~std::uint64_t{1});
    const auto evenStart = static_cast<long long>(c.position & ~std::uint64_t{1});
    const __m512i offsets = _mm512_mullo_epi64(LaneFrames(), _mm512_set1_epi64(evenDelta));
    return Lanes{_mm512_add_epi64(_mm512_set1_epi64(evenStart), offsets),
                 _mm512_set1_epi64(static_cast<long long>(static_cast<std::uint64_t>(evenDelta) * GroupFrames))};
}

// Frames i and i + 1 as one 32-bit value, i being the upper half of E.
GUNTAVEL_AVX512 inline __m128i FramePair(const std::int16_t* data, std::uint64_t even) {
    std::int32_t pair = 0;
    std::memcpy(&pair, data + (even >> 32), sizeof pair);
    return _mm_cvtsi32_si128(pair);
}

// The frame pairs of a group's frames k = 0..7 at E_0 = first + f(k) step,
// f(k) = k for a whole group; in lane order.
GUNTAVEL_AVX512 inline __m256i PairsAt(const std::int16_t* data, std::uint64_t first, std::uint64_t step,
                                       const std::uint64_t (&f)[8]) {
    const __m128i p0 = FramePair(data, first + f[0] * step);
    const __m128i p1 = FramePair(data, first + f[1] * step);
    const __m128i p2 = FramePair(data, first + f[2] * step);
    const __m128i p3 = FramePair(data, first + f[3] * step);
    const __m128i p4 = FramePair(data, first + f[4] * step);
    const __m128i p5 = FramePair(data, first + f[5] * step);
    const __m128i p6 = FramePair(data, first + f[6] * step);
    const __m128i p7 = FramePair(data, first + f[7] * step);
    const __m128i low = _mm_unpacklo_epi64(_mm_unpacklo_epi32(p0, p4), _mm_unpacklo_epi32(p1, p5));
    const __m128i high = _mm_unpacklo_epi64(_mm_unpacklo_epi32(p2, p6), _mm_unpacklo_epi32(p3, p7));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

GUNTAVEL_AVX512 inline __m256i GroupPairs(const std::int16_t* data, std::uint64_t first, std::uint64_t step) {
    constexpr std::uint64_t whole[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    return PairsAt(data, first, step, whole);
}

// x of the group's frames from their frame pairs, in lane order.
GUNTAVEL_AVX512 inline __m512d InterpolateGroup(const Lanes& l, __m256i pairs) {
    const __m256i here = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
    const __m256i next = _mm256_srai_epi32(pairs, 16);
    const __m512i exponent20 = _mm512_set1_epi64(0x4130000000000000);  // the bits of 2^20
    // (even & 0xFFFFFFFE) | exponent20 in one instruction: each bit from
    // `even` where the mask has a one, from the exponent elsewhere (0xCA is
    // the truth table of "mask ? even : exponent").
    const __m512i bits = _mm512_ternarylogic_epi64(_mm512_set1_epi64(0xFFFFFFFE), l.even, exponent20, 0xCA);
    const __m512d weight = _mm512_sub_pd(_mm512_castsi512_pd(bits), _mm512_set1_pd(0x1p20));
    const __m512d difference = _mm512_cvtepi32_pd(_mm256_sub_epi32(next, here));
    return _mm512_add_pd(_mm512_cvtepi32_pd(here), _mm512_mul_pd(weight, difference));
}

// The frame pairs of a last group of `frames` (1..7) frames. The lanes past
// the stretch's end read frame 0's pair again (never used), so every read
// lies within the stretch, with no branch on the count.
GUNTAVEL_AVX512 inline __m256i TailPairs(const std::int16_t* data, std::uint64_t first, std::uint64_t step,
                                         std::int32_t frames) {
    std::uint64_t f[8];
    for (std::int32_t k = 0; k < 8; ++k) f[k] = k < frames ? static_cast<std::uint64_t>(k) : 0;
    return PairsAt(data, first, step, f);
}

// out[0..15] = (float)((double)out + x × gains) for the group's frames,
// touching only the values in the masks (one bit per float); gains03 holds
// the gains of frames 0..3 (left, right, ...), gains47 those of 4..7.
GUNTAVEL_AVX512 inline void AddGroup(float* out, __m512d x, __m512d gains03, __m512d gains47, __mmask8 low,
                                     __mmask8 high) {
    const __m512d x03 = _mm512_unpacklo_pd(x, x);
    const __m512d x47 = _mm512_unpackhi_pd(x, x);
    const __m512d sum03 = _mm512_add_pd(_mm512_cvtps_pd(_mm256_maskz_loadu_ps(low, out)), _mm512_mul_pd(x03, gains03));
    const __m512d sum47 =
        _mm512_add_pd(_mm512_cvtps_pd(_mm256_maskz_loadu_ps(high, out + 8)), _mm512_mul_pd(x47, gains47));
    _mm256_mask_storeu_ps(out, low, _mm512_cvtpd_ps(sum03));
    _mm256_mask_storeu_ps(out + 8, high, _mm512_cvtpd_ps(sum47));
}

// The masks of a last group of 1..7 frames: the floats of each half of its
// output.
struct TailMasks {
    __mmask8 low;
    __mmask8 high;
};

inline TailMasks MasksFor(std::int32_t frames) {
    const std::int32_t values = 2 * frames;
    const auto low = static_cast<__mmask8>(values >= 8 ? 0xFF : (1u << values) - 1);
    const auto high = static_cast<__mmask8>(values <= 8 ? 0 : (1u << (values - 8)) - 1);
    return TailMasks{low, high};
}

// Left and right gains of four frames from `first` on, stepping in single
// precision, widened to double in buffer order; `*next` becomes the gains
// after the fourth frame.
GUNTAVEL_AVX512 inline __m512d RampQuad(__m128 first, __m128 step, __m128* next) {
    const __m128 g1 = _mm_add_ps(first, step);
    const __m128 g2 = _mm_add_ps(g1, step);
    const __m128 g3 = _mm_add_ps(g2, step);
    *next = _mm_add_ps(g3, step);
    const __m256 low = _mm256_castps128_ps256(_mm_movelh_ps(first, g1));
    return _mm512_cvtps_pd(_mm256_insertf128_ps(low, _mm_movelh_ps(g2, g3), 1));
}

}  // namespace

GUNTAVEL_AVX512 void SteadyFramesAvx512(Cursor& c, float* out, std::int32_t frames, const StretchGains& g) {
    if (frames <= 0) return;
    const Cursor at = c;  // a local copy: the stores into out may alias c
    Lanes l = StartLanes(at);
    const __m512d gains = _mm512_set_pd(g.right, g.left, g.right, g.left, g.right, g.left, g.right, g.left);
    const std::uint64_t step = at.delta & ~std::uint64_t{1};
    std::uint64_t first = at.position & ~std::uint64_t{1};
    std::int32_t j = 0;
    for (; j + GroupFrames <= frames;
         j += GroupFrames, first += GroupFrames * step, l.even = _mm512_add_epi64(l.even, l.stride)) {
        AddGroup(out + 2 * static_cast<std::int64_t>(j), InterpolateGroup(l, GroupPairs(at.data, first, step)), gains,
                 gains, 0xFF, 0xFF);
    }
    if (j < frames) {
        const TailMasks m = MasksFor(frames - j);
        const __m256i pairs = TailPairs(at.data, first, step, frames - j);
        AddGroup(out + 2 * static_cast<std::int64_t>(j), InterpolateGroup(l, pairs), gains, gains, m.low, m.high);
    }
    c.position = AdvanceBy(at.position, at.delta, frames);
}

GUNTAVEL_AVX512 void RampedFramesAvx512(Cursor& c, float* out, std::int32_t frames, StretchGains& g) {
    if (frames <= 0) return;
    const Cursor at = c;  // local copies: the stores into out may alias c and g
    Lanes l = StartLanes(at);
    const __m128 step = _mm_set_ps(0.0f, 0.0f, g.rightStep, g.leftStep);
    __m128 gains = _mm_set_ps(0.0f, 0.0f, g.right, g.left);  // left, right of the next frame
    const std::uint64_t evenStep = at.delta & ~std::uint64_t{1};
    std::uint64_t first = at.position & ~std::uint64_t{1};
    std::int32_t j = 0;
    for (; j + GroupFrames <= frames;
         j += GroupFrames, first += GroupFrames * evenStep, l.even = _mm512_add_epi64(l.even, l.stride)) {
        __m128 middle;
        const __m512d gains03 = RampQuad(gains, step, &middle);
        const __m512d gains47 = RampQuad(middle, step, &gains);
        AddGroup(out + 2 * static_cast<std::int64_t>(j), InterpolateGroup(l, GroupPairs(at.data, first, evenStep)),
                 gains03, gains47, 0xFF, 0xFF);
    }
    if (j < frames) {
        // The gains of the frames past the stretch's end are computed but
        // not used; the gains after the stretch are stepped once per frame.
        const std::int32_t left = frames - j;
        const TailMasks m = MasksFor(left);
        __m128 chain[GroupFrames + 1];  // the gains after 0..8 frames
        chain[0] = gains;
        for (int k = 1; k <= GroupFrames; ++k) chain[k] = _mm_add_ps(chain[k - 1], step);
        const __m512d gains03 = RampQuad(chain[0], step, &chain[4]);
        const __m512d gains47 = RampQuad(chain[4], step, &chain[8]);
        AddGroup(out + 2 * static_cast<std::int64_t>(j),
                 InterpolateGroup(l, TailPairs(at.data, first, evenStep, left)), gains03, gains47, m.low, m.high);
        gains = chain[left];
    }
    c.position = AdvanceBy(at.position, at.delta, frames);
    g.left = _mm_cvtss_f32(gains);
    g.right = _mm_cvtss_f32(_mm_shuffle_ps(gains, gains, 1));
}

#else

bool Avx512KernelAvailable() { return false; }

void SteadyFramesAvx512(Cursor&, float*, std::int32_t, const StretchGains&) {}

void RampedFramesAvx512(Cursor&, float*, std::int32_t, StretchGains&) {}

#endif
