// Block rendering into the ring. Ticks fall on exact frame boundaries that
// run on across blocks: a tick that does not fit in a block continues in the
// next one, and the tick callback runs at the start of the stretch in which
// the new tick begins.
#include "mixer/render.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/numeric.h"
#include "mixer/channel_select.h"
#include "mixer/settings.h"

RingState ring;

// Written by the rendering thread, read by the position queries from any
// thread.
static std::atomic<std::int32_t> playBlockIndex{0};

std::int32_t PlayBlockIndex() { return playBlockIndex.load(std::memory_order_relaxed); }
void SetPlayBlockIndex(std::int32_t index) { playBlockIndex.store(index, std::memory_order_relaxed); }

void AdvancePlayBlockIndex() {
    std::int32_t next = PlayBlockIndex() + 1;
    if (next >= outputSettings.blockCount) next = 0;
    SetPlayBlockIndex(next);
}

// Each stretch's duration is truncated on its own: at 125 BPM a whole tick of
// 882 frames adds 19 ms, a stretch of 884 adds 20 ms, one of 2 frames adds 0.
static std::int32_t StretchMilliseconds(std::int32_t frames) {
    return TruncateToInt32(static_cast<double>(frames) * static_cast<double>(outputSettings.mixRateReciprocal) *
                           1000.0);
}

static void AddElapsed(Song* song, std::int32_t milliseconds) {
    song->elapsedMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(song->elapsedMs) +
                                                static_cast<std::uint32_t>(milliseconds));
}

// Runs the next tick and returns its length in frames. A tick of no frames
// (only a hand-made song can ask for one) lasts one frame, so the block
// always moves on.
static std::int32_t StartTick(Song* song) {
    if (song->tickCallback != nullptr) song->tickCallback(song);
    return std::max(song->samplesPerTick, 1);
}

// Other threads read the entries while this thread writes them: a sequence
// count, odd while an entry is being written, lets a reader see that its copy
// may be torn and read again. The bytes move one at a time as release
// stores and acquire loads (plain moves on x86), so the packed record stays
// as it is, no access is a data race, and a reader that sees any byte of a
// new write also sees the odd count stored before it.
static std::atomic<std::uint32_t> blockInfoSequence{0};

static void StoreBlockInfo(BlockInfo& entry, const BlockInfo& value) {
    auto* to = reinterpret_cast<std::uint8_t*>(&entry);
    const auto* from = reinterpret_cast<const std::uint8_t*>(&value);
    for (std::size_t k = 0; k < sizeof entry; ++k) {
        std::atomic_ref<std::uint8_t>(to[k]).store(from[k], std::memory_order_release);
    }
}

static BlockInfo LoadBlockInfo(BlockInfo& entry) {
    BlockInfo value{};
    auto* from = reinterpret_cast<std::uint8_t*>(&entry);
    auto* to = reinterpret_cast<std::uint8_t*>(&value);
    for (std::size_t k = 0; k < sizeof entry; ++k) {
        to[k] = std::atomic_ref<std::uint8_t>(from[k]).load(std::memory_order_acquire);
    }
    return value;
}

static void RecordBlockInfo(const Song* song, BlockInfo& info) {
    BlockInfo record{};
    record.elapsedMs = song->elapsedMs;
    record.row = static_cast<std::uint8_t>(song->row);
    record.order = static_cast<std::uint8_t>(song->orderIndex);
    const std::uint32_t sequence = blockInfoSequence.load(std::memory_order_relaxed);
    blockInfoSequence.store(sequence + 1, std::memory_order_relaxed);
    StoreBlockInfo(info, record);
    blockInfoSequence.store(sequence + 2, std::memory_order_release);
}

static bool RingReady() {
    return ring.song != nullptr && ring.samples != nullptr && ring.mix != nullptr && ring.blockInfo != nullptr &&
           ring.fillIndex >= 0 && ring.fillIndex < outputSettings.blockCount;
}

