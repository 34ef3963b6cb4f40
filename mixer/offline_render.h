#pragma once

#include <cstdint>
#include <vector>

#include "module/song.h"

// Receives the rendered stream in order, as interleaved 16-bit stereo, a
// ring or a block at a time; returning false stops the rendering.
struct FrameSink {
    bool (*take)(void* context, const std::int16_t* samples, std::int64_t frameCount);
    void* context;
};

// Renders the first frameCount frames of exactly the stream the output
// device plays: the prefill, then every block in ring order with the play
// block index equal to the fill index, handing each part to `sink` as soon
// as it is made, so memory does not grow with the length. Stops any live
// playback first. False when the buffers cannot be allocated or the sink
// refused a part.
bool RenderOfflineTo(Song* song, std::int64_t frameCount, FrameSink sink);

// The same stream appended to `out`. False when the buffers cannot be
// allocated.
bool RenderOffline(Song* song, std::int64_t frameCount, std::vector<std::int16_t>& out);
