// The length of one pass of a song, as the renderer would play it.
#pragma once

#include <cstdint>

#include "module/song.h"

// A song that never comes back to a row it has played is measured up to here.
inline constexpr std::int64_t OnePassLimitFrames = 3600LL * 44100;

// Frames from the start of the song to the first frame of the first row the
// sequencer is about to play for the second time at the same order position:
// a jump back (a position jump, a break into an order already played, the
// wrap to the restart position) ends the pass; a pattern loop going round
// and a pattern delay do not. Runs the sequencer alone, tick by tick, with
// the tick lengths the renderer uses; at most `limitFrames` (the pass is cut
// there). The song, the channels, the voices and the samples' finetunes are
// left exactly as they were, so a rendering afterwards is unchanged.
std::int64_t OnePassFrames(Song* song, std::int64_t limitFrames = OnePassLimitFrames);
