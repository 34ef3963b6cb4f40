#pragma once

#include <cstdint>
#include <vector>

#include "module/song.h"

// Renders the first frameCount frames of exactly the stream the output
// device plays: the prefill, then every block in ring order with the play
// block index equal to the fill index. Appends interleaved 16-bit stereo.
// Stops any live playback first. False when the buffers cannot be allocated.
bool RenderOffline(Song* song, std::int64_t frameCount, std::vector<std::int16_t>& out);
