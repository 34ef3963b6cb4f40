// Which letter the letter track reads on every tick, learnt from the engine
// itself: the real sequencer runs the song through the real block timing
// (the ring's first fill with the play block at 0, then one block behind
// the other), only without mixing a sound. The letter track reads the
// position recorded for the block being refilled, one ring behind the row
// being sequenced; how far behind depends on tempo, speed and block length,
// so it is measured here rather than assumed.
#pragma once

#include <cstdint>
#include <vector>

#include "module/song.h"

struct TickRead {
    std::int32_t order;        // order index sequenced on this tick
    std::int32_t row;          // row sequenced on this tick
    std::int32_t tick;         // tick within the row
    std::int32_t letterIndex;  // the letter the letter track read
    std::int32_t pass;         // 0 on the first pass; one more each time the order goes back
    std::int32_t frames;       // length of the tick in frames
    bool firstFill;            // during the ring's first fill (every read answers from block 0)
};

// Plays `song` silently from its start until it has begun pass `passes`
// (counting from 0) or `maxTicks` ticks have run, and returns the reads.
// The song is left exactly as found (its playback fields, the global volume
// slide memory included); the channel and voice tables are the player's
// scratch space and are reset by every play start. False when nothing can
// be learnt (no song, no memory for the block table).
bool LearnLetterTiming(Song* song, std::int32_t passes, std::int64_t maxTicks, std::vector<TickRead>& reads);