// Runs the ticks that fall in one block, mixing each stretch into `mix`
// unless it is null, and records the block's entry. Rendering and the
// timing-only pass share this, so both see the same ticks in the same blocks.
static void RunBlockTicks(Song* song, float* mix, std::int32_t blockLength) {
    std::int32_t done = 0;
    std::int32_t leftInTick = song->samplesLeftInTick;
    while (done < blockLength) {
        if (leftInTick <= 0) leftInTick = StartTick(song);
        const std::int32_t stretch = std::min(leftInTick, blockLength - done);
        if (mix != nullptr) MixHeardVoices(mix + 2 * static_cast<std::int64_t>(done), stretch);
        done += stretch;
        leftInTick -= stretch;
        AddElapsed(song, StretchMilliseconds(stretch));
    }
    RecordBlockInfo(song, ring.blockInfo[ring.fillIndex]);
    song->samplesLeftInTick = leftInTick;
}

static void AdvanceFillIndex() {
    ring.fillIndex = ring.fillIndex + 1 >= outputSettings.blockCount ? 0 : ring.fillIndex + 1;
}

void RenderBlock() {
    if (!RingReady()) return;
    Song* song = ring.song;
    const std::int32_t blockLength = outputSettings.blockLength;
    const std::int64_t firstFrame = static_cast<std::int64_t>(ring.fillIndex) * blockLength;
    float* mix = ring.mix;
    std::fill(mix, mix + 2 * static_cast<std::int64_t>(blockLength), 0.0f);
    RunBlockTicks(song, mix, blockLength);
    ConvertBlock(ring.samples + 2 * firstFrame, mix, blockLength);
    AdvanceFillIndex();
}

void RunBlockWithoutSound() {
    if (ring.song == nullptr || ring.blockInfo == nullptr || ring.fillIndex < 0 ||
        ring.fillIndex >= outputSettings.blockCount) {
        return;
    }
    RunBlockTicks(ring.song, nullptr, outputSettings.blockLength);
    AdvanceFillIndex();
}

#if defined(__SSE2__)
// Eight values at a time, the same rule as RoundHalfEvenClip16: clipping to
// -32768..32767 first (max, then min) keeps every value inside the range in
// which the packed conversion rounds exactly as the scalar one (to nearest,
// ties to even, under the default rounding mode), and the clipped integers
// pass the saturating pack unchanged.
static std::int64_t ConvertEights(std::int16_t* destination, const float* source, std::int64_t values) {
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    std::int64_t k = 0;
    for (; k + 8 <= values; k += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + k), low), high);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + k + 4), low), high);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + k), packed);
    }
    return k;
}
#else
static std::int64_t ConvertEights(std::int16_t*, const float*, std::int64_t) { return 0; }
#endif

void ConvertBlock(std::int16_t* destination, const float* source, std::int32_t frameCount) {
    if (destination == nullptr || source == nullptr || frameCount <= 0) return;
    const std::int64_t values = 2 * static_cast<std::int64_t>(frameCount);
    for (std::int64_t k = ConvertEights(destination, source, values); k < values; ++k) {
        destination[k] = RoundHalfEvenClip16(source[k]);
    }
}

// The entry of the block under the play cursor, or null when nothing plays.
static const BlockInfo* AudibleBlock(const Song* song) {
    if (song == nullptr || ring.blockInfo == nullptr) return nullptr;
    const std::int32_t index = PlayBlockIndex();
    if (index < 0 || index >= outputSettings.blockCount) return nullptr;
    return &ring.blockInfo[index];
}

BlockInfo AudibleBlockInfo(const Song* song) {
    // The entry is written in place, so the table itself is never const.
    BlockInfo* info = const_cast<BlockInfo*>(AudibleBlock(song));
    if (info == nullptr) return BlockInfo{};
    for (;;) {
        const std::uint32_t before = blockInfoSequence.load(std::memory_order_acquire);
        const BlockInfo copy = LoadBlockInfo(*info);
        const std::uint32_t after = blockInfoSequence.load(std::memory_order_relaxed);
        if ((before & 1) == 0 && before == after) return copy;
    }
}

std::int32_t SongGetOrder(const Song* song) {
    const BlockInfo* info = AudibleBlock(song);
    return info != nullptr ? info->order : 0;
}

std::int32_t SongGetRow(const Song* song) {
    const BlockInfo* info = AudibleBlock(song);
    return info != nullptr ? info->row : 0;
}

std::int32_t SongGetTime(const Song* song) {
    const BlockInfo* info = AudibleBlock(song);
    return info != nullptr ? info->elapsedMs : 0;
}
