// Block rendering into the ring, the per-block position table and the
// position queries.
#pragma once

#include <cstdint>

#include "module/song.h"

#pragma pack(push, 1)
struct BlockInfo {
    std::uint8_t order;         // low byte of orderIndex when the block was finished
    std::uint8_t row;           // low byte of row
    std::int32_t elapsedMs;     // playing time up to the end of the block
};
#pragma pack(pop)

// The ring and its bookkeeping; all of it exists from play start to stop.
struct RingState {
    std::int16_t* samples;     // the 16-bit ring, ringLength stereo frames
    float* mix;                // mix buffer, 16-byte aligned, blockLength stereo frames
    void* mixAllocation;       // what `mix` lies in
    BlockInfo* blockInfo;      // blockCount entries
    std::int32_t fillIndex;    // block RenderBlock fills next
    Song* song;                // the song being played, not owned
};

extern RingState ring;

// The play block index is read by other threads through the queries.
std::int32_t PlayBlockIndex();
void SetPlayBlockIndex(std::int32_t index);
void AdvancePlayBlockIndex();

void RenderBlock();
// What RenderBlock does to the song and the block table, without mixing:
// the same ticks run in the same block and the block's entry is recorded.
// Needs only the song and the block table (no ring buffers). For learning
// the timing of a song before it plays.
void RunBlockWithoutSound();
void ConvertBlock(std::int16_t* destination, const float* source, std::int32_t frameCount);

// The entry of the block under the play cursor as one consistent copy, for
// threads other than the rendering one (zeros when nothing plays). The
// three queries below read single fields and belong to the rendering thread.
BlockInfo AudibleBlockInfo(const Song* song);
std::int32_t SongGetOrder(const Song* song);
std::int32_t SongGetRow(const Song* song);
std::int32_t SongGetTime(const Song* song);
